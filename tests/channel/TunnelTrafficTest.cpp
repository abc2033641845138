#include <future>
#include <random>

#include "tests/channel/ChannelTest.h"

namespace {

using TunnelTraffic = ChannelTest;

TEST_F(TunnelTraffic, SixtyFourConnectionsCarryTheirOwnBytesBothWaysAtOnce)
{
    constexpr int kConnections = 64;
    constexpr size_t kSize = 256 * 1024;
    const auto upstream = [](int id) { return RandomBytes(kSize, id); };
    const auto downstream = [](int id) { return RandomBytes(kSize, kConnections + id); };

    const Listener listener;
    HostedServer server(kTunnel, listener.Port());
    std::vector<std::future<std::string>> peers;
    std::vector<std::string> unsent;
    for (int id = 0; id < kConnections; ++id) {
        server.Client.Send(Open(id));
        unsent.push_back(upstream(id));
        peers.push_back(std::async(std::launch::async, [&, id, peer = listener.Accept()] {
            const std::jthread sender([&] { peer.Send(downstream(id)); });
            return peer.Receive(kSize);
        }));
    }

    const std::jthread sender([&] {
        std::mt19937 random(1);
        for (size_t left = kConnections * kSize; left > 0;) {
            const auto id = static_cast<int>(random() % kConnections);
            const std::string piece = unsent[id].substr(0, 1 + random() % 20'000);
            unsent[id].erase(0, piece.size());
            left -= piece.size();
            server.Client.Send(Data(id, piece));
        }
    });
    std::vector<std::string> received(kConnections);
    for (size_t total = 0; total < kConnections * kSize;) {
        const Message message = server.Client.Receive().value();
        ASSERT_EQ(message.Word, 3);
        received.at(message.Id) += message.Payload;
        total += message.Size;
    }
    for (int id = 0; id < kConnections; ++id) {
        EXPECT_TRUE(received[id] == downstream(id)) << id;
        EXPECT_TRUE(peers[id].get() == upstream(id)) << id;
    }
}

TEST_F(TunnelTraffic, MessagesReachTheirLargestSizeAndNoMore)
{
    const Listener listener;
    HostedServer server(kTunnel, listener.Port());
    // How much a socket holds is the system's affair, so this one has as much as is asked of it.
    const ImportPatch patch(
        "WSARecv", +[](SOCKET socket, WSABUF* buffer, DWORD, DWORD* count, DWORD* flags,
                       WSAOVERLAPPED* request) {
            if (WSARecv(socket, buffer, 1, count, flags, request, nullptr) != 0 &&
                !GetOverlappedResult(reinterpret_cast<HANDLE>(socket), request, count, TRUE)) {
                return SOCKET_ERROR;
            }
            *count = *count > 0 ? buffer->len : 0;
            return 0;
        });
    server.Client.Send(Open(1));
    const Peer peer = listener.Accept();

    const std::string largest = RandomBytes(1'048'576, 1);
    server.Client.Send(Data(1, largest));
    EXPECT_TRUE(peer.Receive(largest.size()) == largest);

    int32_t size = 0;
    for (int count = 0; count < 8; ++count) {
        peer.Send("x");
        size = server.Client.Receive().value().Size;
    }
    EXPECT_EQ(size, 1'048'564);
}

}  // namespace
