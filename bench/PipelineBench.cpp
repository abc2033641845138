// The whole transcoder against the ffmpeg command line: 1080p RGB32 with stereo PCM to a 720p HLS
// stream at 2 Mbit/s, on one core.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "bench/Peer.h"
#include "bench/Report.h"
#include "streaming/AACEncoder.h"
#include "streaming/H264Encoder.h"
#include "streaming/Mpeg2TransportStream.h"
#include "streaming/VideoScaling.h"
#include "streaming/kit/image/CpuDispatch.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/TestSession.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 20;
constexpr int kFrameRate = 30;
constexpr int kFrames = kSeconds * kFrameRate;
constexpr int kClipFrames = 60;  // repeated; far more than the caches hold
constexpr int kSampleRate = 48'000;
constexpr int kBlockValues = 2 * kSampleRate / kFrameRate;
constexpr int kRepeats = 3;

// The input, in memory for Velorin and in files for ffmpeg.
class Clip {
public:
    Clip() : m_Pcm(MakeTone(kSampleRate, 2, 0, kSeconds * kSampleRate))
    {
        std::ofstream video(m_Folder / "video", std::ios::binary);
        for (int i = 0; i < kClipFrames; ++i) {
            // There and back again, so that repeating it makes no cut.
            const Painter scene = MovingScene(std::min(i, kClipFrames - i));
            m_Frames.push_back(MakeFrame(RGB32BottomUp, 1920, 1080, scene));
            video.write(m_Frames.back().data(), std::ssize(m_Frames.back()));
        }
        Require(video.flush().good(), "writing the clip");
        WriteWholeFile(m_Folder / "audio",
                       {reinterpret_cast<char*>(m_Pcm.data()), m_Pcm.size() * sizeof(int16_t)});
    }

    HttpLiveStreamingMedia Video(int step)
    {
        return {m_Frames[step % kClipFrames].data(), 0, static_cast<double>(step) / kFrameRate, 0};
    }

    HttpLiveStreamingMedia Audio(ptrdiff_t step)
    {
        return {reinterpret_cast<char*>(&m_Pcm[step * kBlockValues]),
                kBlockValues * sizeof(int16_t), 0, 0};
    }

    // Runs ffmpeg with the picture as input 0 and the sound as input 1, and gives its log.
    std::string Ffmpeg(const std::vector<Words>& arguments) const
    {
        std::vector<Words> parts{
            Split("ffmpeg -benchmark -nostats -filter_threads 1 -threads 1"),
            Split(Format("-f rawvideo -pix_fmt bgr0 -s 1920x1080 -r %d -stream_loop %d", kFrameRate,
                         kFrames / kClipFrames - 1)),
            {"-i", LinuxPath(m_Folder / "video")},
            Split(Format("-f s16le -ac 2 -ar %d", kSampleRate)),
            {"-i", LinuxPath(m_Folder / "audio")}};
        parts.insert(parts.end(), arguments.begin(), arguments.end());
        return RunPeer(parts);
    }

private:
    TempFolder m_Folder;
    std::vector<std::vector<char>> m_Frames;
    std::vector<int16_t> m_Pcm;
};

double NumberAfter(const std::string& log, const std::string& label)
{
    const size_t position = log.rfind(label);
    Require(position != std::string::npos, "finding " + label);
    return std::stod(log.substr(position + label.size()));
}

double CpuSecondsIn(const std::string& ffmpegLog)
{
    return NumberAfter(ffmpegLog, "utime=") + NumberAfter(ffmpegLog, "stime=");
}

void Configure(HttpLiveStreamConfigParams& config)
{
    config.SourceWidth = 1920;
    config.SourceHeight = 1080;
    config.TargetWidth = 1280;
    config.TargetHeight = 720;
    config.VideoBitRate = 1953;  // 2 Mbit/s
    config.SampleRate = kSampleRate;
    config.AudioBitRate = 125;
}

double RunVelorin(Clip& clip, TestSession& stream)
{
    const double start = ProcessCpuSeconds();
    Require(stream.Session.HandleSeek(0) == 0, "starting");
    for (int step = 0; step < kFrames; ++step) {
        HttpLiveStreamingMedia video = clip.Video(step);
        HttpLiveStreamingMedia audio = clip.Audio(step);
        Require(
            stream.Session.ProcessVideo(&video) == 0 && stream.Session.ProcessAudio(&audio) == 0,
            "a sample");
    }
    Require(stream.Session.Close() == 0, "Close");
    return ProcessCpuSeconds() - start;
}

// The same stream as Velorin's: an intra picture every second, and segments of five.
double RunFfmpeg(const Clip& clip, const fs::path& playlist)
{
    return CpuSecondsIn(clip.Ffmpeg(
        {Split("-y -threads 1 -vf vflip,scale=1280:720:flags=bilinear,format=yuv420p"),
         Split("-c:v libx264 -preset veryfast -tune zerolatency -profile:v baseline -b:v 2M -g 30"),
         Split("-c:a aac -b:a 128k -f hls -hls_time 5 -hls_list_size 0"),
         {LinuxPath(playlist)}}));
}

// Against the source brought to 720p by a better filter than either contender's.
double Psnr(const Clip& clip, const fs::path& playlist)
{
    const std::string graph =
        "[0:v]vflip,scale=1280:720:flags=lanczos+accurate_rnd,format=yuv420p,settb=1/"
        "30,setpts=N[a];"
        "[2:v]settb=1/30,setpts=N[b];[a][b]psnr";
    return NumberAfter(
        clip.Ffmpeg({{"-i", LinuxPath(playlist), "-lavfi", graph}, Split("-an -f null -")}),
        "average:");
}

