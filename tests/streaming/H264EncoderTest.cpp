/*
 * Feeds drawn pictures to the video stage and examines the access units, by their NAL types and as
 * a whole stream that is probed and decoded. Init reopens the stage and empties m_Stream, Encode
 * appends its unit there, and Saved writes what has gathered to a file, so a test chooses what is
 * decoded by when it clears m_Stream. The last test drives kit::H264VideoEncoder directly, with an
 * output buffer of its own.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "streaming/H264Encoder.h"
#include "tests/support/Desktop.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/Files.h"
#include "tests/support/TestMedia.h"
#include "tests/support/TransportReader.h"

namespace {

using testing::ElementsAre;

const std::vector<int> kKeyFrame{kNalDelimiter, kNalSps, kNalPps, kNalIdrSlice};
// The intra pictures that recur every 30 frames look like this too: they are not IDR and bring no
// parameter sets.
const std::vector<int> kOtherFrame{kNalDelimiter, kNalSlice};

class H264Stage : public testing::Test {
protected:
    int Init(uint32_t width, uint32_t height, uint32_t bitRate)
    {
        m_Stage.Close();
        m_Params = {{}, width, height, bitRate, 0};
        m_Stream.clear();
        return m_Stage.Init(&m_Params);
    }

    std::vector<char> Frame(int number) const
    {
        return MakeFrame(I420, static_cast<int>(m_Params.Width), static_cast<int>(m_Params.Height),
                         MovingScene(number));
    }

    // The access unit, in the stage's own buffer.
    std::string_view Encode(const std::vector<char>& frame)
    {
        uint8_t* unit = nullptr;
        EncoderVideoSample sample{{}, reinterpret_cast<const uint8_t*>(frame.data()), &unit, 0};
        EXPECT_EQ(m_Stage.ProcessVideo(&sample), 0);
        const std::string_view bytes(reinterpret_cast<char*>(unit), sample.OutputSize);
        m_Stream += bytes;
        return bytes;
    }

    // With a Reset where a session has one: after the frame that opens a segment.
    void EncodeInSegments(int seconds, const std::function<std::vector<char>(int)>& frame)
    {
        for (int i = 0; i < 30 * seconds; ++i) {
            Encode(frame(i));
            // At 30 frames a second, frame 151 is the first one beyond 5 s (151 / 30 = 5.03). Its
            // Reset makes frame 152 a key frame.
            if (i > 0 && i % 151 == 0) {
                ASSERT_EQ(m_Stage.Reset(), 0);
            }
        }
    }

    // A result of 1 is on target. The bit rate counts in units of 1,024 bit/s: 400 for 30 s is
    // 1,536,000 bytes.
    double ShareOfBitRate(int seconds) const
    {
        return static_cast<double>(m_Stream.size()) * 8 / seconds / 1024 / m_Params.BitRate;
    }

    std::filesystem::path Saved() const
    {
        WriteWholeFile(m_Folder / "video.h264", m_Stream);
        return m_Folder / "video.h264";
    }

    H264EncoderConfigParams m_Params{};
    H264Encoder m_Stage;
    std::string m_Stream;
    TempFolder m_Folder;
};

TEST_F(H264Stage, MakesOneKeyFrameAndThenAnIntraPictureEvery30Frames)
{
    ASSERT_EQ(Init(160, 120, 600), 0);
    std::string input;
    for (int i = 0; i < 65; ++i) {
        const std::vector<char> frame = Frame(i < 45 ? i : 1000 + i);  // with a scene cut
        input.append(frame.data(), frame.size());
        EXPECT_EQ(NalTypes(Encode(frame)), i == 0 ? kKeyFrame : kOtherFrame) << i;
    }

    EXPECT_THAT(Probe(Saved(), "v", "stream=profile"), ElementsAre("Constrained Baseline"));
    const auto types = Probe(Saved(), "v", "frame=pict_type");
    ASSERT_EQ(types.size(), 65U);
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i], i % 30 == 0 ? "I" : "P") << i;
    }

    const std::string output = DecodeVideo(Saved(), "yuv420p");
    ASSERT_EQ(output.size(), input.size());
    double error = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        error += std::abs(static_cast<uint8_t>(input[i]) - static_cast<uint8_t>(output[i]));
    }
    EXPECT_LT(error / static_cast<double>(input.size()), 3);
}

TEST_F(H264Stage, ResetKeepsTheLatestAccessUnitAndStartsAStreamThatStandsAlone)
{
    for (const uint32_t bitRate : {0, 100}) {
        ASSERT_EQ(Init(64, 48, bitRate), 0);
        Encode(Frame(0));
        // A view into the stage's buffer, which Reset must leave untouched; the copy is there to
        // compare with.
        const std::string_view latest = Encode(Frame(1));
        const std::string copy(latest);

        EXPECT_EQ(m_Stage.Reset(), 0);
        EXPECT_EQ(latest, copy);

        // Drops what came before the Reset, so the file decodes only if the new stream brings its
        // own parameter sets and key frame. 32 pictures reach the second intra picture, which
        // shows that the count of 30 starts again.
        m_Stream.clear();
        std::vector<std::string> types;
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(NalTypes(Encode(Frame(2 + i))), i == 0 ? kKeyFrame : kOtherFrame) << i;
            types.emplace_back(i % 30 == 0 ? "I" : "P");
        }
        EXPECT_EQ(Probe(Saved(), "v", "frame=pict_type"), types);
    }
}

TEST_F(H264Stage, HoldsTheBitRateWithin10PercentOver30Seconds)
{
    ASSERT_EQ(Init(320, 180, 400), 0);
    for (int i = 0; i < 900; ++i) {
        Encode(Frame(i));
    }
    EXPECT_NEAR(ShareOfBitRate(30), 1, 0.1);

    ASSERT_EQ(Init(320, 180, 400), 0);
    EncodeInSegments(30, [&](int i) { return Frame(i); });
    EXPECT_NEAR(ShareOfBitRate(30), 1, 0.1) << "in segments";

    const Desktop page(640, 360, Desktop::Lines::FullWidth, Desktop::Scrolling::Always);
    ASSERT_EQ(Init(640, 360, 125), 0);
    EncodeInSegments(30, [&](int i) { return page.Frame(i); });
    EXPECT_NEAR(ShareOfBitRate(30), 1, 0.1) << "scrolling text";
}

TEST_F(H264Stage, TextKeepsItsQualityAcrossASegmentBoundary)
{
    const Desktop page(640, 360, Desktop::Lines::Short, Desktop::Scrolling::NowAndThen);
    const auto frame = [&](int i) { return page.Frame(i); };
    ASSERT_EQ(Init(640, 360, 250), 0);
    EncodeInSegments(7, frame);

    const std::vector<double> psnr = LumaPsnr(Saved(), frame);
    ASSERT_EQ(psnr.size(), 210U);
    // Frames 90 to 151 are the yardstick. Those from 152 on, the new key frame, may fall less than
    // 3 dB below the worst of them.
    const double worstBefore = *std::min_element(&psnr[90], &psnr[152]);
    EXPECT_GT(*std::min_element(psnr.begin() + 152, psnr.end()), worstBefore - 3);
}

TEST_F(H264Stage, TheLevelFollowsThePictureSize)
{
    const struct {
        uint32_t Width, Height;
        int Level;
    } cases[] = {{176, 144, 11}, {640, 480, 30}, {1280, 720, 31}, {1920, 1080, 40}};
    for (const auto& c : cases) {
        ASSERT_EQ(Init(c.Width, c.Height, 8000), 0);
        const std::string_view unit = Encode(Frame(0));
        // 0x67 is the header byte of the SPS. The profile (66, Baseline), the constraint flags and
        // ten times the level follow: 31 is level 3.1. All sizes get the same bit rate, so it
        // cannot account for the different levels.
        const size_t sps = unit.find('\x67');
        EXPECT_EQ(unit.at(sps + 1), 66);
        EXPECT_EQ(unit.at(sps + 3), c.Level);
    }
}

TEST_F(H264Stage, RefusesSizesThatItCannotEncode)
{
    // 65,536 x 65,536 is 2^32 pixels, a product that becomes 0 in 32 bits, so the size has to be
    // judged in a wider type.
    const struct {
        uint32_t Width, Height;
        int Status;
    } cases[] = {{0, 48, -882}, {64, 0x80000000, -882}, {65'536, 65'536, -2},
                 {1, 48, -899}, {20'000, 2, -899},      {32'768, 16'384, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Init(c.Width, c.Height, 100), c.Status) << c.Width << 'x' << c.Height;
        EXPECT_NE(m_Stage.Reset(), 0);
        // One byte of input and no place for the output: the stage has to refuse before it touches
        // either.
        const uint8_t byte = 0;
        EncoderVideoSample sample{{}, &byte, nullptr, 0};
        EXPECT_EQ(m_Stage.ProcessVideo(&sample), -3);
    }
}

TEST(H264VideoEncoder, AnAccessUnitThatDoesNotFitFailsAndTheStreamStartsAnew)
{
    const kit::H264EncoderParams params{64, 48, 200'000};
    kit::H264VideoEncoder encoder;
    ASSERT_EQ(encoder.Init(&params), 0);

    const std::vector<char> picture = MakeFrame(I420, 64, 48, MovingScene(0));
    const auto* y = reinterpret_cast<const uint8_t*>(picture.data());
    kit::VideoData frame;
    frame.InitByFormat(64, 48, kit::ColorFormat::YCbCr420, 8);
    // The luma plane is 64 * 48 = 3,072 bytes and a chroma plane 32 * 24 = 768, so the last one
    // begins at 3,840.
    frame.SetPlanes(y, y + 3072, y + 3840);

    std::string buffer(10'000, '-');
    kit::MediaData output;
    // Only 50 of the 10,000 bytes are offered; the dashes after them reveal a write past the end.
    output.AttachBuffer(reinterpret_cast<uint8_t*>(buffer.data()), 50);
    EXPECT_EQ(encoder.EncodeFrame(&frame, &output), kit::kFailed);
    EXPECT_EQ(buffer.find_first_not_of('-', 50), std::string::npos);

    output.AttachBuffer(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size());
    ASSERT_EQ(encoder.EncodeFrame(&frame, &output), 0);
    // The failed picture was not delivered, so the next unit cannot refer to it and has to open a
    // stream, parameter sets included.
    EXPECT_EQ(NalTypes(buffer.substr(0, output.GetDataLength())), kKeyFrame);
}

}  // namespace
