/*
 * Computes the row kernels one item at a time in integer arithmetic and gathers them in
 * kScalarKernels. Where and how each sum is rounded is part of the result, so a change here has to
 * be made in the vector variants too. The two averaging kernels belong together: the first leaves
 * extra fraction bits that the second shifts away.
 */
#include <algorithm>

#include "streaming/kit/image/RowKernels.h"

namespace kit {
namespace {

// Halves go up, also below zero: with one bit, 3 gives 2 and -3 gives -1.
constexpr int RoundOff(int value, int bits)
{
    return (value + (1 << (bits - 1))) >> bits;
}

void Blend(const BlendRows& rows, const BlendColumns& columns, uint8_t* target, int begin)
{
    // Here `begin` counts runs, not bytes.
    for (int run = begin; run < columns.RunCount; ++run) {
        const uint8_t* upper = rows.Upper + columns.Runs[run].Window;
        const uint8_t* lower = rows.Lower + columns.Runs[run].Window;
        const int end = columns.Runs[run + 1].Target;
        for (int x = columns.Runs[run].Target; x < end; ++x) {
            const auto [left, right] = columns.Picks[x];
            const auto [leftWeight, rightWeight] = columns.Weights[x];
            const int above = upper[left] * leftWeight + upper[right] * rightWeight;
            const int below = lower[left] * leftWeight + lower[right] * rightWeight;
            // The sums are still negated. Upper samples 100 and 200 with weights -96 and -32 give
            // -16000, and two lower samples of 50 give -6400. At a LowerWeight of 64 the blend is
            // -11200, and the last step turns that into 87.5, rounded to 88.
            const int negated = above + RoundOff((below - above) * rows.LowerWeight, kBlendBits);
            target[x] = RoundOff(-negated, kBlendBits);
        }
    }
}

void AverageRows(const uint8_t* source, ptrdiff_t step, const int16_t* weights, int rows,
                 int16_t* target, int begin, int end)
{
    for (int x = begin; x < end; ++x) {
        int sum = 0;
        for (int y = 0; y < rows; ++y) {
            sum += source[y * step + x] * weights[y];
        }
        // The largest result is 255 * 128 = 32640, which just fits a signed 16-bit sample.
        target[x] = static_cast<int16_t>(RoundOff(sum, kAreaBits - kAreaFractionBits));
    }
}

void AverageColumns(const int16_t* source, const AreaTaps& taps, uint8_t* target, int begin)
{
    for (int x = begin; x < taps.Width; ++x) {
        const int16_t* sample = source + taps.Starts[x];
        int sum = 0;
        for (int group = 0; group < taps.Groups; ++group) {
            for (const int weight : taps.Weights[group * taps.Width + x]) {
                // Samples are read in sequence, while the weights of one target sample lie Width
                // groups apart. The sum stays within 32640 * 16384, which fits an int.
                sum += *sample++ * weight;
            }
        }
        target[x] = RoundOff(sum, kAreaBits + kAreaFractionBits);
    }
}

void SwapRows(uint8_t* first, uint8_t* second, ptrdiff_t begin, ptrdiff_t end)
{
    std::swap_ranges(first + begin, first + end, second + begin);
}

constexpr int Weigh(ColourWeights weights, int blue, int green, int red)
{
    return weights.Blue * blue + weights.Green * green + weights.Red * red + 32768;
}

template <ptrdiff_t kPixelBytes>
void ConvertBgr(const RowPair& rows, int begin, int end)
{
    for (int left = begin; left < end; left += 2) {
        int blue = 0;
        int green = 0;
        int red = 0;
        for (const int y : {0, 1}) {
            for (const int x : {left, left + 1}) {
                const uint8_t* pixel = rows.Pixels[y] + x * kPixelBytes;
                blue += pixel[0];
                green += pixel[1];
                red += pixel[2];
                // White weighs 56296 * 255, which comes to 219 after the shift, so Y is 235; black
                // gives 16.
                rows.Y[y][x] = 16 + (Weigh(kLuma, pixel[0], pixel[1], pixel[2]) >> 16);
            }
        }
        // The colours are sums of four pixels, so the shift is 16 bits for the weights and 2 for
        // the mean. Each chroma's weights add up to 0, so any grey gives 128.
        rows.Cb[left / 2] = 128 + (Weigh(kBlueChroma, blue, green, red) >> 18);
        rows.Cr[left / 2] = 128 + (Weigh(kRedChroma, blue, green, red) >> 18);
    }
}

void ConvertYuy2(const RowPair& rows, int begin, int end)
{
    for (ptrdiff_t x = begin; x < end; x += 2) {
        for (const int y : {0, 1}) {
            // Two pixels fill four bytes from 2 * x: Y at 0 and 2, Cb at 1, Cr at 3.
            rows.Y[y][x] = rows.Pixels[y][2 * x];
            rows.Y[y][x + 1] = rows.Pixels[y][2 * x + 2];
        }
        rows.Cb[x / 2] = rows.Pixels[0][2 * x + 1];
        rows.Cr[x / 2] = rows.Pixels[0][2 * x + 3];
    }
}

}  // namespace

// Constant initialisation makes the table usable even from constructors of static objects.
constinit const RowKernels kScalarKernels{
    .RunLength = kMaxRunLength,
    .Blend = Blend,
    .AverageRows = AverageRows,
    .AverageColumns = AverageColumns,
    .SwapRows = SwapRows,
    .ConvertBgr24 = ConvertBgr<3>,
    .ConvertBgra32 = ConvertBgr<4>,
    .ConvertYuy2 = ConvertYuy2,
};

}  // namespace kit
