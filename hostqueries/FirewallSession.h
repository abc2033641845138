#pragma once

#include <windows.h>

#include <netfw.h>
#include <wrl/client.h>

// One read-only visit to Windows Firewall, made from beginning to end on one thread: Open, any
// queries, Close. Each query answers 1 or 0 in its int argument, and 0 when it fails.
class FirewallSession {
public:
    using Profile = Microsoft::WRL::ComPtr<INetFwProfile>;

    FirewallSession() = default;
    FirewallSession(const FirewallSession&) = delete;
    FirewallSession& operator=(const FirewallSession&) = delete;

    // Initialises COM and gives the current profile, or null. Close is due even after a failure.
    HRESULT Open(Profile& profile);

    static HRESULT IsOn(const Profile& profile, int& on);

    // Whether the TCP port has an enabled entry among the profile's globally open ports.
    static HRESULT IsPortOpen(const Profile& profile, int& open, int port);

    // The same among the ports of the Remote Desktop service, be that service enabled or not.
    static HRESULT IsServicePortOpen(const Profile& profile, int& open, int port);

    // Releases the profile and all that Open obtained, and leaves COM as Open found it.
    void Close(Profile& profile);

    // 1 when the calling thread's user belongs to Remote Desktop Users, else 0. Needs no Open.
    static int IsRemoteDesktopUser();

private:
    Microsoft::WRL::ComPtr<INetFwMgr> m_pManager;
    Microsoft::WRL::ComPtr<INetFwPolicy> m_pPolicy;
    bool m_ComInitialized = false;
};
