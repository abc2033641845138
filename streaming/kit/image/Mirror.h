#pragma once

#include "streaming/kit/image/Image.h"

// Reverses the order of an image's rows. Gives kOk, kNullImage, or kBadImageSize for an empty image
// or a single row.
namespace kit {

int MirrorPixels24InPlace(Image image);
int MirrorPixels32InPlace(Image image);

}  // namespace kit
