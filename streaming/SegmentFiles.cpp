// The segmenter's files: how a segment is opened, closed and published.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <utility>

#include "diagnostics/DebugLog.h"
#include "streaming/Mpeg2TransportStream.h"

namespace {

constexpr int kNoWriterOrPath = -1;

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void DeleteIfPresent(const wchar_t* path)
{
    if (Exists(path) && !DeleteFileW(path)) {
        DebugLog("Delete file failed");
    }
}

}  // namespace

int Mpeg2TransportStream::CreateNextMediaFile()
{
    if (!m_pWriter || !m_pWriterParams) {
        return kNoWriterOrPath;
    }
    if (m_pParams->IsLive()) {
        AddM3U8Entry(m_FileIndex);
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
    std::array<wchar_t, 2048> target{};
    std::swprintf(target.data(), target.size(), L"%ls.ts", path);

    // Seeking to a finished segment and away again must not cost that segment.
    if (!m_SegmentHasSamples && Exists(target.data())) {
        DeleteIfPresent(path);
        return whole;
    }
    // An earlier run's file goes even when ours is lost: it is no part of this stream.
    DeleteIfPresent(target.data());
    return whole && MoveFileW(path, target.data());
}
