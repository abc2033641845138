#pragma once

#include <windows.h>

// A function that the system may lack; null when it or the module is missing.
template <typename Function>
Function* FindExport(HMODULE module, const char* name)
{
    auto* address = module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    return reinterpret_cast<Function*>(address);
}
