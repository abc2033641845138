/*
 * Resamples packed pixels by planning the columns once, as a blend of two source bytes for each
 * target byte, and then running the Blend kernel on two source rows for each target row. The pixel
 * format matters only to the plan, so one kernel serves all formats. MakeBands fills the same band
 * memory again and again, so Take must be done with a band when it returns.
 */
#include "streaming/kit/image/Resize.h"

#include <algorithm>

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"
#include "streaming/kit/image/ScratchLayout.h"

namespace kit {
namespace {

constexpr int kYuy2PixelBytes = 2;
constexpr int kRowsAhead = 2;  // how far the fetching runs ahead of the blending

// The two neighbours that a target sample lies between.
struct Blend {
    int First;
    int Second;
    int SecondWeight;
};

// Maps the target's pixels to the source's along one direction.
class Axis {
public:
    // The step is the number of source pixels per target pixel, with 32 bits below the point.
    Axis(int sourcePixels, int targetPixels)
        : m_SourcePixels(sourcePixels), m_Step(sourcePixels * kOne / targetPixels)
    {}

    // Among source samples that occur at every `spacing`-th pixel.
    Blend Locate(int pixel, int spacing = 1) const
    {
        // Measures from the centre of source pixel 0 to the centre of the target pixel. Enlarging
        // 2 pixels to 4 gives a step of 0.5: pixel 0 falls at -0.25 and is held at 0, and pixel 1
        // falls at 0.25, which becomes neighbours 0 and 1 with weight 32 of 128.
        const int64_t centre = std::max<int64_t>(pixel * m_Step + (m_Step - kOne) / 2, 0);
        constexpr int64_t kUnit = kOne / kBlendOne;
        const int64_t place = (centre / spacing + kUnit / 2) / kUnit;
        const int last = m_SourcePixels / spacing - 1;
        const int first = std::min(static_cast<int>(place >> kBlendBits), last);
        // Past the last sample both neighbours are the same one, so the weight has no effect
        // there.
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
    // In YUY2 the odd bytes are chroma, and each kind returns every 4 bytes. Target byte 7 is the
    // Cr of the pair that begins at pixel 2, so it is located there among every second pixel and
    // keeps offset 3 in its group.
    const bool isChroma = kPixelBytes == kYuy2PixelBytes && byte % 2 == 1;
    const int period = isChroma ? 2 * kPixelBytes : kPixelBytes;
    const Blend samples =
        isChroma ? columns.Locate(byte / period * 2, 2) : columns.Locate(byte / period);
    return {samples.First * period + byte % period, samples.Second * period + byte % period,
            samples.SecondWeight};
}

BlendColumns LayOutColumns(ScratchLayout& layout, int64_t targetBytes)
{
    // In the worst case each byte is a run of its own; the one more is the closing entry.
    return {0, layout.Take<BlendColumns::Run>(targetBytes + 1),
            layout.Take<std::array<uint8_t, 2>>(targetBytes),
            layout.Take<std::array<int8_t, 2>>(targetBytes)};
}

// Makes each run as long as its window allows.
template <int kPixelBytes>
void PlanColumns(int sourceWidth, int targetWidth, int runLength, BlendColumns& plan)
{
    const Axis axis(sourceWidth, targetWidth);
    const int windowBytes = 2 * runLength;
    // The last start at which a whole window still lies inside the row, or 0 when the row is
    // shorter than a window.
    const int lastWindow = std::max(sourceWidth * kPixelBytes - windowBytes, 0);
    const int targetBytes = targetWidth * kPixelBytes;
    for (int start = 0; start < targetBytes;) {
        std::array<Blend, kMaxRunLength> blends;
        int length = 0;
        int window = lastWindow;
        for (int last = 0; length < std::min(runLength, targetBytes - start); ++length) {
            const Blend blend = LocateByte<kPixelBytes>(axis, start + length);
            last = std::max(last, blend.Second);
            // Source bytes do not simply rise along a run: when enlarging, the next pixel's first
            // byte may come from before this pixel's last. So both the lowest and the highest byte
            // are tracked, and the run ends before the byte that would stretch them beyond the
            // window.
            if (last - std::min(window, blend.First) >= windowBytes) {
                break;
            }
            window = std::min(window, blend.First);
            blends[length] = blend;
        }

        plan.Runs[plan.RunCount++] = {window, start};
        // A second pass, because the window may move down until the run is complete, and picks
        // count from its final start.
        for (const Blend& blend : std::span(blends).first(length)) {
            plan.Picks[start] = {static_cast<uint8_t>(blend.First - window),
                                 static_cast<uint8_t>(blend.Second - window)};
            // A second weight of 32 is stored as -96 and -32. The pair adds up to -kBlendOne.
            plan.Weights[start++] = {static_cast<int8_t>(blend.SecondWeight - kBlendOne),
                                     static_cast<int8_t>(-blend.SecondWeight)};
        }
    }
    // The kernel finds a run's end in the next run's Target, so the last run needs this entry.
    plan.Runs[plan.RunCount] = {0, targetBytes};
}

template <typename RowMaker>
int MakeBands(const ResizeTarget& target, const RowMaker& makeRow)
{
    int status = kOk;
    Image band = target.Band;
    // With 10 rows and a band of 4, the bands begin at rows 0, 4 and 8, and the last has 2 rows.
    for (int top = 0; top < target.Height && status == kOk; top += band.Height) {
        band.Height = std::min(band.Height, target.Height - top);
        for (int y = 0; y < band.Height; ++y) {
            makeRow(top + y, band.Row(y));
        }
        status = target.Take(band, top);
    }
    return status;
}

template <int kPixelBytes>
int Resize(ConstImage source, const ResizeTarget& target, uint8_t* scratch)
{
    const int width = target.Band.Width;
    if (!source.Data || !target.Band.Data || !scratch) {
        return kNullImage;
    }
    // Refuses empty sizes before an Axis divides by them.
    if (GetResizePixelsBufferSize(source, target, kPixelBytes) < 0 ||
        (kPixelBytes == kYuy2PixelBytes && (source.Width % 2 != 0 || width < 2))) {
        return kBadImageSize;
    }
    if (source.Width == width && source.Height == target.Height) {
        return MakeBands(target, [&](int y, uint8_t* row) {
            std::copy_n(source.Row(y), width * kPixelBytes, row);
        });
    }

    // Only the scalar kernel can do with a row that is shorter than a window.
    const bool isNarrow = source.Width * kPixelBytes < 2 * g_pRowKernels->RunLength;
    // The plan below must use the RunLength of the same table whose Blend runs it. At a RunLength
    // of 32 a window is 64 bytes, so a row of 21 pixels of 3 bytes is too narrow.
    const RowKernels& kernels = isNarrow ? kScalarKernels : *g_pRowKernels;
    ScratchLayout layout(scratch);
    BlendColumns columns = LayOutColumns(layout, int64_t{width} * kPixelBytes);
    PlanColumns<kPixelBytes>(source.Width, width, kernels.RunLength, columns);

    const Axis axis(source.Height, target.Height);
    return MakeBands(target, [&](int y, uint8_t* row) {
        const Blend now = axis.Locate(y);
        // Held at the last target row, so the rows to fetch ahead are always rows of the source.
        const Blend next = axis.Locate(std::min(y + kRowsAhead, target.Height - 1));
        const BlendRows rows{source.Row(now.First), source.Row(now.Second), now.SecondWeight,
                             source.Row(next.First), source.Row(next.Second)};
        kernels.Blend(rows, columns, row, 0);
    });
}

}  // namespace

int32_t GetResizePixelsBufferSize(ConstImage source, const ResizeTarget& target, int pixelBytes)
{
    if (source.IsEmpty() || target.Band.IsEmpty() || target.Height < 1) {
        return kBadImageSize;
    }
    ScratchLayout layout;
    LayOutColumns(layout, int64_t{target.Band.Width} * pixelBytes);
    return layout.GetSize();
}

int ResizePixels24(ConstImage source, const ResizeTarget& target, uint8_t* scratch)
{
    return Resize<3>(source, target, scratch);
}

int ResizePixels32(ConstImage source, const ResizeTarget& target, uint8_t* scratch)
{
    return Resize<4>(source, target, scratch);
}

int ResizeYuy2(ConstImage source, const ResizeTarget& target, uint8_t* scratch)
{
    return Resize<kYuy2PixelBytes>(source, target, scratch);
}

}  // namespace kit
