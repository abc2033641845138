#include <windows.h>

#include <gmock/gmock.h>

#include <stdexcept>

#include "diagnostics/DebugLog.h"
#include "tests/support/LogCapture.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(DebugLog, DeliversFormattedLinesUntilTheHandlerIsCleared)
{
    LogCapture log(SetDebugHandler);
    DebugLog("%s %d %f", "text", -7, 0.25);
    EXPECT_THAT(log.Take(), ElementsAre("text -7 0.250000"));

    EXPECT_EQ(SetDebugHandler(nullptr), 0);
    DebugLog("unheard");
    EXPECT_THAT(log.Take(), IsEmpty());
}

TEST(DebugLog, CutsALineAt4095Characters)
{
    LogCapture log(SetDebugHandler);
    for (const size_t length : {4095, 4096, 100'000}) {
        DebugLog("%s", std::string(length, 'x').c_str());
        EXPECT_THAT(log.Take(), ElementsAre(std::string(4095, 'x'))) << length;
    }
}

TEST(DebugLog, DropsAHandlersExceptionWhicheverRunTimeThrewIt)
{
    constexpr DWORD kMicrosoftThrow = 0xE06D7363;
    const DebugHandler throwers[] = {
        [](char*) { throw std::runtime_error("from the handler"); },
        [](char*) { RaiseException(kMicrosoftThrow, EXCEPTION_NONCONTINUABLE, 0, nullptr); },
    };
    for (const DebugHandler thrower : throwers) {
        SetDebugHandler(thrower);
        DebugLog("first");

        LogCapture log(SetDebugHandler);
        DebugLog("second");
        EXPECT_THAT(log.Take(), ElementsAre("second"));
    }
}

}  // namespace
