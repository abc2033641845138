#include "tests/support/Files.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::random_device random;
    do {
        m_Path = fs::temp_directory_path() / ("test" + std::to_string(random()));
    } while (!fs::create_directory(m_Path));
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

std::vector<std::string> TempFolder::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::string content(fs::file_size(path), '\0');
    std::ifstream file(path, std::ios::binary);
    if (!file.read(content.data(), std::ssize(content))) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return content;
}

void WriteWholeFile(const fs::path& path, std::string_view content)
{
    std::ofstream file(path, std::ios::binary);
    if (!file.write(content.data(), std::ssize(content)).flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

fs::path BesideProgram(std::string_view name)
{
    std::array<wchar_t, 1024> program{};
    GetModuleFileNameW(nullptr, program.data(), program.size());
    return fs::path(program.data()).replace_filename(name);
}
