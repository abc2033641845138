#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What the image primitives work on, and what they answer.
//
// A primitive touches only the bytes of the rows that it is given, never the gaps between them,
// and writes nothing when it refuses. Its source and its target do not overlap.
namespace kit {

// Results besides kOk: negative for a refusal, positive for a warning.
constexpr int kBadImageSize = -6;
constexpr int kNullImage = -8;  // or null scratch
constexpr int kOddImageSize = 35;

// Rows of pixels in someone else's memory.
template <typename Byte>
struct ImageView {
    Byte* Data;
    ptrdiff_t Step;  // bytes from one row to the next
    int Width;       // pixels
    int Height;

    Byte* Row(int y) const { return Data + y * Step; }
    ImageView Rows(int first, int count) const { return {Row(first), Step, Width, count}; }
    bool IsEmpty() const { return Width < 1 || Height < 1; }
    operator ImageView<const uint8_t>() const { return {Data, Step, Width, Height}; }
};
using Image = ImageView<uint8_t>;
using ConstImage = ImageView<const uint8_t>;

// Y, Cb, Cr.
using Planes = std::array<Image, 3>;
using ConstPlanes = std::array<ConstImage, 3>;

template <typename Byte>
bool HasData(const std::array<ImageView<Byte>, 3>& planes)
{
    return planes[0].Data && planes[1].Data && planes[2].Data;
}

// The planes of a 4:2:0 picture that lies in one block.
template <typename Byte>
std::array<ImageView<Byte>, 3> PlanesOf420(Byte* block, int width, int height)
{
    const ptrdiff_t area = ptrdiff_t{width} * height;
    return {{{block, width, width, height},
             {block + area, width / 2, width / 2, height / 2},
             {block + area + area / 4, width / 2, width / 2, height / 2}}};
}

}  // namespace kit
