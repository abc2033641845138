// The segmenter's M3U8 playlist. The file is open only while a piece is written, so a web server
// may read it at any time.
#include <cstdio>
#include <cstring>
#include <utility>

#include "diagnostics/DebugLog.h"
#include "streaming/Mpeg2TransportStream.h"

namespace {

using Piece = std::array<char, 512>;

constexpr int kCannotOpen = -2;
constexpr int kTagNotWritten = -3;
constexpr int kEntryNotWritten = -4;

// Of a playlist that is written whole.
constexpr int kHeadFailed = -1;
constexpr int kEntryFailed = -2;
constexpr int kEndTagFailed = -3;

}  // namespace

int Mpeg2TransportStream::InitializeM3U8File() const
{
    DebugLog("Mpeg2TransportStream: Initializing m3u8 file");
    Piece head;
    std::snprintf(head.data(), head.size(), "#EXTM3U\n#EXT-X-TARGETDURATION:%u\n", kChunkSeconds);
    return WriteToPlaylist("w+t", head.data(), kTagNotWritten);
}

int Mpeg2TransportStream::AddM3U8Entry(uint32_t index) const
{
    Piece entry;
    std::snprintf(entry.data(), entry.size(), "#EXTINF:%u,\nfile%u.ts\n", kChunkSeconds, index);
    return WriteToPlaylist("a+t", entry.data(), kEntryNotWritten);
}

int Mpeg2TransportStream::FinalizeM3U8File() const
{
    DebugLog("Mpeg2TransportStream: Finalizing m3u8 file");
    return WriteToPlaylist("a+t", "#EXT-X-ENDLIST\n", kTagNotWritten);
}

// One entry for every started chunk.
int Mpeg2TransportStream::CreateM3U8File(int seconds) const
{
    constexpr int kChunk = kChunkSeconds;
    const int count = seconds / kChunk + (seconds % kChunk != 0 ? 1 : 0);
    DebugLog("Mpeg2TransportStream: Creating m3u8 file. total chunks = %d", count);
    if (count < 0 || InitializeM3U8File() != 0) {
        return kHeadFailed;
    }
    for (int index = 0; index < count; ++index) {
        if (AddM3U8Entry(index) != 0) {
            return kEntryFailed;
        }
    }
    return FinalizeM3U8File() == 0 ? 0 : kEndTagFailed;
}

// Text mode, whatever default the host has set: lines end with CR LF.
int Mpeg2TransportStream::WriteToPlaylist(const char* mode, const char* text,
                                          int writeFailure) const
{
    Path path;
    const int length = std::snprintf(path.data(), path.size(), "%s%s\\%s", m_pParams->OutputPath,
                                     m_pParams->SegmentFolder, m_pParams->PlaylistName);
    FILE* file = std::cmp_less(length, path.size()) ? std::fopen(path.data(), mode) : nullptr;
    if (!file) {
        return kCannotOpen;
    }
    const bool written = std::fwrite(text, std::strlen(text), 1, file) == 1;
    return std::fclose(file) == 0 && written ? 0 : writeFailure;
}
