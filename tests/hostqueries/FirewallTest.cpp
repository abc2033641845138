#define CINTERFACE
#include <windows.h>

#include <gmock/gmock.h>
#include <initguid.h>
#include <netfw.h>

#include <map>
#include <optional>
#include <string_view>

#include "Castrel.h"
#include "tests/hostqueries/FakeComObject.h"
#include "tests/support/ImportPatch.h"

namespace {

constexpr int kPasses = 0;
constexpr int kBlocked = -1;

struct Settings {
    bool On = true;
    std::map<LONG, bool> GlobalPorts{};  // From the TCP port to whether its entry is enabled.
    std::map<LONG, bool> ServicePorts{};
    std::string_view FailingCall{};
};

struct PortList : FakeComObject<INetFwOpenPorts> {
    const std::map<LONG, bool>* Entries;
};

Settings g_settings;
FakeComObject<IClassFactory> g_factory;
FakeComObject<INetFwMgr> g_manager;
FakeComObject<INetFwPolicy> g_policy;
FakeComObject<INetFwProfile> g_profile;
FakeComObject<INetFwServices> g_services;
FakeComObject<INetFwService> g_service;
PortList g_globalPorts{{}, &g_settings.GlobalPorts};
PortList g_servicePorts{{}, &g_settings.ServicePorts};
FakeComObject<INetFwOpenPort> g_enabledEntry;
FakeComObject<INetFwOpenPort> g_disabledEntry;

template <typename Object, typename Pointer>
HRESULT Answer(std::string_view call, Object& object, Pointer* out)
{
    return call == g_settings.FailingCall ? E_FAIL : object.HandOut(out);
}

HRESULT Answer(std::string_view call, bool value, VARIANT_BOOL* out)
{
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return call == g_settings.FailingCall ? E_FAIL : S_OK;
}

HRESULT FindEntry(INetFwOpenPorts* list, LONG port, NET_FW_IP_PROTOCOL protocol,
                  INetFwOpenPort** out)
{
    const auto& entries = *static_cast<PortList*>(list)->Entries;
    if (protocol != NET_FW_IP_PROTOCOL_TCP || !entries.contains(port)) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return (entries.at(port) ? g_enabledEntry : g_disabledEntry).HandOut(out);
}

void ConnectObjects()
{
    // COM's own references to the factory are none of the check's business.
    g_factory.Methods.AddRef = g_factory.Methods.Release = [](auto*) -> ULONG { return 1; };
    g_factory.Methods.QueryInterface = [](IClassFactory* self, REFIID, void** out) {
        *out = self;
        return S_OK;
    };
    g_factory.Methods.CreateInstance = [](auto*, IUnknown*, REFIID wanted, void** out) {
        return wanted == IID_INetFwMgr ? Answer("manager", g_manager, out) : E_NOINTERFACE;
    };
    g_manager.Methods.get_LocalPolicy = [](auto*, auto* out) {
        return Answer("policy", g_policy, out);
    };
    g_policy.Methods.get_CurrentProfile = [](auto*, auto* out) {
        return Answer("profile", g_profile, out);
    };
    g_profile.Methods.get_FirewallEnabled = [](auto*, auto* out) {
        return Answer("on", g_settings.On, out);
    };
    g_profile.Methods.get_GloballyOpenPorts = [](auto*, auto* out) {
        return Answer("global ports", g_globalPorts, out);
    };
    g_profile.Methods.get_Services = [](auto*, auto* out) {
        return Answer("services", g_services, out);
    };
    g_services.Methods.Item = [](auto*, NET_FW_SERVICE_TYPE type, auto* out) {
        return type == NET_FW_SERVICE_REMOTE_DESKTOP ? Answer("service", g_service, out) : E_FAIL;
    };
    g_service.Methods.get_GloballyOpenPorts = [](auto*, auto* out) {
        return Answer("service ports", g_servicePorts, out);
    };
    g_globalPorts.Methods.Item = g_servicePorts.Methods.Item = FindEntry;
    g_enabledEntry.Methods.get_Enabled =
        g_disabledEntry.Methods.get_Enabled = [](INetFwOpenPort* self, VARIANT_BOOL* out) {
            return Answer("entry", self == &g_enabledEntry, out);
        };
}

// A class that is registered at run time belongs to one apartment, so the fake is registered
// inside the very call that asks for it, and then found by COM as any other class would be.
HRESULT CreateWithFakeRegistered(REFCLSID id, IUnknown* outer, DWORD context, REFIID wanted,
                                 void** out)
{
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_NetFwMgr, reinterpret_cast<IUnknown*>(&g_factory),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    const HRESULT result = CoCreateInstance(id, outer, context, wanted, out);
    CoRevokeClassObject(cookie);
    return result;
}

bool ThreadIsInAnApartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier));
}

