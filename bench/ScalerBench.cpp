// The scaling stage against libswscale, from 1080p in each source format to 720p 4:2:0.

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/Report.h"
#include "streaming/VideoScaling.h"
#include "streaming/kit/image/CpuDispatch.h"

namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;

// Frames come in turn from a pool that no cache holds, as fresh ones from a capture would.
constexpr int kPoolBytes = 512 << 20;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 20;

struct Case {
    const char* Name;
    VideoSubType SubType;
    AVPixelFormat PeerFormat;
    int PeerFilter;
    double Bound;
};
constexpr std::array<Case, 5> kCases{{
    {"RGB32BottomUp / libswscale bilinear", RGB32BottomUp, AV_PIX_FMT_BGRA, SWS_BILINEAR, 0.35},
    {"RGB24BottomUp / libswscale bilinear", RGB24BottomUp, AV_PIX_FMT_BGR24, SWS_BILINEAR, 0.35},
    {"RGB24TopDown / libswscale bilinear", RGB24TopDown, AV_PIX_FMT_BGR24, SWS_BILINEAR, 0.35},
    {"YUY2 / libswscale bilinear", YUY2, AV_PIX_FMT_YUYV422, SWS_BILINEAR, 1.1},
    {"I420 / libswscale area", I420, AV_PIX_FMT_YUV420P, SWS_AREA, 1.1},
}};

void Require(bool condition, const char* what)
{
    if (!condition) {
        throw std::runtime_error(what);
    }
}

class FramePool {
public:
    FramePool()
    {
        Require(m_Bytes != nullptr, "no memory for the frames");
        std::generate_n(m_Bytes.get(), kPoolBytes, std::minstd_rand());
    }

    const uint8_t* Next(int frameBytes)
    {
        if (m_Used + frameBytes > kPoolBytes) {
            m_Used = 0;
        }
        return m_Bytes.get() + std::exchange(m_Used, m_Used + frameBytes);
    }

private:
    kit::AlignedBuffer m_Bytes = kit::MakeAlignedBuffer(kPoolBytes);
    int m_Used = 0;
};

// A picture in one block, as libswscale wants it described.
struct PeerPicture {
    PeerPicture(const uint8_t* block, AVPixelFormat format, int width, int height)
    {
        av_image_fill_arrays(Planes.data(), Steps.data(), block, format, width, height, 1);
    }

    std::array<uint8_t*, 4> Planes{};
    std::array<int, 4> Steps{};
};

double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void Measure(const Case& c, FramePool& pool)
{
    ScalingConfigParams params{{},           kSourceWidth,  kSourceHeight,
                               kTargetWidth, kTargetHeight, c.SubType};
    VideoScaling stage;
    Require(stage.Init(&params) == 0, "the stage did not start");
    const auto runStage = [&](const uint8_t* frame) {
        uint8_t* image = nullptr;
        ScalingSample sample{{}, frame, &image};
        return stage.ProcessVideo(&sample) == 0;
    };

    // The peer takes every frame as top-down, so it never pays for mirroring.
    const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> peer(
        sws_getContext(kSourceWidth, kSourceHeight, c.PeerFormat, kTargetWidth, kTargetHeight,
                       AV_PIX_FMT_YUV420P, c.PeerFilter, nullptr, nullptr, nullptr),
        sws_freeContext);
    const auto peerImage = kit::MakeAlignedBuffer(kTargetWidth * kTargetHeight * 2);
    Require(peer && peerImage, "libswscale did not start");
    const PeerPicture target(peerImage.get(), AV_PIX_FMT_YUV420P, kTargetWidth, kTargetHeight);
    const auto runPeer = [&](const uint8_t* frame) {
        const PeerPicture source(frame, c.PeerFormat, kSourceWidth, kSourceHeight);
        return sws_scale(peer.get(), source.Planes.data(), source.Steps.data(), 0, kSourceHeight,
                         target.Planes.data(), target.Steps.data()) == kTargetHeight;
    };

    const int frameBytes = av_image_get_buffer_size(c.PeerFormat, kSourceWidth, kSourceHeight, 1);
    const auto timeFrames = [&](const auto& scale, std::vector<double>& milliseconds) {
        using Clock = std::chrono::steady_clock;
        for (int i = 0; i < kFramesPerRound; ++i) {
            const auto start = Clock::now();
            Require(scale(pool.Next(frameBytes)), "a frame failed");
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        timeFrames(runStage, ours);
        timeFrames(runPeer, theirs);
    }
    Report(Format("Scaler time, %s", c.Name), Median(ours) / Median(theirs), Goal::AtMost, c.Bound,
           Format("%.2f ms against %.2f ms a frame", Median(ours), Median(theirs)));
}

}  // namespace

int main()
try {
    kit::InitCpuDispatch();
    FramePool pool;
    for (const Case& c : kCases) {
        Measure(c, pool);
    }
} catch (const std::exception& error) {
    std::fprintf(stderr, "Scaler benchmark: %s\n", error.what());
    return 1;
}
