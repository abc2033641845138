/*
 * Runs generated PCM through one encoder stage and checks statuses, frame times and the bytes that
 * come out. Init opens the stage anew, Encode hands it PCM and appends the bytes of the listed
 * frames to m_Frames, and Stream joins them for Decode, which turns them back into samples. Init
 * empties m_Frames but the stage's own Reset does not, so a test that wants a stream by itself
 * calls Init first.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <random>

#include "streaming/AACEncoder.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/Files.h"
#include "tests/support/TestMedia.h"

namespace {

using testing::DoubleEq;
using testing::ElementsAre;
using testing::IsEmpty;

class AacStage : public testing::Test {
protected:
    // Close comes first because tests call Init repeatedly on the same stage. Frame times count
    // from 15 s, not from 0.
    int Init(uint32_t sampleRate, uint16_t channels, uint32_t bitRate, uint16_t bits = 16)
    {
        m_Stage.Close();
        m_Params = {{}, bits, sampleRate, channels, 0, bitRate, 0, /*StartTime=*/15};
        m_Frames.clear();
        return m_Stage.Init(&m_Params);
    }

    // The times of the frames that the call lists. Their bytes go to m_Frames.
    std::vector<double> Encode(const void* pcm, int size, int expectedStatus = 0)
    {
        // The list owns its frames through Next and frees them when this call returns, so their
        // bytes are copied below.
        std::unique_ptr<EncodedAudioFrame> list;
        EncoderAudioSample sample{{}, static_cast<const uint8_t*>(pcm), size, &list};
        EXPECT_EQ(m_Stage.ProcessAudio(&sample), expectedStatus);
        std::vector<double> times;
        for (const EncodedAudioFrame* frame = list.get(); frame; frame = frame->Next.get()) {
            times.push_back(frame->Time);
            m_Frames.emplace_back(frame->Data, frame->Data + frame->Size);
        }
        return times;
    }

    std::vector<double> Encode(const std::vector<int16_t>& pcm)
    {
        return Encode(pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)));
    }

    std::string Stream() const
    {
        std::string stream;
        for (const auto& frame : m_Frames) {
            stream.append(frame.begin(), frame.end());
        }
        return stream;
    }

    std::vector<int16_t> Decode() const
    {
        const TempFolder folder;
        WriteWholeFile(folder / "audio.aac", Stream());
        return DecodeAudio(folder / "audio.aac");
    }

    AACEncoderConfigParams m_Params{};
    AACEncoder m_Stage;
    std::vector<std::vector<uint8_t>> m_Frames;
};

TEST_F(AacStage, EncodesMonoAndStereoAtAllTwelveRates)
{
    constexpr int kFrames = 20;
    // In samples per channel. The decoded tone lags by this much, so the expected input starts
    // 2,048 samples early and the comparison skips that lead-in.
    constexpr int kDelay = 2048;
    const int rates[] = {96'000, 88'200, 64'000, 48'000, 44'100, 32'000,
                         24'000, 22'050, 16'000, 12'000, 11'025, 8'000};
    for (int index = 0; index < 12; ++index) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << rates[index] << " Hz, " << channels << " channels");
            ASSERT_EQ(Init(rates[index], channels, 64 * channels), 0);
            for (int i = 0; i < kFrames; ++i) {
                ASSERT_EQ(Encode(MakeTone(rates[index], channels, i * 1024, 1024)).size(), 1U);
                const size_t length = m_Frames.back().size();
                // The ADTS header, with the frame length, header included, spread over 13 bits. At
                // 48,000 Hz (index 3) the third byte is 0x4C; a length of 371 gives 46 in the
                // fifth byte and 3 << 5 | 0x1F = 0x7F in the sixth.
                EXPECT_THAT(std::span(m_Frames.back()).first(7),
                            ElementsAre(0xFF, 0xF9, 0x40 | index << 2, channels << 6 | length >> 11,
                                        length >> 3 & 0xFF, (length & 7) << 5 | 0x1F, 0xFC));
            }

            const std::vector<int16_t> output = Decode();
            const std::vector<int16_t> input =
                MakeTone(rates[index], channels, -kDelay, kFrames * 1024);
            ASSERT_EQ(output.size(), input.size());
            double error = 0;
            for (size_t i = kDelay * channels; i < input.size(); ++i) {
                error += std::abs(input[i] - output[i]);
            }
            EXPECT_LT(error / static_cast<double>(input.size()), 200)
                << "of an amplitude of 10,000";
        }
    }
}

