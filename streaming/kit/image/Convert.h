#pragma once

#include "streaming/kit/image/Image.h"

// Conversion of packed pixels to 4:2:0 planes of the source's size. An odd last row or column is
// left out. Each gives kOk, kNullImage, or kBadImageSize below 2 x 2.
namespace kit {

// ITU-R BT.601 in studio range, chroma from the mean of each 2 x 2 block. After converting an image
// of odd size, these two give kOddImageSize.
int ConvertBgr24ToYCbCr420(ConstImage source, const Planes& target);
int ConvertBgra32ToYCbCr420(ConstImage source, const Planes& target);

// Chroma comes from the first of each two rows.
int ConvertYuy2ToYCbCr420(ConstImage source, const Planes& target);

}  // namespace kit
