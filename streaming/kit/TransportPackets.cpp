#include "streaming/kit/TransportPackets.h"

#include <algorithm>
#include <cmath>

namespace kit::ts {
namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kStuffingByte = 0xFF;
constexpr size_t kPayloadRoom = 184;
constexpr size_t kPcrFieldSize = 8;  // adaptation_field_length, the flags and the PCR
constexpr uint16_t kProgramNumber = 1;
constexpr uint16_t kTransportStreamId = 0;
constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
constexpr double kPtsRate = 90'000;
constexpr double kPtsWrap = 0x1p33;

// Appends big-endian fields.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* start) : m_pNext(start) {}

    void Put8(uint64_t value) { *m_pNext++ = static_cast<uint8_t>(value); }
    void Put16(uint64_t value)
    {
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(uint64_t value)
    {
        Put16(value >> 16);
        Put16(value);
    }
    uint8_t* Next() const { return m_pNext; }

private:
    uint8_t* m_pNext;
};

// The nearest count of a clock that wraps together with the PTS. 2^33 seconds are a whole number
// of wraps, so taking them off first changes nothing but keeps the product finite.
uint64_t ToTicks(double seconds, double rate)
{
    const double ticks = std::floor(std::fmod(seconds, kPtsWrap) * rate + 0.5);
    return static_cast<uint64_t>(std::fmod(ticks, kPtsWrap * (rate / kPtsRate)));
}

uint32_t Crc32(std::span<const uint8_t> bytes)
{
    constexpr uint32_t kPolynomial = 0x04C11DB7;
    uint32_t crc = 0xFFFFFFFF;
    for (const uint32_t byte : bytes) {
        crc ^= byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc << 1) ^ ((crc >> 31) * kPolynomial);
        }
    }
    return crc;
}

// One section alone in its packet. `writeBody` appends what follows last_section_number.
template <typename WriteBody>
Packet MakeSection(PacketStream& stream, uint8_t tableId, uint16_t idExtension, WriteBody writeBody)
{
    Packet packet;
    packet.fill(kStuffingByte);
    ByteWriter out(BeginPacket(packet, stream, true, std::nullopt, kPayloadRoom).data());
    out.Put8(0);  // pointer_field

    uint8_t* const section = out.Next();
    out.Put8(tableId);
    ByteWriter length = out;
    out.Put16(0);
    out.Put16(idExtension);
    out.Put8(0xC1);  // version_number 0, current_next_indicator 1
    out.Put16(0);    // section_number, last_section_number
    writeBody(out);

    constexpr int kCrcSize = 4;
    const auto sectionLength = out.Next() - (length.Next() + 2) + kCrcSize;
    length.Put16(0xB000 | sectionLength);  // behind section_syntax_indicator
    out.Put32(Crc32({section, out.Next()}));
    return packet;
}

}  // namespace

PesHeader::PesHeader(Codec codec, size_t sampleSize, std::optional<double> pts)
{
    const size_t headerDataLength = pts ? 5 : 0;
    const size_t packetLength = 3 + headerDataLength + sampleSize;

    ByteWriter out(m_Bytes.data());
    out.Put32(0x00000100 | codec.StreamId);
    out.Put16(packetLength <= 0xFFFF ? packetLength : 0);  // 0: unbounded
    out.Put8(0x80);                                        // marker bits
    out.Put8(pts ? 0x80 : 0);                              // PTS_DTS_flags
    out.Put8(headerDataLength);
    if (pts) {
        // Bits 32..30, 29..15 and 14..0, each group followed by a marker bit.
        const uint64_t ticks = ToTicks(*pts, kPtsRate);
        out.Put8(0x21 | (ticks >> 30) << 1);
        out.Put16((ticks >> 15) << 1 | 1);
        out.Put16(ticks << 1 | 1);
    }
    m_Size = out.Next() - m_Bytes.data();
}

std::span<uint8_t> BeginPacket(Packet& packet, PacketStream& stream, bool startsUnit,
                               std::optional<double> pcr, size_t bytesLeft)
{
    const size_t payloadSize = std::min(bytesLeft, kPayloadRoom - (pcr ? kPcrFieldSize : 0));
    const size_t adaptationSize = kPayloadRoom - payloadSize;
    const std::span<uint8_t> payload = std::span(packet).last(payloadSize);

    ByteWriter out(packet.data());
    out.Put8(kSyncByte);
    out.Put16((startsUnit ? 0x4000 : 0) | stream.Pid);
    out.Put8((adaptationSize > 0 ? 0x30 : 0x10) | stream.ContinuityCounter);
    stream.ContinuityCounter = (stream.ContinuityCounter + 1) % 16;

    if (adaptationSize > 0) {
        out.Put8(adaptationSize - 1);  // adaptation_field_length
    }
    if (adaptationSize > 1) {
        out.Put8(pcr ? 0x10 : 0);  // PCR_flag
    }
    if (pcr) {
        const uint64_t ticks = ToTicks(*pcr, kClockRate);
        const uint64_t base = ticks / 300;
        out.Put32(base >> 1);
        out.Put16(base << 15 | 0x7E00 | ticks % 300);  // six reserved bits, then the extension
    }
    std::fill(out.Next(), payload.data(), kStuffingByte);
    return payload;
}

// Below, the bits above each PID and each length are reserved and set.

Packet MakePat(PacketStream& stream)
{
    return MakeSection(stream, kPatTableId, kTransportStreamId, [](ByteWriter& out) {
        out.Put16(kProgramNumber);
        out.Put16(0xE000 | kPmtPid);
    });
}

Packet MakePmt(PacketStream& stream, std::span<const Codec> tracks)
{
    return MakeSection(stream, kPmtTableId, kProgramNumber, [&](ByteWriter& out) {
        out.Put16(0xE000 | kFirstTrackPid);  // PCR_PID
        out.Put16(0xF000);                   // program_info_length
        uint16_t pid = kFirstTrackPid;
        for (const Codec& track : tracks) {
            out.Put8(track.StreamType);
            out.Put16(0xE000 | pid++);
            out.Put16(0xF000);  // ES_info_length
        }
    });
}

}  // namespace kit::ts
