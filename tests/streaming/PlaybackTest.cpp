// ffmpeg plays what the built DLL writes.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "tests/support/Ffmpeg.h"
#include "tests/support/TestSession.h"

namespace {

using testing::DoubleNear;
using testing::Pointwise;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// rgb24 takes three bytes a pixel, so a frame is 9,216 bytes.
constexpr size_t kFrameBytes = kWidth * kHeight * 3;

// The times of the frames that Feed gives.
std::vector<double> Steps(double from, double to)
{
    // Rounded, because tenths of a second are not exact in binary and a truncated count could be
    // one short.
    std::vector<double> times(std::lround((to - from) * TestSession::kFrameRate));
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = from + static_cast<double>(i) / TestSession::kFrameRate;
    }
    return times;
}

// Reads a session's output back through its playlist, so a segment that the playlist does not list
// does not count. The tests close the session first, because the segment in progress does not yet
// have the name that the playlist gives it.
class Playback : public testing::Test, public TestSession {
protected:
    std::filesystem::path PlaylistPath() const { return Folder / "live.m3u8"; }

    void ExpectFramesAt(const std::vector<double>& times) const
    {
        // The size counts the decoded pictures. The tolerance of the times is just over 1 ms
        // because a frame given at 0 can be written at 1 ms.
        EXPECT_EQ(DecodeVideo(PlaylistPath(), "rgb24").size(), times.size() * kFrameBytes);
        EXPECT_THAT(FrameTimes(PlaylistPath(), "v"), Pointwise(DoubleNear(0.0011), times));
    }

    // AAC frames for that long, all but the PCM that fell short of one.
    void ExpectSound(double seconds) const
    {
        // The cast drops the last partial frame: 18 s at 32,000 Hz is 562.5 frames, so 562 are
        // expected.
        const auto frames = static_cast<size_t>(seconds * Config.SampleRate / 1024);
        EXPECT_EQ(DecodeAudio(PlaylistPath()).size(), frames * 1024 * Config.Channels);
    }
};

TEST_F(Playback, EveryPixelFormatComesOutUprightAndInItsColours)
{
    // The four colours differ, so a flipped picture or an exchange of red and blue shows. {30, 30,
    // 220} in place of {220, 30, 30} is a difference of 380, where less than 20 is allowed.
    const Rgb quarters[2][2] = {{{220, 30, 30}, {30, 220, 30}}, {{30, 30, 220}, {230, 230, 230}}};
    const struct {
        VideoSubType Format;
        int Width, Height;
    } sources[] = {{YUY2, 100, 70},
                   {I420, 160, 90},
                   {RGB24BottomUp, 42, 30},
                   {RGB24TopDown, 64, 48},
                   {RGB32BottomUp, 200, 36}};

    // The first format starts the stream and the others join it while it runs.
    HttpLiveStreamConfigParams* record = NewRecord();
    int frameCount = 0;
    for (const auto& source : sources) {
        Config.SubType = source.Format;
        Config.SourceWidth = source.Width;
        Config.SourceHeight = source.Height;
        *record = Config;
        ASSERT_EQ(frameCount == 0 ? Session.Init(record) : Session.ChangeParams(record), 0);
        for (int i = 0; i < 20; ++i, ++frameCount) {
            const auto paint = [&](int x, int y) {
                // The columns trade places with each frame, so a picture that is repeated or
                // dropped shows as well.
                return quarters[2 * y / source.Height][(2 * x / source.Width + frameCount) % 2];
            };
            ASSERT_EQ(Video(frameCount / 10.0, paint), 0);
            ASSERT_EQ(Audio(MakeTone(16'000, 2, 0, 1600)), 0);
        }
    }
    ASSERT_EQ(Session.Close(), 0);

    const std::string frames = DecodeVideo(PlaylistPath(), "rgb24");
    ASSERT_EQ(frames.size(), frameCount * kFrameBytes);
    for (int frame = 0; frame < frameCount; ++frame) {
        for (const auto& [row, column] : {std::pair(0, 0), {0, 1}, {1, 0}, {1, 1}}) {
            const int pixel = (12 + 24 * row) * kWidth + 16 + 32 * column;
            const auto* rgb =
                reinterpret_cast<const uint8_t*>(&frames[frame * kFrameBytes + pixel * 3]);
            const Rgb wanted = quarters[row][(column + frame) % 2];
            EXPECT_LT(std::abs(rgb[0] - wanted.R) + std::abs(rgb[1] - wanted.G) +
                          std::abs(rgb[2] - wanted.B),
                      20)
                << "frame " << frame << ", row " << row << ", column " << column;
        }
    }
}

TEST_F(Playback, EveryKindOfStreamPlaysWhole)
{
    // With a Duration of 12 the playlist is complete from Init on; with 0 it grows as segments
    // open.
    const struct {
        int Video, Audio;
        FrameworkType Framework;
        int Duration;
    } cases[] = {{1, 1, UnsetFramework, 0},
                 {1, 1, MediaPositionTimes, 12},
                 {1, 0, MediaPositionTimes, 0},
                 {0, 1, UnsetFramework, 12}};
    HttpLiveStreamConfigParams* record = NewRecord();
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Config.VideoEnabled = c.Video;
        Config.AudioEnabled = c.Audio;
        Config.Framework = c.Framework;
        Config.Duration = c.Duration;
        *record = Config;
        ASSERT_EQ(Session.Init(record), 0);
        ASSERT_EQ(Feed(0, 12), 0);
        ASSERT_EQ(Session.Close(), 0);

        if (c.Video) {
            ExpectFramesAt(Steps(0, 12));
        }
        if (c.Audio) {
            ExpectSound(12);
        }
        // Comes after the checks, which read these files, and before the next case.
        ASSERT_EQ(Session.DeleteTSFiles(), 0);
    }
}

TEST_F(Playback, ALiveStreamStartsAgainAtASeek)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 7), 0);
    ASSERT_EQ(Session.HandleSeek(4), 0);
    ASSERT_EQ(Feed(0, 8), 0);
    ASSERT_EQ(Session.Close(), 0);

    // The seek to segment 4 puts the times at 4 * 5 = 20 s. The playlist starts again there, so
    // the first seven seconds no longer play.
    ExpectFramesAt(Steps(20, 28));
    ExpectSound(8);
}

