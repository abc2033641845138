// The segmenter's M3U8 playlist. The file is open only while it is written, so a web server may
// read it at any time. One that does not share writing shuts us out meanwhile: what could not be
// written then goes in with the next write.
#include <cstdio>
#include <utility>

#include "diagnostics/DebugLog.h"
#include "streaming/Mpeg2TransportStream.h"

namespace {

constexpr int kNotCreated = -1;
constexpr int kCannotOpen = -2;
constexpr int kNotWritten = -3;

}  // namespace

int Mpeg2TransportStream::InitializeM3U8File()
{
    DebugLog("Mpeg2TransportStream: Initializing m3u8 file");
    m_Playlist.Begun = true;
    return UpdateM3U8File();
}

// Each index must follow the one before.
int Mpeg2TransportStream::AddM3U8Entry(uint32_t index)
{
    if (m_Playlist.EntryCount++ == 0) {
        m_Playlist.FirstEntry = index;
    }
    return UpdateM3U8File();
}

int Mpeg2TransportStream::FinalizeM3U8File()
{
    DebugLog("Mpeg2TransportStream: Finalizing m3u8 file");
    m_Playlist.Ended = true;
    return UpdateM3U8File();
}

// One entry for every started chunk. All goes out with the head, so no reader can come between.
int Mpeg2TransportStream::CreateM3U8File(int seconds)
{
    constexpr int kChunk = kChunkSeconds;
    const int count = seconds / kChunk + (seconds % kChunk != 0 ? 1 : 0);
    DebugLog("Mpeg2TransportStream: Creating m3u8 file. total chunks = %d", count);
    if (count < 0) {
        return kNotCreated;
    }
    m_Playlist = {.EntryCount = static_cast<uint32_t>(count), .Ended = true};
    return InitializeM3U8File() == 0 ? FinalizeM3U8File() : kNotCreated;
}

// Writes what the file lacks, if anything.
int Mpeg2TransportStream::UpdateM3U8File()
{
    if (!m_Playlist.Begun || m_Playlist.PiecesWritten == m_Playlist.PieceCount()) {
        return 0;
    }
    Path path;
    const int length = std::snprintf(path.data(), path.size(), "%s%s\\%s", m_pParams->OutputPath,
                                     m_pParams->SegmentFolder, m_pParams->PlaylistName);
    // Text mode, whatever default the host has set: lines end with CR LF.
    const char* mode = m_Playlist.PiecesWritten == 0 ? "w+t" : "a+t";
    FILE* file = std::cmp_less(length, path.size()) ? std::fopen(path.data(), mode) : nullptr;
    if (!file) {
        return kCannotOpen;
    }
    while (m_Playlist.PiecesWritten < m_Playlist.PieceCount() && !std::ferror(file)) {
        m_Playlist.WritePiece(file, m_Playlist.PiecesWritten++);
    }
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        m_Playlist.PiecesWritten = 0;  // There is no telling where the file ends now.
        return kNotWritten;
    }
    return 0;
}

void Mpeg2TransportStream::Playlist::WritePiece(std::FILE* file, uint32_t piece) const
{
    if (piece == 0) {
        std::fprintf(file, "#EXTM3U\n#EXT-X-TARGETDURATION:%u\n", kChunkSeconds);
    } else if (piece <= EntryCount) {
        std::fprintf(file, "#EXTINF:%u,\nfile%u.ts\n", kChunkSeconds, FirstEntry + piece - 1);
    } else {
        std::fputs("#EXT-X-ENDLIST\n", file);
    }
}
