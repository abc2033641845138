#include "channel/Registry.h"

#include <map>
#include <mutex>
#include <string>

#include "Castrel.h"
#include "channel/CommandChannel.h"
#include "channel/Lifecycle.h"
#include "diagnostics/DebugLog.h"

namespace {

struct ReentrantLock {
    void lock() { EnterCriticalSection(&Section); }
    void unlock() { LeaveCriticalSection(&Section); }

    CRITICAL_SECTION Section;
};

struct Registry {
    ReentrantLock RegistryLock{};
    std::map<int32_t, SharedServer> ServerTable;
    std::map<std::string, int32_t> ChannelNameTable;
    int32_t NextServerId = 1;
};

// The registry is never destructed. Empty, it owns no memory. A server that is still in it when the
// process ends must be left alone: its threads have been killed wherever they stood, and the
// libraries that would close its channel and sockets may be gone.
union Undying {
    Undying() : Value() {}
    ~Undying() {}

    Registry Value;
} g_storage;

Registry& g_registry = g_storage.Value;

SharedServer FindServer(int32_t id)
{
    const std::scoped_lock lock(g_registry.RegistryLock);
    const auto found = g_registry.ServerTable.find(id);
    return found == g_registry.ServerTable.end() ? nullptr : found->second;
}

SharedServer RegisterServer(const std::string& channelName, int* serverId)
{
    const std::scoped_lock lock(g_registry.RegistryLock);
    // A loop, since the log handler may register the name again from within the destruction.
    while (g_registry.ChannelNameTable.contains(channelName)) {
        DestroyNetworkServer(g_registry.ChannelNameTable.at(channelName));
    }
    const int32_t id = g_registry.NextServerId++;
    *serverId = id;
    auto server = std::make_shared<VirtualChannelObj>();
    g_registry.ServerTable.emplace(id, server);
    g_registry.ChannelNameTable.emplace(channelName, id);
    return server;
}

SharedServer UnregisterServer(int32_t id)
{
    const std::scoped_lock lock(g_registry.RegistryLock);
    std::erase_if(g_registry.ChannelNameTable, [&](const auto& name) { return name.second == id; });
    const auto entry = g_registry.ServerTable.extract(id);
    return entry ? entry.mapped() : nullptr;
}

}  // namespace

void InitializeRegistryLock()
{
    InitializeCriticalSection(&g_registry.RegistryLock.Section);
}

void DeleteRegistryLock()
{
    DeleteCriticalSection(&g_registry.RegistryLock.Section);
}

int InitializeNetworkServer(const char* channelName, int mode, int port, int* serverId)
{
    if (!channelName || !serverId) {
        return -1;
    }
    return StartServer(RegisterServer(channelName, serverId), channelName, mode, port);
}

int SetWindowHandle(int serverId, HWND window)
{
    const SharedServer server = FindServer(serverId);
    if (!server) {
        return -1;
    }
    DebugLog("NetworkServer: Setting Window Handle");
    server->WindowHandle = window;
    return 0;
}

int SendVCCommand(int serverId, const VcCommandHeader* header, const void* payload, int /*unused*/)
{
    const SharedServer server = FindServer(serverId);
    return server && header ? WriteCommandToClient(*server, *header, payload) : -1;
}

int DestroyNetworkServer(int serverId)
{
    DebugLog("NetworkServer: Destroying Network Server");
    if (const SharedServer server = UnregisterServer(serverId)) {
        TakeServerApart(*server);
    }
    return 0;
}
