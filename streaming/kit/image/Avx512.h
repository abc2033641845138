#pragma once

#include "streaming/kit/image/RowKernels.h"

#define KIT_AVX512 __attribute__((target("avx512bw,avx512vbmi,avx512vnni")))

// AVX-512 variants of the kernels that an RGB frame spends its time in.
namespace kit::avx512 {

constexpr int kRunLength = kMaxRunLength;

KIT_AVX512 void Blend(const BlendRows& rows, const BlendColumns& columns, uint8_t* target,
                      int begin);
KIT_AVX512 void ConvertBgr24(const RowPair& rows, int begin, int end);
KIT_AVX512 void ConvertBgra32(const RowPair& rows, int begin, int end);

}  // namespace kit::avx512
