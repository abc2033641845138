// What is this Windows called, and is it a home edition? Each call reads the system into plain
// data, from which the answer follows.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <span>

#include "Castrel.h"
#include "hostqueries/FindExport.h"

namespace {

constexpr int kNoAnswer = -1;
constexpr size_t kNameCapacity = 256;

struct SystemData {
    OSVERSIONINFOEXA Version{};
    WORD Architecture = 0;
    DWORD Product = PRODUCT_UNDEFINED;  // Read for major version 6 only.
    bool ServerR2 = false;              // Read for version 5.2 only.

    bool Is(DWORD major, DWORD minor) const
    {
        return Version.dwMajorVersion == major && Version.dwMinorVersion == minor;
    }
    bool IsWorkstation() const { return Version.wProductType == VER_NT_WORKSTATION; }
    bool HasSuite(WORD bits) const { return (Version.wSuiteMask & bits) == bits; }
};

// The middle of the display name, and the verdict.
struct Description {
    const char* VersionWords = "";
    const char* Edition = "";
    bool Home = false;
};

struct ProductEdition {
    DWORD Product;
    bool Home;
    const char* Name;
};

constexpr bool kHome = true;
constexpr bool kNotHome = false;

constexpr ProductEdition kProductEditions[] = {
    {PRODUCT_ULTIMATE, kNotHome, "Ultimate Edition"},
    {PRODUCT_HOME_BASIC, kHome, "Home Basic Edition"},
    {PRODUCT_HOME_PREMIUM, kHome, "Home Premium Edition"},
    {PRODUCT_ENTERPRISE, kNotHome, "Enterprise Edition"},
    {PRODUCT_BUSINESS, kNotHome, "Business Edition"},
    {PRODUCT_STANDARD_SERVER, kNotHome, "Standard Edition"},
    {PRODUCT_DATACENTER_SERVER, kNotHome, "Datacenter Edition"},
    {PRODUCT_SMALLBUSINESS_SERVER, kNotHome, "Small Business Server"},
    {PRODUCT_ENTERPRISE_SERVER, kNotHome, "Enterprise Edition"},
    {PRODUCT_STARTER, kHome, "Starter Edition"},
    {PRODUCT_DATACENTER_SERVER_CORE, kNotHome, "Datacenter Edition (core installation)"},
    {PRODUCT_STANDARD_SERVER_CORE, kNotHome, "Standard Edition (core installation)"},
    {PRODUCT_ENTERPRISE_SERVER_CORE, kNotHome, "Enterprise Edition (core installation)"},
    {PRODUCT_ENTERPRISE_SERVER_IA64, kNotHome, "Enterprise Edition for Itanium-based Systems"},
    {PRODUCT_WEB_SERVER, kNotHome, "Web Server Edition"},
    {PRODUCT_CLUSTER_SERVER, kNotHome, "Cluster Server Edition"},
    {PRODUCT_SMALLBUSINESS_SERVER_PREMIUM, kNotHome, "Small Business Server Premium Edition"},
    {PRODUCT_PROFESSIONAL, kNotHome, "Professional"},
};

// In each of these tables the first row whose suite the system has decides.
struct SuiteEdition {
    WORD Suite;
    const char* Name;
};

constexpr WORD kAnySuite = 0;

constexpr SuiteEdition kServer2003ItaniumEditions[] = {
    {VER_SUITE_DATACENTER, "Datacenter Edition for Itanium-based Systems"},
    {VER_SUITE_ENTERPRISE, "Enterprise Edition for Itanium-based Systems"},
};
constexpr SuiteEdition kServer2003X64Editions[] = {
    {VER_SUITE_DATACENTER, "Datacenter x64 Edition"},
    {VER_SUITE_ENTERPRISE, "Enterprise x64 Edition"},
    {kAnySuite, "Standard x64 Edition"},
};
constexpr SuiteEdition kServer2003OtherEditions[] = {
    {VER_SUITE_COMPUTE_SERVER, "Compute Cluster Edition"},
    {VER_SUITE_DATACENTER, "Datacenter Edition"},
    {VER_SUITE_ENTERPRISE, "Enterprise Edition"},
    {VER_SUITE_BLADE, "Web Edition"},
    {kAnySuite, "Standard Edition"},
};
constexpr SuiteEdition kServer2000Editions[] = {
    {VER_SUITE_DATACENTER, "Datacenter Server"},
    {VER_SUITE_ENTERPRISE, "Advanced Server"},
    {kAnySuite, "Server"},
};

template <typename Function>
Function* FindKernelExport(const char* name)
{
    return FindExport<Function>(GetModuleHandleA("kernel32.dll"), name);
}

WORD ReadArchitecture()
{
    auto* const getNative = FindKernelExport<decltype(GetSystemInfo)>("GetNativeSystemInfo");
    SYSTEM_INFO info{};
    (getNative ? getNative : GetSystemInfo)(&info);
    return info.wProcessorArchitecture;
}

DWORD ReadProduct(const OSVERSIONINFOEXA& version)
{
    auto* const getInfo = FindKernelExport<decltype(GetProductInfo)>("GetProductInfo");
    DWORD product = PRODUCT_UNDEFINED;
    const bool read =
        getInfo && getInfo(version.dwMajorVersion, version.dwMinorVersion, 0, 0, &product);
    return read ? product : PRODUCT_UNDEFINED;
}

// Nothing for a system that cannot be read, or is not Windows 2000 or one of its successors.
std::optional<SystemData> ReadSystem()
{
    SystemData system;
    OSVERSIONINFOEXA& version = system.Version;
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
        return std::nullopt;
    }
    system.Architecture = ReadArchitecture();
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5) {
        return std::nullopt;
    }
    if (version.dwMajorVersion == 6) {
        system.Product = ReadProduct(version);
    }
    system.ServerR2 = system.Is(5, 2) && GetSystemMetrics(SM_SERVERR2) != 0;
    return system;
}

