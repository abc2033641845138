// Any primitive at any sizes, against its model and across the variants of the kernels.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "tests/streaming/kit/image/Trials.h"

namespace {

// Wide or tall, but never large: faults hide at the edges, and small images are quick.
Size ConsumeSize(FuzzedDataProvider& input)
{
    const int width = input.ConsumeIntegralInRange(0, 255);
    return {width, input.ConsumeIntegralInRange(0, 3 + 200 / (width + 1))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto [name, primitive] = input.PickValueInArray(kPrimitives);
    const Trial trial{ConsumeSize(input), ConsumeSize(input), input.ConsumeIntegralInRange(0, 33),
                      input.ConsumeIntegralInRange(1, 4), input.ConsumeIntegral<uint16_t>()};
    if (const std::string fault = FindFault(primitive, trial); !fault.empty()) {
        std::fprintf(stderr, "%s, %d x %d to %d x %d, %s\n", name, trial.Source.Width,
                     trial.Source.Height, trial.Target.Width, trial.Target.Height, fault.c_str());
        std::abort();
    }
    return 0;
}
