// The session's states, results and log lines, through the built DLL.
#include <gmock/gmock.h>

#include <fstream>

#include "tests/support/LogCapture.h"
#include "tests/support/TestSession.h"
#include "tests/support/TransportReader.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using Record = HttpLiveStreamConfigParams;

// Each test gets its own Session, Config and Folder from TestSession, so no test depends on what
// another one left on disk.
class SessionLife : public testing::Test, public TestSession {
protected:
    // What a frame and a block of PCM give.
    std::pair<int, int> Results()
    {
        // The 24,576 zero bytes are six times the 4096 given to the sample. The braced return runs
        // ProcessVideo before ProcessAudio, because initializer lists are evaluated from left to
        // right.
        std::vector<char> bytes(96 * 64 * 4);
        HttpLiveStreamingMedia sample(bytes.data(), 4096, 1, 0);
        return {Session.ProcessVideo(&sample), Session.ProcessAudio(&sample)};
    }
};

TEST_F(SessionLife, LogsEachStepOfARunWithASeek)
{
    const std::string creating = "Creating file - " + Folder.Path().string() + "\\file";
    // The capture starts before Init so that the first lines are caught. Take gives the lines
    // since the last Take, which is why each expectation below lists one step.
    LogCapture log(SetCoreModuleDebugHandler);
    ASSERT_EQ(Init(), 0);
    EXPECT_THAT(log.Take(),
                ElementsAre("HttpLiveStreaming: Init()", "Mpeg2TransportStream: InitMuxer()",
                            "Mpeg2TransportStream: Initializing m3u8 file", creating + "0"));

    // A seek on an open session is a full Close followed by an Init, and the new index 2 becomes
    // the number of the next file.
    ASSERT_EQ(Session.HandleSeek(2), 0);
    EXPECT_THAT(log.Take(),
                ElementsAre("HandleSeek : Seeking with index - 2", "HttpLiveStreaming: Close()",
                            "HttpLiveStreaming: muxer closing", "Mpeg2TransportStream: Close()",
                            "Mpeg2TransportStream: Finalizing m3u8 file",
                            "HttpLiveStreaming: Init()", "Mpeg2TransportStream: InitMuxer()",
                            "Mpeg2TransportStream: Initializing m3u8 file", creating + "2"));

    // One pair of lines appears per segment, for its first frame and first sound. The muxer times
    // lie 10 s above the org times: video at 1.0 becomes 11.0. Audio counts org from its own
    // start, so dshow 1.0 is org 0.0 and mux 10.0. The next file opens at 6.1, which is 5.1 s
    // after the first frame.
    ASSERT_EQ(Feed(1, 6.2), 0);
    EXPECT_THAT(
        log.Take(),
        ElementsAre(
            "Mpeg2TransportStream::ProcessVideo()- org:1.000000   ; mux:11.000000",
            "Mpeg2TransportStream::ProcessAudio() - dshow:1.000000; org:0.000000 ; mux:10.000000",
            creating + "3", "Mpeg2TransportStream::ProcessVideo()- org:6.100000   ; mux:16.100000",
            "Mpeg2TransportStream::ProcessAudio() - dshow:6.100000; org:5.056000 ; mux:15.056000"));

    EXPECT_EQ(Session.Close(), 0);
    log.Take();
    // A repeated Close still succeeds, but with nothing left to finish it logs only its entry
    // line.
    EXPECT_EQ(Session.Close(), 0);
    EXPECT_THAT(log.Take(), ElementsAre("HttpLiveStreaming: Close()"));
}

