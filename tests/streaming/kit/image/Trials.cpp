#include "tests/streaming/kit/image/Trials.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "streaming/kit/AlignedMemory.h"
#include "streaming/kit/image/Convert.h"
#include "streaming/kit/image/Downscale.h"
#include "streaming/kit/image/Mirror.h"
#include "streaming/kit/image/Resize.h"
#include "streaming/kit/image/RowKernels.h"

namespace {

constexpr int kYuy2 = 2;  // bytes a pixel

// Noise, in the gaps too, in a block that ends with the last row so that AddressSanitizer sees a
// step beyond it.
class Picture {
public:
    Picture(Size size, int pixelBytes, const Trial& trial, unsigned salt)
        : m_Size(size),
          m_Step(size.Width * pixelBytes + trial.Gap),
          m_Bytes(std::max(m_Step * size.Height - trial.Gap, 1))
    {
        std::minstd_rand random(trial.Seed * 16 + salt);
        std::ranges::generate(
            m_Bytes, [&] { return trial.Seed % 2 ? random() / 256 % 2 * 255 : random() / 256; });
    }

    kit::Image View() { return {m_Bytes.data(), m_Step, m_Size.Width, m_Size.Height}; }
    int At(int byte, int y) const { return m_Bytes[y * m_Step + byte]; }
    Size GetSize() const { return m_Size; }
    int GetStep() const { return m_Step; }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }

private:
    Size m_Size;
    int m_Step;
    std::vector<uint8_t> m_Bytes;
};

}  // namespace

// What a primitive did, beside what it should have done.
struct Outcome {
    int Status = 0;
    int RightStatus = 0;
    std::vector<uint8_t> Bytes;  // of all targets, with their gaps
    std::string Fault;

    // Unless the primitive should refuse, the first `written` bytes and rows must be as `model`
    // says. All others must be as they were `before`.
    template <typename Model>
    void Judge(const Picture& before, const Picture& after, Size written, double tolerance,
               const Model& model)
    {
        const std::vector<uint8_t>& bytes = after.GetBytes();
        Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
        const int step = std::max(after.GetStep(), 1);
        for (int i = 0; i < std::ssize(bytes) && Fault.empty(); ++i) {
            const int x = i % step;
            const int y = i / step;
            const bool isWritten = RightStatus >= 0 && x < written.Width && y < written.Height;
            const double right = isWritten ? model(x, y) : before.GetBytes()[i];
            if (std::abs(bytes[i] - right) > (isWritten ? tolerance : 0)) {
                Fault = "byte " + std::to_string(x) + " of row " + std::to_string(y) + " is " +
                        std::to_string(bytes[i]) + ", not " + std::to_string(right);
            }
        }
    }
};

