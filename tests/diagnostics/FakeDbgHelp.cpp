// Stands in for a DBGHELP.DLL that a host ships beside its executable.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI
    MiniDumpWriteDump(HANDLE, DWORD, HANDLE file, int, void*, void*, void*)
{
    DWORD written = 0;
    return WriteFile(file, "fake", 4, &written, nullptr);
}