TEST_F(SessionLife, ASeekBeforeAnyRecordSetsWhereInitStarts)
{
    LogCapture log(SetCoreModuleDebugHandler);
    // With no record yet the seek has nothing to open, so Init is logged without InitMuxer and the
    // result is still 0. A negative index is refused right after its log line, before Close, and
    // the stored 3 survives for the Init below.
    EXPECT_EQ(Session.HandleSeek(3), 0);
    EXPECT_EQ(Session.HandleSeek(-1), -1);
    EXPECT_THAT(log.Take(),
                ElementsAre("HandleSeek : Seeking with index - 3", "HttpLiveStreaming: Close()",
                            "HttpLiveStreaming: Init()", "HandleSeek : Seeking with index - -1"));

    // With these times the playlist is written and finalized before the first segment opens: a
    // duration of 12 gives three chunks. The seek to 3 still decides the file number.
    Config.Framework = MediaPositionTimes;
    Config.Duration = 12;
    ASSERT_EQ(Init(), 0);
    EXPECT_THAT(log.Take(),
                ElementsAre("HttpLiveStreaming: Init()", "Mpeg2TransportStream: InitMuxer()",
                            "Mpeg2TransportStream: Creating m3u8 file. total chunks = 3",
                            "Mpeg2TransportStream: Initializing m3u8 file",
                            "Mpeg2TransportStream: Finalizing m3u8 file",
                            "Mpeg2TransportStream: Setting TS file index to - 3",
                            "Creating file - " + Folder.Path().string() + "\\file3"));
}

TEST_F(SessionLife, RefusesSamplesUnlessItIsOpen)
{
    // The null check comes before the check for an open session, so null gives -1 here while the
    // real samples in Results get -2 and -4.
    EXPECT_EQ(Session.Init(nullptr), -1);
    EXPECT_EQ(Session.ProcessVideo(nullptr), -1);
    EXPECT_EQ(Session.ProcessAudio(nullptr), -1);
    EXPECT_EQ(Results(), std::pair(-2, -4));
    EXPECT_FALSE(Session.IsEndOfChunk(100, true));
    EXPECT_EQ(Session.Reset(), 0);

    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Results(), std::pair(0, 0));
    // A sample without data gets -1 from video but -4 from audio, the same -4 that a closed
    // session gives, so a caller cannot tell these two audio failures apart.
    HttpLiveStreamingMedia nothing(nullptr, 4, 2, 0);
    EXPECT_EQ(Session.ProcessVideo(&nothing), -1);
    EXPECT_EQ(Session.ProcessAudio(&nothing), -4);

    EXPECT_EQ(Session.Close(), 0);
    EXPECT_EQ(Results(), std::pair(-2, -4));
}

