#include "channel/Tunnel.h"

#include <ws2tcpip.h>

#include <array>
#include <charconv>

#include "channel/LocalSocket.h"
#include "channel/Pump.h"
#include "channel/TunnelMessage.h"
#include "diagnostics/DebugLog.h"

namespace {

struct AddressReleaser {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressReleaser>;

AddressList LookUpLoopback(int32_t port)
{
    std::array<char, 32> service{};
    std::to_chars(service.data(), &service.back(), port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;

    addrinfo* list = nullptr;
    if (const int error = getaddrinfo("127.0.0.1", service.data(), &hints, &list)) {
        DebugLog("getaddrinfo failed: %d", error);
        return nullptr;
    }
    return AddressList(list);
}

void CloseConnection(VirtualChannelObj& server, int32_t id)
{
    if (const auto socket = server.SocketTable.Find(id).value_or(nullptr)) {
        socket->Close();
    }
    server.SocketTable.Set(id, nullptr);
}

int DestroySocket(VirtualChannelObj& server, int32_t id)
{
    const auto entry = server.SocketTable.Find(id);
    if (entry && !*entry) {
        return -1;
    }
    DebugLog("DestroySocket(): Destroying socket for Id(%d)", id);
    CloseConnection(server, id);
    return 0;
}

int InitializeSocket(const SharedServer& server, int32_t id, int32_t port)
{
    const AddressList address = LookUpLoopback(port);
    if (!address) {
        return -1;
    }
    if (server->SocketTable.Find(id)) {
        DestroySocket(*server, id);
    }

    const auto socket =
        LocalSocket::Create(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (!socket) {
        DebugLog("Error at socket(): %ld", long{WSAGetLastError()});
        CloseConnection(*server, id);
        return -1;
    }
    // In the table before the connect, so that destruction ends that with the other sockets.
    if (server->SocketTable.Set(id, socket) &&
        socket->Connect(address->ai_addr, static_cast<int>(address->ai_addrlen))) {
        DebugLog("Created Socket for connection(%d)with id=%d", id, socket->Value());
        if (StartPump(server, id, socket)) {
            return 0;
        }
    }
    DebugLog("InitializeSocket(): Destroying socket for Id(%d)", id);
    CloseConnection(*server, id);
    return -1;
}

// False when the payload could not be read: there is no telling where the next message begins.
bool RelayData(VirtualChannelObj& server, const TunnelHeader& header, char* buffer)
{
    DebugLog("KT_TCP_DATA: Trying to read data with size %d bytes", header.Length);
    const auto entry = server.SocketTable.Find(header.SocketId);
    if (!entry) {
        DebugLog("ERROR:SOCKET(%d) IS NOT AVAILABLE FOR CONNECTION ID =%d", 0, header.SocketId);
    }

    uint32_t count = 0;
    if (header.Length < 0 || header.Length > kTunnelBufferSize ||
        ReadFileWrapper(server, buffer, header.Length, &count) != 0) {
        DebugLog("KT_TCP_DATA: Failed in reading");
        return false;
    }
    DebugLog("KT_TCP_DATA: Read %d bytes", count);

    const auto socket = entry.value_or(nullptr);
    if (socket && socket->WriteDataToSocket(buffer, header.Length) > 0) {
        DebugLog("WriteDataToSocket success(CID:%d, SID:%d, Len=%d)", header.Command,
                 header.SocketId, header.Length);
    } else {
        DebugLog("KT_TCP_DATA:Failed to WriteDataToSocket for %d", header.SocketId);
    }
    return true;
}

bool HandleMessage(const SharedServer& server, char* buffer)
{
    TunnelHeader header{};
    uint32_t count = 0;
    if (ReadFileWrapper(*server, &header, sizeof header, &count) != 0) {
        return false;
    }
    DebugLog("ReadDataFromClient command received(CID:%d, SID:%d, Len=%d)", header.Command,
             header.SocketId, header.Length);

    switch (header.Command) {
    case KT_TCP_OPEN:
        DebugLog("Received KT_TCP_OPEN with SocketID:%d", header.SocketId);
        InitializeSocket(server, header.SocketId, TunnelPort);
        return true;
    case KT_TCP_CLOSE:
        DebugLog("Received KT_TCP_CLOSE with SocketID:%d", header.SocketId);
        DestroySocket(*server, header.SocketId);
        return true;
    case KT_TCP_DATA:
        return RelayData(*server, header, buffer);
    default:
        DebugLog("ReadDataFromClient: UNKNOWN COMMAND");
        return true;
    }
}

}  // namespace

int ReadDataFromClient(const SharedServer& server)
{
    if (!server->ChannelFileHandle) {
        DebugLog("NetworkServer: (ReadDataFromClient)Error in VC Handle");
        return -1;
    }
    const TunnelBuffer buffer = AllocateTunnelBuffer();
    while (buffer && HandleMessage(server, buffer.get())) {
    }
    return -1;
}
