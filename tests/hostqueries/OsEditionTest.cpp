#include <windows.h>

#include <gmock/gmock.h>

#include <string>
#include <string_view>

#include "Castrel.h"
#include "tests/hostqueries/LookupPatch.h"
#include "tests/support/ImportPatch.h"

namespace {

using testing::Pair;

constexpr BYTE kDesktop = VER_NT_WORKSTATION;
constexpr BYTE kServer = VER_NT_SERVER;
constexpr BYTE kDomainController = VER_NT_DOMAIN_CONTROLLER;
constexpr WORD kX86 = 0;
constexpr WORD kItanium = 6;
constexpr WORD kX64 = 9;
constexpr WORD kArm64 = 12;

constexpr WORD kEnterprise = 0x0002;
constexpr WORD kDatacenter = 0x0080;
constexpr WORD kPersonal = 0x0200;
constexpr WORD kBlade = 0x0400;
constexpr WORD kStorage = 0x2000;
constexpr WORD kCompute = 0x4000;

struct System {
    DWORD Major;
    DWORD Minor;
    BYTE Kind = kDesktop;
    WORD Architecture = kX64;
    DWORD ProductOrSuite = 0;  // The product type from version 6 on, the suite mask before.
    std::string_view ServicePack{};
    bool ServerR2 = false;
    DWORD Platform = VER_PLATFORM_WIN32_NT;
};

System g_system;

BOOL FakeGetVersionEx(OSVERSIONINFOEXA* version)
{
    version->dwMajorVersion = g_system.Major;
    version->dwMinorVersion = g_system.Minor;
    version->dwPlatformId = g_system.Platform;
    version->wProductType = g_system.Kind;
    version->wSuiteMask = g_system.Major < 6 ? g_system.ProductOrSuite : kPersonal;
    g_system.ServicePack.copy(version->szCSDVersion, sizeof(version->szCSDVersion) - 1);
    return version->dwOSVersionInfoSize == sizeof(*version);
}

BOOL FakeGetProductInfo(DWORD major, DWORD minor, DWORD, DWORD, DWORD* product)
{
    *product = g_system.ProductOrSuite;
    return major == g_system.Major && minor == g_system.Minor;
}

void FakeGetNativeSystemInfo(SYSTEM_INFO* info)
{
    info->wProcessorArchitecture = g_system.Architecture;
}

int FakeGetSystemMetrics(int index)
{
    return index == SM_SERVERR2 && g_system.ServerR2;
}

class OsEdition : public testing::Test {
protected:
    OsEdition()
    {
        LookupPatch::Replace("GetProductInfo", FakeGetProductInfo);
        LookupPatch::Replace("GetNativeSystemInfo", FakeGetNativeSystemInfo);
    }

