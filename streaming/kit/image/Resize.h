#pragma once

#include "streaming/kit/image/Image.h"

// Bilinear resampling of packed pixels, up or down. The whole source is stretched over the whole
// target: their outer edges coincide, and the outermost pixels reach up to them. Equal sizes copy.
//
// Each gives kOk, kNullImage, or kBadImageSize for an empty image.
namespace kit {

// The bytes of scratch that a resize needs, or kBadImageSize. `pixelBytes` is 2 for YUY2.
int32_t GetResizePixelsBufferSize(ConstImage source, ConstImage target, int pixelBytes);

// `scratch` comes from AlignedMalloc.
int ResizePixels24(ConstImage source, Image target, uint8_t* scratch);
int ResizePixels32(ConstImage source, Image target, uint8_t* scratch);

// Cb and Cr are sited on the first pixel of their pair. Also refuses a source of odd width and a
// target narrower than 2.
int ResizeYuy2(ConstImage source, Image target, uint8_t* scratch);

}  // namespace kit
