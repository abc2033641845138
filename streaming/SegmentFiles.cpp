// The segmenter's files: how a segment is opened, closed and published.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <utility>

#include "diagnostics/DebugLog.h"
#include "streaming/Mpeg2TransportStream.h"

namespace {

constexpr int kNoWriterOrPath = -1;

using NameWithSuffix = std::array<wchar_t, 2048>;

NameWithSuffix AddSuffix(const wchar_t* path, const wchar_t* suffix)
{
    NameWithSuffix name{};
    std::swprintf(name.data(), name.size(), L"%ls%ls", path, suffix);
    return name;
}

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void LogFailedDeletion()
{
    DebugLog("Delete file failed");
}

void DeleteIfPresent(const wchar_t* path)
{
    if (Exists(path) && !DeleteFileW(path)) {
        LogFailedDeletion();
    }
}

enum class Move { Done, SourceStuck, TargetStuck };

// Puts `source` in the place of `target`, which stays as it is when that fails.
Move MoveOver(const wchar_t* source, const wchar_t* target)
{
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING)) {
        return Move::Done;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED || !Exists(target)) {
        return Move::SourceStuck;
    }
    // A file that a reader has open cannot be replaced, and deleting it may not free its name.
    // It can be renamed, though, if the reader shares deletion.
    constexpr DWORD kUndeletable = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    const NameWithSuffix aside = AddSuffix(target, L".old");
    if ((GetFileAttributesW(target) & kUndeletable) != 0 ||
        !MoveFileExW(target, aside.data(), MOVEFILE_REPLACE_EXISTING)) {
        return Move::TargetStuck;
    }
    if (!MoveFileW(source, target)) {
        MoveFileW(aside.data(), target);
        return Move::SourceStuck;
    }
    DeleteFileW(aside.data());
    return Move::Done;
}

}  // namespace

int Mpeg2TransportStream::CreateNextMediaFile()
{
    if (!m_pWriter || !m_pWriterParams) {
        return kNoWriterOrPath;
    }
    if (m_pParams->IsLive()) {
        AddM3U8Entry(m_FileIndex);
    } else {
        UpdateM3U8File();
    }

    Path path;
    const int length =
        std::snprintf(path.data(), path.size(), "%s%s\\file%u", m_pParams->OutputPath,
                      m_pParams->SegmentFolder, m_FileIndex++);
    if (std::cmp_greater_equal(length, path.size())) {
        return kNoWriterOrPath;
    }
    DebugLog("Creating file - %s", path.data());

    wchar_t* widePath = m_pWriterParams->Path.data();
    if (!MultiByteToWideChar(CP_ACP, 0, path.data(), -1, widePath, static_cast<int>(path.size()))) {
        *m_pWriterParams = {};
        return kNoWriterOrPath;
    }
    DeleteIfPresent(widePath);
    return m_pWriter->Init(m_pWriterParams.get());
}

// kMediaLost unless the segment now lies under its ".ts" name.
int Mpeg2TransportStream::CloseCurrentMediaFile()
{
    if (m_pMuxer) {
        m_pMuxer->FlushPending();  // The writer remembers a failure.
    }
    if (!m_pWriter) {
        DebugLog("CloseCurrentMediaFile: m_pWriter is NULL");
        return kMediaLost;
    }
    const bool healthy = m_pWriter->IsHealthy();
    const bool whole = m_pWriter->Close() == kit::kOk && healthy;

    bool published = false;
    if (m_pWriterParams && m_pWriterParams->Path[0] != 0) {
        published = RenameToTSFile(m_pWriterParams->Path.data(), whole);
        *m_pWriterParams = {};
    }
    m_SegmentHasSamples = false;
    return published ? 0 : kMediaLost;
}

bool Mpeg2TransportStream::RenameToTSFile(const wchar_t* path, bool whole) const
{
    const NameWithSuffix target = AddSuffix(path, L".ts");

    // Seeking to a finished segment and away again must not cost that segment.
    if (!m_SegmentHasSamples && Exists(target.data())) {
        DeleteIfPresent(path);
        return whole;
    }
    // When ours is lost, an older file of its name stays only in a fixed-length stream, where it is
    // the same stretch of the media. In a live one it is no part of the stream.
    const Move move = whole ? MoveOver(path, target.data()) : Move::SourceStuck;
    if (move != Move::Done && m_pParams->IsLive()) {
        DeleteIfPresent(target.data());
    } else if (move == Move::TargetStuck) {
        LogFailedDeletion();
    }
    return move == Move::Done;
}
