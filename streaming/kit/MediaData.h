#pragma once

#include <cstdint>
#include <span>

#include "streaming/kit/Status.h"

namespace kit {

// Describes data at the start of a buffer that belongs to someone else.
class MediaData {
public:
    // The data length becomes 0. The times stay.
    int AttachBuffer(uint8_t* buffer, size_t size)
    {
        m_Buffer = {buffer, buffer ? size : 0};
        m_DataLength = 0;
        return kOk;
    }

    int SetDataLength(size_t length)
    {
        if (!m_Buffer.data()) {
            return kBadArgument;
        }
        if (length > m_Buffer.size()) {
            return kFailed;
        }
        m_DataLength = length;
        return kOk;
    }

    // Seconds.
    int SetTimeStamps(double start, double end)
    {
        m_StartTime = start;
        m_EndTime = end;
        return kOk;
    }

    int ReleaseBuffer() { return AttachBuffer(nullptr, 0); }

    uint8_t* GetBufferStart() const { return m_Buffer.data(); }
    size_t GetBufferSize() const { return m_Buffer.size(); }
    size_t GetDataLength() const { return m_DataLength; }
    std::span<const uint8_t> GetData() const { return m_Buffer.first(m_DataLength); }
    double GetStartTime() const { return m_StartTime; }
    double GetEndTime() const { return m_EndTime; }

private:
    std::span<uint8_t> m_Buffer;
    size_t m_DataLength = 0;
    double m_StartTime = -1.0;
    double m_EndTime = 0.0;
};

// Interleaved 16-bit PCM.
class AudioData : public MediaData {};

}  // namespace kit
