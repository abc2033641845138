#pragma once

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/UniqueHandle.h"

// Looks an export up; throws when it is missing.
template <typename Function>
Function* GetExport(HMODULE library, const char* name)
{
    auto* address = reinterpret_cast<void*>(GetProcAddress(library, name));
    if (!address) {
        throw std::runtime_error(std::string("no export named ") + name);
    }
    return reinterpret_cast<Function*>(address);
}

// Starts a Windows program, with our environment and no standard streams. Throws when it cannot.
UniqueHandle StartProgram(const std::filesystem::path& program, const std::string& arguments = {});

// Runs a Windows program to its end and gives its exit code. Throws after a minute.
DWORD RunProgram(const std::filesystem::path& program, const std::string& arguments = {});

struct ToolResult {
    int Status;
    std::string Output;
    std::string Errors;
};

// Runs a Linux program, such as ffmpeg or curl, from inside Wine and waits for its end.
ToolResult RunLinuxTool(const std::vector<std::string>& command);

// The name under which a Linux program finds a file. The file need not exist.
std::string LinuxPath(const std::filesystem::path& path);