TEST_F(Playback, AFixedLengthStreamPlaysAcrossASeek)
{
    Config.Framework = MediaPositionTimes;
    Config.Duration = 18;
    Config.SampleRate = 32'000;
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 10), 0);
    ASSERT_EQ(Session.HandleSeek(2), 0);
    // Segment 2 begins at 2 * 5 = 10 s, just where the feeding stopped, so picture and sound go on
    // without a gap.
    ASSERT_EQ(Feed(10, 18), 0);
    ASSERT_EQ(Session.Close(), 0);

    ExpectFramesAt(Steps(0, 18));
    ExpectSound(18);
}

TEST_F(Playback, AFlashAndAClickStayTogether)
{
    constexpr int kRate = 48'000;
    constexpr int kBlock = kRate / kFrameRate;
    const int moments[] = {10, 590};  // in frames
    Config.SampleRate = kRate;
    Config.Channels = 1;
    Config.AudioBitRate = 96;
    ASSERT_EQ(Init(), 0);
    for (int step = 0; step < 600; ++step) {
        const bool now = step == moments[0] || step == moments[1];
        const uint8_t level = now ? 255 : 0;
        std::vector<int16_t> pcm(kBlock);
        pcm[0] = now ? 30'000 : 0;
        ASSERT_EQ(Video(step / 10.0, [&](int, int) { return Rgb{level, level, level}; }), 0);
        ASSERT_EQ(Audio(pcm), 0);
    }
    ASSERT_EQ(Session.Close(), 0);

    const std::string frames = DecodeVideo(PlaylistPath(), "gray");
    const std::vector<double> frameTimes = FrameTimes(PlaylistPath(), "v");
    const std::vector<int16_t> sound = DecodeAudio(PlaylistPath());
    const std::vector<double> soundTimes = FrameTimes(PlaylistPath(), "a");
    std::vector<long> lags;
    for (const int moment : moments) {
        // Gray has one byte a pixel, so this is the top left pixel of the frame.
        EXPECT_GT(static_cast<uint8_t>(frames.at(moment * kWidth * kHeight)), 200);
        // The search runs from five frames before the flash to four after it, since the click
        // comes out shifted.
        const auto around = sound.begin() + (moment - 5) * kBlock;
        const auto click = std::max_element(around, around + 9 * kBlock) - sound.begin();
        // The sound has one time for each 1,024 samples; the rest of the index is added at the
        // sample rate.
        const double clickTime =
            soundTimes.at(click / 1024) + static_cast<double>(click % 1024) / kRate;
        lags.push_back(std::lround((clickTime - frameTimes.at(moment)) * kRate));
    }
    // In samples at 48,000 Hz, so 2,048 is about 43 ms. Equal lags at 1 s and at 59 s mean that
    // picture and sound do not drift apart.
    EXPECT_LE(std::abs(lags[0]), 2048);
    EXPECT_EQ(lags[1], lags[0]);
}

}  // namespace
