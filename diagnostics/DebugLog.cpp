#include "diagnostics/DebugLog.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "DebugHandler.h"
#include "diagnostics/ExceptionGuard.h"

namespace {

constexpr size_t kLineCapacity = 4096;

std::atomic<DebugHandler> g_handler;

}  // namespace

int SetDebugHandler(DebugHandler handler)
{
    g_handler = handler;
    return 0;
}

void DebugLog(const char* format, ...)
{
    const DebugHandler handler = g_handler;
    if (!handler) {
        return;
    }

    // The system's formatter cuts a long line without ending it; the last byte stays zero.
    std::array<char, kLineCapacity> line{};
    va_list arguments;
    va_start(arguments, format);
    _vsnprintf(line.data(), line.size() - 1, format, arguments);
    va_end(arguments);

    try {
        CallDroppingForeignExceptions(handler, line.data());
    } catch (...) {
        // A failing log must not fail the work that it describes.
    }
}
