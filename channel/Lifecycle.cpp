#include "channel/Lifecycle.h"

#include <wtsapi32.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "Castrel.h"
#include "channel/CommandChannel.h"
#include "channel/Thread.h"
#include "channel/Tunnel.h"
#include "diagnostics/DebugLog.h"

namespace {

constexpr DWORD kDestructionMilliseconds = 10'000;
constexpr DWORD kCancellingMilliseconds = 2'000;  // Of those, for the calls on the channel.
constexpr DWORD kLastLineMilliseconds = 1'000;  // Of those, for the thread once its loop has ended.

class Deadline {
public:
    explicit Deadline(DWORD milliseconds) : m_End(GetTickCount64() + milliseconds) {}

    DWORD MillisecondsLeft() const
    {
        const ULONGLONG now = GetTickCount64();
        return now < m_End ? static_cast<DWORD>(m_End - now) : 0;
    }

private:
    ULONGLONG m_End;
};

void VirtualChannelReceiveThread(const SharedServer& server)
{
    DebugLog("NetworkServer: Initializing Receive VC Thread");
    if (server->ChannelMode == CASTREL_COMMAND_CHANNEL) {
        ReadCommandFromClient(*server);
    } else {
        ReadDataFromClient(server);
    }
    {
        const std::scoped_lock lock(server->StateLock);
        server->ReadLoopActive = false;
        WakeAllConditionVariable(&server->ReadLoopEnded);
    }
    DebugLog("NetworkServer: Exiting Receive VC Thread");
}

// False when the channel did not open or gave no file handle.
bool OpenChannel(VirtualChannelObj& server, DWORD session, const char* name)
{
    HANDLE channel =
        WTSVirtualChannelOpen(WTS_CURRENT_SERVER_HANDLE, session, const_cast<char*>(name));
    if (!channel) {
        return false;
    }
    server.ChannelHandle.reset(channel, WTSVirtualChannelClose);

    void* block = nullptr;
    DWORD size = 0;
    if (!WTSVirtualChannelQuery(channel, WTSVirtualFileHandle, &block, &size)) {
        return false;
    }
    server.ChannelFileHandle = *static_cast<HANDLE*>(block);
    WTSFreeMemory(block);
    return true;
}

bool StartReceiving(const SharedServer& server, int32_t mode)
{
    server->ReadAsyncHandle.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!server->ReadAsyncHandle) {
        return false;
    }
    server->ChannelMode = mode;
    server->ReceiveThread = StartThread([server] { VirtualChannelReceiveThread(server); });
    server->ReadLoopActive = server->ReceiveThread != nullptr;
    return server->ReadLoopActive;
}

void CloseChannel(VirtualChannelObj& server, const Deadline& deadline)
{
    std::unique_lock lock(server.StateLock);
    server.Destroyed = true;
    HANDLE file = server.ChannelFileHandle.exchange(nullptr);
    const auto channel = std::exchange(server.ChannelHandle, nullptr);
    lock.unlock();
    if (!channel) {
        return;
    }

    DebugLog("NetworkServer: Closing Virtual Channel");
    // No new call can get a share, but one that has its share may be yet to begin its write, so
    // cancelling once is not enough. One that will not be cancelled closes the channel itself.
    const Deadline patience(std::min(kCancellingMilliseconds, deadline.MillisecondsLeft()));
    while (channel.use_count() > 1) {
        if (file) {
            CancelIoEx(file, nullptr);
        }
        if (patience.MillisecondsLeft() == 0) {
            break;
        }
        Sleep(1);
    }
}

void WaitForReceiveLoop(VirtualChannelObj& server, const Deadline& deadline)
{
    const std::scoped_lock lock(server.StateLock);
    while (server.ReadLoopActive && deadline.MillisecondsLeft() > 0) {
        server.StateLock.Await(server.ReadLoopEnded, deadline.MillisecondsLeft());
    }
}

// Whether the thread has ended, or there never was one. The host's log handler may be holding it up
// in its last line, so past the loop it gets no more than `grace` milliseconds.
bool WaitForReceiveThread(VirtualChannelObj& server, const Deadline& deadline, DWORD grace)
{
    HANDLE thread = server.ReceiveThread.get();
    if (!thread) {
        return true;
    }
    if (GetThreadId(thread) == GetCurrentThreadId()) {
        return false;
    }
    WaitForReceiveLoop(server, deadline);
    return WaitForSingleObject(thread, std::min(grace, deadline.MillisecondsLeft())) ==
           WAIT_OBJECT_0;
}

}  // namespace

int StartServer(const SharedServer& server, const char* channelName, int32_t mode, int32_t port)
{
    DebugLog("NetworkServer: Starting Initialize Network Server");
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        DebugLog("NetworkServer: Error - Cannot retreive session id");
        return -1;
    }

    std::unique_lock lock(server->StateLock);
    if (server->Destroyed) {
        return -1;
    }
    if (!OpenChannel(*server, session, channelName)) {
        lock.unlock();
        DebugLog("NetworkServer: Error - WTSVirtualChannelQuery");
        return -1;
    }
    if (!StartReceiving(server, mode)) {
        return -1;
    }
    // In time for the first open message: the new thread needs the lock to read.
    TunnelPort = port;
    lock.unlock();

    DebugLog("NetworkServer: Success Network Server");
    return 0;
}

void TakeServerApart(VirtualChannelObj& server)
{
    DebugLog("NetworkServer: Started Destroying Objects");
    const Deadline deadline(kDestructionMilliseconds);
    // The last line of a loop that is ended here belongs before ours. One that ended by itself may
    // be the very reason for this call, with its handler waiting for the outcome.
    const DWORD grace = server.ReadLoopActive ? kLastLineMilliseconds : 0;
    CloseChannel(server, deadline);
    if (WaitForReceiveThread(server, deadline, grace)) {
        server.CloseReadAsyncHandle();
    }
    server.SocketTable.CloseAll();
    DebugLog("NetworkServer: End Destroying Objects");
}
