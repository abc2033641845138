#include "diagnostics/MiniDumper.h"

#include <dbghelp.h>

#include <array>
#include <atomic>
#include <string_view>
#include <utility>

#include "diagnostics/UniqueHandle.h"

// The filter runs in a damaged process, so all of this works on the stack.
namespace {

using Text = std::basic_string_view<TCHAR>;
using Path = std::array<TCHAR, MAX_PATH>;

constexpr const TCHAR* kDumpLibrary = TEXT("DBGHELP.DLL");
constexpr Text kFallbackFolder = TEXT("c:\\temp\\");
constexpr Text kExtension = TEXT(".dmp");
constexpr DWORD kLongestDumpMilliseconds = 20'000;

std::atomic_flag g_dumping;

// False, with nothing written, when the pieces and their NUL do not fit.
bool Join(Path& path, Text folder, Text name, Text extension = {})
{
    if (folder.size() + name.size() + extension.size() >= path.size()) {
        return false;
    }
    TCHAR* end = path.data();
    for (const Text piece : {folder, name, extension}) {
        end += piece.copy(end, piece.size());
    }
    *end = 0;
    return true;
}

// What a system call wrote into the buffer; empty when the call failed or the text did not fit.
Text Filled(const Path& buffer, DWORD length)
{
    return length < buffer.size() ? Text(buffer.data(), length) : Text();
}

// A copy that ships beside the host's executable wins over the system's.
HMODULE LoadDumpLibrary()
{
    Path buffer;
    const Text executable = Filled(buffer, GetModuleFileName(nullptr, buffer.data(), MAX_PATH));
    const size_t separator = executable.rfind(TEXT('\\'));

    Path path;
    if (separator != Text::npos && Join(path, executable.substr(0, separator + 1), kDumpLibrary)) {
        if (HMODULE library = LoadLibrary(path.data())) {
            return library;
        }
    }
    return LoadLibrary(kDumpLibrary);
}

UniqueHandle CreateDumpFile(Text name)
{
    Path buffer;
    const Text folder = Filled(buffer, GetTempPath(MAX_PATH, buffer.data()));

    Path path;
    const bool inTemporaryFolder = !folder.empty() && Join(path, folder, name, kExtension);
    if (!inTemporaryFolder && !Join(path, kFallbackFolder, name, kExtension)) {
        return nullptr;
    }
    return OwnFileHandle(CreateFile(path.data(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteDump(Text name, EXCEPTION_POINTERS* exception)
{
    HMODULE library = LoadDumpLibrary();
    if (!library) {
        return false;
    }
    const auto writeDump = reinterpret_cast<decltype(&MiniDumpWriteDump)>(
        reinterpret_cast<void*>(GetProcAddress(library, "MiniDumpWriteDump")));
    if (!writeDump) {
        return false;
    }
    const UniqueHandle file = CreateDumpFile(name);
    if (!file) {
        return false;
    }

    MINIDUMP_EXCEPTION_INFORMATION information{
        .ThreadId = GetCurrentThreadId(), .ExceptionPointers = exception, .ClientPointers = FALSE};
    return writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.get(), MiniDumpNormal,
                     &information, nullptr, nullptr);
}

}  // namespace

MiniDumper::MiniDumper(const TCHAR* dumpName)
{
    const Text name = dumpName;
    s_pDumpName = new TCHAR[name.size() + 1]();
    name.copy(s_pDumpName, name.size());
    s_pEarlierFilter = SetUnhandledExceptionFilter(WriteCrashDump);
}

MiniDumper::~MiniDumper()
{
    // The installed filter can be learnt only by replacing it.
    const auto installed = SetUnhandledExceptionFilter(s_pEarlierFilter);
    if (installed != WriteCrashDump) {
        SetUnhandledExceptionFilter(installed);
    }
    delete[] std::exchange(s_pDumpName, nullptr);
}

LONG WINAPI MiniDumper::WriteCrashDump(EXCEPTION_POINTERS* exception)
{
    // DbgHelp takes one thread at a time, so a second crash waits for the first to end the process.
    // Not for good: it may hold a lock that the dump needs, or be a crash of the dump itself.
    if (g_dumping.test_and_set()) {
        Sleep(kLongestDumpMilliseconds);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (!WriteDump(s_pDumpName, exception)) {
        g_dumping.clear();
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // Not left to the caller: MinGW's start-up code calls this filter itself, and would end only
    // the thread.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