TEST_F(AacStage, AnyBitRateGivesAValidStream)
{
    std::vector<int16_t> noise(2 * 100 * 1024);
    std::generate(noise.begin(), noise.end(), std::minstd_rand());
    // Bounds in units of 1,024 bit/s, about 10 percent either way for 128 and 320. The upper bound
    // for 100,000 lies just above what the largest stereo frames allow: 1,543 bytes, 46.875 times
    // a second, make about 565.
    const struct {
        uint32_t Given;
        double Least, Most;
    } cases[] = {{0, 5, 30}, {1, 5, 30}, {128, 115, 141}, {320, 288, 352}, {100'000, 200, 570}};
    for (const auto& c : cases) {
        ASSERT_EQ(Init(48'000, 2, c.Given), 0);
        Encode(noise);
        EXPECT_EQ(Decode().size(), noise.size());
        const double bitRate =
            static_cast<double>(Stream().size()) * 8 / 1024 / (100 * 1024 / 48e3);
        EXPECT_TRUE(c.Least < bitRate && bitRate < c.Most) << c.Given << " gave " << bitRate;
    }
}

TEST_F(AacStage, NoFrameExceedsTheFormatsLimit)
{
    const struct {
        int SampleRate, Channels, BitRate;
    } cases[] = {{44'100, 1, 160}, {44'100, 1, 192}, {44'100, 1, 256},    {22'050, 1, 128},
                 {44'100, 2, 320}, {8000, 2, 128},   {96'000, 2, 100'000}};
    std::minstd_rand random;
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::vector<int16_t> pcm = MakeTone(c.SampleRate, c.Channels, 0, 200 * 1024);
        for (size_t burst = 20'000; burst + 3000 < pcm.size(); burst += 20'000) {
            // std::ref lets the generator run on from burst to burst; passed by value, it would
            // repeat the same noise.
            std::generate_n(&pcm[burst], 3000, std::ref(random));
        }
        ASSERT_EQ(Init(c.SampleRate, c.Channels, c.BitRate), 0);
        Encode(pcm);
        const auto largest = std::ranges::max(m_Frames, {}, &std::vector<uint8_t>::size);
        // 6,144 bits, or 768 bytes, per channel and 7 bytes of header.
        EXPECT_LE(largest.size(), 7U + 768 * c.Channels);
    }
}

TEST_F(AacStage, HoldsPcmShortOfAFrameAndTimesFramesByCounting)
{
    constexpr double kFrame = 1024.0 / 44'100;
    const std::vector<int16_t> tone = MakeTone(44'100, 2, 0, 4096);
    ASSERT_EQ(Init(44'100, 2, 128), 0);
    Encode(tone);
    const std::string inOnePiece = Stream();

    ASSERT_EQ(Init(44'100, 6, 128), 0) << "read as two channels";
    const char* pcm = reinterpret_cast<const char*>(tone.data());
    EXPECT_THAT(Encode(nullptr, 0), IsEmpty());
    // A frame is 1024 * 2 * 2 = 4,096 bytes, so 10,001 bytes give two frames and leave 1,809. A
    // call may end in the middle of a sample.
    EXPECT_THAT(Encode(pcm, 10'001), ElementsAre(15, DoubleEq(15 + kFrame)));

    // 1,809 bytes are held, and refused calls leave them alone.
    EXPECT_THAT(Encode(pcm, -1, -4), IsEmpty());
    EXPECT_THAT(Encode(nullptr, 4, -4), IsEmpty());
    // One byte over the limit: 1,809 + 1,046,768 = 1,048,577. The refusal has to come before any
    // read, as the tone has only 16,384 bytes.
    EXPECT_THAT(Encode(pcm, 1'048'576 - 1808, -4), IsEmpty());

    // 1,809 + 2,286 = 4,095, one byte short of a frame. The next call brings it to 8,192, which is
    // two.
    EXPECT_THAT(Encode(pcm + 10'001, 2286), IsEmpty());
    EXPECT_THAT(Encode(pcm + 12'287, 4097),
                ElementsAre(DoubleEq(15 + 2 * kFrame), DoubleEq(15 + 3 * kFrame)));
    EXPECT_EQ(Stream(), inOnePiece);

    EXPECT_EQ(m_Stage.Reset(), 0);
    // Exactly the limit is accepted and gives 256 frames. Reset does not turn back the clock, so
    // they follow the four frames already counted.
    const std::vector<double> times = Encode(std::vector<int16_t>(1'048'576 / 2));
    ASSERT_EQ(times.size(), 256U);
    EXPECT_DOUBLE_EQ(times[0], 15 + 4 * kFrame);
}

TEST_F(AacStage, RefusesFormatsThatItCannotEncode)
{
    EXPECT_EQ(Init(12'345, 2, 128), -2);
    EXPECT_EQ(Init(7'350, 2, 128), -2);
    EXPECT_EQ(Init(48'000, 0, 128), -2);
    EXPECT_EQ(Init(48'000, 2, 128, 8), -2);
    EXPECT_EQ(Init(48'000, 2, 128, 0), -2);
    // An empty call returns 0 on an open stage, but -4 after a failed Init.
    EXPECT_THAT(Encode(nullptr, 0, -4), IsEmpty());
}

}  // namespace
