#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A new, empty folder that goes away with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(std::string_view name) const { return m_Path / name; }

    // The names of its entries, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path m_Path;
};

// Both work on bytes and throw when the file cannot be had.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view content);

// A file beside the running program, where the build puts all DLLs and programs.
std::filesystem::path BesideProgram(std::string_view name);
