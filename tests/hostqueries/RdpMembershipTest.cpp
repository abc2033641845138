#include <windows.h>

#include <gmock/gmock.h>

#include "Castrel.h"
#include "tests/support/ImportPatch.h"

namespace {

struct Case {
    BOOL Succeeds;
    BOOL Member;
    int Verdict;
};

Case g_case;
int g_sidsFreed;

BOOL FakeCheckTokenMembership(HANDLE token, PSID group, BOOL* member)
{
    EXPECT_EQ(token, nullptr) << "any other token ignores impersonation";
    EXPECT_TRUE(IsWellKnownSid(group, WinBuiltinRemoteDesktopUsersSid));
    *member = g_case.Member;
    return g_case.Succeeds;
}

void* CountingFreeSid(PSID sid)
{
    ++g_sidsFreed;
    return FreeSid(sid);
}

TEST(RdpMembership, IsTheSystemsAnswerForTheGroupOrZeroWithoutOne)
{
    const ImportPatch check("CheckTokenMembership", FakeCheckTokenMembership);
    const ImportPatch release("FreeSid", CountingFreeSid);
    for (const Case& each : {Case{TRUE, TRUE, 1}, Case{TRUE, FALSE, 0}, Case{FALSE, TRUE, 0}}) {
        g_case = each;
        g_sidsFreed = 0;
        EXPECT_EQ(IsUserHasRdpPrivilage(), each.Verdict);
        EXPECT_EQ(g_sidsFreed, 1);
    }
}

}  // namespace
