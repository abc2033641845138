/*
 * Sends small synthetic frames through the scaling stage and checks the planar 4:2:0 image that
 * comes out, or the status when none can. A test configures m_Stage through Init or ChangeParams,
 * passes a frame to Process, and then reads the image through m_pImage, which the stage sets.
 * Painted quarters reveal wrong colours and flipped pictures, noise reveals misplaced rows, and a
 * flat frame serves where only the status or the cleared bytes matter. A setup that succeeds does
 * not promise a picture: many impossible sizes show up only when a frame is processed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "streaming/VideoScaling.h"
#include "streaming/kit/image/CpuDispatch.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::array kSubTypes{YUY2, I420, RGB24BottomUp, RGB24TopDown, RGB32BottomUp};

// One colour in both forms: the bytes that go in as RGB and the BT.601 video-range values that
// must come out, where white has a luma of 235.
struct Colour {
    std::array<uint8_t, 3> Bgr;
    std::array<uint8_t, 3> YCbCr;
};

// Red and blue above green and white.
const Colour& QuarterAt(int x, int y, int width, int height)
{
    static constexpr std::array<Colour, 4> kQuarters{{{{0, 0, 255}, {82, 90, 240}},
                                                      {{255, 0, 0}, {41, 240, 110}},
                                                      {{0, 255, 0}, {145, 53, 34}},
                                                      {{255, 255, 255}, {235, 128, 128}}}};
    // The integer divisions give 0 or 1 for the half. In a 120 x 88 picture, x = 100 and y = 10
    // give 20 / 88 = 0 and 200 / 120 = 1, so index 1, blue.
    return kQuarters[2 * y / height * 2 + 2 * x / width];
}

Bytes PaintQuarters(VideoSubType subType, int width, int height)
{
    Bytes frame;
    for (int plane = 0; plane < (subType == I420 ? 3 : 1); ++plane) {
        // I420 keeps one chroma sample for every 2 x 2 pixels, so its second and third planes
        // visit every other row and column.
        const int spacing = plane == 0 ? 1 : 2;
        for (int row = 0; row < height; row += spacing) {
            const bool bottomUp = subType == RGB24BottomUp || subType == RGB32BottomUp;
            for (int x = 0; x < width; x += spacing) {
                const Colour& colour =
                    QuarterAt(x, bottomUp ? height - 1 - row : row, width, height);
                if (subType == I420) {
                    frame.push_back(colour.YCbCr[plane]);
                } else if (subType == YUY2) {
                    // YUY2 gives each pixel its luma and shares chroma between two: even columns
                    // carry Cb, odd ones Cr.
                    frame.insert(frame.end(), {colour.YCbCr[0], colour.YCbCr[1 + x % 2]});
                } else {
                    frame.insert(frame.end(), colour.Bgr.begin(), colour.Bgr.end());
                    // The comparison is the count, so just RGB32 gets a fourth byte. Its varying
                    // value would show up in the image if the stage took it for colour.
                    frame.insert(frame.end(), subType == RGB32BottomUp, x * 37);
                }
            }
        }
    }
    return frame;
}

class VideoScalingTest : public testing::Test {
protected:
    VideoScalingTest() { kit::InitCpuDispatch(); }

    int Process(const uint8_t* frame)
    {
        // The stage writes the image's address into m_pImage. Nothing here frees it, and each call
        // may replace it.
        ScalingSample sample{{}, frame, &m_pImage};
        return m_Stage.ProcessVideo(&sample);
    }

    // Everywhere but along the borders between the quarters, which a resize blurs.
    void ExpectQuarters(int width, int height)
    {
        const kit::Planes planes = kit::PlanesOf420(m_pImage, width, height);
        for (size_t i = 0; i < planes.size(); ++i) {
            const kit::Image& plane = planes[i];
            for (int y = 0; y < plane.Height; ++y) {
                for (int x = 0; x < plane.Width; ++x) {
                    // For a plane 120 wide this skips columns 57 to 63, and likewise the rows
                    // around the middle. What remains must match exactly.
                    if (std::abs(x - plane.Width / 2) > 3 && std::abs(y - plane.Height / 2) > 3) {
                        ASSERT_EQ(plane.Row(y)[x],
                                  QuarterAt(x, y, plane.Width, plane.Height).YCbCr[i])
                            << "plane " << i << " at " << x << ", " << y;
                    }
                }
            }
        }
    }

    VideoScaling m_Stage;
    uint8_t* m_pImage = nullptr;
    // At 1024 bytes this holds any 8 x 8 frame, which needs 256 bytes at four per pixel.
    const Bytes m_AnyFrame = Bytes(16 * 16 * 4, 99);
};

TEST_F(VideoScalingTest, EveryFormatComesOutUprightInItsColoursAtEverySize)
{
    for (const VideoSubType subType : kSubTypes) {
        const Bytes frame = PaintQuarters(subType, 120, 88);
        // The sizes cover a plain conversion, shrinking both ways, shrinking the width alone, and
        // enlarging.
        for (const auto& [width, height] : {std::pair{120, 88}, {80, 58}, {34, 88}, {202, 150}}) {
            // The stage cannot enlarge I420; such a frame gives -1, as a later test checks.
            if (subType == I420 && width > 120) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << subType << " to " << width << " x " << height);
            ScalingConfigParams params{{}, 120, 88, uint32_t(width), uint32_t(height), subType};
            ASSERT_EQ(m_Stage.ChangeParams(&params), 0);
            ASSERT_EQ(Process(frame.data()), 0);
            ExpectQuarters(width, height);
        }
    }
}

// Flat colours would not show rows that changed places with their neighbours.
TEST_F(VideoScalingTest, OnePictureGivesOneImageInAllRgbFormats)
{
    // A 24-bit row takes 210 bytes, not a multiple of four, so a stage that expected padded rows
    // would shear the picture.
    constexpr int kWidth = 70;
    constexpr int kHeight = 12;
    const auto scale = [&](VideoSubType subType, uint32_t width, uint32_t height) {
        Bytes frame;
        for (int row = 0; row < kHeight; ++row) {
            // The seed is the picture row, not the memory row: bottom-up frames start with seed
            // 11, top-down ones with 0, and all show the same picture.
            std::mt19937 noise(subType == RGB24TopDown ? row : kHeight - 1 - row);
            for (int x = 0; x < kWidth; ++x) {
                // std::ref lets the generator advance from pixel to pixel. A copy would start over
                // each time and give the whole row one colour.
                std::generate_n(std::back_inserter(frame), 3, std::ref(noise));
                frame.insert(frame.end(), subType == RGB32BottomUp, x);
            }
        }
        ScalingConfigParams params{{}, kWidth, kHeight, width, height, subType};
        EXPECT_EQ(m_Stage.Init(&params), 0);
        return Process(frame.data()) == 0 ? Bytes(m_pImage, m_pImage + width * height * 3 / 2)
                                          : Bytes();
    };
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, {46, 6}}) {
        const Bytes image = scale(RGB24TopDown, width, height);
        // Without this stop, three failed conversions would compare equal as empty images.
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(scale(RGB24BottomUp, width, height), image);
        EXPECT_EQ(scale(RGB32BottomUp, width, height), image);
    }
}

TEST_F(VideoScalingTest, StartsButFailsTheFramesThatItCannotProduce)
{
    struct Case {
        const char* What;
        ScalingConfigParams Params;
        int Status;
    };
    // Every Init succeeds, and the frame then reports the trouble. YUY2 has codes of its own for
    // targets too small, -6 for one row or column and -8 for none. An I420 target one pixel wide
    // fails because half of it leaves no chroma column. The loop copies each case, as the list is
    // const and Init takes a mutable pointer.
    for (Case c : std::initializer_list<Case>{
             {"no video", {{}, 0, 0, 0, 0, UnsetSubType}, -1},
             {"unknown format", {{}, 8, 8, 8, 8, VideoSubType(6)}, -1},
             {"I420 widened", {{}, 8, 8, 10, 8, I420}, -1},
             {"I420 heightened", {{}, 8, 8, 8, 10, I420}, -1},
             {"I420 without chroma", {{}, 8, 8, 1, 8, I420}, -1},
             {"I420 to nothing", {{}, 8, 8, 0, 0, I420}, -1},
             {"odd YUY2 source", {{}, 7, 8, 8, 8, YUY2}, -1},
             {"empty YUY2 source", {{}, 8, 0, 8, 8, YUY2}, -1},
             {"YUY2 to one column", {{}, 8, 8, 1, 8, YUY2}, -6},
             {"YUY2 to one row", {{}, 8, 8, 8, 1, YUY2}, -6},
             {"YUY2 to nothing", {{}, 8, 8, 0, 8, YUY2}, -8},
             {"empty RGB source", {{}, 0, 8, 8, 8, RGB24TopDown}, -1},
             {"RGB to nothing", {{}, 8, 8, 8, 0, RGB32BottomUp}, -1},
             {"RGB to one row", {{}, 8, 8, 8, 1, RGB24BottomUp}, -1},
             {"RGB to an odd width", {{}, 8, 8, 7, 8, RGB24TopDown}, -1},
             {"RGB to an odd height", {{}, 8, 8, 8, 7, RGB32BottomUp}, -1},
         }) {
        EXPECT_EQ(m_Stage.Init(&c.Params), 0) << c.What;
        EXPECT_EQ(Process(m_AnyFrame.data()), c.Status) << c.What;
        m_Stage.Close();
    }
}

TEST_F(VideoScalingTest, Yuy2LeavesAnOddLastRowAndColumnCleared)
{
    ScalingConfigParams params{{}, 8, 8, 3, 3, YUY2};
    ASSERT_EQ(m_Stage.Init(&params), 0);
    ASSERT_EQ(Process(m_AnyFrame.data()), 0);
    // The 3 x 3 image has 27 / 2 = 13 bytes. Of the nine luma bytes only the even 2 x 2 part is
    // filled, and of the four chroma bytes one for each colour.
    EXPECT_EQ(Bytes(m_pImage, m_pImage + 13), (Bytes{99, 99, 0, 99, 99, 0, 0, 0, 0, 99, 0, 99, 0}));
}

TEST_F(VideoScalingTest, OverflowingSizesFailTheSetUpAndThenEveryFrame)
{
    ScalingConfigParams good{{}, 8, 8, 4, 4, RGB32BottomUp};
    // The RGB32 row 32768 x 32770 needs 2^32 + 262,144 bytes, of which 32 bits keep only 262,144.
    // The I420 source of 65536 x 65538 similarly wraps to an area of 131,072.
    for (ScalingConfigParams bad : std::initializer_list<ScalingConfigParams>{
             {{}, 8, 8, 65536, 65536, YUY2},           // the area wraps to 0
             {{}, 8, 8, 32768, 32770, RGB32BottomUp},  // the bytes wrap to a small number
             {{}, 8, 8, 32768, 16384, RGB32BottomUp},  // the bytes are negative
             {{}, 65536, 65538, 8, 8, I420},
             {{}, 8, 8, 32768, 32768, I420},
             {{}, 1U << 31, 1U << 31, 8, 8, RGB32BottomUp},
             {{}, UINT32_MAX, 0, 8, 8, RGB24TopDown},
         }) {
        // A working setup comes first, so the checks below show that a failed change leaves
        // neither the old configuration in use nor a stale image pointer.
        ASSERT_EQ(m_Stage.ChangeParams(&good), 0);
        EXPECT_EQ(Process(m_AnyFrame.data()), 0);
        EXPECT_EQ(m_Stage.ChangeParams(&bad), -1);
        EXPECT_EQ(Process(m_AnyFrame.data()), -1);
        EXPECT_EQ(m_pImage, nullptr);
        EXPECT_EQ(VideoScaling().Init(&bad), -1);
    }
}

TEST_F(VideoScalingTest, RefusesMissingArgumentsAndFramesAfterClose)
{
    for (const VideoSubType subType : kSubTypes) {
        ScalingConfigParams params{{}, 8, 8, 4, 4, subType};
        ASSERT_EQ(m_Stage.Init(&params), 0);
        EXPECT_EQ(m_Stage.ChangeParams(nullptr), -1);
        EXPECT_EQ(m_Stage.ProcessVideo(nullptr), -1);
        EXPECT_EQ(Process(nullptr), -1);
        // The refused null calls have not disturbed the setup, so a real frame still succeeds.
        // After Close it no longer does.
        EXPECT_EQ(Process(m_AnyFrame.data()), 0);
        EXPECT_EQ(m_Stage.Close(), 0);
        EXPECT_EQ(m_Stage.Close(), 0);
        EXPECT_EQ(Process(m_AnyFrame.data()), -1);
    }
}

}  // namespace
