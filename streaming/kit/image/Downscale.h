#pragma once

#include "streaming/kit/image/Image.h"

// Area averaging of planes: a target sample is the mean of the source area that it covers, each
// source sample weighted by how much of it is covered. Equal sizes copy. The weights have 14
// bits, so beyond a ratio of 16,384 to 1 some samples count for nothing.
namespace kit {

// The bytes of scratch that DownscalePlanes3 needs, or kBadImageSize when it would refuse the
// sizes.
int32_t GetDownscalePlanes3BufferSize(const ConstPlanes& source, const Planes& target);

// Reduces each plane at its own size. `scratch` comes from AlignedMalloc. Gives kOk, kNullImage,
// or kBadImageSize for an empty plane or one that would grow in either direction.
int DownscalePlanes3(const ConstPlanes& source, const Planes& target, uint8_t* scratch);

}  // namespace kit
