#include <gtest/gtest.h>

#include <utility>

#include "streaming/kit/image/Convert.h"
#include "streaming/kit/image/CpuDispatch.h"
#include "streaming/kit/image/Downscale.h"
#include "streaming/kit/image/Mirror.h"
#include "streaming/kit/image/Resize.h"
#include "streaming/kit/image/RowKernels.h"
#include "tests/streaming/kit/image/Trials.h"

namespace {

class ImagePrimitive : public testing::TestWithParam<NamedPrimitive> {
protected:
    void Try(Size source, Size target)
    {
        ++m_Count;
        const Trial trial{source, target, m_Count % 3 * 5, 1 + m_Count % 5, unsigned(m_Count)};
        EXPECT_EQ(FindFault(GetParam().Try, trial), "")
            << source.Width << " x " << source.Height << " to " << target.Width << " x "
            << target.Height;
    }

private:
    int m_Count = 0;
};

TEST_P(ImagePrimitive, MatchesItsModelAtTellingSizes)
{
    for (const auto& [source, target] : std::initializer_list<std::pair<Size, Size>>{
             {{1920, 12}, {1280, 8}},
             {{1366, 17}, {854, 10}},
             {{130, 9}, {130, 9}},  // a copy
             {{130, 9}, {130, 4}},
             {{130, 9}, {77, 9}},
             {{64, 5}, {333, 21}},  // enlarged
             {{200, 4}, {50, 31}},
             {{1000, 40}, {17, 3}},  // many samples to one
             {{70000, 2}, {66000, 1}},
             {{2, 1080}, {2, 719}},
             {{1, 1}, {40, 3}},
             {{90, 70}, {1, 1}},
             {{0, 4}, {4, 4}},  // refused
             {{4, 0}, {4, 4}},
             {{4, 4}, {0, 4}},
             {{4, 4}, {4, 0}},
         }) {
        Try(source, target);
    }
}

// Every way in which a row can end within a vector, and rows shorter than one.
TEST_P(ImagePrimitive, MatchesItsModelAtEverySmallWidth)
{
    for (int width = 1; width <= 100 && !HasFailure(); ++width) {
        for (const int targetWidth : {width / 5 + 1, width * 2 / 3, width - 1, width * 2 + 1}) {
            Try({width, 4}, {targetWidth, 3});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ImagePrimitive, testing::ValuesIn(kPrimitives),
                         [](const auto& test) { return test.param.Name; });

TEST(ImagePrimitives, RefuseMissingImagesAndScratch)
{
    std::array<uint8_t, 1024> bytes{};
    const kit::Image image{bytes.data(), 16, 4, 4};
    const kit::Image missing{nullptr, 16, 4, 4};
    const kit::ResizeTarget target{image, 4, nullptr};
    for (const auto resize : {kit::ResizePixels24, kit::ResizePixels32, kit::ResizeYuy2}) {
        EXPECT_EQ(resize(missing, target, bytes.data()), -8);
        EXPECT_EQ(resize(image, {missing, 4, nullptr}, bytes.data()), -8);
        EXPECT_EQ(resize(image, target, nullptr), -8);
    }
    for (const auto convert :
         {kit::ConvertBgr24ToYCbCr420, kit::ConvertBgra32ToYCbCr420, kit::ConvertYuy2ToYCbCr420}) {
        EXPECT_EQ(convert(missing, {image, image, image}), -8);
        EXPECT_EQ(convert(image, {image, image, missing}), -8);
    }
    EXPECT_EQ(kit::MirrorPixels24InPlace(missing), -8);
    EXPECT_EQ(kit::DownscalePlanes3({image, missing, image}, {image, image, image}, bytes.data()),
              -8);
    EXPECT_EQ(kit::DownscalePlanes3({image, image, image}, {image, image, image}, nullptr), -8);
}

TEST(ImagePrimitives, RefuseSizesWhoseScratchWouldOverflow)
{
    const kit::Image wide{nullptr, 0, INT32_MAX / 4, 1};
    EXPECT_EQ(kit::GetResizePixelsBufferSize(wide, {wide, 2, nullptr}, 4), -6);
    EXPECT_EQ(kit::GetDownscalePlanes3BufferSize({wide, wide, wide}, {wide, wide, wide}), -6);
}

TEST(ImagePrimitives, DispatchChoosesVectorCodeWhereItCanRun)
{
    kit::g_pRowKernels = &kit::kScalarKernels;
    EXPECT_EQ(kit::InitCpuDispatch(), 0);
    EXPECT_EQ(kit::g_pRowKernels != &kit::kScalarKernels, __builtin_cpu_supports("avx2") != 0);
}

}  // namespace
