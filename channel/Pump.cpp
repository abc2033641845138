#include "channel/Pump.h"

#include <cstring>
#include <utility>

#include "channel/LocalSocket.h"
#include "channel/Thread.h"
#include "channel/TunnelMessage.h"
#include "diagnostics/DebugLog.h"

namespace {

constexpr int kMaxPayload = kTunnelBufferSize - sizeof(TunnelHeader);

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
    for (;;) {
        DebugLog("ReadDataFromServer: Trying to get data from socket");
        uint32_t count = 0;
        if (pump.Socket->ReadDataFromSocket(payload, kMaxPayload, &count) != 0 ||
            pump.Socket->IsClosed()) {
            return;
        }
        const TunnelHeader header{KT_TCP_DATA, pump.SocketId, static_cast<int32_t>(count)};
        std::memcpy(message, &header, sizeof header);
        const uint32_t size = sizeof header + count;
        if (WriteFileWrapper(*pump.Server, message, size) != 0) {
            DebugLog("ERROR - COULD NOT SEND DATA; LENGTH= %d", size);
            return;
        }
    }
}

void VirtualChannelSendThread(const SendThreadParam& pump)
{
    DebugLog("NetworkServer: Initializing VirtualChannelSendThread");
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
