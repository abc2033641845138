#include "streaming/kit/image/Avx512.h"

#ifndef __clang__
// GCC 12 warns of the unset operands that its own intrinsics pass on purpose.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "streaming/kit/image/Avx2.h"

namespace kit::avx512 {
namespace {

using Indices = std::array<uint8_t, 64>;

template <typename IndexOf>
consteval Indices MakeIndices(IndexOf indexOf)
{
    Indices indices{};
    for (int i = 0; i < 64; ++i) {
        indices[i] = indexOf(i);
    }
    return indices;
}

KIT_AVX512 __m512i Load64(const void* from)
{
    return _mm512_loadu_si512(from);
}

// Sixteen pixels as pairs of words. Green is there twice because its weight in the luma is too
// large for one signed word.
struct Colours {
    __m512i BlueRed;
    __m512i Greens;
};

template <int kPixelBytes>
KIT_AVX512 Colours LoadColours(const uint8_t* pixels)
{
    static constexpr Indices kBlueRed =
        MakeIndices([](int i) { return i / 4 * kPixelBytes + i % 4; });
    static constexpr Indices kGreens = MakeIndices([](int i) { return i / 4 * kPixelBytes + 1; });
    constexpr __mmask64 kLowBytes = 0x5555'5555'5555'5555;
    const __m512i bytes = _mm512_maskz_loadu_epi8(~0ULL >> (64 - 16 * kPixelBytes), pixels);
    return {_mm512_maskz_permutexvar_epi8(kLowBytes, Load64(&kBlueRed), bytes),
            _mm512_maskz_permutexvar_epi8(kLowBytes, Load64(&kGreens), bytes)};
}

KIT_AVX512 __m512i Factors(int a, int b, int c, int d)
{
    const int even = b * 65536 | (a & 0xFFFF);
    const int odd = d * 65536 | (c & 0xFFFF);
    return _mm512_set4_epi32(odd, even, odd, even);
}

// The pixels take `even` and `odd` in turn.
KIT_AVX512 __m512i Weigh(const Colours& colours, ColourWeights even, ColourWeights odd, int offset)
{
    const __m512i sums = _mm512_dpwssd_epi32(_mm512_set1_epi32(offset + 32768), colours.BlueRed,
                                             Factors(even.Blue, even.Red, odd.Blue, odd.Red));
    return _mm512_dpwssd_epi32(sums, colours.Greens,
                               Factors(even.Green / 2, even.Green - even.Green / 2, odd.Green / 2,
                                       odd.Green - odd.Green / 2));
}

// Both pixels of a block get its sums.
KIT_AVX512 __m512i SumBlocks(__m512i upper, __m512i lower)
{
    const __m512i columns = _mm512_add_epi16(upper, lower);
    return _mm512_add_epi16(columns, _mm512_shuffle_epi32(columns, _MM_PERM_CDAB));
}

// Gives the pixel at which it stopped.
template <int kPixelBytes>
KIT_AVX512 int ConvertBgr(RowPair rows, int x, int end)
{
    // A result is the third byte of its 32 bits.
    static constexpr Indices kLumaBytes = MakeIndices([](int i) { return 4 * i + 2; });
    static constexpr Indices kChromaBytes =
        MakeIndices([](int i) { return i % 8 * 8 + i / 8 * 4 + 2; });

    for (; end - x >= 16; x += 16) {
        const Colours upper = LoadColours<kPixelBytes>(rows.Pixels[0] + ptrdiff_t{x} * kPixelBytes);
        const Colours lower = LoadColours<kPixelBytes>(rows.Pixels[1] + ptrdiff_t{x} * kPixelBytes);
        const __m512i luma =
            _mm512_permutex2var_epi8(Weigh(upper, kLuma, kLuma, 16 << 16), Load64(&kLumaBytes),
                                     Weigh(lower, kLuma, kLuma, 16 << 16));
        avx2::StoreHalves(rows.Y[0] + x, rows.Y[1] + x, _mm512_castsi512_si256(luma));

        const Colours blocks{SumBlocks(upper.BlueRed, lower.BlueRed),
                             SumBlocks(upper.Greens, lower.Greens)};
        const __m512i chroma = _mm512_permutexvar_epi8(
            Load64(&kChromaBytes),
            _mm512_srli_epi32(Weigh(blocks, kBlueChroma, kRedChroma, 128 << 18), 2));
        avx2::StoreQuarters(rows.Cb + x / 2, rows.Cr + x / 2, _mm512_castsi512_si128(chroma));
    }
    return x;
}

}  // namespace

void Blend(const BlendRows& rows, const BlendColumns& columns, uint8_t* target, int begin)
{
    // Copies, which the stores cannot alias.
    const auto [upper, lower, lowerWeight, nextUpper, nextLower] = rows;
    const auto [runCount, runs, picks, weights] = columns;
    const __m512i downwards = _mm512_set1_epi16(static_cast<int16_t>(lowerWeight * kBlendUnit));

    // A run is stored at full length, and the next one overwrites what was too much.
    const int lastTarget = runs[runCount].Target - kRunLength;
    int run = begin;
    for (; runs[run].Target <= lastTarget; ++run) {
        const auto [window, x] = runs[run];
        _mm_prefetch(nextUpper + window, _MM_HINT_T1);
        _mm_prefetch(nextLower + window, _MM_HINT_T1);

        const __m512i pick = Load64(picks + x);
        const __m512i weight = Load64(weights + x);
        const __m512i above =
            _mm512_maddubs_epi16(_mm512_permutexvar_epi8(pick, Load64(upper + window)), weight);
        const __m512i below =
            _mm512_maddubs_epi16(_mm512_permutexvar_epi8(pick, Load64(lower + window)), weight);
        const __m512i negated =
            _mm512_add_epi16(above, _mm512_mulhrs_epi16(_mm512_sub_epi16(below, above), downwards));
        const __m512i words = _mm512_mulhrs_epi16(negated, _mm512_set1_epi16(-kBlendUnit));
        avx2::Store32(target + x, _mm512_cvtepi16_epi8(words));
    }
    kScalarKernels.Blend(rows, columns, target, run);
}

void ConvertBgr24(const RowPair& rows, int begin, int end)
{
    kScalarKernels.ConvertBgr24(rows, ConvertBgr<3>(rows, begin, end), end);
}

void ConvertBgra32(const RowPair& rows, int begin, int end)
{
    kScalarKernels.ConvertBgra32(rows, ConvertBgr<4>(rows, begin, end), end);
}

}  // namespace kit::avx512
