#include <windows.h>

#include <array>
#include <cwchar>
#include <new>

#include "Velorin.h"
#include "diagnostics/MiniDumper.h"
#include "diagnostics/RunTime.h"
#include "streaming/kit/image/CpuDispatch.h"

namespace {

constexpr const wchar_t* kVersion = L"2.4.19";

// Not a smart pointer: at process exit the filter stays, for a crash in the host's last steps.
MiniDumper* g_pMiniDumper = nullptr;

void InstallCrashFilter()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    std::array<wchar_t, 512> name{};
    std::swprintf(name.data(), name.size(), L"ZalmorTarnavel_%ls_%02d%02d%04d_%02d%02d", kVersion,
                  now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute);
    try {
        g_pMiniDumper = new MiniDumper(name.data());
    } catch (const std::bad_alloc&) {
        // The library works without crash dumps.
    }
}

}  // namespace

int SetCoreModuleDebugHandler(DebugHandler handler)
{
    return SetDebugHandler(handler);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processIsEnding)
{
    if (reason == DLL_PROCESS_ATTACH) {
        InstallCrashFilter();
        kit::InitCpuDispatch();
    } else if (reason == DLL_PROCESS_DETACH && !processIsEnding) {
        delete g_pMiniDumper;  // The filter's code is about to be unmapped.
        ReleaseRunTime();
    }
    return TRUE;
}
