// Where segments are cut and what lies on disk, through the built DLL.
#include <windows.h>

#include <gmock/gmock.h>

#include <fstream>
#include <limits>
#include <random>

#include "diagnostics/UniqueHandle.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSession.h"
#include "tests/support/TransportReader.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSubsetOf;
using testing::Not;

// The first track is the video where there is one, otherwise the audio.
constexpr int kFirstTrack = 0x11;
constexpr int kSecondTrack = 0x12;
constexpr int kNoPts = -1;

const std::string kHead = "#EXTM3U\r\n#EXT-X-TARGETDURATION:5\r\n";
const std::string kEnd = "#EXT-X-ENDLIST\r\n";

// Entries(3, 2) lists file3.ts and file4.ts.
std::string Entries(int first, int count)
{
    std::string text;
    for (int number = first; number < first + count; ++number) {
        text += "#EXTINF:5,\r\nfile" + std::to_string(number) + ".ts\r\n";
    }
    return text;
}

// A session with an event for its first finished segment. Members are initialized before the
// constructor's body runs, so Config gets a handle that already exists.
class Segments : public testing::Test, public TestSession {
protected:
    Segments() { Config.FirstChunkEvent = m_Event.get(); }

    // Resets the event.
    bool WasSignalled() const { return WaitForSingleObject(m_Event.get(), 0) == WAIT_OBJECT_0; }

    // The PTS of each sample, in milliseconds.
    std::vector<int> Times(int segment, int pid = kFirstTrack) const
    {
        std::vector<int> times;
        for (const TsSample& sample : ReadSamples(Segment(segment), pid)) {
            // A PTS counts 90 ticks a millisecond; the division drops the remainder.
            times.push_back(sample.Pts ? static_cast<int>(*sample.Pts / 90) : kNoPts);
        }
        return times;
    }

