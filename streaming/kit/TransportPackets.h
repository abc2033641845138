#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The wire format of an MPEG-2 transport stream (ISO/IEC 13818-1) with one program.
// Times are in seconds, not negative, and wrap at 33 bits of the 90 kHz clock.
namespace kit::ts {

using Packet = std::array<uint8_t, 188>;

constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kPmtPid = 0x0010;
constexpr uint16_t kFirstTrackPid = 0x0011;

constexpr double kClockRate = 27'000'000;

// The packets of one PID.
struct PacketStream {
    uint16_t Pid = 0;
    uint8_t ContinuityCounter = 0;
};

struct Codec {
    uint8_t StreamType;  // in the PMT
    uint8_t StreamId;    // in PES headers
};
constexpr Codec kH264{0x1B, 0xE0};
constexpr Codec kAdtsAac{0x0F, 0xC0};

class PesHeader {
public:
    PesHeader(Codec codec, size_t sampleSize, std::optional<double> pts);
    std::span<const uint8_t> Bytes() const { return {m_Bytes.data(), m_Size}; }

private:
    std::array<uint8_t, 14> m_Bytes{};
    size_t m_Size;
};

// Writes the header and the adaptation field of a packet that carries as many of `bytesLeft` as
// fit, and returns the room for them.
std::span<uint8_t> BeginPacket(Packet& packet, PacketStream& stream, bool startsUnit,
                               std::optional<double> pcr, size_t bytesLeft);

Packet MakePat(PacketStream& stream);

// The tracks have consecutive PIDs from kFirstTrackPid on, and the first carries the PCR.
Packet MakePmt(PacketStream& stream, std::span<const Codec> tracks);

}  // namespace kit::ts
