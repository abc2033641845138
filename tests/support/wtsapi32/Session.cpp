#include "tests/support/wtsapi32/Session.h"

#include <wtsapi32.h>

#include <algorithm>
#include <mutex>

#include "tests/support/wtsapi32/Memory.h"

namespace {

std::mutex g_mutex;
std::optional<USHORT> g_protocolType = WTS_PROTOCOL_TYPE_RDP;
std::vector<HWND> g_windows;

}  // namespace

void standin::SetProtocolType(std::optional<USHORT> type)
{
    const std::scoped_lock lock(g_mutex);
    g_protocolType = type;
}

std::vector<HWND> standin::RegisteredWindows()
{
    const std::scoped_lock lock(g_mutex);
    return g_windows;
}

BOOL WINAPI WTSQuerySessionInformationA(HANDLE hServer, DWORD SessionId,
                                        WTS_INFO_CLASS WTSInfoClass, LPSTR* ppBuffer,
                                        DWORD* pBytesReturned)
{
    const std::scoped_lock lock(g_mutex);
    if (hServer != WTS_CURRENT_SERVER_HANDLE || SessionId != WTS_CURRENT_SESSION ||
        WTSInfoClass != WTSClientProtocolType || !g_protocolType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Rubbish follows the value, to trip a caller that reads more than two bytes.
    const USHORT block[] = {*g_protocolType, 0xDEAD};
    *ppBuffer = static_cast<char*>(standin::AllocateBlock(block, sizeof block));
    *pBytesReturned = sizeof(USHORT);
    return TRUE;
}

BOOL WINAPI WTSRegisterSessionNotification(HWND hWnd, DWORD dwFlags)
{
    if (dwFlags != NOTIFY_FOR_THIS_SESSION || !IsWindow(hWnd)) {
        SetLastError(IsWindow(hWnd) ? ERROR_INVALID_FLAGS : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const std::scoped_lock lock(g_mutex);
    g_windows.push_back(hWnd);
    return TRUE;
}

BOOL WINAPI WTSUnRegisterSessionNotification(HWND hWnd)
{
    const std::scoped_lock lock(g_mutex);
    const auto registration = std::ranges::find(g_windows, hWnd);
    if (registration == g_windows.end()) {
        return FALSE;
    }
    g_windows.erase(registration);
    return TRUE;
}
