#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The inner loops of the image primitives. ScalarKernels.cpp defines what each one computes;
// every other variant gives the same bytes.
namespace kit {

// A linear blend gives its two samples weights that add up to kBlendOne.
constexpr int kBlendBits = 7;
constexpr int kBlendOne = 1 << kBlendBits;
constexpr int kBlendUnit = 32768 / kBlendOne;  // a weight of 1, for a rounding vector multiply

// The two source rows that a target row lies between.
struct BlendRows {
    const uint8_t* Upper;
    const uint8_t* Lower;
    int LowerWeight;
    // Those of a later target row. Frames come from memory, not from a cache, and fetching ahead
    // lets the wait overlap with the arithmetic.
    const uint8_t* NextUpper;
    const uint8_t* NextLower;
};

constexpr int kMaxRunLength = 32;

// How to resample a row, whatever its pixel format: each target byte is a blend of two source
// bytes. The row is cut into runs whose source bytes all lie in one window, so that one vector
// shuffle picks them. A run has at most RowKernels::RunLength bytes, and its window twice that.
struct BlendColumns {
    struct Run {
        int32_t Window;  // its start in the source row; it lies inside, if the row is as long
        int32_t Target;
    };

    int RunCount;
    Run* Runs;  // and one more, whose Target is the row's length

    // For each target byte:
    std::array<uint8_t, 2>* Picks;   // places in the window
    std::array<int8_t, 2>* Weights;  // negated: a signed byte holds -kBlendOne but not kBlendOne
};

// An area average gives its samples weights that add up to 1 << kAreaBits. Between its two passes
// a sample keeps kAreaFractionBits below the point.
constexpr int kAreaBits = 14;
constexpr int kAreaFractionBits = 7;

// How to average a row. Target sample x weighs the Groups * kGroup source samples from Starts[x]
// on, which may reach past the source row, into padding.
struct AreaTaps {
    static constexpr int kGroup = 4;

    int Width;
    int Groups;
    int32_t* Starts;
    std::array<int16_t, kGroup>* Weights;  // group g of sample x is at g * Width + x
};

// ITU-R BT.601 in studio range, in units of 1/65536.
struct ColourWeights {
    int Blue, Green, Red;
};
constexpr ColourWeights kLuma{6423, 33030, 16843};
constexpr ColourWeights kBlueChroma{28770, -19071, -9699};
constexpr ColourWeights kRedChroma{-4653, -24117, 28770};

// Two rows of packed pixels, and where their 4:2:0 samples go.
struct RowPair {
    std::array<const uint8_t*, 2> Pixels;
    std::array<uint8_t*, 2> Y;
    uint8_t* Cb;
    uint8_t* Cr;
};

// Each kernel does the items from `begin` to the row's end, so a vector variant can leave the last
// few to the scalar one.
struct RowKernels {
    int RunLength;
    void (*Blend)(const BlendRows& rows, const BlendColumns& columns, uint8_t* target, int begin);

    void (*AverageRows)(const uint8_t* source, ptrdiff_t step, const int16_t* weights, int rows,
                        int16_t* target, int begin, int end);
    void (*AverageColumns)(const int16_t* source, const AreaTaps& taps, uint8_t* target, int begin);

    void (*SwapRows)(uint8_t* first, uint8_t* second, ptrdiff_t begin, ptrdiff_t end);

    // `begin` and `end` are even numbers of pixels.
    using Converter = void (*)(const RowPair& rows, int begin, int end);
    Converter ConvertBgr24;
    Converter ConvertBgra32;
    Converter ConvertYuy2;
};

extern const RowKernels kScalarKernels;

// The variants that this processor and system can run, from the scalar one to the fastest.
std::span<const RowKernels* const> SupportedKernels();

// The variant that the primitives run; InitCpuDispatch chooses it.
extern const RowKernels* g_pRowKernels;

}  // namespace kit