    // A web server that has the file open.
    UniqueHandle Hold(const char* name, DWORD sharing = FILE_SHARE_READ) const
    {
        // The sharing mode limits what the session can do meanwhile: without FILE_SHARE_DELETE it
        // can neither delete nor rename the file, and without FILE_SHARE_WRITE it cannot open it
        // for writing.
        UniqueHandle file = OwnFileHandle(CreateFileW((Folder / name).c_str(), GENERIC_READ,
                                                      sharing, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(file) << name;
        return file;
    }

    // Auto-reset and unset at first, so one successful wait takes the signal away.
    UniqueHandle m_Event{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
};

TEST_F(Segments, TheFirstFrameBeyond5SecondsOpensTheNextSegment)
{
    HttpLiveStreamConfigParams* record = NewRecord();
    ASSERT_EQ(Session.Init(record), 0);
    ASSERT_EQ(Feed(0, 5.1), 0);
    // The last frame fed is at 5.0 s, which is not yet beyond the limit. The file has no .ts while
    // it is being written, though the playlist already names it so.
    EXPECT_THAT(Folder.List(), ElementsAre("file0", "live.m3u8"));
    EXPECT_EQ(Playlist(), kHead + Entries(0, 1));
    EXPECT_FALSE(Session.IsEndOfChunk(5.0, true));
    EXPECT_TRUE(Session.IsEndOfChunk(5.001, true));
    EXPECT_FALSE(WasSignalled());

    ASSERT_EQ(Feed(5.1, 5.2), 0);
    EXPECT_THAT(Folder.List(), ElementsAre("file0.ts", "file1", "live.m3u8"));
    EXPECT_TRUE(WasSignalled());
    // The caller's record loses the event once it is signalled, so later segments leave it alone.
    EXPECT_EQ(record->FirstChunkEvent, nullptr);
    // The video chunk began at 5.1 s and lasts to 10.1 s; the audio chunk lasts to 5.056 + 5 =
    // 10.056 s.
    EXPECT_FALSE(Session.IsEndOfChunk(10.08, true));
    EXPECT_TRUE(Session.IsEndOfChunk(10.08, false)) << "the audio chunk began at 5.056 s";

    ASSERT_EQ(Feed(5.2, 11), 0);
    EXPECT_EQ(Session.Close(), 0);
    EXPECT_FALSE(WasSignalled());
    EXPECT_EQ(Playlist(), kHead + Entries(0, 3) + kEnd);

    // The time 0 is written as 1 ms here.
    EXPECT_EQ(Times(0).front(), 1);
    EXPECT_EQ(Times(0).back(), 5000);
    // 5.1 s at 16,000 Hz is 79.7 frames of 1,024 samples, of which 79 are whole.
    EXPECT_EQ(Times(0, kSecondTrack).size(), 79U) << "all sound that came before the cut";
    EXPECT_EQ(Times(1).front(), 5100);
    const auto frames = ReadSamples(Segment(1), kFirstTrack);
    // The encoder is reset after the frame that opens the segment, so the key frame is the second
    // one.
    EXPECT_THAT(NalTypes(frames.at(0).Data), Not(Contains(kNalIdrSlice)));
    EXPECT_THAT(NalTypes(frames.at(1).Data), Contains(kNalIdrSlice));
}

TEST_F(Segments, TimesThatStartAnewAreMovedToTheSegmentsPlace)
{
    ASSERT_EQ(Session.HandleSeek(3), 0);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(100, 105.2), 0);
    ASSERT_EQ(Session.Close(), 0);

    EXPECT_EQ(Playlist(), kHead + Entries(3, 2) + kEnd);
    // Segment 3 has its place at 3 * 5 = 15 s, so 100 s becomes 115 s, while the sound counts from
    // 15 s.
    EXPECT_EQ(Times(3).front(), 115'000) << "a late first frame leaves no empty segment";
    EXPECT_EQ(Times(3, kSecondTrack).front(), 15'001);
    EXPECT_THAT(Times(4), ElementsAre(120'100));
}

TEST_F(Segments, MediaPositionsAreWrittenAsTheyAre)
{
    Config.Framework = MediaPositionTimes;
    ASSERT_EQ(Session.HandleSeek(3), 0);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(17, 20.2), 0);
    ASSERT_EQ(Session.Close(), 0);

    EXPECT_EQ(Times(3).front(), 17'000);
    EXPECT_EQ(Times(3, kSecondTrack).front(), 15'000);
    // The segment ends 5 s after its place at 15 s, not after its first frame at 17 s. The frame
    // at 20.0 s still belongs to it.
    EXPECT_THAT(Times(4), ElementsAre(20'100));
}

TEST_F(Segments, AnEmptySegmentSignalsNothing)
{
    Config.Framework = MediaPositionTimes;
    ASSERT_EQ(Init(), 0);
    // This time is beyond segment 0, which ends empty. The next segment holds this frame, so its
    // end at 12.1 s sets the event.
    ASSERT_EQ(Video(7), 0);
    EXPECT_FALSE(WasSignalled());
    ASSERT_EQ(Video(12.1), 0);
    EXPECT_TRUE(WasSignalled());
}

TEST_F(Segments, WithoutVideoTheAudioFramesEndTheChunks)
{
    Config.VideoEnabled = 0;
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Audio(MakeTone(16'000, 2, 0, 11 * 16'000), 77), 0);
    EXPECT_TRUE(WasSignalled());
    // Frames last 64 ms: 78 * 64 = 4,992. The next, at 5,056, opens segment 1, whose last is 157 *
    // 64 = 10,048.
    EXPECT_EQ(Times(0).back(), 4992);
    EXPECT_EQ(Times(1).back(), 10'048);
}

TEST_F(Segments, ATimeThatIsNotFiniteNeitherStartsNorEndsAChunk)
{
    using Limits = std::numeric_limits<double>;
    ASSERT_EQ(Init(), 0);
    for (const double time :
         {Limits::quiet_NaN(), -Limits::infinity(), 1.0, Limits::infinity(), 6.0, 6.5}) {
        ASSERT_EQ(Video(time), 0);
    }
    // A frame without a usable time is kept but gets no PTS. The chunk starts at 1 s, so 6.0 is
    // still within it and 6.5 ends it.
    EXPECT_THAT(Times(0), ElementsAre(kNoPts, kNoPts, 1000, kNoPts, 6000));
}

TEST_F(Segments, AKnownDurationGivesTheWholePlaylistAtOnce)
{
    HttpLiveStreamConfigParams* record = NewRecord();
    // A segment begun counts as one: 12 / 5 is rounded up to 3.
    for (const auto& [duration, count] : {std::pair(1, 1), {10, 2}, {12, 3}}) {
        record->Duration = duration;
        ASSERT_EQ(Session.Init(record), 0);
        EXPECT_EQ(Playlist(), kHead + Entries(0, count) + kEnd);
        ASSERT_EQ(Session.HandleSeek(1), 0);
        ASSERT_EQ(Feed(0, 6), 0);
        ASSERT_EQ(Session.Close(), 0);
        EXPECT_EQ(Playlist(), kHead + Entries(0, count) + kEnd);
    }

    fs::remove(Folder / "live.m3u8");
    // Neither fits a signed 32-bit integer, and no playlist is written. Cut to 32 bits, the second
    // would pass for 5 s.
    for (const long long duration : {1LL << 31, (1LL << 32) + 5}) {
        record->Duration = duration;
        ASSERT_EQ(Session.Init(record), 0);
        ASSERT_EQ(Session.Close(), 0);
        EXPECT_FALSE(fs::exists(Folder / "live.m3u8"));
    }
}

TEST_F(Segments, AnEarlierRunsFileIsReplacedButNotByAnEmptySegment)
{
    WriteWholeFile(Folder / "file0", "stale");
    WriteWholeFile(Folder / "file0.ts", "stale");
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 1), 0);
    // Ends the segment of ten frames, which replaces the stale file, and opens segment 0 again.
    // The next seek ends that one empty, so it is dropped; segment 7, empty too, is kept because
    // there is no earlier file7.ts.
    ASSERT_EQ(Session.HandleSeek(0), 0);
    ASSERT_EQ(Session.HandleSeek(7), 0);
    ASSERT_EQ(Session.Close(), 0);

    EXPECT_THAT(Folder.List(), ElementsAre("file0.ts", "file7.ts", "live.m3u8"));
    EXPECT_EQ(Times(0).size(), 10U);
}

TEST_F(Segments, ASegmentThatCannotBeCreatedIsLostAndTheNextOneIsNot)
{
    // A directory in the place of segment 1's file can be neither deleted as a file nor opened for
    // writing.
    fs::create_directory(Folder / "file1");
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 5.1), 0);
    LogCapture log(SetCoreModuleDebugHandler);
    EXPECT_EQ(Video(5.1), -5);
    EXPECT_THAT(log.Take(), Contains("Delete file failed"));
    EXPECT_EQ(Audio(MakeTone(16'000, 2, 0, 2048)), -5);
    // This frame opens segment 2 and is written there, yet the call still returns -5.
    EXPECT_EQ(Video(10.2), -5);
    EXPECT_EQ(Feed(10.3, 11), 0);
    EXPECT_EQ(Session.Close(), 0);

    EXPECT_THAT(Folder.List(), ElementsAre("file0.ts", "file1", "file2.ts", "live.m3u8"));
    EXPECT_EQ(Playlist(), kHead + Entries(0, 3) + kEnd);
    EXPECT_EQ(Times(2).front(), 10'200);
}

TEST_F(Segments, ASegmentThatCannotBeRenamedIsLostAndSignalsNothing)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 5.1), 0);
    // An open ifstream does not share the file for deletion, so the rename fails.
    const std::ifstream firstReader(Folder / "file0");
    EXPECT_EQ(Video(5.1), -5);
    EXPECT_FALSE(WasSignalled());
    EXPECT_EQ(Video(10.2), 0);
    EXPECT_TRUE(WasSignalled());

    const std::ifstream lastReader(Folder / "file2");
    EXPECT_EQ(Session.Close(), -5);
    // Close ends the session even when it reports a loss.
    EXPECT_EQ(Video(11), -2);
    EXPECT_THAT(Folder.List(), ElementsAre("file0", "file1.ts", "file2", "live.m3u8"));
}

TEST_F(Segments, ARewriteThatFailsCostsNoFinishedSegmentOfAFixedLengthStream)
{
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr int kOld = 1000;
    constexpr int kNew = 2000;
    constexpr int kGone = 0;
    // Left is the time of the frame in file0.ts, which tells the first version (1,000 ms) from its
    // rewrite (2,000 ms); 0 means that there is no such file. After a failed rewrite the first
    // version is still there with a Duration of 20, but not with 0.
    const struct {
        int Duration;
        const char* Held;
        DWORD Sharing;
        int Result, Left;
    } cases[] = {{20, "file0", FILE_SHARE_READ | FILE_SHARE_WRITE, -5, kOld},
                 {20, "file0.ts", FILE_SHARE_READ, -5, kOld},
                 {20, "file0", kShareAll, 0, kNew},
                 {20, "file0.ts", kShareAll, 0, kNew},
                 {0, "file0", FILE_SHARE_READ | FILE_SHARE_WRITE, -5, kGone},
                 {0, "file0.ts", kShareAll, 0, kNew}};
    HttpLiveStreamConfigParams* record = NewRecord();
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        record->Duration = c.Duration;
        ASSERT_EQ(Session.Init(record), 0);
        ASSERT_EQ(Video(kOld / 1000.0), 0);
        ASSERT_EQ(Session.HandleSeek(0), 0);
        ASSERT_EQ(Video(kNew / 1000.0), 0);
        {
            const UniqueHandle reader = Hold(c.Held, c.Sharing);
            EXPECT_EQ(Session.Close(), c.Result);
        }
        EXPECT_EQ(fs::exists(Folder / "file0.ts") ? Times(0).at(0) : kGone, c.Left);
        // No working file may stay behind under another name.
        EXPECT_THAT(Folder.List(), IsSubsetOf({"file0", "file0.ts", "live.m3u8"}));
    }
}

TEST_F(Segments, ASeekReportsTheLossOfTheSegmentThatItEndsAndGoesOn)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 1), 0);
    const std::ifstream reader(Folder / "file0");
    // Segment 0 is lost, yet the seek takes effect: segment 3 gets its ten frames.
    EXPECT_EQ(Session.HandleSeek(3), -5);
    EXPECT_EQ(Feed(0, 1), 0);
    EXPECT_EQ(Session.Close(), 0);
    EXPECT_EQ(Times(3).size(), 10U);
}

TEST_F(Segments, ALivePlaylistCatchesUpOnceItsReaderLetsGo)
{
    ASSERT_EQ(Init(), 0);
    UniqueHandle reader = Hold("live.m3u8");
    // Segments open at 5.1 s and 10.2 s while the playlist cannot be replaced, and the calls still
    // return 0. The segment at 15.3 s brings the list up to date.
    ASSERT_EQ(Feed(0, 11), 0);
    reader.reset();
    ASSERT_EQ(Feed(11, 16), 0);
    EXPECT_EQ(Playlist(), kHead + Entries(0, 4));

    reader = Hold("live.m3u8");
    ASSERT_EQ(Session.HandleSeek(7), 0);
    ASSERT_EQ(Feed(0, 6), 0);
    reader.reset();
    ASSERT_EQ(Session.Close(), 0);
    EXPECT_EQ(Playlist(), kHead + Entries(7, 2) + kEnd);
}

TEST_F(Segments, AFixedLengthPlaylistCatchesUpWithTheNextSegmentOrAtTheEnd)
{
    HttpLiveStreamConfigParams* record = NewRecord();
    record->Duration = 12;
    for (const bool closes : {false, true}) {
        WriteWholeFile(Folder / "live.m3u8", "stale");
        // Init succeeds although it cannot replace the stale playlist. The segment that opens at
        // 5.1 s makes up for it in the first round, Close in the second.
        UniqueHandle reader = Hold("live.m3u8");
        ASSERT_EQ(Session.Init(record), 0);
        reader.reset();
        ASSERT_EQ(closes ? Session.Close() : Feed(0, 6), 0);
        EXPECT_EQ(Playlist(), kHead + Entries(0, 3) + kEnd);
    }
}

TEST_F(Segments, NoFrameIsLostForItsSize)
{
    // The last picture is 2 * 2048 * 3 / 2 = 6,144 bytes raw, and its coded frame must still
    // exceed 16,384.
    const struct {
        unsigned Width, Height, BitRate;
        size_t Exceeds;
    } cases[] = {{3840, 2160, 0, 2'000'000},
                 {2560, 1440, 2'000'000, 2'000'000},
                 {2, 2048, 2'000'000, 4 * 2 * 2048}};
    std::minstd_rand random;
    // One bit of each number picks 0 or 255 for a colour channel, which gives noise that hardly
    // compresses.
    const auto extreme = [&] { return static_cast<uint8_t>(random() >> 8 & 1 ? 255 : 0); };
    const auto noise = [&](int, int) { return Rgb{extreme(), extreme(), extreme()}; };
    HttpLiveStreamConfigParams* record = NewRecord();
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Config.SubType = I420;
        Config.SourceWidth = Config.TargetWidth = c.Width;
        Config.SourceHeight = Config.TargetHeight = c.Height;
        Config.VideoBitRate = c.BitRate;
        *record = Config;
        ASSERT_EQ(Session.Init(record), 0);
        for (const double time : {1, 2, 3}) {
            EXPECT_EQ(Video(time, noise), 0);
            Session.Reset();
        }
        ASSERT_EQ(Session.Close(), 0);

        ASSERT_THAT(Times(0), ElementsAre(1000, 2000, 3000));
        EXPECT_GT(ReadSamples(Segment(0), kFirstTrack).back().Data.size(), c.Exceeds);
    }
}

}  // namespace