void CompareWithFfmpeg(Clip& clip)
{
    TestSession stream;
    Configure(stream.Config);
    stream.Session.ChangeParams(stream.NewRecord());
    const fs::path ours = stream.Folder / "live.m3u8";
    const fs::path theirs = stream.Folder / "peer.m3u8";

    // Velorin is handed its frames in memory, so ffmpeg is not charged for reading them.
    double velorin = 1e9;
    double ffmpeg = 1e9;
    double reading = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        velorin = std::min(velorin, RunVelorin(clip, stream));
        ffmpeg = std::min(ffmpeg, RunFfmpeg(clip, theirs));
        reading = std::min(reading, CpuSecondsIn(clip.Ffmpeg({Split("-c copy -f null -")})));
    }
    Report("Pipeline: CPU time / ffmpeg's", velorin / (ffmpeg - reading), Goal::AtMost, 0.7,
           Format("%.2f s against %.2f s, less %.2f s for reading", velorin, ffmpeg, reading));

    const double ourRate = VideoBits(ours, kFrames) / kSeconds / 1e6;
    const double theirRate = VideoBits(theirs, kFrames) / kSeconds / 1e6;
    Report("Pipeline: video bit rate / ffmpeg's", ourRate / theirRate, Goal::AtMost, 1.02,
           Format("%.3f against %.3f Mbit/s", ourRate, theirRate));

    const double ourPsnr = Psnr(clip, ours);
    const double theirPsnr = Psnr(clip, theirs);
    Report("Pipeline: PSNR above ffmpeg's, dB", ourPsnr - theirPsnr, Goal::AtLeast, -0.3,
           Format("%.2f against %.2f dB", ourPsnr, theirPsnr));
}

template <typename Work>
void AddTime(double& seconds, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    Require(work() >= 0, "a stage");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The session's stages in a row, with a stopwatch on each.
void MeasureStages(Clip& clip)
{
    const TempFolder folder;
    ScalingConfigParams scalingParams{{}, 1920, 1080, 1280, 720, RGB32BottomUp};
    H264EncoderConfigParams h264Params{{}, 1280, 720, 1953, 0};
    AACEncoderConfigParams aacParams{{}, 16, kSampleRate, 2, 0, 125, 0, 0};
    TransportStreamConfigParams segmenterParams(1, 1, 1280, 720, 1953, 16, kSampleRate, 2, 125, 0,
                                                folder.Path().string().c_str(), "live.m3u8", "");
    VideoScaling scaler;
    H264Encoder h264;
    AACEncoder aac;
    Mpeg2TransportStream segmenter;
    kit::InitCpuDispatch();
    Require(scaler.Init(&scalingParams) == 0 && h264.Init(&h264Params) == 0 &&
                aac.Init(&aacParams) == 0 && segmenter.Init(&segmenterParams) == 0 &&
                segmenter.SetTSFileIndex(0, true) == 0,
            "Init");

    double scaling = 0;
    double codecs = 0;
    double muxing = 0;
    for (int step = 0; step < kFrames; ++step) {
        const HttpLiveStreamingMedia video = clip.Video(step);
        uint8_t* bytes = nullptr;
        ScalingSample frame{{}, reinterpret_cast<uint8_t*>(video.Data), &bytes};
        AddTime(scaling, [&] { return scaler.ProcessVideo(&frame); });
        EncoderVideoSample image{{}, bytes, &bytes, 0};
        AddTime(codecs, [&] { return h264.ProcessVideo(&image); });
        MuxerMediaSample unit{{}, bytes, image.OutputSize, video.Time, 0};
        AddTime(muxing, [&] { return segmenter.CheckEndOfChunk(&unit); });
        AddTime(muxing, [&] { return segmenter.ProcessVideo(&unit); });

        const HttpLiveStreamingMedia audio = clip.Audio(step);
        std::unique_ptr<EncodedAudioFrame> list;
        EncoderAudioSample pcm{{}, reinterpret_cast<uint8_t*>(audio.Data), audio.Size, &list};
        AddTime(codecs, [&] { return aac.ProcessAudio(&pcm); });
        for (; list; list = std::move(list->Next)) {
            unit = {{}, list->Data, list->Size, list->Time, 0};
            AddTime(muxing, [&] { return segmenter.ProcessAudio(&unit); });
        }
    }
    AddTime(muxing, [&] { return segmenter.Close(); });

    const double total = scaling + codecs + muxing;
    constexpr double kToMillisecondsPerFrame = 1000.0 / kFrames;
    Report("Pipeline: share outside the codecs, %", 100 * (scaling + muxing) / total, Goal::AtMost,
           20,
           Format("a frame takes %.2f ms of codecs and %.2f ms of scaling",
                  codecs * kToMillisecondsPerFrame, scaling * kToMillisecondsPerFrame));
    Report("Pipeline: share of multiplexer and files, %", 100 * muxing / total, Goal::AtMost, 1,
           Format("%.3f ms a frame", muxing * kToMillisecondsPerFrame));
}

}  // namespace

int main()
try {
    Clip clip;
    CompareWithFfmpeg(clip);
    MeasureStages(clip);
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
