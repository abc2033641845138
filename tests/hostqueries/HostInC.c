/* A host written in C, which puts every question to Wine's own implementation of the system. */
#include <stdio.h>
#include <string.h>

#include "Castrel.h"

static int g_failures;

static void Check(int holds, const char* claim)
{
    if (!holds) {
        printf("Not true: %s\n", claim);
        ++g_failures;
    }
}
#define CHECK(claim) Check(claim, #claim)

int main(void)
{
    static const char kPath[] = "C:\\windows\\win.ini";
    const IconHelper* helper = CreateIconHelperObject(32, 32);
    char name[256] = "";

    CHECK(IsConsoleSession() == 1);
    CHECK(RegisterSessionNotification(GetDesktopWindow()) == 0);
    CHECK(UnRegisterSessionNotification(GetDesktopWindow()) == 0);

    /* Wine's firewall is off, its user a mere administrator, and its edition no home edition. */
    CHECK(EnableFirewall(3389) == 0);
    CHECK(IsFirewallEnabled(3389) == 0);
    CHECK(IsUserHasRdpPrivilage() == 0);
    CHECK(IsOSHomeEdition(name) == 0);
    CHECK(strstr(name, "Microsoft ") == name && strstr(name, " 64-bit") != NULL);

    /* Its shell answers every request for an image with a placeholder. */
    CHECK(DeleteObject(GetIcon(helper, kPath, sizeof kPath)));
    CHECK(DeleteObject(GetThumbnail(helper, kPath, sizeof kPath)));
    return g_failures;
}
