#include "streaming/kit/image/CpuDispatch.h"

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"

namespace kit {

const RowKernels* g_pRowKernels = &kScalarKernels;

int InitCpuDispatch()
{
    return kOk;
}

}  // namespace kit
