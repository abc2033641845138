#pragma once

#include <windows.h>

#include <memory>

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// Owns a kernel handle; empty when the call that should have made it failed.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// For the calls that report failure as INVALID_HANDLE_VALUE instead of null.
inline UniqueHandle OwnFileHandle(HANDLE handle)
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}
