#include <windows.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <random>

#include "tests/soak/Soak.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/TestSession.h"
#include "tests/support/TransportReader.h"

namespace {

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::ElementsAre;

constexpr int kFirstTrack = 0x11;
constexpr int kSecondTrack = 0x12;

class VelorinSoak : public testing::Test, public TestSession {
protected:
    // Throws at a segment that is not whole.
    static size_t SamplesIn(const TempFolder& folder, int pid)
    {
        size_t count = 0;
        for (const std::string& name : folder.List()) {
            count +=
                name.ends_with(".ts") ? ReadSamples(ReadWholeFile(folder / name), pid).size() : 0;
        }
        return count;
    }

    static void ExpectFlatSince(const ProcessUsage& before)
    {
        const ProcessUsage after = MeasureProcessUsage();
        std::cout << "after warm-up: " << before << "\nat the end:    " << after << '\n';
        EXPECT_EQ(after.Handles, before.Handles);
        EXPECT_LE(after.Threads, before.Threads);
        EXPECT_LT(after.HeapBytes - before.HeapBytes, 8 << 10);
        EXPECT_LT(after.CommittedBytes - before.CommittedBytes, 8 << 20);
    }

    template <typename Value>
    Value OneOf(std::initializer_list<Value> values)
    {
        return values.begin()[m_Random() % values.size()];
    }

    std::mt19937 m_Random{SoakSeed()};
};

TEST_F(VelorinSoak, TwoHoursOfMediaLoseNoFrameAndNoMemory)
{
    const int seconds = SoakRounds(7200);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 60), 0);
    const ProcessUsage before = MeasureProcessUsage();
    ASSERT_EQ(Feed(60, seconds), 0);
    ExpectFlatSince(before);
    ASSERT_EQ(Session.Close(), 0);

    EXPECT_EQ(FrameTimes(Folder / "live.m3u8", "v").size(), seconds * kFrameRate);
    EXPECT_EQ(FrameTimes(Folder / "live.m3u8", "a").size(), seconds * Config.SampleRate / 1024);
}

TEST_F(VelorinSoak, AThousandSeeksLoseNoFrameAndNoMemory)
{
    // Each run has two segment numbers to itself.
    std::vector<int> starts(SoakRounds(1000));
    std::ranges::generate(starts, [next = 0]() mutable { return next += 2; });
    std::ranges::shuffle(starts, m_Random);

    ASSERT_EQ(Init(), 0);
    ProcessUsage before{};
    size_t frames = 0;
    for (const int start : starts) {
        const int seconds = static_cast<int>(m_Random() % 8);
        ASSERT_EQ(Session.HandleSeek(start), 0);
        ASSERT_EQ(Feed(0, seconds), 0);
        frames += seconds * kFrameRate;
        if (start == starts[20]) {
            ASSERT_EQ(Session.Close(), 0);
            before = MeasureProcessUsage();
        }
    }
    ASSERT_EQ(Session.Close(), 0);
    ExpectFlatSince(before);
    EXPECT_EQ(SamplesIn(Folder, kFirstTrack), frames);
}

// Takes half of what it is given.
BOOL WriteToFullDisk(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED*)
{
    WriteFile(file, bytes, size / 2, written, nullptr);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

TEST_F(VelorinSoak, TheStreamResumesAfterAFullDisk)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 6), 0);
    {
        const ImportPatch full("WriteFile", WriteToFullDisk, "Velorin.dll");
        EXPECT_EQ(Feed(6, 15), -5);
    }
    EXPECT_EQ(Feed(15, 15.4), -5) << "the rest of a segment that has a hole";
    EXPECT_EQ(Feed(15.4, 18), 0);
    EXPECT_EQ(Session.Close(), 0);

    EXPECT_THAT(Folder.List(), ElementsAre("file0.ts", "file1", "file2", "file3.ts", "live.m3u8"));
    EXPECT_EQ(SamplesIn(Folder, kFirstTrack), 51U + 27U);
}

