/*
 * Turns an image upside down in place, swapping rows from both ends inwards. Rows are swapped as
 * bytes, so both pixel sizes share one loop.
 */
#include "streaming/kit/image/Mirror.h"

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"

namespace kit {
namespace {

int Mirror(Image image, ptrdiff_t pixelBytes)
{
    if (!image.Data) {
        return kNullImage;
    }
    if (image.Width < 1 || image.Height < 2) {
        return kBadImageSize;
    }
    // Of 5 rows, 0 swaps with 4 and 1 with 3; row 2 stays.
    for (int y = 0; y < image.Height / 2; ++y) {
        g_pRowKernels->SwapRows(image.Row(y), image.Row(image.Height - 1 - y), 0,
                                image.Width * pixelBytes);
    }
    return kOk;
}

}  // namespace

int MirrorPixels24InPlace(Image image)
{
    return Mirror(image, 3);
}

int MirrorPixels32InPlace(Image image)
{
    return Mirror(image, 4);
}

}  // namespace kit
