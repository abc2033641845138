// Does Windows Firewall let a TCP port through?
#include <windows.h>

#include <initguid.h>  // No library defines the firewall's identifiers.

#include <utility>

#include "Castrel.h"
#include "hostqueries/FirewallSession.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kPortPasses = 0;
constexpr int kPortBlocked = -1;

HRESULT HasEnabledEntry(const ComPtr<INetFwOpenPorts>& ports, int& open, int port)
{
    ComPtr<INetFwOpenPort> entry;
    if (FAILED(ports->Item(port, NET_FW_IP_PROTOCOL_TCP, &entry))) {
        return S_OK;  // A failed lookup is how the collection says "not listed".
    }
    VARIANT_BOOL enabled = VARIANT_FALSE;
    const HRESULT result = entry->get_Enabled(&enabled);
    open = SUCCEEDED(result) && enabled != VARIANT_FALSE;
    return result;
}

// Blocked only when all three answers could be had and all three say so.
bool IsBlocked(const FirewallSession::Profile& profile, int port)
{
    int on = 0;
    int open = 0;
    return SUCCEEDED(FirewallSession::IsOn(profile, on)) && on &&
           FirewallSession::IsPortOpen(profile, open, port) == S_OK && !open &&
           FirewallSession::IsServicePortOpen(profile, open, port) == S_OK && !open;
}

int CheckPort(int port)
{
    FirewallSession session;
    FirewallSession::Profile profile;
    const bool blocked = SUCCEEDED(session.Open(profile)) && IsBlocked(profile, port);
    session.Close(profile);
    return blocked ? kPortBlocked : kPortPasses;
}

}  // namespace

HRESULT FirewallSession::Open(Profile& profile)
{
    profile.Reset();

    // A thread that already lives in another apartment serves as well, and is owed no undoing.
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_ComInitialized = SUCCEEDED(result);
    if (FAILED(result) && result != RPC_E_CHANGED_MODE) {
        return result;
    }

    ComPtr<INetFwMgr> manager;
    ComPtr<INetFwPolicy> policy;
    result = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(manager.GetAddressOf()));
    if (SUCCEEDED(result)) {
        result = manager->get_LocalPolicy(&policy);
    }
    if (SUCCEEDED(result)) {
        result = policy->get_CurrentProfile(&profile);
    }
    if (SUCCEEDED(result)) {
        m_pManager = std::move(manager);
        m_pPolicy = std::move(policy);
    }
    return result;
}

HRESULT FirewallSession::IsOn(const Profile& profile, int& on)
{
    VARIANT_BOOL enabled = VARIANT_FALSE;
    const HRESULT result = profile->get_FirewallEnabled(&enabled);
    on = SUCCEEDED(result) && enabled != VARIANT_FALSE;
    return result;
}

HRESULT FirewallSession::IsPortOpen(const Profile& profile, int& open, int port)
{
    open = 0;
    ComPtr<INetFwOpenPorts> ports;
    const HRESULT result = profile->get_GloballyOpenPorts(&ports);
    return SUCCEEDED(result) ? HasEnabledEntry(ports, open, port) : result;
}

HRESULT FirewallSession::IsServicePortOpen(const Profile& profile, int& open, int port)
{
    open = 0;
    ComPtr<INetFwServices> services;
    ComPtr<INetFwService> service;
    ComPtr<INetFwOpenPorts> ports;
    HRESULT result = profile->get_Services(&services);
    if (SUCCEEDED(result)) {
        result = services->Item(NET_FW_SERVICE_REMOTE_DESKTOP, &service);
    }
    if (SUCCEEDED(result)) {
        result = service->get_GloballyOpenPorts(&ports);
    }
    return SUCCEEDED(result) ? HasEnabledEntry(ports, open, port) : result;
}

void FirewallSession::Close(Profile& profile)
{
    profile.Reset();
    m_pPolicy.Reset();
    m_pManager.Reset();
    if (std::exchange(m_ComInitialized, false)) {
        CoUninitialize();
    }
}

int EnableFirewall(int port)
{
    return CheckPort(port);
}

int IsFirewallEnabled(int port)
{
    return CheckPort(port);
}
