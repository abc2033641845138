#pragma once

#include <windows.h>

// Writes a minidump into the temporary folder when the process dies of an unhandled exception.
// At most one exists at a time, since a process has one unhandled-exception filter.
class MiniDumper {
public:
    // Installs WriteCrashDump in place of the earlier filter, which it never calls.
    // dumpName is the file's name without ".dmp". Throws std::bad_alloc with nothing installed.
    explicit MiniDumper(const TCHAR* dumpName);

    // Puts the earlier filter back, unless a third one has been installed meanwhile.
    virtual ~MiniDumper();

    MiniDumper(const MiniDumper&) = delete;
    MiniDumper& operator=(const MiniDumper&) = delete;

    // After a written dump, ends the process with the exception's code. Otherwise gives
    // EXCEPTION_CONTINUE_SEARCH.
    static LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exception);

private:
    // Not a smart pointer: the name must outlive static destruction, for a crash during exit.
    static inline TCHAR* s_pDumpName = nullptr;
    static inline LPTOP_LEVEL_EXCEPTION_FILTER s_pEarlierFilter = nullptr;
};
