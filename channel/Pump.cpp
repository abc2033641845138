#include "channel/Pump.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "channel/LocalSocket.h"
#include "channel/Thread.h"
#include "channel/TunnelMessage.h"
#include "diagnostics/DebugLog.h"

namespace {

constexpr int kMaxPayload = kTunnelBufferSize - sizeof(TunnelHeader);
constexpr int kFirstCapacity = 64 * 1024;

struct SendThreadParam {
    int32_t SocketId;
    SharedServer Server;
    std::shared_ptr<LocalSocket> Socket;
    TunnelBuffer Message;
};

void ReadDataFromServer(const SendThreadParam& pump)
{
    if (!pump.Server->ChannelFileHandle) {
        DebugLog("NetworkServer: (ReadDataFromServer)Error in VC Handle");
        return;
    }
    // The payload is received behind the header's place, so that the message leaves without a copy.
    char* const message = pump.Message.get();
    char* const payload = message + sizeof(TunnelHeader);
    // The system may touch every page that a receive is offered, so the offer grows with the
    // traffic.
    for (int capacity = kFirstCapacity;;) {
        DebugLog("ReadDataFromServer: Trying to get data from socket");
        uint32_t count = 0;
        if (pump.Socket->ReadDataFromSocket(payload, capacity, &count) != 0) {
            return;
        }
        const TunnelHeader header{KT_TCP_DATA, pump.SocketId, static_cast<int32_t>(count)};
        std::memcpy(message, &header, sizeof header);
        const uint32_t size = sizeof header + count;
        const WriteOutcome outcome = WriteFileWrapper(*pump.Server, *pump.Socket, message, size);
        if (outcome == WriteOutcome::Failed) {
            DebugLog("ERROR - COULD NOT SEND DATA; LENGTH= %d", size);
        }
        if (outcome != WriteOutcome::Sent) {
            return;
        }
        capacity = std::clamp(2 * static_cast<int>(count), capacity, kMaxPayload);
    }
}

// A pump needs a few pages of stack, but a thread's start may have touched many more: nearly 1 MiB
// under Wine. This tells the system that their content is of no interest.
void DiscardUnusedStack()
{
    constexpr ptrdiff_t kKept = ptrdiff_t{32} * 1024;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"  // GCC 12 takes the TEB's offset for an address.
    auto* const lowest = static_cast<char*>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackLimit);
#pragma GCC diagnostic pop
    const ptrdiff_t unused = static_cast<char*>(__builtin_frame_address(0)) - lowest - kKept;
    if (unused > 0) {
        VirtualAlloc(lowest, unused, MEM_RESET, PAGE_READWRITE);
    }
}

void VirtualChannelSendThread(const SendThreadParam& pump)
{
    DebugLog("NetworkServer: Initializing VirtualChannelSendThread");
    DiscardUnusedStack();
    ReadDataFromServer(pump);
}

}  // namespace

bool StartPump(const SharedServer& server, int32_t socketId, std::shared_ptr<LocalSocket> socket)
{
    SendThreadParam param{socketId, server, std::move(socket), AllocateTunnelBuffer()};
    if (!param.Message) {
        return false;
    }
    server->LastSendThread =
        StartThread([pump = std::move(param)] { VirtualChannelSendThread(pump); });
    return server->LastSendThread != nullptr;
}
