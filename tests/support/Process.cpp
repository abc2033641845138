/*
 * Starts Windows programs through CreateProcess, and Linux ones through functions that Wine
 * exports from its own DLLs. RunProgram adds a time limit and the exit code to StartProgram.
 * RunLinuxTool lets a shell redirect the output into a temporary folder, named through LinuxPath,
 * and reads the files once the program has ended.
 */
#include "tests/support/Process.h"

#include "tests/support/Files.h"

UniqueHandle StartProgram(const std::filesystem::path& program, const std::string& arguments)
{
    // The quotes keep a path with spaces in one piece; the arguments are appended as they are, so
    // callers quote their own.
    std::string commandLine = '"' + program.string() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start " + commandLine);
    }
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}

DWORD RunProgram(const std::filesystem::path& program, const std::string& arguments)
{
    const UniqueHandle process = StartProgram(program, arguments);
    if (WaitForSingleObject(process.get(), 60'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        throw std::runtime_error(program.string() + " did not end");
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

ToolResult RunLinuxTool(const std::vector<std::string>& command)
{
    const TempFolder folder;
    const std::string folderName = LinuxPath(folder.Path());
    // The shell takes the folder as $0 and the words of the command as "$@", so it does not parse
    // those words again. With exec the program replaces the shell, and the status is the program's
    // own.
    std::vector<const char*> arguments{
        "/bin/sh", "-c", R"(exec "$@" </dev/null >"$0/output" 2>"$0/errors")", folderName.c_str()};
    for (const std::string& word : command) {
        arguments.push_back(word.c_str());
    }
    arguments.push_back(nullptr);

    // CreateProcess can start a Linux program too, but cannot wait for it.
    const auto spawn = GetExport<int(const char* const*, int wait)>(GetModuleHandleA("ntdll.dll"),
                                                                    "__wine_unix_spawnvp");
    const int status = spawn(arguments.data(), TRUE);
    return {status, ReadWholeFile(folder / "output"), ReadWholeFile(folder / "errors")};
}

std::string LinuxPath(const std::filesystem::path& path)
{
    const auto convert = GetExport<char*(const wchar_t*)>(GetModuleHandleA("kernel32.dll"),
                                                          "wine_get_unix_file_name");
    char* converted = convert(path.c_str());
    if (!converted) {
        throw std::runtime_error(path.string() + " has no Linux name");
    }
    std::string name = converted;
    // The name sits on the process heap and is ours to free, hence the copy first.
    HeapFree(GetProcessHeap(), 0, converted);
    return name;
}
