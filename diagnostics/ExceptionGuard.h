#pragma once

#include "DebugHandler.h"

// Calls the handler and drops an exception thrown by another compiler's run time, which GCC's
// catch (...) would let through. GCC's own exceptions pass, and so do crashes.
extern "C" void CallDroppingForeignExceptions(DebugHandler handler, char* line);
