// Streams 20 s of a bouncing ball, with a beep at each bounce, into a folder.
// Usage: streaming_host FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "Velorin.h"

namespace {

constexpr int kSeconds = 20;
constexpr int kFrameRate = 30;
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kSampleRate = 48'000;
constexpr double kPi = std::numbers::pi;

// RGB32BottomUp: y counts from the bottom.
void Draw(std::vector<uint32_t>& pixels, double time)
{
    constexpr int kRadius = 40;
    const double ballX = kRadius + (kWidth - 2 * kRadius) * time / kSeconds;
    const double ballY = kRadius + (kHeight - 3 * kRadius) * std::abs(std::sin(kPi * time));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - ballX;
            const double dy = y - ballY;
            const uint32_t sky = (y / 4) << 8 | (96 + y / 4);
            pixels[y * kWidth + x] = dx * dx + dy * dy < kRadius * kRadius ? 0xFFC020 : sky;
        }
    }
}

// Mono. A tone that starts on every second and dies away.
void Sound(std::vector<int16_t>& samples, double time)
{
    for (int16_t& sample : samples) {
        const double loudness = 12'000 * std::exp(-12 * std::fmod(time, 1));
        sample = static_cast<int16_t>(loudness * std::sin(2 * kPi * 440 * time));
        time += 1.0 / kSampleRate;
    }
}

template <typename Element>
HttpLiveStreamingMedia AsSample(std::vector<Element>& data, double time)
{
    return {reinterpret_cast<char*>(data.data()), static_cast<int>(data.size() * sizeof(Element)),
            time, 0};
}

HttpLiveStreamConfigParams* NewConfig(const char* folder)
{
    auto* config = new HttpLiveStreamConfigParams;
    config->VideoEnabled = 1;
    config->SubType = RGB32BottomUp;
    config->SourceWidth = kWidth;
    config->SourceHeight = kHeight;
    config->TargetWidth = 640;
    config->TargetHeight = 360;
    config->VideoBitRate = 500;

    config->AudioEnabled = 1;
    config->BitsPerSample = 16;
    config->SampleRate = kSampleRate;
    config->Channels = 1;
    config->AudioBitRate = 64;

    std::snprintf(config->OutputPath, sizeof config->OutputPath, "%s", folder);
    std::snprintf(config->PlaylistName, sizeof config->PlaylistName, "stream.m3u8");
    return config;
}

bool Succeeded(const char* operation, int result)
{
    if (result != 0) {
        std::fprintf(stderr, "%s gave %d\n", operation, result);
    }
    return result == 0;
}

// A lost segment is worth a message, but the stream goes on with the next one.
bool MayGoOn(const char* operation, int result)
{
    constexpr int kMediaLost = -5;
    return Succeeded(operation, result) || result == kMediaLost;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: streaming_host FOLDER\n", stderr);
        return 2;
    }
    SetCoreModuleDebugHandler([](char* line) { std::printf("[Velorin] %s\n", line); });

    HttpLiveStreaming session;
    bool ok = Succeeded("Init", session.Init(NewConfig(argv[1])));  // which takes the record over

    std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
    std::vector<int16_t> samples(kSampleRate / kFrameRate);
    for (int frame = 0; ok && frame < kSeconds * kFrameRate; ++frame) {
        const double time = static_cast<double>(frame) / kFrameRate;
        Draw(pixels, time);
        Sound(samples, time);
        HttpLiveStreamingMedia video = AsSample(pixels, time);
        HttpLiveStreamingMedia audio = AsSample(samples, time);
        ok = MayGoOn("ProcessVideo", session.ProcessVideo(&video)) &&
             MayGoOn("ProcessAudio", session.ProcessAudio(&audio));
    }
    if (!Succeeded("Close", session.Close()) || !ok) {
        return 1;
    }
    std::printf("Wrote %d s to %s\\stream.m3u8\n", kSeconds, argv[1]);
}
