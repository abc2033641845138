/*
 * Empties an output folder of segment files. The folder is worked out from the configured texts
 * first, and an empty result stops the run before anything is listed or deleted.
 */
#include "streaming/SegmentCleanup.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "diagnostics/DebugLog.h"
#include "streaming/TextField.h"

namespace {

constexpr size_t kPathCapacity = 512;  // UTF-16 units, with the NUL

struct SearchCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

// The folder with its closing separator; empty when the texts name none.
std::wstring FolderToClean(const char* outputPath, const char* segmentFolder)
{
    std::array<wchar_t, kPathCapacity> converted{};
    // The count includes the NUL, so 1 means an empty text, and 0 a failed conversion or a path
    // too long for the buffer.
    if (MultiByteToWideChar(CP_ACP, 0, outputPath, -1, converted.data(), kPathCapacity) <= 1) {
        return {};
    }
    std::wstring folder = converted.data();
    if (folder.ends_with(L'\\') || folder.ends_with(L'/')) {
        return folder;
    }
    // With a SegmentFolder behind it, such an OutputPath is only the first half of a name.
    return *segmentFolder == '\0' ? folder + L'\\' : L"";
}

}  // namespace

bool DeleteSegmentFiles(const HttpLiveStreamConfigParams& config)
{
    // A bounded copy, because the field may lack its NUL and both the log and the conversion read
    // up to one.
    char outputPath[sizeof config.OutputPath];
    SetTextField(outputPath, config.OutputPath);
    DebugLog("DeleteTSFiles : Preparing to delete TS files from path - %s", outputPath);

    const std::wstring folder = FolderToClean(outputPath, config.SegmentFolder);
    const std::wstring pattern = folder + L'*';
    if (folder.empty() || pattern.size() >= kPathCapacity) {
        return false;
    }
    WIN32_FIND_DATAW entry;
    HANDLE first = FindFirstFileW(pattern.c_str(), &entry);
    // Checked before the handle gets its owner: this value is not null, so the owner would pass it
    // to FindClose.
    if (first == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, SearchCloser> search(first);
    do {
        // The match is case-sensitive and may lie anywhere in the name, so "file3.ts.old" goes
        // too.
        const std::wstring_view name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            name.find(L".ts") != std::wstring_view::npos) {
            DeleteFileW((folder + entry.cFileName).c_str());
        }
    } while (FindNextFileW(search.get(), &entry));
    return true;
}
