#include "streaming/kit/image/Avx2.h"

namespace kit::avx2 {
namespace {

// Eight pixels, or sums of pixels, as pairs of words. Green is there twice because its weight in
// the luma is too large for one signed word.
struct Colours {
    __m256i BlueRed;
    __m256i Greens;
};

template <int kPixelBytes>
KIT_AVX2 Colours LoadColours(const uint8_t* pixels)
{
    // Four pixels in each half. Of 24 bytes, the upper half holds the last 16.
    constexpr int kUpperStart = 8 * kPixelBytes - 16;
    constexpr int kSkip = 4 * kPixelBytes - kUpperStart;
    const __m256i bytes =
        kUpperStart == 16 ? Load32(pixels) : LoadHalves(pixels, pixels + kUpperStart);
    const __m256i starts =
        _mm256_setr_epi32(0, kPixelBytes, 2 * kPixelBytes, 3 * kPixelBytes, kSkip,
                          kSkip + kPixelBytes, kSkip + 2 * kPixelBytes, kSkip + 3 * kPixelBytes);
    const auto pick = [&](int low, int high) KIT_AVX2 {
        constexpr int kZeroAbove = -32768;
        const __m256i both = _mm256_or_si256(starts, _mm256_slli_epi32(starts, 16));
        return _mm256_shuffle_epi8(
            bytes, _mm256_add_epi16(both, Factors(kZeroAbove + low, kZeroAbove + high)));
    };
    return {pick(0, 2), pick(1, 1)};
}

KIT_AVX2 __m256i Weigh(const Colours& colours, ColourWeights weights)
{
    const int half = weights.Green / 2;
    return _mm256_add_epi32(_mm256_madd_epi16(colours.BlueRed, Factors(weights.Blue, weights.Red)),
                            _mm256_madd_epi16(colours.Greens, Factors(half, weights.Green - half)));
}

// Words for the pixels 0-3 and 8-11 in the lower half, 4-7 and 12-15 in the upper.
KIT_AVX2 __m256i Luma(const Colours& left, const Colours& right)
{
    const __m256i doubled = _mm256_packs_epi32(_mm256_srai_epi32(Weigh(left, kLuma), 15),
                                               _mm256_srai_epi32(Weigh(right, kLuma), 15));
    return _mm256_avg_epu16(doubled, _mm256_set1_epi16(2 * 16));  // halves, rounds and adds 16
}

KIT_AVX2 __m256i Chroma(const Colours& blocks, ColourWeights weights)
{
    const __m256i offset = _mm256_set1_epi32((128 << 18) + 32768);
    return _mm256_srai_epi32(_mm256_add_epi32(Weigh(blocks, weights), offset), 18);
}

// Sums for the blocks 0, 1, 4, 5 in the lower half and 2, 3, 6, 7 in the upper. No word carries.
KIT_AVX2 __m256i SumBlocks(__m256i upperLeft, __m256i upperRight, __m256i lowerLeft,
                           __m256i lowerRight)
{
    const __m256 left = _mm256_castsi256_ps(_mm256_add_epi16(upperLeft, lowerLeft));
    const __m256 right = _mm256_castsi256_ps(_mm256_add_epi16(upperRight, lowerRight));
    return _mm256_add_epi16(
        _mm256_castps_si256(_mm256_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0))),
        _mm256_castps_si256(_mm256_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Takes the 32-bit parts from the two halves in turn.
KIT_AVX2 __m256i InterleaveHalves(__m256i value)
{
    return _mm256_permutevar8x32_epi32(value, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Gives the pixel at which it stopped.
template <ptrdiff_t kPixelBytes>
KIT_AVX2 int ConvertBgr(RowPair rows, int x, int end)
{
    for (; end - x >= 16; x += 16) {
        const auto load = [&](int y, int offset) KIT_AVX2 {
            return LoadColours<kPixelBytes>(rows.Pixels[y] + (x + offset) * kPixelBytes);
        };
        const Colours a = load(0, 0);
        const Colours b = load(0, 8);
        const Colours c = load(1, 0);
        const Colours d = load(1, 8);
        StoreHalves(rows.Y[0] + x, rows.Y[1] + x,
                    InterleaveHalves(_mm256_packus_epi16(Luma(a, b), Luma(c, d))));

        const Colours blocks{SumBlocks(a.BlueRed, b.BlueRed, c.BlueRed, d.BlueRed),
                             SumBlocks(a.Greens, b.Greens, c.Greens, d.Greens)};
        const __m256i words = InterleaveHalves(
            _mm256_packs_epi32(Chroma(blocks, kBlueChroma), Chroma(blocks, kRedChroma)));
        StoreQuarters(rows.Cb + x / 2, rows.Cr + x / 2, PackHalves(words));
    }
    return x;
}

// The low bytes of the words of `left` and then of `right`.
KIT_AVX2 __m256i EvenBytes(__m256i left, __m256i right)
{
    const __m256i mask = _mm256_set1_epi16(0xFF);
    return _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_and_si256(left, mask), _mm256_and_si256(right, mask)),
        _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void ConvertBgr24(const RowPair& rows, int begin, int end)
{
    kScalarKernels.ConvertBgr24(rows, ConvertBgr<3>(rows, begin, end), end);
}

void ConvertBgra32(const RowPair& rows, int begin, int end)
{
    kScalarKernels.ConvertBgra32(rows, ConvertBgr<4>(rows, begin, end), end);
}

void ConvertYuy2(const RowPair& rows, int begin, int end)
{
    int x = begin;
    for (; end - x >= 32; x += 32) {
        const uint8_t* upper = rows.Pixels[0] + ptrdiff_t{2} * x;
        const uint8_t* lower = rows.Pixels[1] + ptrdiff_t{2} * x;
        const __m256i left = Load32(upper);
        const __m256i right = Load32(upper + 32);
        Store32(rows.Y[0] + x, EvenBytes(left, right));
        Store32(rows.Y[1] + x, EvenBytes(Load32(lower), Load32(lower + 32)));

        const __m256i pairs = EvenBytes(_mm256_srli_epi16(left, 8), _mm256_srli_epi16(right, 8));
        StoreHalves(rows.Cb + x / 2, rows.Cr + x / 2,
                    EvenBytes(pairs, _mm256_srli_epi16(pairs, 8)));
    }
    kScalarKernels.ConvertYuy2(rows, x, end);
}

}  // namespace kit::avx2