class Firewall : public testing::Test {
protected:
    Firewall() { ConnectObjects(); }

    // Asks through both exports, from a thread that is in the given apartment or in none.
    static void ExpectVerdict(const Settings& settings, int port, int verdict,
                              std::optional<COINIT> apartment = {})
    {
        g_settings = settings;
        for (const auto check : {EnableFirewall, IsFirewallEnabled}) {
            if (apartment) {
                ASSERT_EQ(CoInitializeEx(nullptr, *apartment), S_OK);
            }
            EXPECT_EQ(check(port), verdict) << "port " << port;
            EXPECT_EQ(g_comReferences, 0);
            if (apartment) {
                EXPECT_TRUE(ThreadIsInAnApartment());
                CoUninitialize();
            }
            EXPECT_FALSE(ThreadIsInAnApartment());
        }
    }

private:
    // A release after this would call into a server that may have been unloaded.
    static void EndCom()
    {
        EXPECT_EQ(g_comReferences, 0);
        CoUninitialize();
    }

    ImportPatch m_Create{"CoCreateInstance", CreateWithFakeRegistered};
    ImportPatch m_End{"CoUninitialize", EndCom};
};

TEST_F(Firewall, BlocksAPortUnlessOneOfTheTwoListsEnablesIt)
{
    Settings settings{.GlobalPorts = {{80, true}, {81, false}, {3389, false}},
                      .ServicePorts = {{80, false}, {3389, true}, {3390, true}, {3391, false}}};
    for (const int port : {80, 3389, 3390}) {
        ExpectVerdict(settings, port, kPasses);
    }
    for (const int port : {81, 3391, 443, 0, -1, 65536 + 80}) {
        ExpectVerdict(settings, port, kBlocked);
    }

    settings.On = false;
    ExpectVerdict(settings, 443, kPasses);
}

TEST_F(Firewall, AnAnswerThatCannotBeHadCountsAsPassing)
{
    for (const char* call : {"manager", "policy", "profile", "on", "global ports", "entry",
                             "services", "service", "service ports"}) {
        SCOPED_TRACE(call);
        ExpectVerdict({.GlobalPorts = {{80, false}}, .FailingCall = call}, 80, kPasses);
        ExpectVerdict({.ServicePorts = {{80, false}}, .FailingCall = call}, 80, kPasses);
    }
}

TEST_F(Firewall, WorksInTheCallersApartmentAndLeavesItStanding)
{
    for (const COINIT apartment : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        SCOPED_TRACE(apartment);
        ExpectVerdict({}, 80, kBlocked, apartment);
        ExpectVerdict({.FailingCall = "manager"}, 80, kPasses, apartment);
    }
}

TEST_F(Firewall, UndoesNothingWhenComCannotBeInitialised)
{
    const ImportPatch patch(
        "CoInitializeEx", +[](void*, DWORD) { return E_OUTOFMEMORY; });
    ExpectVerdict({}, 80, kPasses, COINIT_APARTMENTTHREADED);
}

}  // namespace