TEST_F(SessionLife, EachConfigurationGivesItsResults)
{
    // Each row changes one thing in a working Config. Init separates the causes: -1 for a size
    // whose area overflows (65,536 * 65,536 is 2^32), -2 for no width, -3 for the sound format, -4
    // for no track or an unusable folder. A flag of 2 or -1 does not switch its track on. A
    // playlist that cannot be created does not stop Init, but a missing segment folder does.
    const struct {
        const char* Name;
        void (*Change)(Record&);
        int Init, Video, Audio;
    } cases[] = {
        {"video flag 2", [](Record& r) { r.VideoEnabled = 2; }, 0, -3, 0},
        {"audio flag -1", [](Record& r) { r.AudioEnabled = -1; }, 0, 0, -4},
        {"no picture",
         [](Record& r) {
             // With video off, Init accepts empty picture fields, whereas "no width" with video on
             // fails with -2. Only ProcessVideo then refuses, with -3.
             r.VideoEnabled = 0;
             r.SourceWidth = r.SourceHeight = r.TargetWidth = r.TargetHeight = 0;
             r.SubType = UnsetSubType;
         },
         0, -3, 0},
        {"no bit rates", [](Record& r) { r.VideoBitRate = r.AudioBitRate = 0; }, 0, 0, 0},
        {"tiny target", [](Record& r) { r.TargetWidth = r.TargetHeight = 2; }, 0, 0, 0},
        {"unknown format", [](Record& r) { r.SubType = VideoSubType{9}; }, 0, -1, 0},
        {"odd RGB target", [](Record& r) { r.TargetWidth = 63; }, 0, -1, 0},
        {"odd YUY2 target", [](Record& r) { r.TargetWidth = 63, r.SubType = YUY2; }, 0, 0, 0},
        {"I420 enlarged", [](Record& r) { r.TargetWidth = 128, r.SubType = I420; }, 0, -1, 0},
        {"no playlist", [](Record& r) { SetText(r.PlaylistName, "missing\\x"); }, 0, 0, 0},
        {"overflow", [](Record& r) { r.TargetWidth = r.TargetHeight = 65'536; }, -1, -3, -4},
        {"no width", [](Record& r) { r.TargetWidth = 0; }, -2, -5, -4},
        {"8-bit sound", [](Record& r) { r.BitsPerSample = 8; }, -3, -5, -5},
        {"no track", [](Record& r) { r.VideoEnabled = r.AudioEnabled = 0; }, -4, -5, -5},
        {"no folder", [](Record& r) { SetText(r.SegmentFolder, "\\missing"); }, -4, -5, -5},
        {"unended texts", [](Record& r) { std::fill_n(r.SegmentFolder, 4096, 'x'); }, -4, -5, -5},
    };
    Record* record = NewRecord();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        *record = Config;
        c.Change(*record);
        EXPECT_EQ(Session.Init(record), c.Init);
        EXPECT_EQ(Results(), std::pair(c.Video, c.Audio));
        // The seek gets no record, so it opens again from the one that Init received, even after a
        // failed Init, and must meet the same result.
        EXPECT_EQ(Session.HandleSeek(1), c.Init);
        EXPECT_EQ(Session.Close(), 0);
    }
}

TEST_F(SessionLife, ChangeParamsTakesTheSourceFormatButKeepsTheRunningStream)
{
    // These records stay owned by the test, and the one made last is handed over without an owner
    // here. It has to outlive the call because the seek at the end reads it.
    const std::unique_ptr<Record> first(NewRecord());
    ASSERT_EQ(Session.Init(first.get()), 0);
    EXPECT_EQ(Session.ChangeParams(nullptr), -1);
    EXPECT_EQ(Feed(0, 1), 0);

    const std::unique_ptr<Record> overflowing(NewRecord());
    // The area of 2^32 wraps to 0 in 32 bits. The refused change does not restore the former
    // format: the next frame fails with -1 until a valid ChangeParams arrives.
    overflowing->SourceWidth = overflowing->SourceHeight = 65'536;
    EXPECT_EQ(Session.ChangeParams(overflowing.get()), -1);
    EXPECT_EQ(Video(1), -1);

    Config.SubType = YUY2;
    Record* last = NewRecord();
    // The running stream ignores the cleared flag and the 2 x 2 target, so the frame below still
    // succeeds. Only the source format takes effect at once.
    last->VideoEnabled = 0;
    last->TargetWidth = last->TargetHeight = 2;
    EXPECT_EQ(Session.ChangeParams(last), 0);
    EXPECT_EQ(Video(1), 0);
    // Six seconds of sound at 16 kHz exceed a chunk, yet no file1 appears, because a stream opened
    // with video waits for a frame to end it.
    EXPECT_EQ(Audio(MakeTone(16'000, 2, 0, 6 * 16'000)), 0);
    EXPECT_THAT(Folder.List(), ElementsAre("file0", "live.m3u8")) << "video still ends the chunks";

    // The seek opens the stream anew from the last record, so its cleared VideoEnabled counts now
    // and video gives -3.
    EXPECT_EQ(Session.HandleSeek(1), 0);
    EXPECT_EQ(Video(0), -3);
}

TEST_F(SessionLife, ASecondInitFinishesTheFirstRun)
{
    Record* record = NewRecord();
    ASSERT_EQ(Session.Init(record), 0);
    ASSERT_EQ(Feed(0, 1), 0);
    EXPECT_EQ(Session.Init(record), 0);
    // No Close came between the two Inits, yet file0 holds all ten frames: the second Init flushed
    // the first run and did not overwrite its file.
    EXPECT_EQ(ReadSamples(Segment(0), 0x11).size(), 10U);
}

TEST_F(SessionLife, ACopyCarriesOnlyTheSegmentNumber)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Session.HandleSeek(4), 0);
    {
        TestSession other;
        // The copy is not open, although its source is, so its first frame gives -2. After its own
        // Init it starts at file4 in its own folder.
        other.Session = HttpLiveStreaming(Session);
        EXPECT_EQ(other.Video(0), -2);
        ASSERT_EQ(other.Init(), 0);
        EXPECT_THAT(other.Folder.List(), ElementsAre("file4", "live.m3u8"));
    }
    // The copy has been destroyed by now. The original must still accept samples and close, so the
    // two cannot share the open stream.
    EXPECT_EQ(Feed(0, 1), 0);
    EXPECT_EQ(Session.Close(), 0);
}

