#include "streaming/kit/image/Avx2.h"

namespace kit::avx2 {
namespace {

// One group of taps for each of four target samples.
KIT_AVX2 __m256i LoadGroups(const int16_t* source, const int32_t* starts)
{
    const auto load = [&](int i) KIT_AVX2 {
        return _mm256_broadcastq_epi64(_mm_loadu_si64(source + starts[i]));
    };
    return _mm256_blend_epi32(_mm256_blend_epi32(load(0), load(1), 0x0C),
                              _mm256_blend_epi32(load(2), load(3), 0xC0), 0xF0);
}

KIT_AVX2 __m256i MultiplyAdd(__m256i sums, __m256i samples, __m256i weights)
{
    return _mm256_add_epi32(sums, _mm256_madd_epi16(samples, weights));
}

}  // namespace

void Blend(const BlendRows& rows, const BlendColumns& columns, uint8_t* target, int begin)
{
    // Copies, which the stores cannot alias.
    const auto [upper, lower, lowerWeight, nextUpper, nextLower] = rows;
    const auto [runCount, runs, picks, weights] = columns;
    const __m256i downwards = _mm256_set1_epi16(static_cast<int16_t>(lowerWeight * kBlendUnit));

    // A run is stored at full length, and the next one overwrites what was too much.
    const int lastTarget = runs[runCount].Target - kRunLength;
    int run = begin;
    for (; run + 1 < runCount && runs[run + 1].Target <= lastTarget; run += 2) {
        const BlendColumns::Run a = runs[run];
        const BlendColumns::Run b = runs[run + 1];
        _mm_prefetch(nextUpper + a.Window, _MM_HINT_T1);
        _mm_prefetch(nextLower + a.Window, _MM_HINT_T1);

        const __m256i pick = LoadHalves(picks + a.Target, picks + b.Target);
        const __m256i weight = LoadHalves(weights + a.Target, weights + b.Target);
        const __m256i above = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadHalves(upper + a.Window, upper + b.Window), pick), weight);
        const __m256i below = _mm256_maddubs_epi16(
            _mm256_shuffle_epi8(LoadHalves(lower + a.Window, lower + b.Window), pick), weight);
        const __m256i negated =
            _mm256_add_epi16(above, _mm256_mulhrs_epi16(_mm256_sub_epi16(below, above), downwards));
        const __m256i words = _mm256_mulhrs_epi16(negated, _mm256_set1_epi16(-kBlendUnit));
        StoreQuarters(target + a.Target, target + b.Target, PackHalves(words));
    }
    kScalarKernels.Blend(rows, columns, target, run);
}

void AverageRows(const uint8_t* source, ptrdiff_t step, const int16_t* weights, int rows,
                 int16_t* target, int begin, int end)
{
    constexpr int kShift = kAreaBits - kAreaFractionBits;
    const auto load = [&](int x, int y) KIT_AVX2 {
        return _mm256_cvtepu8_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(source + y * step + x)));
    };
    int x = begin;
    for (; end - x >= 16; x += 16) {
        __m256i low = _mm256_set1_epi32(1 << (kShift - 1));
        __m256i high = low;
        for (int y = 0; y < rows; y += 2) {
            const bool isPair = y + 1 < rows;
            const __m256i factors = Factors(weights[y], isPair ? weights[y + 1] : 0);
            const __m256i above = load(x, y);
            const __m256i below = load(x, isPair ? y + 1 : y);
            low = MultiplyAdd(low, _mm256_unpacklo_epi16(above, below), factors);
            high = MultiplyAdd(high, _mm256_unpackhi_epi16(above, below), factors);
        }
        Store32(target + x, _mm256_packs_epi32(_mm256_srai_epi32(low, kShift),
                                               _mm256_srai_epi32(high, kShift)));
    }
    kScalarKernels.AverageRows(source, step, weights, rows, target, x, end);
}

void AverageColumns(const int16_t* source, const AreaTaps& taps, uint8_t* target, int begin)
{
    constexpr int kShift = kAreaBits + kAreaFractionBits;
    const AreaTaps plan = taps;  // a copy, which the stores cannot alias
    int x = begin;
    for (; plan.Width - x >= 8; x += 8) {
        // Each sample's sum is in two halves, and each half gets half of the rounding.
        __m256i left = _mm256_set1_epi32(1 << (kShift - 2));
        __m256i right = left;
        for (ptrdiff_t group = 0; group < plan.Groups; ++group) {
            const int16_t* samples = source + group * AreaTaps::kGroup;
            const auto* weights = plan.Weights + group * plan.Width + x;
            left = MultiplyAdd(left, LoadGroups(samples, plan.Starts + x), Load32(weights));
            right =
                MultiplyAdd(right, LoadGroups(samples, plan.Starts + x + 4), Load32(weights + 4));
        }
        const __m256i means = _mm256_srai_epi32(_mm256_hadd_epi32(left, right), kShift);
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(means), _mm256_extracti128_si256(means, 1));
        const __m128i ordered = _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si64(target + x, _mm_packus_epi16(ordered, ordered));
    }
    kScalarKernels.AverageColumns(source, taps, target, x);
}

void SwapRows(uint8_t* first, uint8_t* second, ptrdiff_t begin, ptrdiff_t end)
{
    ptrdiff_t x = begin;
    for (; end - x >= 32; x += 32) {
        const __m256i held = Load32(first + x);
        Store32(first + x, Load32(second + x));
        Store32(second + x, held);
    }
    kScalarKernels.SwapRows(first, second, x, end);
}

}  // namespace kit::avx2
