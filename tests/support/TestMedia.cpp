/*
 * Computes pictures and sound from formulas, so that the same arguments give the same bytes.
 * MakeFrame asks a Painter for the colour of each pixel and stores it in the wanted layout,
 * converting it first for YUY2 and I420. MovingScene is such a Painter, built from hashed blocks
 * and triangle waves, and MakeTone fills sample buffers with sines.
 */
#include "tests/support/TestMedia.h"

#include <cmath>
#include <numbers>

namespace {

struct YCbCr {
    char Y, Cb, Cr;
};

YCbCr ToYCbCr(Rgb c)
{
    const auto byte = [](double value) { return static_cast<char>(std::lround(value)); };
    // The result has the limited range: black gives 16, 128, 128 and white 235, 128, 128. Values
    // above 127 keep their bit pattern in a char.
    return {byte(16 + 0.257 * c.R + 0.504 * c.G + 0.098 * c.B),
            byte(128 - 0.148 * c.R - 0.291 * c.G + 0.439 * c.B),
            byte(128 + 0.439 * c.R - 0.368 * c.G - 0.071 * c.B)};
}

void PutYCbCr(VideoSubType format, char* frame, int width, int height, int x, int y, YCbCr colour)
{
    if (format == YUY2) {
        char* pixel = frame + 2 * (y * width + x);
        pixel[0] = colour.Y;
        // Two neighbours share their chroma: Cb comes from the even pixel and Cr from the odd one,
        // in the byte order Y, Cb, Y, Cr.
        pixel[1] = x % 2 == 0 ? colour.Cb : colour.Cr;
        return;
    }
    const int area = width * height;
    // In a frame of 4x2, area is 8, so pixel (2, 1) has its Y at 6, its Cb at 9 and its Cr at 11.
    // The four pixels of a 2x2 block write the same chroma, and the last one painted stays.
    const int chroma = area + y / 2 * (width / 2) + x / 2;
    frame[y * width + x] = colour.Y;
    frame[chroma] = colour.Cb;
    frame[chroma + area / 4] = colour.Cr;
}

unsigned Hash(unsigned x, unsigned y)
{
    const unsigned mixed = (x * 0x9E3779B1U) ^ (y * 0x85EBCA77U);
    return ((mixed ^ (mixed >> 15)) * 0xC2B2AE3DU) >> 8;
}

// 0 to 255 and back, over 512 steps.
unsigned Triangle(unsigned position)
{
    return position & 256 ? 255 - (position & 255) : position & 255;
}

}  // namespace

std::vector<char> MakeFrame(VideoSubType format, int width, int height, const Painter& paint)
{
    const bool isRgb = format != YUY2 && format != I420;
    const int pixelBytes = format == RGB32BottomUp ? 4 : isRgb ? 3 : 2;
    std::vector<char> frame(format == I420 ? width * height * 3 / 2 : width * height * pixelBytes);
    for (int y = 0; y < height; ++y) {
        // Apart from RGB24TopDown, the RGB layouts store the bottom row first: with a height of
        // 64, y = 0 goes to row 63.
        const int row = format == RGB24TopDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const Rgb colour = paint(x, y);
            if (isRgb) {
                char* pixel = &frame[(row * width + x) * pixelBytes];
                pixel[0] = static_cast<char>(colour.B);
                pixel[1] = static_cast<char>(colour.G);
                pixel[2] = static_cast<char>(colour.R);
            } else {
                PutYCbCr(format, frame.data(), width, height, x, y, ToYCbCr(colour));
            }
        }
    }
    return frame;
}

Painter MovingScene(int number)
{
    return [number](int x, int y) {
        const unsigned back = Hash((x + 3 * number) / 24, (y + number) / 24);
        // The offset keeps the sum from going negative up to frame 50,000; division rounds towards
        // zero, which would make the block around zero twice as wide.
        const unsigned front = Hash((x + 100'000 - 2 * number) / 8, y / 8);
        const auto channel = [&](int shift, unsigned wave) {
            // The largest sum is 127 + 63 + 31 = 221, so a channel does not wrap around.
            return static_cast<uint8_t>(Triangle(wave) / 2 + (back >> shift & 63) + (front & 31));
        };
        return Rgb{channel(0, x + number), channel(6, y + 2 * number), channel(12, x + y)};
    };
}

std::vector<int16_t> MakeTone(int sampleRate, int channels, int64_t firstSample, int count,
                              double frequency)
{
    std::vector<int16_t> pcm;
    pcm.reserve(count * channels);
    for (int64_t i = firstSample; i < firstSample + count; ++i) {
        // The angle follows from the absolute sample number, so blocks made one after the other
        // join without a jump.
        const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        for (int channel = 1; channel <= channels; ++channel) {
            pcm.push_back(static_cast<int16_t>(10'000 * std::sin(channel * angle)));
        }
    }
    return pcm;
}
