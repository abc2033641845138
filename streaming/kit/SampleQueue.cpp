/*
 * Keeps samples in a ring of bytes. The front sample's record is held in m_Front with only its
 * data in the ring, while each later sample is stored as a record followed by its data. Take
 * copies the front sample out piece by piece and, once it is used up, loads the next record.
 */
#include "streaming/kit/SampleQueue.h"

#include <algorithm>

namespace kit {

bool SampleQueue::Init(size_t maxSampleSize)
{
    *this = {};
    m_pRing.reset(static_cast<uint8_t*>(AlignedMalloc(static_cast<int32_t>(maxSampleSize))));
    m_Capacity = m_pRing ? maxSampleSize : 0;
    return m_pRing != nullptr;
}

bool SampleQueue::HasRoomFor(size_t sampleSize) const
{
    return m_Used + (IsEmpty() ? 0 : sizeof(Record)) + sampleSize <= m_Capacity;
}

void SampleQueue::Push(const Timing& timing, std::span<const uint8_t> sample)
{
    const Record record{timing, sample.size()};
    if (IsEmpty()) {
        m_Front = record;
        m_Start = 0;  // A queue that keeps up thus stays within a few cached pages.
    } else {
        Append(&record, sizeof record);
    }
    Append(sample.data(), sample.size());
    ++m_SampleCount;
}

double SampleQueue::Position() const
{
    if (m_FrontTaken == 0) {
        return m_Front.Times.Start;
    }
    // A 1,000-byte sample that starts at 2.0 s and lasts 0.04 s stands at 2.01 s after 250 bytes.
    const double share = static_cast<double>(m_FrontTaken) / static_cast<double>(m_Front.Size);
    return m_Front.Times.Start + m_Front.Times.Duration * share;
}

void SampleQueue::Take(std::span<uint8_t> destination)
{
    // The destination must not exceed BytesLeft(), or the next record would be copied out as data.
    Remove(destination.data(), destination.size());
    m_FrontTaken += destination.size();
    if (BytesLeft() == 0) {
        m_FrontTaken = 0;
        if (--m_SampleCount > 0) {
            Remove(&m_Front, sizeof m_Front);
        }
    }
}

void SampleQueue::Append(const void* bytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(bytes);
    const size_t end = (m_Start + m_Used) % m_Capacity;
    // With a capacity of 100 and an end of 95, 20 bytes split into 5 here and 15 at the ring's
    // start.
    const size_t beforeWrap = std::min(count, m_Capacity - end);
    std::copy_n(source, beforeWrap, &m_pRing[end]);
    std::copy_n(source + beforeWrap, count - beforeWrap, m_pRing.get());
    m_Used += count;
}

void SampleQueue::Remove(void* bytes, size_t count)
{
    auto* destination = static_cast<uint8_t*>(bytes);
    const size_t beforeWrap = std::min(count, m_Capacity - m_Start);
    std::copy_n(&m_pRing[m_Start], beforeWrap, destination);
    std::copy_n(m_pRing.get(), count - beforeWrap, destination + beforeWrap);
    m_Start = (m_Start + count) % m_Capacity;
    m_Used -= count;
}

}  // namespace kit
