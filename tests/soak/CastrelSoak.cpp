#include <gtest/gtest.h>

#include <map>

#include "Castrel.h"
#include "tests/channel/harness/HostWindow.h"
#include "tests/channel/harness/Loopback.h"
#include "tests/channel/harness/RemoteClient.h"
#include "tests/channel/harness/Storm.h"
#include "tests/soak/Soak.h"

namespace {

// Fifty at a time, each connection has its own bytes echoed. Ids are used again and again.
void OpenAndClose(int connections)
{
    constexpr int kAtOnce = 50;
    const LocalServer echo(Echo);
    HostedServer server(CASTREL_TUNNEL_CHANNEL, echo.Port());
    std::mt19937 random(SoakSeed());
    for (int done = 0; done < connections; done += kAtOnce) {
        std::map<int32_t, std::string> owed;
        for (int count = 0; count < kAtOnce; ++count) {
            const int32_t id = (done + count) % 777;
            owed[id] = RandomBytes(1 + random() % 1000, random());
            server.Client.Write(Open(id).Bytes() + Data(id, owed[id]).Bytes());
        }
        while (!owed.empty()) {
            const Message answer = server.Client.Receive().value();
            std::string& rest = owed.at(answer.Id);
            ASSERT_TRUE(rest.starts_with(answer.Payload)) << answer;
            if (rest.erase(0, answer.Size).empty()) {
                owed.erase(answer.Id);
                server.Client.Send(Close(answer.Id));
            }
        }
    }
}

// Each connection is replaced by the next just as its peer speaks. The peer of the next one has
// spoken by then too, and that byte must reach the client.
void ReplaceUnderTraffic(int connections)
{
    const Listener listener;
    HostedServer server(CASTREL_TUNNEL_CHANNEL, listener.Port());
    server.Client.Send(Open(0));
    for (int32_t id = 0; id < connections; ++id) {
        const Peer peer = listener.Accept();
        peer.Send("a");
        while (server.Client.Receive().value() != Data(id, "a")) {
        }
        server.Client.Write(Close(id).Bytes() + Open(id + 1).Bytes());
        peer.Send("b");
    }
}

std::atomic<int> g_loopsEnded;

// Every stream is read to its end, or to the point where the server gives up on it.
void FeedRandomBytes(int streams)
{
    const LocalServer echo(Echo);
    HostWindow window;
    SetDebugHandler([](char* line) {
        g_loopsEnded += std::string_view(line) == "NetworkServer: Exiting Receive VC Thread";
    });
    std::mt19937 random(SoakSeed());
    for (int stream = 0; stream < streams; ++stream) {
        const int ended = g_loopsEnded;
        HostedServer server(stream % 2 ? CASTREL_COMMAND_CHANNEL : CASTREL_TUNNEL_CHANNEL,
                            echo.Port());
        SetWindowHandle(server.Id, window.Handle());
        server.Client.Write(random() % 2 ? HostileStream(random)
                                         : RandomBytes(random() % 20'000, random()));
        server.Client.Disconnect();
        window.DropUntil([&] { return g_loopsEnded > ended; });
    }
    SetDebugHandler(nullptr);
}

TEST(CastrelSoak, TenThousandConnections)
{
    EXPECT_EQ(FindLeaks([] { OpenAndClose(100); }, [] { OpenAndClose(SoakRounds(10'000)); }), "");
}

TEST(CastrelSoak, ConnectionsClosedAsTheirBytesArrive)
{
    EXPECT_EQ(
        FindLeaks([] { ReplaceUnderTraffic(20); }, [] { ReplaceUnderTraffic(SoakRounds(4000)); }),
        "");
}

TEST(CastrelSoak, AThousandServersUnderTraffic)
{
    EXPECT_EQ(FindLeaks([] { RunStorm(40, 0); }, [] { RunStorm(SoakRounds(1000), SoakSeed()); }),
              "");
}

TEST(CastrelSoak, RandomBytesIntoBothKindsOfChannel)
{
    EXPECT_EQ(FindLeaks([] { FeedRandomBytes(20); }, [] { FeedRandomBytes(SoakRounds(2000)); }),
              "");
}

}  // namespace