const char* EditionBySuite(const SystemData& system, std::span<const SuiteEdition> editions)
{
    for (const SuiteEdition& edition : editions) {
        if (system.HasSuite(edition.Suite)) {
            return edition.Name;
        }
    }
    return "";
}

const char* Server2003Edition(const SystemData& system)
{
    switch (system.Architecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
        return EditionBySuite(system, kServer2003ItaniumEditions);
    case PROCESSOR_ARCHITECTURE_AMD64:
        return EditionBySuite(system, kServer2003X64Editions);
    default:
        return EditionBySuite(system, kServer2003OtherEditions);
    }
}

Description DescribeVersion52(const SystemData& system)
{
    const char* edition = system.IsWorkstation() ? "" : Server2003Edition(system);
    if (system.ServerR2) {
        return {"Windows Server 2003 R2, ", edition};
    }
    if (system.HasSuite(VER_SUITE_STORAGE_SERVER)) {
        return {*edition ? "Windows Storage Server 2003 " : "Windows Storage Server 2003", edition};
    }
    if (system.IsWorkstation() && system.Architecture == PROCESSOR_ARCHITECTURE_AMD64) {
        return {"Windows XP Professional x64 Edition"};
    }
    return {"Windows Server 2003, ", edition};
}

Description DescribeVersion6(const SystemData& system)
{
    const char* words = "";
    if (system.Is(6, 0)) {
        words = system.IsWorkstation() ? "Windows Vista " : "Windows Server 2008 ";
    } else if (system.Is(6, 1)) {
        words = system.IsWorkstation() ? "Windows 7 " : "Windows Server 2008 R2 ";
    }
    for (const ProductEdition& edition : kProductEditions) {
        if (edition.Product == system.Product) {
            return {words, edition.Name, edition.Home};
        }
    }
    return {words};
}

Description Describe(const SystemData& system)
{
    if (system.Version.dwMajorVersion == 6) {
        return DescribeVersion6(system);
    }
    if (system.Is(5, 2)) {
        return DescribeVersion52(system);
    }
    if (system.Is(5, 1)) {
        const bool home = system.HasSuite(VER_SUITE_PERSONAL);
        return {"Windows XP ", home ? "Home Edition" : "Professional", home};
    }
    if (system.Is(5, 0)) {
        const char* serverEdition = EditionBySuite(system, kServer2000Editions);
        return {"Windows 2000 ", system.IsWorkstation() ? "Professional" : serverEdition};
    }
    return {};
}

const char* Bitness(const SystemData& system)
{
    if (system.Version.dwMajorVersion < 6) {
        return "";
    }
    switch (system.Architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return " 64-bit";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return " 32-bit";
    default:
        return "";
    }
}

}  // namespace

int IsOSHomeEdition(char* name)
{
    const std::optional<SystemData> system = name ? ReadSystem() : std::nullopt;
    if (!system) {
        return kNoAnswer;
    }
    const Description description = Describe(*system);
    const char* servicePack = system->Version.szCSDVersion;
    std::snprintf(name, kNameCapacity, "Microsoft %s%s%s%s%s", description.VersionWords,
                  description.Edition, *servicePack ? " " : "", servicePack, Bitness(*system));
    return description.Home;
}
