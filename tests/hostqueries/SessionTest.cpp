#include <windows.h>

#include <gmock/gmock.h>

#include "Castrel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/wtsapi32/Memory.h"
#include "tests/support/wtsapi32/Session.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Session, CountsAsTheConsoleUnlessKnownToBeRemote)
{
    const struct {
        std::optional<USHORT> ProtocolType;
        int Verdict;
        const char* Line;
    } cases[] = {
        {0, 1, "IsConsoleSession: This is a console session"},
        {1, 1, "IsConsoleSession: This is a legacy session(assuming console session)"},
        {2, 0, "IsConsoleSession: This is a remote session"},
        {0x100, 0, "IsConsoleSession: This is a remote session"},
        {{}, 1, "IsConsoleSession: Error in WTSQuerySessionInformation( assuming console session)"},
    };
    LogCapture log(SetDebugHandler);
    for (const auto& [protocolType, verdict, line] : cases) {
        standin::SetProtocolType(protocolType);
        EXPECT_EQ(IsConsoleSession(), verdict) << line;
        EXPECT_THAT(log.Take(), ElementsAre(line));
        EXPECT_EQ(standin::OutstandingBlocks(), 0U);
    }
}

TEST(Session, RegistersAndUnregistersAWindow)
{
    HWND window = GetDesktopWindow();
    LogCapture log(SetDebugHandler);
    EXPECT_EQ(RegisterSessionNotification(window), 0);
    EXPECT_THAT(standin::RegisteredWindows(), ElementsAre(window));

    EXPECT_EQ(UnRegisterSessionNotification(window), 0);
    EXPECT_THAT(standin::RegisteredWindows(), IsEmpty());

    EXPECT_EQ(UnRegisterSessionNotification(window), 0) << "although the system refuses";
    EXPECT_THAT(log.Take(),
                ElementsAre("NetworkServer: Registering Session Notifications - Success",
                            "NetworkServer: Unregistering Session Notifications",
                            "NetworkServer: Unregistering Session Notifications"));
}

TEST(Session, ANullWindowFailsToRegisterAndUnregistersSilently)
{
    LogCapture log(SetDebugHandler);
    EXPECT_EQ(RegisterSessionNotification(nullptr), -1);
    EXPECT_EQ(UnRegisterSessionNotification(nullptr), 0);
    EXPECT_THAT(log.Take(),
                ElementsAre("NetworkServer: Registering Session Notifications - Failure: 1400"));
}

}  // namespace
