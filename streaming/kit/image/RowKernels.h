#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The inner loops of the image primitives. ScalarKernels.cpp defines what each one computes;
// every other variant gives the same bytes.
namespace kit {

// A linear blend gives its two samples weights that add up to kBlendOne.
constexpr int kBlendBits = 7;
constexpr int kBlendOne = 1 << kBlendBits;

// How to resample a row of any packed format. The target row is cut into runs of up to 8 bytes,
// each blended from one window of 16 source bytes, which suits a vector shuffle.
struct BlendRuns {
    static constexpr int kMaxLength = 8;
    static constexpr int kWindow = 16;

    struct Start {
        int32_t Source;  // of the window; it may reach past the source row, into padding
        int32_t Target;
    };
    template <typename T>
    using Pairs = std::array<T, size_t{2} * kMaxLength>;  // two for each target byte

    int Count;
    Start* Starts;           // one more than Count: the last Target is the row's length
    Pairs<uint8_t>* Picks;   // places in the window
    Pairs<int8_t>* Weights;  // negated, because a signed byte holds -kBlendOne but not kBlendOne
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
    void (*BlendRows)(const uint8_t* upper, const uint8_t* lower, int lowerWeight, uint8_t* target,
                      int begin, int end);
    void (*BlendColumns)(const uint8_t* source, const BlendRuns& runs, uint8_t* target, int begin);

    void (*AverageRows)(const uint8_t* source, ptrdiff_t step, const int16_t* weights, int rows,
                        int16_t* target, int begin, int end);
    void (*AverageColumns)(const int16_t* source, const AreaTaps& taps, uint8_t* target, int begin);

    // `begin` and `end` are even numbers of pixels.
    using Converter = void (*)(const RowPair& rows, int begin, int end);
    Converter ConvertBgr24;
    Converter ConvertBgra32;
    Converter ConvertYuy2;
};

extern const RowKernels kScalarKernels;

// The variant that the primitives run; InitCpuDispatch chooses it.
extern const RowKernels* g_pRowKernels;

}  // namespace kit
