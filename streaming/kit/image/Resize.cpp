#include "streaming/kit/image/Resize.h"

#include <algorithm>

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"
#include "streaming/kit/image/ScratchLayout.h"

namespace kit {
namespace {

constexpr int kYuy2PixelBytes = 2;

// The two neighbours that a target sample lies between.
struct Blend {
    int First;
    int Second;
    int SecondWeight;
};

// Maps the target's pixels to the source's along one direction.
class Axis {
public:
    Axis(int sourcePixels, int targetPixels)
        : m_SourcePixels(sourcePixels), m_Step(sourcePixels * kOne / targetPixels)
    {}

    // Among source samples that occur at every `spacing`-th pixel.
    Blend Locate(int pixel, int spacing = 1) const
    {
        const int64_t centre = std::max<int64_t>(pixel * m_Step + (m_Step - kOne) / 2, 0);
        constexpr int64_t kUnit = kOne / kBlendOne;
        const int64_t place = (centre / spacing + kUnit / 2) / kUnit;
        const int last = m_SourcePixels / spacing - 1;
        const int first = std::min(static_cast<int>(place >> kBlendBits), last);
        return {first, std::min(first + 1, last), static_cast<int>(place & (kBlendOne - 1))};
    }

private:
    static constexpr int64_t kOne = int64_t{1} << 32;

    int m_SourcePixels;
    int64_t m_Step;
};

// The bytes of a source row that one byte of a target row is made of.
template <int kPixelBytes>
Blend LocateByte(const Axis& columns, int byte)
{
    const bool isChroma = kPixelBytes == kYuy2PixelBytes && byte % 2 == 1;
    const int period = isChroma ? 2 * kPixelBytes : kPixelBytes;
    const Blend samples =
        isChroma ? columns.Locate(byte / period * 2, 2) : columns.Locate(byte / period);
    return {samples.First * period + byte % period, samples.Second * period + byte % period,
            samples.SecondWeight};
}

// Makes each run as long as its window allows.
template <int kPixelBytes>
void PlanRuns(const Axis& columns, int rowBytes, BlendRuns& runs)
{
    int byte = 0;
    for (runs.Count = 0; byte < rowBytes; ++runs.Count) {
        std::array<Blend, BlendRuns::kMaxLength> blends;
        int length = 0;
        int low = INT32_MAX;
        int high = 0;
        for (; length < BlendRuns::kMaxLength && byte + length < rowBytes; ++length) {
            const Blend& blend = blends[length] = LocateByte<kPixelBytes>(columns, byte + length);
            high = std::max(high, blend.Second);
            if (high - std::min(low, blend.First) >= BlendRuns::kWindow) {
                break;
            }
            low = std::min(low, blend.First);
        }

        auto& picks = runs.Picks[runs.Count] = {};
        auto& weights = runs.Weights[runs.Count] = {};
        for (ptrdiff_t i = 0; i < length; ++i) {
            picks[2 * i] = blends[i].First - low;
            picks[2 * i + 1] = blends[i].Second - low;
            weights[2 * i] = static_cast<int8_t>(blends[i].SecondWeight - kBlendOne);
            weights[2 * i + 1] = static_cast<int8_t>(-blends[i].SecondWeight);
        }
        runs.Starts[runs.Count] = {low, byte};
        byte += length;
    }
    runs.Starts[runs.Count] = {0, rowBytes};
}

struct Workspace {
    Workspace(ScratchLayout& layout, int64_t sourceRowBytes, int64_t targetRowBytes)
        : Row(layout.Take<uint8_t>(sourceRowBytes + BlendRuns::kWindow)),
          Runs{0, layout.Take<BlendRuns::Start>(targetRowBytes + 1),
               layout.Take<BlendRuns::Pairs<uint8_t>>(targetRowBytes),
               layout.Take<BlendRuns::Pairs<int8_t>>(targetRowBytes)}
    {}

    uint8_t* Row;  // two source rows, blended
    BlendRuns Runs;
};

template <int kPixelBytes>
int Resize(ConstImage source, Image target, uint8_t* scratch)
{
    if (!source.Data || !target.Data || !scratch) {
        return kNullImage;
    }
    if (GetResizePixelsBufferSize(source, target, kPixelBytes) < 0) {
        return kBadImageSize;
    }

    const int sourceRowBytes = source.Width * kPixelBytes;
    const int targetRowBytes = target.Width * kPixelBytes;
    ScratchLayout layout(scratch);
    Workspace work(layout, sourceRowBytes, targetRowBytes);
    const bool sameWidth = source.Width == target.Width;
    if (!sameWidth) {
        PlanRuns<kPixelBytes>(Axis(source.Width, target.Width), targetRowBytes, work.Runs);
    }

    const Axis rows(source.Height, target.Height);
    for (int y = 0; y < target.Height; ++y) {
        const Blend blend = rows.Locate(y);
        g_pRowKernels->BlendRows(source.Row(blend.First), source.Row(blend.Second),
                                 blend.SecondWeight, sameWidth ? target.Row(y) : work.Row, 0,
                                 sourceRowBytes);
        if (!sameWidth) {
            g_pRowKernels->BlendColumns(work.Row, work.Runs, target.Row(y), 0);
        }
    }
    return kOk;
}

}  // namespace

int32_t GetResizePixelsBufferSize(ConstImage source, ConstImage target, int pixelBytes)
{
    if (source.IsEmpty() || target.IsEmpty()) {
        return kBadImageSize;
    }
    ScratchLayout layout;
    Workspace(layout, int64_t{source.Width} * pixelBytes, int64_t{target.Width} * pixelBytes);
    return layout.GetSize();
}

int ResizePixels24(ConstImage source, Image target, uint8_t* scratch)
{
    return Resize<3>(source, target, scratch);
}

int ResizePixels32(ConstImage source, Image target, uint8_t* scratch)
{
    return Resize<4>(source, target, scratch);
}

int ResizeYuy2(ConstImage source, Image target, uint8_t* scratch)
{
    if (source.Width % 2 != 0 || target.Width < 2) {
        return kBadImageSize;
    }
    return Resize<kYuy2PixelBytes>(source, target, scratch);
}

}  // namespace kit
