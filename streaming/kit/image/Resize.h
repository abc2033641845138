#pragma once

#include <functional>

#include "streaming/kit/image/Image.h"

// Bilinear resampling of packed pixels, up or down. The whole source is stretched over the whole
// target, so that their outer edges coincide. Equal sizes copy.
namespace kit {

// A resize hands its result on in bands of rows, from the first row on, so that the next step finds
// each band still in the cache.
struct ResizeTarget {
    Image Band;  // where each band is made; as wide as the target
    int Height;  // of the whole target; the last band has the rows that are left
    // Gets a band and the number of its first row. Any answer but kOk ends the resize.
    std::function<int(Image band, int top)> Take;
};

// The bytes of scratch that a resize needs, or kBadImageSize. `pixelBytes` is 2 for YUY2.
int32_t GetResizePixelsBufferSize(ConstImage source, const ResizeTarget& target, int pixelBytes);

// `scratch` comes from AlignedMalloc. Each gives Take's last answer, kNullImage, or kBadImageSize
// for an empty image.
int ResizePixels24(ConstImage source, const ResizeTarget& target, uint8_t* scratch);
int ResizePixels32(ConstImage source, const ResizeTarget& target, uint8_t* scratch);

// Cb and Cr are sited on the first pixel of their pair. Also refuses a source of odd width and a
// target narrower than 2.
int ResizeYuy2(ConstImage source, const ResizeTarget& target, uint8_t* scratch);

}  // namespace kit
