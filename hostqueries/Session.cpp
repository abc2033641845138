// Is this the console or a remote session, and when does that change?
#include <windows.h>

#include <wtsapi32.h>

#include <memory>
#include <optional>

#include "Castrel.h"
#include "diagnostics/DebugLog.h"

namespace {

constexpr USHORT kConsoleProtocol = 0;
constexpr USHORT kLegacyProtocol = 1;

constexpr int kRegistrationFailed = -1;

std::optional<USHORT> QueryProtocolType()
{
    char* buffer = nullptr;
    DWORD size = 0;
    if (!WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION,
                                     WTSClientProtocolType, &buffer, &size)) {
        return std::nullopt;
    }
    const std::unique_ptr<USHORT, decltype(&WTSFreeMemory)> type(reinterpret_cast<USHORT*>(buffer),
                                                                 WTSFreeMemory);
    return *type;
}

}  // namespace

int IsConsoleSession()
{
    const std::optional<USHORT> protocol = QueryProtocolType();
    if (!protocol) {
        DebugLog(
            "IsConsoleSession: Error in WTSQuerySessionInformation( assuming console session)");
        return 1;
    }
    switch (*protocol) {
    case kConsoleProtocol:
        DebugLog("IsConsoleSession: This is a console session");
        return 1;
    case kLegacyProtocol:
        DebugLog("IsConsoleSession: This is a legacy session(assuming console session)");
        return 1;
    default:
        DebugLog("IsConsoleSession: This is a remote session");
        return 0;
    }
}

int RegisterSessionNotification(HWND window)
{
    if (!WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION)) {
        DebugLog("NetworkServer: Registering Session Notifications - Failure: %u",
                 static_cast<unsigned>(GetLastError()));
        return kRegistrationFailed;
    }
    DebugLog("NetworkServer: Registering Session Notifications - Success");
    return 0;
}

int UnRegisterSessionNotification(HWND window)
{
    if (window) {
        DebugLog("NetworkServer: Unregistering Session Notifications");
        WTSUnRegisterSessionNotification(window);
    }
    return 0;
}
