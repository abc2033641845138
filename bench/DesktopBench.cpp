// The rate control against the ffmpeg command line, on 30 s of a 720p screen full of text.
#include <algorithm>
#include <array>
#include <fstream>
#include <future>
#include <numeric>
#include <span>

#include "bench/Peer.h"
#include "bench/Report.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestSession.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSeconds = 30;
constexpr int kFrameRate = 30;
constexpr int kFrames = kSeconds * kFrameRate;
constexpr std::array kBitRates{500, 1000, 2000, 4000};  // in 1,024 bit/s

struct Outcome {
    double ShareOfBitRate;
    double MeanPsnr;  // of the luma, after the first second
    double WorstPsnr;
};

Outcome Judge(const fs::path& stream, const Desktop& desktop, int bitRate)
{
    const std::vector<double> all = LumaPsnr(stream, [&](int i) { return desktop.Frame(i); });
    Require(all.size() == kFrames, "decoding every frame");
    const auto psnr = std::span(all).subspan(kFrameRate);
    return {VideoBits(stream, kFrames) / kSeconds / 1024 / bitRate,
            std::reduce(psnr.begin(), psnr.end()) / static_cast<double>(psnr.size()),
            std::ranges::min(psnr)};
}

Outcome RunVelorin(const Desktop& desktop, int bitRate)
{
    TestSession stream;
    stream.Config.AudioEnabled = 0;
    stream.Config.SubType = I420;
    stream.Config.SourceWidth = stream.Config.TargetWidth = kWidth;
    stream.Config.SourceHeight = stream.Config.TargetHeight = kHeight;
    stream.Config.VideoBitRate = bitRate;
    Require(stream.Init() == 0, "Init");
    for (int i = 0; i < kFrames; ++i) {
        std::vector<char> frame = desktop.Frame(i);
        HttpLiveStreamingMedia sample(frame.data(), 0, static_cast<double>(i) / kFrameRate, 0);
        Require(stream.Session.ProcessVideo(&sample) == 0, "a frame");
    }
    Require(stream.Session.Close() == 0, "Close");
    return Judge(stream.Folder / "live.m3u8", desktop, bitRate);
}

Outcome RunFfmpeg(const Desktop& desktop, const fs::path& frames, int bitRate)
{
    const TempFolder folder;
    const int bits = bitRate * 1024;
    RunPeer(
        {Split(Format("ffmpeg -f rawvideo -pix_fmt yuv420p -s %dx%d -r %d", kWidth, kHeight,
                      kFrameRate)),
         {"-i", LinuxPath(frames)},
         Split("-threads 1 -c:v libx264 -preset veryfast -tune zerolatency -profile:v baseline"),
         Split(Format("-g 30 -b:v %d -maxrate %d -bufsize %d", bits, bits, 2 * bits)),
         {LinuxPath(folder / "peer.ts")}});
    return Judge(folder / "peer.ts", desktop, bitRate);
}

void Compare(const char* scene, const Desktop& desktop)
{
    const TempFolder folder;
    std::ofstream frames(folder / "frames", std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<char> frame = desktop.Frame(i);
        frames.write(frame.data(), std::ssize(frame));
    }
    Require(frames.flush().good(), "writing the frames");

    // Nothing is timed here, so the rates run side by side.
    std::vector<std::future<std::pair<Outcome, Outcome>>> runs;
    runs.reserve(kBitRates.size());
    for (const int bitRate : kBitRates) {
        runs.push_back(std::async(std::launch::async, [&, bitRate] {
            return std::pair(RunVelorin(desktop, bitRate),
                             RunFfmpeg(desktop, folder / "frames", bitRate));
        }));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto [ours, theirs] = runs[i].get();
        const std::string name = Format("Desktop, %s, %d: ", scene, kBitRates[i]);
        Report(name + "bit rate / asked", ours.ShareOfBitRate, Goal::AtMost, 1.1,
               Format("ffmpeg's is %.3f", theirs.ShareOfBitRate));
        Report(name + "mean PSNR, dB", ours.MeanPsnr - theirs.MeanPsnr, Goal::AtLeast, -2,
               Format("%.1f against ffmpeg's %.1f dB", ours.MeanPsnr, theirs.MeanPsnr));
        Report(name + "worst PSNR, dB", ours.WorstPsnr - theirs.WorstPsnr, Goal::AtLeast, -3,
               Format("%.1f against ffmpeg's %.1f dB", ours.WorstPsnr, theirs.WorstPsnr));
    }
}

}  // namespace

int main()
try {
    using enum Desktop::Lines;
    using enum Desktop::Scrolling;
    for (const auto& [length, lines] :
         {std::pair("short", Short), {"medium", Medium}, {"full", FullWidth}}) {
        for (const auto& [motion, scrolling] :
             {std::pair("still", Never), {"pausing", NowAndThen}, {"scrolling", Always}}) {
            Compare(Format("%s, %s", length, motion).c_str(),
                    Desktop(kWidth, kHeight, lines, scrolling));
        }
    }
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
