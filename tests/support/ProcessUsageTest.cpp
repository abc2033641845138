/*
 * Compares readings of MeasureProcessUsage from before, during and after the life of an event, a
 * small block and a large one. A last reading runs on a second thread, which has to count itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "diagnostics/UniqueHandle.h"
#include "tests/support/ProcessUsage.h"

namespace {

// Wine answers some of these questions with a constant, which would pass every check for leaks.
TEST(ProcessUsage, SeesEachKindOfResourceComeAndGo)
{
    constexpr int kSmall = 1000;
    constexpr int kLarge = 32 << 20;
    const ProcessUsage before = MeasureProcessUsage();
    {
        const UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        const std::vector<char> small(kSmall, 1);
        // Writing a value to each byte touches the pages, which brings them into resident memory;
        // reserving alone would raise just the committed bytes.
        const std::vector<char> large(kLarge, 1);
        const ProcessUsage during = MeasureProcessUsage();
        EXPECT_EQ(during.Handles - before.Handles, 1);
        EXPECT_GE(during.HeapBytes - before.HeapBytes, kSmall + kLarge);
        EXPECT_GE(during.CommittedBytes - before.CommittedBytes, kLarge);
        // Half of the 32 MiB is enough, since the system decides which pages stay resident.
        EXPECT_GE(during.ResidentBytes - before.ResidentBytes, kLarge / 2);
    }
    const ProcessUsage after = MeasureProcessUsage();
    EXPECT_EQ(after.Handles, before.Handles);
    EXPECT_EQ(after.HeapBytes, before.HeapBytes);

    EXPECT_EQ(std::async(std::launch::async, MeasureProcessUsage).get().Threads,
              before.Threads + 1);
}

}  // namespace
