/*
 * Drives a multiplexer with this object as its writer, so that the output gathers in one string.
 * Video and Audio wrap the given bytes in a reused sample and pass it on; EndSegment flushes
 * before it empties the string, so that pending output lands in the segment it belongs to.
 */
#pragma once

#include <string>
#include <utility>

#include "streaming/kit/MPEG2Muxer.h"

// A multiplexer, set up as the segmenter does it, that writes to memory.
class MemoryMuxer final : kit::DataWriter {
public:
    MemoryMuxer(bool video, bool audio, uint32_t audioBitRate = 128'000)
    {
        const kit::VideoTrackInfo videoInfo;
        const kit::AudioTrackInfo audioInfo{audioBitRate};
        const kit::MPEG2MuxerParams params{video ? &videoInfo : nullptr,
                                           audio ? &audioInfo : nullptr, this, 1.0};
        m_Muxer.Init(&params);
    }

    int Video(std::string bytes, double pts) { return m_Muxer.WriteVideoSample(Wrap(bytes, pts)); }
    int Audio(std::string bytes, double pts) { return m_Muxer.WriteAudioSample(Wrap(bytes, pts)); }

    // Flushes, and gives what was written since the last call.
    std::string EndSegment()
    {
        m_Muxer.FlushPending();
        return std::exchange(Written, {});
    }

    std::string Written;
    // Write appends the bytes before it returns this, so a test can set an error and still see
    // what was written.
    int WriteStatus = kit::kOk;

private:
    int Write(std::span<const uint8_t> bytes) override
    {
        Written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return WriteStatus;
    }

    const kit::MediaData* Wrap(std::string& bytes, double pts)
    {
        // The string is the by-value parameter of Video or Audio, so the buffer lives until their
        // write call has returned.
        m_Sample.AttachBuffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        m_Sample.SetDataLength(bytes.size());
        m_Sample.SetTimeStamps(pts, 0);
        return &m_Sample;
    }

    kit::MPEG2Muxer m_Muxer;
    kit::MediaData m_Sample;
};
