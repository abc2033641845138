/*
 * Picks the table of row kernels that the image primitives call through. The tables stand in one
 * array from scalar to AVX-512, and the supported ones form a prefix of it, so the last of the
 * prefix is the one to run. Before InitCpuDispatch the pointer already holds the scalar table.
 */
#include "streaming/kit/image/CpuDispatch.h"

#include "streaming/kit/Status.h"
#include "streaming/kit/image/Avx2.h"
#include "streaming/kit/image/Avx512.h"
#include "streaming/kit/image/RowKernels.h"

namespace kit {
namespace {

constexpr RowKernels kAvx2Kernels{
    .RunLength = avx2::kRunLength,
    .Blend = avx2::Blend,
    .AverageRows = avx2::AverageRows,
    .AverageColumns = avx2::AverageColumns,
    .SwapRows = avx2::SwapRows,
    .ConvertBgr24 = avx2::ConvertBgr24,
    .ConvertBgra32 = avx2::ConvertBgra32,
    .ConvertYuy2 = avx2::ConvertYuy2,
};

// Starts as a copy of the AVX2 table, so the kernels not replaced here still run AVX2 code.
constexpr RowKernels kAvx512Kernels = [] {
    RowKernels kernels = kAvx2Kernels;
    kernels.RunLength = avx512::kRunLength;
    kernels.Blend = avx512::Blend;
    kernels.ConvertBgr24 = avx512::ConvertBgr24;
    kernels.ConvertBgra32 = avx512::ConvertBgra32;
    return kernels;
}();

constexpr std::array kVariants{&kScalarKernels, &kAvx2Kernels, &kAvx512Kernels};

}  // namespace

const RowKernels* g_pRowKernels = &kScalarKernels;

std::span<const RowKernels* const> SupportedKernels()
{
    // These tests also ask, through XGETBV, whether the system saves the wider registers.
    __builtin_cpu_init();
    const bool hasAvx2 = __builtin_cpu_supports("avx2");
    // Needs hasAvx2 too, since the count below can only take a prefix of kVariants.
    const bool hasAvx512 = hasAvx2 && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512vnni");
    return std::span(kVariants).first(1 + hasAvx2 + hasAvx512);
}

int InitCpuDispatch()
{
    g_pRowKernels = SupportedKernels().back();
    return kOk;
}

}  // namespace kit
