#pragma once

#include <span>
#include <string>
#include <vector>

#include "Velorin.h"
#include "tests/support/Files.h"
#include "tests/support/TestMedia.h"

// A session of the built Velorin.dll that writes into a folder of its own.
struct TestSession {
    static constexpr int kFrameRate = 10;

    // Sets Config to a live stream of 96x64 RGB32 frames brought to 64x48, with stereo sound.
    TestSession();

    // A copy of Config for the session to take over.
    HttpLiveStreamConfigParams* NewRecord() const { return new HttpLiveStreamConfigParams(Config); }
    int Init() { return Session.Init(NewRecord()); }

    // One frame in Config's source format.
    int Video(double time, const Painter& paint = MovingScene(0));
    int Audio(std::span<const int16_t> pcm, double time = 0);

    // The tracks that Config has on, in steps of one frame from `from` up to `to` seconds.
    // Gives the first result that is not 0, after going on to the end.
    int Feed(double from, double to);

    std::string Playlist() const { return ReadWholeFile(Folder / "live.m3u8"); }
    std::string Segment(int number) const;

    TempFolder Folder;
    HttpLiveStreamConfigParams Config;
    HttpLiveStreaming Session;
};

template <size_t Capacity>
void SetText(char (&field)[Capacity], const std::string& text)
{
    field[text.copy(field, Capacity - 1)] = '\0';
}
