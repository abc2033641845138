// Does the calling user belong to the built-in Remote Desktop Users group?
#include <memory>

#include "Castrel.h"
#include "hostqueries/FirewallSession.h"

namespace {

struct SidFreer {
    void operator()(PSID sid) const { FreeSid(sid); }
};
using UniqueSid = std::unique_ptr<void, SidFreer>;

// S-1-5-32-555, or empty.
UniqueSid MakeGroupSid()
{
    SID_IDENTIFIER_AUTHORITY authority = {SECURITY_NT_AUTHORITY};
    PSID sid = nullptr;
    const BOOL made =
        AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_REMOTE_DESKTOP_USERS, 0, 0, 0, 0, 0, 0, &sid);
    return UniqueSid(made ? sid : nullptr);
}

}  // namespace

int FirewallSession::IsRemoteDesktopUser()
{
    // With no token given, the system tests the thread's own while it impersonates.
    const UniqueSid group = MakeGroupSid();
    BOOL member = FALSE;
    return group && CheckTokenMembership(nullptr, group.get(), &member) && member;
}

int IsUserHasRdpPrivilage()
{
    return FirewallSession::IsRemoteDesktopUser();
}
