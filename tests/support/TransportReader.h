#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict reader of the transport streams that the multiplexer writes, sharing no code with it.
// It throws std::runtime_error at anything that breaks the layout.

struct TsPacket {
    int Pid;
    bool StartsUnit;
    std::optional<uint64_t> Pcr;  // 27 MHz ticks
    std::string Payload;
};

struct TsSample {
    int StreamId;
    size_t PacketLength;          // the field PES_packet_length
    std::optional<uint64_t> Pts;  // 90 kHz ticks
    std::optional<uint64_t> Pcr;
    std::string Data;
};

// Also checks that each PID's continuity counter runs without a gap.
std::vector<TsPacket> ReadPackets(std::string_view stream);

// The PES packets of one PID, which must all be whole.
std::vector<TsSample> ReadSamples(std::string_view stream, int pid);

// The nal_unit_type of each unit of an H.264 access unit.
std::vector<int> NalTypes(std::string_view accessUnit);

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kNalDelimiter = 9;
