#pragma once

#include <cstdint>
#include <span>

#include "streaming/kit/AlignedMemory.h"

namespace kit {

// The samples of one track that wait to be packetised, in a ring that is allocated once.
class SampleQueue {
public:
    struct Timing {
        double Start;  // seconds
        double Duration;
        bool HasPts;
    };

    // Makes room for one sample of `maxSampleSize` bytes. False when memory is short.
    bool Init(size_t maxSampleSize);

    bool CanEverHold(size_t sampleSize) const { return sampleSize <= m_Capacity; }
    bool HasRoomFor(size_t sampleSize) const;
    // Needs room.
    void Push(const Timing& timing, std::span<const uint8_t> sample);

    bool IsEmpty() const { return m_SampleCount == 0; }

    // About the oldest sample.
    const Timing& FrontTiming() const { return m_Front.Times; }
    size_t BytesTaken() const { return m_FrontTaken; }
    size_t BytesLeft() const { return m_Front.Size - m_FrontTaken; }
    // Its start, advanced through its duration in proportion to the bytes taken.
    double Position() const;

    // Copies its next bytes out, at most BytesLeft. It leaves the queue with the last of them.
    void Take(std::span<uint8_t> destination);

private:
    // Stands in the ring before the bytes of each sample but the oldest.
    struct Record {
        Timing Times;
        size_t Size;
    };

    void Append(const void* bytes, size_t count);
    void Remove(void* bytes, size_t count);

    AlignedBuffer m_pRing;
    size_t m_Capacity = 0;
    size_t m_Start = 0;
    size_t m_Used = 0;
    size_t m_SampleCount = 0;
    Record m_Front{};
    size_t m_FrontTaken = 0;
};

}  // namespace kit