TEST_F(SessionLife, DestructionWithoutCloseLetsGoOfTheFileButFinishesNothing)
{
    auto session = std::make_unique<HttpLiveStreaming>();
    ASSERT_EQ(session->Init(NewRecord()), 0);
    // Capturing starts after Init, so an empty log means that the destructor wrote none of the
    // lines that Close would.
    LogCapture log(SetCoreModuleDebugHandler);
    session.reset();

    EXPECT_THAT(log.Take(), IsEmpty());
    EXPECT_THAT(Folder.List(), ElementsAre("file0", "live.m3u8"));
    // Windows refuses to remove a file that is still held open this way, so success shows that the
    // destructor released the handle.
    EXPECT_TRUE(fs::remove(Folder / "file0"));
}

TEST_F(SessionLife, DeleteTSFilesCleansOnlyTheFolderThatOutputPathNames)
{
    const std::string out = (Folder / "out").string();
    // Results are for the folder "out" with and without a closing separator. A relative
    // SegmentFolder after a separator does no harm, but "\\sub" after a bare path fails, as do a
    // missing folder, an empty path and one 600 separators too long.
    const struct {
        std::string OutputPath, SegmentFolder;
        int Result;
    } cases[] = {{out + "\\", "", 0},
                 {out + "/", "sub", 0},
                 {out, "", 0},
                 {out, "\\sub", -1},
                 {out + "\\none\\", "", -1},
                 {"", "", -1},
                 {out + std::string(600, '\\'), "", -1}};
    // A name counts when it contains ".ts" in lower case, so a.tsv.txt goes and B.TS stays.
    // Folders and their contents stay too. outside.ts and outfile1.ts would be hit if the
    // separator after "out" got lost.
    const char* const doomed[] = {"out/file1.ts", "out/a.tsv.txt"};
    const char* const spared[] = {"out/B.TS",        "out/live.m3u8", "out/held.ts",
                                  "out/sub.ts/c.ts", "outside.ts",    "outfile1.ts"};
    fs::create_directories(Folder / "out/sub.ts");
    for (const char* name : spared) {
        WriteWholeFile(Folder / name, "");
    }
    // The open stream keeps Windows from deleting held.ts. That one failure does not change the
    // result, which stays 0.
    const std::ifstream held(Folder / "out/held.ts");
    EXPECT_EQ(Session.DeleteTSFiles(), -1);

    Record* record = NewRecord();
    // ChangeParams alone supplies the record that DeleteTSFiles needs; before it the call gives
    // -1. The session keeps the pointer, so the edits in the loop take effect without another
    // call.
    ASSERT_EQ(Session.ChangeParams(record), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OutputPath + " and " + c.SegmentFolder);
        for (const char* name : doomed) {
            WriteWholeFile(Folder / name, "");
        }
        SetText(record->OutputPath, c.OutputPath);
        SetText(record->SegmentFolder, c.SegmentFolder);
        LogCapture log(SetCoreModuleDebugHandler);

        EXPECT_EQ(Session.DeleteTSFiles(), c.Result);
        EXPECT_THAT(log.Take(),
                    ElementsAre("DeleteTSFiles : Preparing to delete TS files from path - " +
                                c.OutputPath));
        for (const char* name : doomed) {
            // Deletion is all or nothing here: a result of -1 must leave both files in place.
            EXPECT_EQ(fs::exists(Folder / name), c.Result != 0) << name;
        }
        for (const char* name : spared) {
            EXPECT_TRUE(fs::exists(Folder / name)) << name;
        }
    }
}

}  // namespace
