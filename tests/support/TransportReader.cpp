/*
 * Takes a transport stream apart in two layers and throws where a field differs from the one form
 * it accepts. ReadPackets cuts the stream into packets of 188 bytes and checks their headers and
 * counters. ReadSamples picks the packets of one PID, starts a sample at each unit start and
 * appends the payloads that follow, and compares the lengths at the end. NalTypes is separate and
 * looks at the bytes of a video sample.
 */
#include "tests/support/TransportReader.h"

#include <map>
#include <stdexcept>

namespace {

constexpr size_t kPacketSize = 188;

void Require(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(std::string("bad transport stream: ") + what);
    }
}

class BitReader {
public:
    explicit BitReader(std::string_view bytes) : m_Bytes(bytes) {}

    uint64_t Read(int bits)
    {
        uint64_t value = 0;
        for (; bits > 0; --bits, ++m_Bit) {
            // Takes the highest bit of a byte first; at() throws when the bytes run out.
            value = value << 1 | (m_Bytes.at(m_Bit / 8) >> (7 - m_Bit % 8) & 1);
        }
        return value;
    }
    void Expect(int bits, uint64_t value, const char* what) { Require(Read(bits) == value, what); }
    // Counts in whole bytes, so it belongs after reads that end on a byte boundary.
    std::string_view Rest() const { return m_Bytes.substr(m_Bit / 8); }

private:
    std::string_view m_Bytes;
    size_t m_Bit = 0;
};

std::optional<uint64_t> ReadAdaptationField(std::string_view field)
{
    // A field of length 0 is valid: it is how a packet is padded by a single byte, the length
    // itself.
    if (field.empty()) {
        return std::nullopt;
    }
    BitReader in(field);
    std::optional<uint64_t> pcr;
    const uint64_t flags = in.Read(8);
    if (flags != 0) {
        Require(flags == 0x10, "adaptation flags");
        const uint64_t base = in.Read(33);
        in.Expect(6, 0x3F, "reserved PCR bits");
        const uint64_t extension = in.Read(9);
        Require(extension < 300, "PCR extension");
        // The base counts at 90 kHz and the extension runs from 0 to 299 within each of its ticks:
        // a base of 90,000 with extension 0 gives 27,000,000, one second.
        pcr = base * 300 + extension;
    }
    Require(in.Rest().find_first_not_of('\xFF') == std::string_view::npos, "stuffing");
    return pcr;
}

TsSample ReadPesHeader(const TsPacket& packet)
{
    BitReader in(packet.Payload);
    in.Expect(24, 1, "start code");
    TsSample sample{};
    sample.StreamId = static_cast<int>(in.Read(8));
    sample.PacketLength = in.Read(16);
    sample.Pcr = packet.Pcr;
    in.Expect(8, 0x80, "PES marker bits");
    if (const uint64_t flags = in.Read(16); flags != 0) {
        // The flags announce a PTS without a DTS, and the 5 is the length of what follows: 4 + 3 +
        // 1 + 15 + 1 + 15 + 1 = 40 bits.
        Require(flags == 0x8005, "PES flags and header length");
        in.Expect(4, 2, "PTS prefix");
        sample.Pts = 0;
        for (const int bits : {3, 15, 15}) {
            sample.Pts = *sample.Pts << bits | in.Read(bits);
            in.Expect(1, 1, "PTS marker");
        }
    }
    sample.Data = in.Rest();
    return sample;
}

}  // namespace

std::vector<TsPacket> ReadPackets(std::string_view stream)
{
    Require(stream.size() % kPacketSize == 0, "length");
    std::vector<TsPacket> packets;
    std::map<int, uint64_t> nextCounter;
    for (; !stream.empty(); stream.remove_prefix(kPacketSize)) {
        BitReader in(stream.substr(0, kPacketSize));
        TsPacket& packet = packets.emplace_back();
        in.Expect(9, 0x47 << 1, "sync byte and error indicator");
        packet.StartsUnit = in.Read(1);
        in.Expect(1, 0, "priority");
        packet.Pid = static_cast<int>(in.Read(13));
        in.Expect(2, 0, "scrambling");
        const bool hasAdaptationField = in.Read(1);
        in.Expect(1, 1, "payload flag");

        const uint64_t counter = in.Read(4);
        // The first packet of a PID sets its own expectation, so a stream may begin at any counter
        // value; after 15 comes 0.
        uint64_t& expected = nextCounter.try_emplace(packet.Pid, counter).first->second;
        Require(counter == expected, "continuity counter");
        expected = (counter + 1) % 16;

        const size_t fieldLength = hasAdaptationField ? in.Read(8) : 0;
        packet.Pcr = ReadAdaptationField(in.Rest().substr(0, fieldLength));
        // What follows the adaptation field is payload. A field of 183 bytes fills the packet and
        // is refused just below.
        packet.Payload = in.Rest().substr(fieldLength);
        Require(!packet.Payload.empty(), "no payload");
    }
    return packets;
}

std::vector<TsSample> ReadSamples(std::string_view stream, int pid)
{
    std::vector<TsSample> samples;
    // Starting with true refuses a continuation before the first unit start, so samples.back()
    // below has an element to refer to.
    bool lastWasPadded = true;
    for (const TsPacket& packet : ReadPackets(stream)) {
        if (packet.Pid != pid) {
            continue;
        }
        if (packet.StartsUnit) {
            samples.push_back(ReadPesHeader(packet));
        } else {
            Require(!lastWasPadded && !packet.Pcr, "packet outside a PES packet");
            samples.back().Data += packet.Payload;
        }
        // A packet has 184 bytes after its header, and 176 when a length byte, a flags byte and 6
        // bytes of PCR come first. Less payload than that means padding, which is accepted only in
        // the last packet of a sample.
        lastWasPadded = packet.Payload.size() < (packet.Pcr ? 176U : 184U);
    }
    for (const TsSample& sample : samples) {
        // The field counts what comes after it: 3 header bytes, 5 more for a PTS, and the data.
        // With a PTS, 100 bytes of data give 108; a length that does not fit into 16 bits is
        // written as 0.
        const size_t length = (sample.Pts ? 8 : 3) + sample.Data.size();
        Require(sample.PacketLength == (length <= 65'535 ? length : 0), "PES_packet_length");
    }
    return samples;
}

std::vector<int> NalTypes(std::string_view accessUnit)
{
    // The explicit length is needed because the literal begins with zero bytes. A start code of
    // four bytes ends in this one, so both forms are found.
    constexpr std::string_view kStartCode("\0\0\1", 3);
    std::vector<int> types;
    for (size_t at = 0; (at = accessUnit.find(kStartCode, at)) != std::string_view::npos;) {
        at += kStartCode.size();
        // The low five bits hold the type: 0x65 gives 5.
        types.push_back(accessUnit.at(at) & 0x1F);
    }
    return types;
}