namespace {

bool IsEmpty(Size size)
{
    return size.Width < 1 || size.Height < 1;
}

// Of just the size that was asked for, and not cleared.
kit::AlignedBuffer MakeScratch(int32_t size)
{
    size = std::max(size, 1);
    kit::AlignedBuffer scratch = kit::MakeAlignedBuffer(size);
    std::fill_n(scratch.get(), size, 0x7F);
    return scratch;
}

// Where the centre of a target pixel lies among the source's pixels.
double Centre(int pixel, int sourcePixels, int targetPixels)
{
    return (pixel + 0.5) * sourcePixels / targetPixels - 0.5;
}

template <typename Samples>
double Interpolate(double place, int count, const Samples& sample)
{
    place = std::clamp(place, 0.0, count - 1.0);
    const int first = static_cast<int>(place);
    return std::lerp(sample(first), sample(std::min(first + 1, count - 1)), place - first);
}

template <int kPixelBytes, auto kResize>
Outcome TryResize(const Trial& trial)
{
    const Size from = trial.Source;
    const Size to = trial.Target;
    const int rowBytes = to.Width * kPixelBytes;
    Picture source(from, kPixelBytes, trial, 1);
    const Picture before(to, kPixelBytes, trial, 2);
    Picture after = before;
    Picture band({to.Width, trial.BandRows}, kPixelBytes, trial, 3);
    const Picture bandBefore = band;
    const auto take = [&](kit::Image rows, int top) {
        for (int y = 0; y < rows.Height; ++y) {
            std::copy_n(rows.Row(y), rowBytes, after.View().Row(top + y));
        }
        return 0;
    };
    const kit::ResizeTarget target{band.View(), to.Height, take};
    const auto scratch =
        MakeScratch(kit::GetResizePixelsBufferSize(source.View(), target, kPixelBytes));

    Outcome outcome;
    outcome.Status = kResize(source.View(), target, scratch.get());
    const bool breaksPairs = kPixelBytes == kYuy2 && (from.Width % 2 != 0 || to.Width < 2);
    outcome.RightStatus = IsEmpty(from) || IsEmpty(to) || breaksPairs ? -6 : 0;
    outcome.Judge(bandBefore, band, {rowBytes, trial.BandRows}, 0,
                  [&](int byte, int y) { return band.At(byte, y); });

    // Places are rounded to 1/128 of a pixel, which can cost one level in each direction.
    outcome.Judge(before, after, {rowBytes, to.Height}, from == to ? 0 : 2.5, [&](int byte, int y) {
        const int spacing = kPixelBytes == kYuy2 && byte % 2 == 1 ? 2 : 1;
        const int period = spacing * kPixelBytes;
        const int pixel = byte / period * spacing;
        const double across = Centre(pixel, from.Width, to.Width) / spacing;
        return Interpolate(Centre(y, from.Height, to.Height), from.Height, [&](int row) {
            return Interpolate(across, from.Width / spacing, [&](int x) -> double {
                return source.At(x * period + byte % period, row);
            });
        });
    });
    return outcome;
}

template <typename Samples>
double MeanOfCovered(int target, int sources, int targets, const Samples& sample)
{
    const double length = 1.0 * sources / targets;
    const double begin = target * length;
    double sum = 0;
    for (int i = static_cast<int>(begin); i < sources && i < begin + length; ++i) {
        sum += sample(i) * (std::min(i + 1.0, begin + length) - std::max<double>(i, begin));
    }
    return sum / length;
}

std::array<Picture, 3> MakePlanes(Size luma, Size chroma, const Trial& trial, unsigned salt)
{
    return {Picture(luma, 1, trial, salt), Picture(chroma, 1, trial, salt + 1),
            Picture(chroma, 1, trial, salt + 2)};
}

kit::Planes ViewsOf(std::array<Picture, 3>& planes)
{
    return {planes[0].View(), planes[1].View(), planes[2].View()};
}

Outcome TryDownscale(const Trial& trial)
{
    const auto half = [](Size size) { return Size{(size.Width + 1) / 2, (size.Height + 1) / 2}; };
    auto sources = MakePlanes(trial.Source, half(trial.Source), trial, 1);
    const auto before = MakePlanes(trial.Target, half(trial.Target), trial, 4);
    auto after = before;
    const kit::ConstPlanes source{sources[0].View(), sources[1].View(), sources[2].View()};
    const auto scratch = MakeScratch(kit::GetDownscalePlanes3BufferSize(source, ViewsOf(after)));

    Outcome outcome;
    outcome.Status = kit::DownscalePlanes3(source, ViewsOf(after), scratch.get());
    const bool grows =
        trial.Target.Width > trial.Source.Width || trial.Target.Height > trial.Source.Height;
    outcome.RightStatus = grows || IsEmpty(trial.Target) ? -6 : 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const Size from = sources[i].GetSize();
        const Size to = after[i].GetSize();
        outcome.Judge(before[i], after[i], to, 0.75, [&](int x, int y) {
            return MeanOfCovered(y, from.Height, to.Height, [&](int row) {
                return MeanOfCovered(x, from.Width, to.Width,
                                     [&](int column) { return sources[i].At(column, row); });
            });
        });
    }
    return outcome;
}

