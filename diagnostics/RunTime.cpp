// Keeps the C++ run time, of which each DLL has a copy, from leaving anything behind at unload.
#include "diagnostics/RunTime.h"

#include <windows.h>

#include <cxxabi.h>

// NOLINTBEGIN(bugprone-reserved-identifier): the toolchain's names, which no header declares
namespace __gnu_cxx {
void __freeres() noexcept;  // Frees the emergency pool for exceptions.
}

extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
// NOLINTEND(bugprone-reserved-identifier)

void ReleaseRunTime()
{
    __gnu_cxx::__freeres();
}

// A thread's exceptions in flight, as the C++ ABI lays them out. The run time would keep them in an
// emulated thread_local, whose TLS index, handles and memory it never gives back. So the two
// functions below take the place of its own, and use the storage that the loader makes and frees.
struct abi::__cxa_eh_globals {
    void* Caught;
    unsigned UncaughtCount;
};

namespace {

// The loader copies this section for each thread. Clang's thread_local would do the same, but GNU
// ld relocates its offset as if it were an address.
[[gnu::section(".tls$")]] abi::__cxa_eh_globals g_pattern;

char* CopyOfThisThread()
{
    char** copies = nullptr;  // One for each module, from the thread's environment block.
    asm volatile("mov %%gs:0x58, %0" : "=r"(copies));
    return copies[*reinterpret_cast<const DWORD*>(_tls_used.AddressOfIndex)];
}

}  // namespace

abi::__cxa_eh_globals* abi::__cxa_get_globals() noexcept
{
    const auto offset = reinterpret_cast<ULONG_PTR>(&g_pattern) - _tls_used.StartAddressOfRawData;
    return reinterpret_cast<__cxa_eh_globals*>(CopyOfThisThread() + offset);
}

abi::__cxa_eh_globals* abi::__cxa_get_globals_fast() noexcept
{
    return __cxa_get_globals();
}