TEST_F(VelorinSoak, TheStreamResumesAfterItsFolderVanished)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Feed(0, 6), 0);
    // From outside, as when a drive goes away: Windows itself would not delete an open file.
    ASSERT_EQ(RunLinuxTool({"rm", "-r", LinuxPath(Folder.Path())}).Status, 0);
    EXPECT_EQ(Feed(6, 15), -5);
    fs::create_directory(Folder.Path());
    EXPECT_EQ(Feed(15, 15.4), -5);
    EXPECT_EQ(Feed(15.4, 18), 0);
    EXPECT_EQ(Session.Close(), 0);

    EXPECT_THAT(Folder.List(), ElementsAre("file3.ts", "live.m3u8"));
    EXPECT_EQ(SamplesIn(Folder, kFirstTrack), 27U);
}

TEST_F(VelorinSoak, AKilledHostLeavesOnlyWholeSegments)
{
    constexpr size_t kFramesInASegment = 151;
    for (int round = 0; round < SoakRounds(40); ++round) {
        const TempFolder folder;
        const UniqueHandle host =
            StartProgram(BesideProgram("streaming_host.exe"), '"' + folder.Path().string() + '"');
        // Half of the time just as a segment is published, else some way into the next.
        while (!fs::exists(folder / "file0.ts") &&
               WaitForSingleObject(host.get(), 1) == WAIT_TIMEOUT) {
        }
        ASSERT_TRUE(fs::exists(folder / "file0.ts"));
        Sleep(round % 2 == 0 ? 0 : m_Random() % 500);
        TerminateProcess(host.get(), 1);
        WaitForSingleObject(host.get(), INFINITE);

        for (const std::string& name : folder.List()) {
            // The fourth is the host's last, and shorter.
            if (name.ends_with(".ts") && name != "file3.ts") {
                EXPECT_EQ(ReadSamples(ReadWholeFile(folder / name), kFirstTrack).size(),
                          kFramesInASegment);
            }
        }
    }
}

// Random bytes that end where unreadable memory begins.
class FencedBytes {
public:
    static constexpr size_t kSize = 2 << 20;

    explicit FencedBytes(std::mt19937& random)
        : m_pStart(static_cast<char*>(VirtualAlloc(nullptr, kSize + 1, MEM_RESERVE, PAGE_NOACCESS)))
    {
        VirtualAlloc(m_pStart, kSize, MEM_COMMIT, PAGE_READWRITE);
        std::generate_n(m_pStart, kSize, std::ref(random));
    }
    ~FencedBytes() { VirtualFree(m_pStart, 0, MEM_RELEASE); }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;

    // Null when there are not that many.
    char* Last(double count) const
    {
        return count >= 0 && count <= kSize ? m_pStart + kSize - static_cast<size_t>(count)
                                            : nullptr;
    }

private:
    char* m_pStart;
};

class RandomCalls : public VelorinSoak {
protected:
    RandomCalls() { Session.ChangeParams(m_pRecord); }

    void Call()
    {
        switch (m_Random() % 40) {
        case 0:
        case 1:
            EXPECT_THAT(Session.Init(Reconfigure()), AnyOf(0, -1, -2, -3, -4));
            break;
        case 2:
            EXPECT_THAT(Session.ChangeParams(Reconfigure()), AnyOf(0, -1));
            break;
        case 3:
            EXPECT_THAT(Session.HandleSeek(OneOf({-1, 0, 1, 7, INT_MAX})),
                        AnyOf(0, -1, -2, -3, -4, -5));
            break;
        case 4:
            EXPECT_THAT(Session.Close(), AnyOf(0, -5));
            break;
        case 5:
            EXPECT_EQ(Session.Reset(), 0);
            break;
        case 6:
            Session.IsEndOfChunk(NextTime(), m_Random() % 2);
            break;
        case 7:
            SamplesIn(Folder, kFirstTrack);
            SamplesIn(Folder, kSecondTrack);
            EXPECT_THAT(Session.DeleteTSFiles(), AnyOf(0, -1));
            break;
        default:
            m_Random() % 2 ? GiveFrame() : GivePcm();
        }
    }

    int m_Accepted = 0;

private:
    // `usual` nine times out of ten.
    template <typename Value>
    Value Mostly(Value usual, std::initializer_list<std::type_identity_t<Value>> oddities)
    {
        return m_Random() % 10 != 0 ? usual : OneOf(oddities);
    }

