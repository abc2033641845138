#pragma once

#include <array>
#include <optional>

#include "streaming/kit/DataWriter.h"
#include "streaming/kit/MediaData.h"
#include "streaming/kit/SampleQueue.h"
#include "streaming/kit/TransportPackets.h"

namespace kit {

// An H.264 track. Its samples are access units.
struct VideoTrackInfo {
    double FrameRate = 30;
    size_t MaxSampleSize = 0;  // bytes; the track's buffer is made to hold that much
};

// An AAC track. Its samples are ADTS frames.
struct AudioTrackInfo {
    uint32_t BitRate = 0;  // bit/s; gives each frame its duration, none when 0
};

struct MPEG2MuxerParams {
    const VideoTrackInfo* Video = nullptr;  // null: no such track
    const AudioTrackInfo* Audio = nullptr;
    DataWriter* Writer = nullptr;  // must outlive the multiplexer
    double SystemClockLead = 0.3;  // seconds by which the system clock runs behind the data
};

// Interleaves one or two tracks into a transport stream, one PES packet for each sample.
// It allocates only in Init, and belongs to one thread at a time.
class MPEG2Muxer {
public:
    static constexpr size_t kTrackBufferSize = 2'000'000;  // at the least

    // Once. kSettingsRefused without a track or a writer, or kOutOfMemory.
    int Init(const MPEG2MuxerParams* params);

    // Queue a copy of the data, with its start time as the PTS (none unless it is positive and
    // finite), and write the packets that are due. kBadArgument for a missing track or a sample
    // larger than a track's buffer; else the first failure of the writer, whose packets are lost.
    int WriteVideoSample(const MediaData* sample);
    int WriteAudioSample(const MediaData* sample);

    // Ends a segment: writes all that is queued. The data that follows opens with a PAT and a PMT.
    int FlushPending();

private:
    struct Track {
        ts::Codec Codec{};
        ts::PacketStream Packets;
        SampleQueue Queue;
        double LastPts = 0;
    };

    Track* AddTrack(ts::Codec codec);
    std::span<Track> Tracks() { return {m_Tracks.data(), m_TrackCount}; }
    int WriteSample(Track* track, const MediaData& sample, double duration);
    Track* EarliestTrack();
    void WriteNextPacket(Track& track);
    void WriteTablesIfDue(double position);
    void Write(const ts::Packet& packet);

    DataWriter* m_pWriter = nullptr;
    int m_WriterStatus = kOk;  // of the operation in progress

    std::array<Track, 2> m_Tracks;  // video first; the first carries the PCR
    size_t m_TrackCount = 0;
    Track* m_pVideo = nullptr;
    Track* m_pAudio = nullptr;
    VideoTrackInfo m_VideoInfo;
    AudioTrackInfo m_AudioInfo;

    ts::PacketStream m_Pat{ts::kPatPid};
    ts::PacketStream m_Pmt{ts::kPmtPid};

    // Seconds. Both clocks only go forward.
    double m_Pcr = 0;
    double m_SystemClock = 0;
    double m_SystemClockLead = 0;
    std::optional<double> m_TablesWrittenAt;  // on the system clock; empty at a segment's start
};

}  // namespace kit
