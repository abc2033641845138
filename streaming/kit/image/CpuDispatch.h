#pragma once

namespace kit {

// Lets the image primitives use the fastest code that the processor and the system support; until
// then they run plain code, with the same results. Call it before other threads use the kit.
int InitCpuDispatch();

}  // namespace kit
