/*
 * Checks the memory helpers at their limits: which sizes yield an aligned block, and how far a
 * length may reach into attached bytes.
 */
#include <gtest/gtest.h>

#include <array>

#include "streaming/kit/AlignedMemory.h"
#include "streaming/kit/MediaData.h"

namespace {

TEST(AlignedMemory, GivesAlignedBlocksForPositiveSizesOnly)
{
    for (const int size : {1, 33, 1'000'001}) {
        const kit::AlignedBuffer buffer = kit::MakeAlignedBuffer(size);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % 32, 0U);
        // The last byte must exist and be zero.
        EXPECT_EQ(buffer[size - 1], 0);
    }
    EXPECT_FALSE(kit::MakeAlignedBuffer(0));
    EXPECT_FALSE(kit::MakeAlignedBuffer(-1));
}

TEST(MediaData, DataCannotReachPastTheBuffer)
{
    std::array<uint8_t, 8> bytes{};
    kit::MediaData data;
    // No buffer gives -995, a length beyond the eight attached bytes -999.
    EXPECT_EQ(data.SetDataLength(0), -995);

    data.AttachBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(data.SetDataLength(8), 0);
    EXPECT_EQ(data.SetDataLength(9), -999);
    EXPECT_EQ(data.GetDataLength(), 8U);

    data.ReleaseBuffer();
    EXPECT_TRUE(data.GetData().empty());
}

}  // namespace
