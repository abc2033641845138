/*
 * Feeds samples with times to a muxer that writes to memory and parses the resulting MPEG
 * transport stream again. EndSegment flushes what is still queued and hands over the segment;
 * ReadPackets and ReadSamples then recover packets and whole samples for comparison. The muxer
 * carries clocks and continuity counters from one segment to the next, so the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

#include "tests/support/MemoryMuxer.h"
#include "tests/support/TransportReader.h"

namespace {

constexpr int kPat = 0x00;
constexpr int kPmt = 0x10;
// The number follows the order of the tracks, not their kind: without video, the audio track gets
// 0x11.
constexpr int kFirstTrack = 0x11;
constexpr int kSecondTrack = 0x12;

std::string RandomBytes(size_t size)
{
    // The size is the seed, so a test can recreate the expected bytes later instead of storing
    // them.
    std::minstd_rand random(size);
    std::string bytes(size, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

// One letter for each packet: T for PAT and PMT, V and A for the first and the second track.
std::string Order(const std::string& stream)
{
    std::string order;
    for (const TsPacket& packet : ReadPackets(stream)) {
        order += packet.Pid <= kPmt ? 'T' : packet.Pid == kFirstTrack ? 'V' : 'A';
    }
    return order;
}

// The pointer_field, the section, and filler.
std::string SectionPayload(const std::string& hex)
{
    std::string payload(1, '\0');
    for (size_t i = 0; i < hex.size(); i += 2) {
        payload += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // A 188-byte packet has 184 bytes after its four-byte header, and 0xFF fills what the section
    // leaves.
    payload.resize(184, '\xFF');
    return payload;
}

TEST(Muxer, DescribesItsTracksInAPatAndAPmt)
{
    // The expected sections include their CRC. A second track adds five bytes, so the section
    // length is 0x17 with both tracks and 0x12 with one. The PCR stays on 0x11 in every case.
    const struct {
        bool Video, Audio;
        std::string Pmt;
        int StreamId;
    } cases[] = {
        {true, true, "02b0170001c10000e011f0001be011f0000fe012f000f12b972c", 0xE0},
        {true, false, "02b0120001c10000e011f0001be011f000d1fb6271", 0xE0},
        {false, true, "02b0120001c10000e011f0000fe011f00072ddeffe", 0xC0},
    };
    for (const auto& c : cases) {
        MemoryMuxer muxer(c.Video, c.Audio);
        ASSERT_EQ(c.Video ? muxer.Video("x", 1) : muxer.Audio("x", 1), 0);
        const std::string stream = muxer.EndSegment();

        const auto packets = ReadPackets(stream);
        ASSERT_EQ(packets.size(), 3U);
        EXPECT_TRUE(packets[0].Pid == kPat && packets[0].StartsUnit);
        EXPECT_EQ(packets[0].Payload, SectionPayload("00b00d0000c100000001e0102d50981b"));
        EXPECT_TRUE(packets[1].Pid == kPmt && packets[1].StartsUnit);
        EXPECT_EQ(packets[1].Payload, SectionPayload(c.Pmt));
        EXPECT_EQ(ReadSamples(stream, kFirstTrack).at(0).StreamId, c.StreamId);
        EXPECT_TRUE(packets[2].Pcr);
    }
}

TEST(Muxer, SamplesOfEverySizeComeOutWhole)
{
    std::vector<size_t> sizes(400);
    std::iota(sizes.begin(), sizes.end(), 0);
    // Sizes 0 to 399 reach every way of filling the last packet. The PES length field has 16 bits
    // and counts eight header bytes here: 65,527 gives exactly 65,535, and one more no longer
    // fits. 2,000,000 is the largest sample accepted.
    sizes.insert(sizes.end(), {65'527, 65'528, 2'000'000});

    MemoryMuxer muxer(true, true);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto time = static_cast<double>(1 + i);
        ASSERT_EQ(muxer.Video(RandomBytes(sizes[i]), time), 0);
        ASSERT_EQ(muxer.Audio(RandomBytes(sizes[i]), time), 0);
    }
    EXPECT_NE(muxer.Video(std::string(2'000'001, 'x'), 500), 0);

    const std::string stream = muxer.EndSegment();
    for (const int pid : {kFirstTrack, kSecondTrack}) {
        const auto samples = ReadSamples(stream, pid);
        ASSERT_EQ(samples.size(), sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing up to two megabytes.
            EXPECT_TRUE(samples[i].Data == RandomBytes(sizes[i])) << sizes[i];
            EXPECT_EQ(samples[i].Pts, (1 + i) * 90'000);
            EXPECT_EQ(samples[i].Pcr.has_value(), pid == kFirstTrack);
        }
    }
}

TEST(Muxer, TimesBecomePtsAndPcr)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr uint64_t kWrap = 1ULL << 33;
    // The rows share one muxer and depend on their order. The PCR runs at 27 MHz, 0.3 s behind the
    // PTS: time 1.0 gives 0.7 * 27,000,000 = 18,900,000. A time that is zero, negative, infinite
    // or not a number gets no PTS, and the PCR moves on by one. At 100,000 s the PTS passes 2^33
    // and wraps.
    const struct {
        double Time;
        std::optional<uint64_t> Pts;
        uint64_t Pcr;
    } cases[] = {
        {0.001, 90, 1},
        {1.0, 90'000, 18'900'000},
        {0.5, 45'000, 18'900'001},  // the PCR never goes back
        {0.0, std::nullopt, 18'900'002},
        {-3.0, std::nullopt, 18'900'003},
        {kInfinity, std::nullopt, 18'900'004},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, 18'900'005},
        {2.000006, 180'001, 45'900'162},
        {100'000, 9'000'000'000 - kWrap, 2'699'991'900'000 - 300 * kWrap},
        {std::numeric_limits<double>::max(), 0, 0},
    };
    MemoryMuxer muxer(true, false);
    for (const auto& c : cases) {
        ASSERT_EQ(muxer.Video("x", c.Time), 0);
        const TsSample sample = ReadSamples(muxer.EndSegment(), kFirstTrack).at(0);
        EXPECT_EQ(sample.Pts, c.Pts) << c.Time;
        EXPECT_EQ(sample.Pcr, c.Pcr) << c.Time;
    }
}

TEST(Muxer, InterleavesByPositionWhileBothTracksHaveData)
{
    // Four video packets over 1/30 s, at 1.0, 1.0077, 1.0163 and 1.025 s.
    const std::string frame(700, 'v');
    for (const uint32_t audioBitRate : {0, 128'000}) {
        MemoryMuxer muxer(true, true, audioBitRate);
        muxer.Video(frame, 1.0);
        // Nothing is written while audio is empty, since an earlier audio packet might still come.
        // On a tie the video packet goes first.
        EXPECT_EQ(muxer.Written, "");
        muxer.Audio("tie", 1.0);
        EXPECT_EQ(Order(muxer.Written), "TTVA");
        // Two packets: at 128 kbit/s the second lies 0.0106 s later, behind a video packet.
        muxer.Audio(std::string(300, 'a'), 1.01);
        // Without a bit rate both audio packets lie at 1.01 and go out together. At 128 kbit/s the
        // second lies at 1.0206, after the video packet at 1.0163.
        EXPECT_EQ(Order(muxer.EndSegment()), audioBitRate ? "TTVAVAVAV" : "TTVAVAAVV");
    }
}

TEST(Muxer, TablesOpenEverySegmentAndRepeatAfter4Point9Seconds)
{
    MemoryMuxer muxer(true, false);
    // 6.85 is 4.85 s after the tables at 2.0, so none are due; 6.95 is 4.95 s after, so they
    // repeat and the count restarts there.
    for (const double time : {2.0, 6.85, 6.95, 11.8, 11.9}) {
        muxer.Video("x", time);
    }
    const std::string first = muxer.EndSegment();
    EXPECT_EQ(Order(first), "TTVVTTVVTTV");
    EXPECT_EQ(muxer.EndSegment(), "");

    // 13.0 is only 1.1 s after the last tables, so those at the start come from the new segment
    // alone.
    for (const double time : {13.0, 17.85, 17.95}) {
        muxer.Video("x", time);
    }
    const std::string second = muxer.EndSegment();
    EXPECT_EQ(Order(second), "TTVVTTV");
    EXPECT_NO_THROW(ReadPackets(first + second)) << "the continuity counters run on";
}

TEST(Muxer, AStarvedTrackLosesNothing)
{
    MemoryMuxer muxer(true, true);
    constexpr int kCount = 200;  // three times round the buffer
    // About 6 MB of video arrives before any audio. Waiting for the other track must not block or
    // drop it, and the late sample must still get through.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(muxer.Video(RandomBytes(30'000 + i), 1.0 + i), 0);
    }
    muxer.Audio("late", 1.0);

    const std::string stream = muxer.EndSegment();
    const auto samples = ReadSamples(stream, kFirstTrack);
    ASSERT_EQ(samples.size(), kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(samples[i].Data == RandomBytes(30'000 + i)) << i;
    }
    EXPECT_EQ(ReadSamples(stream, kSecondTrack).at(0).Data, "late");
}

TEST(Muxer, ReportsAFailedWriteAndGoesOn)
{
    MemoryMuxer muxer(true, false);
    muxer.WriteStatus = kit::kFailed;
    // With a single track there is nothing to wait for, so the failed write surfaces in the same
    // call. The next sample works again without a reset.
    EXPECT_EQ(muxer.Video("lost", 1), kit::kFailed);
    muxer.WriteStatus = kit::kOk;
    EXPECT_EQ(muxer.Video("kept", 2), kit::kOk);
    EXPECT_EQ(muxer.Audio("no such track", 2), kit::kBadArgument);
}

}  // namespace