    unsigned Side()
    {
        const unsigned small = 1 + m_Random() % 130;
        return Mostly((small + 1) & ~1U, {0, 1, 2, 3, small, small | 1, 65'536, INT_MAX, UINT_MAX});
    }

    unsigned BitRate() { return Mostly(64U, {0, 1, 4'194'303, 4'194'304, UINT_MAX}); }

    HttpLiveStreamConfigParams* Reconfigure()
    {
        HttpLiveStreamConfigParams& r = *m_pRecord = Config;
        r.VideoEnabled = Mostly(1, {0, 2, -1});
        r.AudioEnabled = Mostly(1, {0, 2, -1});
        r.SourceWidth = Side();
        r.SourceHeight = Side();
        r.TargetWidth = Side();
        r.TargetHeight = Side();
        r.VideoBitRate = BitRate();
        r.AudioBitRate = BitRate();
        r.BitsPerSample = Mostly(16, {0, 8, 24, 65'535});
        r.SampleRate = Mostly(OneOf({8000U, 44'100U, 96'000U}), {0, 1, 7350, UINT_MAX});
        r.Channels = Mostly(OneOf({1, 2}), {0, 6, 65'535});
        r.Duration = OneOf({LLONG_MIN, -1LL, 0LL, 1LL, 60LL, 1LL << 31, LLONG_MAX});
        r.SubType = VideoSubType{Mostly(OneOf({1, 2, 3, 4, 5}), {-1, 0, 6, INT_MIN})};
        r.Framework = FrameworkType{OneOf({-1, 0, 2})};
        r.FirstChunkEvent = Mostly<void*>(nullptr, {INVALID_HANDLE_VALUE});
        SetText(r.SegmentFolder, Mostly<std::string>("", {"\\", "%s%n", std::string(500, 'x')}));
        SetText(r.PlaylistName,
                Mostly<std::string>("live.m3u8", {"", "*", std::string(5000, 'x')}));
        return m_pRecord;
    }

    double NextTime()
    {
        using Limits = std::numeric_limits<double>;
        m_Time += OneOf({0.0, 0.04, 1.0, 6.0});
        return Mostly(m_Time, {0, -m_Time, Limits::max(), Limits::lowest(), Limits::denorm_min(),
                               Limits::infinity(), Limits::quiet_NaN()});
    }

    void GiveFrame()
    {
        const VideoSubType format = m_pRecord->SubType;
        const double pixelBytes = format == I420            ? 1.5
                                  : format == YUY2          ? 2
                                  : format == RGB32BottomUp ? 4
                                                            : 3;
        const double size = pixelBytes * m_pRecord->SourceWidth * m_pRecord->SourceHeight;
        HttpLiveStreamingMedia sample(m_Bytes.Last(size), -1, NextTime(), 0);
        const int result = Session.ProcessVideo(&sample);
        EXPECT_THAT(result, AnyOf(0, -1, -2, -3, -5));
        m_Accepted += result == 0 ? 1 : 0;
    }

    void GivePcm()
    {
        const int size = Mostly(static_cast<int>(m_Random() % 10'000),
                                {0, 1, -1, INT_MIN, INT_MAX, (1 << 20) + 1});
        HttpLiveStreamingMedia sample(m_Bytes.Last(size), size, NextTime(), 0);
        EXPECT_THAT(Session.ProcessAudio(&sample), AnyOf(0, -4, -5));
    }

    HttpLiveStreamConfigParams* m_pRecord = NewRecord();  // the session's
    FencedBytes m_Bytes{m_Random};
    double m_Time = 0;
};

TEST_F(RandomCalls, GiveDocumentedResultsAndLeakNothing)
{
    const int calls = SoakRounds(100'000);
    ProcessUsage before{};
    for (int call = 0; call < calls && !HasFailure(); ++call) {
        Call();
        if (call == calls / 5) {
            Session.Close();
            before = MeasureProcessUsage();
        }
    }
    Session.Close();
    ExpectFlatSince(before);
    EXPECT_GT(m_Accepted, calls / 20) << "too few frames got as far as a segment";
}

}  // namespace