template <int kPixelBytes, auto kMirror>
Outcome TryMirror(const Trial& trial)
{
    const Size size = trial.Source;
    const Picture before(size, kPixelBytes, trial, 1);
    Picture after = before;

    Outcome outcome;
    outcome.Status = kMirror(after.View());
    outcome.RightStatus = size.Width < 1 || size.Height < 2 ? -6 : 0;
    outcome.Judge(before, after, {size.Width * kPixelBytes, size.Height}, 0,
                  [&](int byte, int y) { return before.At(byte, size.Height - 1 - y); });
    return outcome;
}

// Sample (x, y) of the plane Y, Cb or Cr.
int Converted(const Picture& source, int pixelBytes, int plane, int x, int y)
{
    if (pixelBytes == kYuy2) {
        return plane == 0 ? source.At(2 * x, y) : source.At(4 * x + 2 * plane - 1, 2 * y);
    }
    const int side = plane == 0 ? 1 : 2;
    std::array<int, 3> sums{};
    for (int i = 0; i < side * side; ++i) {
        for (int colour = 0; colour < 3; ++colour) {
            sums[colour] += source.At((x * side + i % 2) * pixelBytes + colour, y * side + i / 2);
        }
    }
    const auto [b, g, r] = sums;
    return std::array{16 + ((6423 * b + 33030 * g + 16843 * r + 32768) >> 16),
                      128 + ((28770 * b - 19071 * g - 9699 * r + 32768) >> 18),
                      128 + ((28770 * r - 24117 * g - 4653 * b + 32768) >> 18)}[plane];
}

template <int kPixelBytes, auto kConvert>
Outcome TryConversion(const Trial& trial)
{
    const Size chroma{trial.Source.Width / 2, trial.Source.Height / 2};
    const Size even{chroma.Width * 2, chroma.Height * 2};
    Picture source(trial.Source, kPixelBytes, trial, 1);
    const auto before = MakePlanes(trial.Source, chroma, trial, 2);
    auto after = before;

    Outcome outcome;
    outcome.Status = kConvert(source.View(), ViewsOf(after));
    const bool warns = kPixelBytes != kYuy2 && even != trial.Source;
    outcome.RightStatus = IsEmpty(chroma) ? -6 : warns ? 35 : 0;
    for (int plane = 0; plane < 3; ++plane) {
        outcome.Judge(before[plane], after[plane], plane == 0 ? even : chroma, 0,
                      [&](int x, int y) { return Converted(source, kPixelBytes, plane, x, y); });
    }
    return outcome;
}

}  // namespace

constinit const std::array<NamedPrimitive, 9> kPrimitives{{
    {"ResizePixels24", TryResize<3, kit::ResizePixels24>},
    {"ResizePixels32", TryResize<4, kit::ResizePixels32>},
    {"ResizeYuy2", TryResize<kYuy2, kit::ResizeYuy2>},
    {"DownscalePlanes3", TryDownscale},
    {"MirrorPixels24InPlace", TryMirror<3, kit::MirrorPixels24InPlace>},
    {"MirrorPixels32InPlace", TryMirror<4, kit::MirrorPixels32InPlace>},
    {"ConvertBgr24ToYCbCr420", TryConversion<3, kit::ConvertBgr24ToYCbCr420>},
    {"ConvertBgra32ToYCbCr420", TryConversion<4, kit::ConvertBgra32ToYCbCr420>},
    {"ConvertYuy2ToYCbCr420", TryConversion<kYuy2, kit::ConvertYuy2ToYCbCr420>},
}};

std::string FindFault(Primitive primitive, const Trial& trial)
{
    std::vector<uint8_t> scalarBytes;
    const auto variants = kit::SupportedKernels();
    for (size_t i = 0; i < variants.size(); ++i) {
        kit::g_pRowKernels = variants[i];
        const Outcome outcome = primitive(trial);
        const std::string variant = "variant " + std::to_string(i) + ": ";
        if (outcome.Status != outcome.RightStatus) {
            return variant + "the status is " + std::to_string(outcome.Status);
        }
        if (!outcome.Fault.empty()) {
            return variant + outcome.Fault;
        }
        if (i == 0) {
            scalarBytes = outcome.Bytes;
        } else if (outcome.Bytes != scalarBytes) {
            return variant + "differs from the scalar one";
        }
    }
    return {};
}
