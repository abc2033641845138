// Gives the multiplexer samples of any size and time, in any order. Whatever it accepts must come
// out of its segment whole and in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <numeric>

#include "tests/support/MemoryMuxer.h"
#include "tests/support/TransportReader.h"

namespace {

using Samples = std::vector<std::string>;

constexpr size_t kLimit = kit::MPEG2Muxer::kTrackBufferSize;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Any bit pattern, or a time near the others.
double ConsumeTime(FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? std::bit_cast<double>(input.ConsumeIntegral<uint64_t>())
                               : input.ConsumeIntegral<int16_t>() / 100.0;
}

// Large samples are slow, so an input gets only as many as it takes to overfill a track.
size_t ConsumeSize(FuzzedDataProvider& input, int& largeOnesLeft)
{
    if (input.ConsumeIntegral<uint16_t>() == 0xA55A && largeOnesLeft-- > 0) {
        return input.ConsumeIntegralInRange<size_t>(0, kLimit + 1000);
    }
    return input.ConsumeIntegralInRange<size_t>(0, 600);
}

void CheckSegment(const std::string& segment, int pid, Samples& expected)
{
    const std::vector<TsSample> found = ReadSamples(segment, pid);
    Require(std::ranges::equal(found, expected, {}, &TsSample::Data));
    expected.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool hasVideo = input.ConsumeBool();
    const bool hasAudio = !hasVideo || input.ConsumeBool();
    MemoryMuxer muxer(hasVideo, hasAudio, input.ConsumeIntegral<uint32_t>());

    std::array<Samples, 2> tracks;
    int largeOnesLeft = 3;
    do {
        for (int count = input.ConsumeIntegralInRange(0, 30); count > 0; --count) {
            const bool video = input.ConsumeBool();
            std::string bytes(ConsumeSize(input, largeOnesLeft), '\0');
            std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(count));
            const double time = ConsumeTime(input);

            const int status = video ? muxer.Video(bytes, time) : muxer.Audio(bytes, time);
            Require((status == kit::kOk) ==
                    ((video ? hasVideo : hasAudio) && bytes.size() <= kLimit));
            if (status == kit::kOk) {
                tracks[!video && hasVideo ? 1 : 0].push_back(std::move(bytes));
            }
        }
        const std::string segment = muxer.EndSegment();
        CheckSegment(segment, kit::ts::kFirstTrackPid, tracks[0]);
        CheckSegment(segment, kit::ts::kFirstTrackPid + 1, tracks[1]);
    } while (input.remaining_bytes() > 0);
    return 0;
}