    // The verdict, and what has become of a buffer that held "untouched".
    static std::pair<int, std::string> Ask(const System& system)
    {
        g_system = system;
        char name[256] = "untouched";
        const int verdict = IsOSHomeEdition(name);
        return {verdict, name};
    }

private:
    ImportPatch m_Version{"GetVersionExA", FakeGetVersionEx};
    ImportPatch m_Metrics{"GetSystemMetrics", FakeGetSystemMetrics};
    LookupPatch m_Lookups;
};

TEST_F(OsEdition, NamesEachSystemAndKnowsTheHomeEditions)
{
    const std::string longest(127, 's');
    const struct {
        System Given;
        std::string Name;
        int Home = 0;
    } cases[] = {
        {{6, 1, kDesktop, kX64, 3, "Service Pack 1"},
         "Windows 7 Home Premium Edition Service Pack 1 64-bit",
         1},
        {{6, 1, kDesktop, kX86, 11}, "Windows 7 Starter Edition 32-bit", 1},
        {{6, 0, kDesktop, kX86, 2}, "Windows Vista Home Basic Edition 32-bit", 1},
        {{6, 0, kDesktop, kX86, 6}, "Windows Vista Business Edition 32-bit"},
        {{6, 0, kDomainController, kX64, 13},
         "Windows Server 2008 Standard Edition (core installation) 64-bit"},
        {{6, 1, kServer, kItanium, 15, longest},
         "Windows Server 2008 R2 Enterprise Edition for Itanium-based Systems " + longest},
        {{6, 1, kDesktop, kX64, 5}, "Windows 7  64-bit"},
        {{6, 2, kDesktop, kX64, 48}, "Professional 64-bit"},
        {{6, 3, kDesktop, kArm64, 4}, "Enterprise Edition"},
        {{10, 0, kDesktop, kX64, 3}, " 64-bit"},
        {{5, 3, kServer, kX64, kPersonal, "100%s"}, " 100%s"},

        {{5, 2, kDesktop, kX64, kPersonal}, "Windows XP Professional x64 Edition"},
        {{5, 2, kDesktop, kX86}, "Windows Server 2003, "},
        {{5, 2, kServer, kX64, kStorage, "", true}, "Windows Server 2003 R2, Standard x64 Edition"},
        {{5, 2, kServer, kX64, kStorage | kEnterprise},
         "Windows Storage Server 2003 Enterprise x64 Edition"},
        {{5, 2, kServer, kItanium, kStorage, "SP2"}, "Windows Storage Server 2003 SP2"},
        {{5, 2, kServer, kX64, kCompute | kDatacenter | kEnterprise},
         "Windows Server 2003, Datacenter x64 Edition"},
        {{5, 2, kServer, kItanium, kDatacenter | kEnterprise},
         "Windows Server 2003, Datacenter Edition for Itanium-based Systems"},
        {{5, 2, kServer, kItanium, 0, "SP2"}, "Windows Server 2003,  SP2"},
        {{5, 2, kServer, kX86, kCompute | kDatacenter},
         "Windows Server 2003, Compute Cluster Edition"},
        {{5, 2, kServer, kX86, kDatacenter | kEnterprise},
         "Windows Server 2003, Datacenter Edition"},
        {{5, 2, kServer, kX86, kEnterprise | kBlade}, "Windows Server 2003, Enterprise Edition"},
        {{5, 2, kServer, kX86, kBlade}, "Windows Server 2003, Web Edition"},
        {{5, 2, kServer, kX86}, "Windows Server 2003, Standard Edition"},

        {{5, 1, kDesktop, kX86, kPersonal, "Service Pack 3"},
         "Windows XP Home Edition Service Pack 3",
         1},
        {{5, 1, kDesktop, kX86}, "Windows XP Professional"},
        {{5, 0, kDesktop, kX86, kPersonal | kDatacenter}, "Windows 2000 Professional"},
        {{5, 0, kServer, kX86, kDatacenter | kEnterprise}, "Windows 2000 Datacenter Server"},
        {{5, 0, kServer, kX86, kEnterprise}, "Windows 2000 Advanced Server"},
        {{5, 0, kServer, kX86}, "Windows 2000 Server"},
    };
    for (const auto& [given, name, home] : cases) {
        EXPECT_THAT(Ask(given), Pair(home, "Microsoft " + name));
    }
}

TEST_F(OsEdition, WritesNothingWhenThereIsNoAnswer)
{
    EXPECT_THAT(Ask({4, 0}), Pair(-1, "untouched"));
    EXPECT_THAT(Ask({.Major = 6, .Minor = 1, .Platform = VER_PLATFORM_WIN32_WINDOWS}),
                Pair(-1, "untouched"));

    g_system = {6, 1};
    EXPECT_EQ(IsOSHomeEdition(nullptr), -1);

    const ImportPatch failing(
        "GetVersionExA",
        +[](OSVERSIONINFOEXA* version) -> BOOL { return !FakeGetVersionEx(version); });
    EXPECT_THAT(Ask({6, 1}), Pair(-1, "untouched"));
}

TEST_F(OsEdition, DoesWithoutTheFunctionsThatASystemMayLack)
{
    const System home{6, 1, kDesktop, kX86, 3};
    LookupPatch::Replace(
        "GetProductInfo", +[](DWORD, DWORD, DWORD, DWORD, DWORD* product) {
            *product = PRODUCT_HOME_PREMIUM;
            return FALSE;
        });
    EXPECT_THAT(Ask(home), Pair(0, "Microsoft Windows 7  32-bit"));

    // The architecture is now this machine's own.
    LookupPatch::Hide("GetProductInfo");
    LookupPatch::Hide("GetNativeSystemInfo");
    EXPECT_THAT(Ask(home), Pair(0, "Microsoft Windows 7  64-bit"));
}

}  // namespace
