#include "streaming/kit/image/Convert.h"

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"

namespace kit {
namespace {

int Convert(ConstImage source, const Planes& target, RowKernels::Converter convertRows,
            int resultIfOdd)
{
    if (!source.Data || !HasData(target)) {
        return kNullImage;
    }
    if (source.Width < 2 || source.Height < 2) {
        return kBadImageSize;
    }
    const auto& [luma, cb, cr] = target;
    for (int y = 0; y + 1 < source.Height; y += 2) {
        const RowPair rows{{source.Row(y), source.Row(y + 1)},
                           {luma.Row(y), luma.Row(y + 1)},
                           cb.Row(y / 2),
                           cr.Row(y / 2)};
        convertRows(rows, 0, source.Width / 2 * 2);
    }
    return source.Width % 2 == 0 && source.Height % 2 == 0 ? kOk : resultIfOdd;
}

}  // namespace

int ConvertBgr24ToYCbCr420(ConstImage source, const Planes& target)
{
    return Convert(source, target, g_pRowKernels->ConvertBgr24, kOddImageSize);
}

int ConvertBgra32ToYCbCr420(ConstImage source, const Planes& target)
{
    return Convert(source, target, g_pRowKernels->ConvertBgra32, kOddImageSize);
}

int ConvertYuy2ToYCbCr420(ConstImage source, const Planes& target)
{
    return Convert(source, target, g_pRowKernels->ConvertYuy2, kOk);
}

}  // namespace kit
