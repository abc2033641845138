#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Velorin.h"

// Pictures and sound to feed the transcoder with.

struct Rgb {
    uint8_t R, G, B;
};

// The colour at a pixel, counted from the top left.
using Painter = std::function<Rgb(int x, int y)>;

// The picture in the given layout, of even width and height. BT.601 for the YCbCr formats.
std::vector<char> MakeFrame(VideoSubType format, int width, int height, const Painter& paint);

// Frame `number` of a textured scene in which two layers drift against each other.
Painter MovingScene(int number);

// Interleaved samples of a tone of `frequency` Hz, an octave higher on the second channel.
std::vector<int16_t> MakeTone(int sampleRate, int channels, int64_t firstSample, int count,
                              double frequency = 440);
