/*
 * Feeds made-up pictures and sound to a streaming session and reads back the segments it writes.
 * The constructor only fills in Config; a test may change it before Init, which hands the session
 * a copy. Feed goes through time in steps of one frame and calls Video and Audio with media that
 * depend on the step number alone, so a later call carries on where an earlier one ended.
 */
#include "tests/support/TestSession.h"

#include <cmath>

TestSession::TestSession()
{
    Config.VideoEnabled = Config.AudioEnabled = 1;
    Config.SourceWidth = 96;
    Config.SourceHeight = 64;
    Config.TargetWidth = 64;
    Config.TargetHeight = 48;
    Config.VideoBitRate = 200;
    Config.SubType = RGB32BottomUp;
    Config.BitsPerSample = 16;
    Config.SampleRate = 16'000;
    Config.Channels = 2;
    Config.AudioBitRate = 48;
    // Folder is declared before Session, so it already has its path here and is destroyed after
    // the session.
    SetText(Config.OutputPath, Folder.Path().string());
    SetText(Config.PlaylistName, "live.m3u8");
}

int TestSession::Video(double time, const Painter& paint)
{
    std::vector<char> frame = MakeFrame(Config.SubType, static_cast<int>(Config.SourceWidth),
                                        static_cast<int>(Config.SourceHeight), paint);
    HttpLiveStreamingMedia sample(frame.data(), 0, time, 0);
    return Session.ProcessVideo(&sample);
}

int TestSession::Audio(std::span<const int16_t> pcm, double time)
{
    auto* bytes = reinterpret_cast<char*>(const_cast<int16_t*>(pcm.data()));
    HttpLiveStreamingMedia sample(bytes, static_cast<int>(pcm.size_bytes()), time, 0);
    return Session.ProcessAudio(&sample);
}

int TestSession::Feed(double from, double to)
{
    const int rate = static_cast<int>(Config.SampleRate);
    const int block = rate / kFrameRate;
    int firstFailure = 0;
    const auto note = [&](int status) { firstFailure = firstFailure ? firstFailure : status; };
    // Both ends are rounded to whole steps, so calls that share a bound neither skip nor repeat
    // one: Feed(0, 0.5) runs steps 0 to 4, and Feed(0.5, 1) runs 5 to 9.
    for (int step = std::lround(from * kFrameRate); step < std::lround(to * kFrameRate); ++step) {
        const double time = static_cast<double>(step) / kFrameRate;
        if (Config.VideoEnabled == 1) {
            note(Video(time, MovingScene(step)));
        }
        if (Config.AudioEnabled == 1) {
            // At 16,000 Hz a block has 1,600 samples per channel, so step 3 begins at sample
            // 4,800.
            note(Audio(MakeTone(rate, Config.Channels, int64_t{step} * block, block), time));
        }
    }
    return firstFailure;
}

std::string TestSession::Segment(int number) const
{
    return ReadWholeFile(Folder / ("file" + std::to_string(number) + ".ts"));
}
