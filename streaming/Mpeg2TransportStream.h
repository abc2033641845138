#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Velorin.h"
#include "streaming/kit/FileWriter.h"
#include "streaming/kit/MPEG2Muxer.h"

// The fields mean what those of HttpLiveStreamConfigParams do.
struct TransportStreamConfigParams : TranscoderConfigParams {
    TransportStreamConfigParams(int videoEnabled, int audioEnabled, uint32_t width, uint32_t height,
                                uint32_t videoBitRate, uint16_t bitsPerSample, uint32_t sampleRate,
                                uint16_t channels, uint32_t audioBitRate, int64_t duration,
                                const char* outputPath, const char* playlistName,
                                const char* segmentFolder);

    bool HasVideo() const { return VideoEnabled == 1; }
    bool HasAudio() const { return AudioEnabled == 1; }
    bool IsLive() const { return Duration <= 0; }

    int VideoEnabled;
    int AudioEnabled;
    uint32_t Width;
    uint32_t Height;
    uint32_t VideoBitRate;
    uint16_t BitsPerSample;
    uint32_t SampleRate;
    uint16_t Channels;
    uint32_t AudioBitRate;
    int64_t Duration;
    char OutputPath[4096];
    char PlaylistName[4096];
    char SegmentFolder[4096];
};

// An access unit or an ADTS frame, read only during the call.
struct MuxerMediaSample : BaseMediaSample {
    uint8_t* Data;
    int32_t Size;
    double Time;        // seconds
    double SourceTime;  // for the log
};

// The last stage: cuts the encoded samples into segment files and keeps the playlist in step.
// Segment n is written as "file<n>" and gets its ".ts" only once it is closed and whole.
// A "chunk" is a segment's stretch of time.
class Mpeg2TransportStream final : public BaseTranscoder {
public:
    static constexpr unsigned kChunkSeconds = 5;

    static constexpr int kChunkEnded = 1;
    static constexpr int kNullSample = -1;
    static constexpr int kMediaLost = -5;
    static constexpr int kMuxerRefused = -5;
    static constexpr int kNoWriter = -7;
    static constexpr int kNoMemory = -8;

    // Sets the multiplexer up and begins the playlist. 0, kMuxerRefused, kNoWriter or kNoMemory.
    // The record must outlive the stage.
    int Init(TranscoderConfigParams* params) override;
    int ChangeParams(TranscoderConfigParams*) override { return 0; }
    // Both: 0, kNullSample or kMediaLost.
    int ProcessVideo(BaseMediaSample* sample) override;
    int ProcessAudio(BaseMediaSample* sample) override;
    // Ends a live playlist and the open segment. 0 or kMediaLost.
    int Close() override;
    int Reset() override { return 0; }

    // Opens segment `index`; not 0 when its file cannot be created.
    // `captured`: the chunk starts at its first sample, and index x 5 s are added to every
    // presentation time. Otherwise it starts at index x 5 s, and nothing is added.
    int SetTSFileIndex(uint32_t index, bool captured);

    // SetTSFileIndex has succeeded, so samples may follow.
    bool IsStarted() const { return m_Started; }

    // Of the segment that is open.
    bool SegmentHasSamples() const { return m_SegmentHasSamples; }

    // To be called before a sample of the leading track (video, if there is one) is handed over.
    // When the sample lies beyond the chunk, ends the segment and opens the next: kChunkEnded, or
    // kMediaLost when the ended segment could not be published. Else 0.
    int CheckEndOfChunk(const MuxerMediaSample* sample);

    // More than kChunkSeconds after the start of that track's chunk.
    bool IsBeyondChunk(double time, bool video) const;

private:
    // Every path fits these 512 bytes or is refused.
    using Path = std::array<char, 512>;

    // What the playlist should hold, and how far its file has got. Its pieces are the head, each
    // entry, and the end tag.
    struct Playlist {
        uint32_t PieceCount() const { return 1 + EntryCount + (Ended ? 1 : 0); }
        void WritePiece(std::FILE* file, uint32_t piece) const;

        bool Begun = false;
        uint32_t FirstEntry = 0;
        uint32_t EntryCount = 0;
        bool Ended = false;
        uint32_t PiecesWritten = 0;
    };

    int InitMuxer();
    const kit::MediaData* Wrap(const MuxerMediaSample& sample, kit::MediaData& container) const;
    int NoteSample(int muxerStatus);

    // SegmentFiles.cpp
    int CreateNextMediaFile();
    int CloseCurrentMediaFile();
    bool RenameToTSFile(const wchar_t* path, bool whole) const;

    // Playlist.cpp. No playlist failure stops the stream.
    int InitializeM3U8File();
    int AddM3U8Entry(uint32_t index);
    int FinalizeM3U8File();
    int CreateM3U8File(int seconds);
    int UpdateM3U8File();

    const TransportStreamConfigParams* m_pParams = nullptr;
    std::unique_ptr<kit::FileWriter> m_pWriter;
    std::unique_ptr<kit::FileWriterParams> m_pWriterParams;  // the open segment's path, or none
    std::unique_ptr<kit::MPEG2Muxer> m_pMuxer;
    std::unique_ptr<kit::MediaData> m_pVideoData;
    std::unique_ptr<kit::MediaData> m_pAudioData;
    Playlist m_Playlist;
    uint32_t m_FileIndex = 0;  // of the next segment
    double m_VideoChunkStart = 0;
    double m_AudioChunkStart = 0;
    double m_TimeOffset = 0;
    bool m_CaptureVideoStart = false;  // the track's next finite time becomes its chunk start
    bool m_CaptureAudioStart = false;
    bool m_Started = false;
    bool m_SegmentHasSamples = false;
};
