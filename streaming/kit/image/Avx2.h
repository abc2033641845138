#pragma once

#include <immintrin.h>

#include "streaming/kit/image/RowKernels.h"

// Only functions marked with this hold AVX2 code. Compiling whole files for AVX2 would also affect
// the inline functions that they share with others, and the linker may keep any one of the copies.
#define KIT_AVX2 __attribute__((target("avx2")))

// The AVX2 variants of the row kernels, and the vocabulary that they share.
namespace kit::avx2 {

constexpr int kRunLength = 8;

KIT_AVX2 void Blend(const BlendRows& rows, const BlendColumns& columns, uint8_t* target, int begin);
KIT_AVX2 void AverageRows(const uint8_t* source, ptrdiff_t step, const int16_t* weights, int rows,
                          int16_t* target, int begin, int end);
KIT_AVX2 void AverageColumns(const int16_t* source, const AreaTaps& taps, uint8_t* target,
                             int begin);
KIT_AVX2 void SwapRows(uint8_t* first, uint8_t* second, ptrdiff_t begin, ptrdiff_t end);
KIT_AVX2 void ConvertBgr24(const RowPair& rows, int begin, int end);
KIT_AVX2 void ConvertBgra32(const RowPair& rows, int begin, int end);
KIT_AVX2 void ConvertYuy2(const RowPair& rows, int begin, int end);

KIT_AVX2 inline __m256i Load32(const void* from)
{
    return _mm256_loadu_si256(static_cast<const __m256i_u*>(from));
}

KIT_AVX2 inline __m256i LoadHalves(const void* low, const void* high)
{
    return _mm256_loadu2_m128i(static_cast<const __m128i_u*>(high),
                               static_cast<const __m128i_u*>(low));
}

KIT_AVX2 inline void Store32(void* to, __m256i value)
{
    _mm256_storeu_si256(static_cast<__m256i_u*>(to), value);
}

KIT_AVX2 inline void StoreHalves(void* low, void* high, __m256i value)
{
    _mm256_storeu2_m128i(static_cast<__m128i_u*>(high), static_cast<__m128i_u*>(low), value);
}

// The two 8-byte parts of a half.
KIT_AVX2 inline void StoreQuarters(void* low, void* high, __m128i value)
{
    _mm_storeu_si64(low, value);
    _mm_storeu_si64(high, _mm_unpackhi_epi64(value, value));
}

// Sixteen words as bytes, in the same order.
KIT_AVX2 inline __m128i PackHalves(__m256i words)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// Two 16-bit factors in every 32 bits, for _mm256_madd_epi16.
KIT_AVX2 inline __m256i Factors(int low, int high)
{
    return _mm256_set1_epi32(high * 65536 | (low & 0xFFFF));
}

}  // namespace kit::avx2
