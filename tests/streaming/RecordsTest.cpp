/*
 * Checks how the record's constructor stores its texts in fields of 4,096 bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Velorin.h"

namespace {

std::string WholeField(const char (&field)[4096])
{
    return {field, sizeof field};
}

TEST(Records, TextsAreCutToFitAndNullIsEmpty)
{
    std::string exact(4095, 'a');
    std::string overlong(5000, 'b');
    const HttpLiveStreamConfigParams config(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, exact.data(),
                                            overlong.data(), nullptr, 0, YUY2, UnsetFramework,
                                            nullptr);

    // The whole field is compared: 4,095 characters just leave room for the terminator, 5,000 are
    // cut to that, and null gives zeros throughout.
    EXPECT_EQ(WholeField(config.OutputPath), exact + '\0');
    EXPECT_EQ(WholeField(config.PlaylistName), std::string(4095, 'b') + '\0');
    EXPECT_EQ(WholeField(config.SegmentFolder), std::string(4096, '\0'));
}

}  // namespace
