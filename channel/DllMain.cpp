#include <winsock2.h>

#include "channel/Registry.h"
#include "diagnostics/RunTime.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processIsEnding)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // A failure shows later, in the tunnel's socket calls.
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        InitializeRegistryLock();
    } else if (reason == DLL_PROCESS_DETACH && !processIsEnding) {
        DeleteRegistryLock();
        ReleaseRunTime();
    }
    return TRUE;
}
