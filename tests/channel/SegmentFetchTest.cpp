// The two libraries as the product uses them: one writes the stream, and the other carries it.
#include <future>

#include "tests/channel/ChannelTest.h"
#include "tests/support/Process.h"
#include "tests/support/TestSession.h"

namespace {

using SegmentFetch = ChannelTest;

// Answers each "GET /NAME" of one connection with that file.
void ServeFiles(const Peer& connection, const TempFolder& folder)
{
    std::string request;
    for (std::string bytes; !(bytes = connection.ReceiveSome()).empty();) {
        if ((request += bytes).ends_with("\r\n\r\n")) {
            const size_t name = request.find('/') + 1;
            const std::string file =
                ReadWholeFile(folder / request.substr(name, request.find(' ', name) - name));
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) +
                            "\r\n\r\n" + file);
            request.clear();
        }
    }
}

// The remote client's share: carries one connection of its own machine over the channel. Ends once
// both the connection and the channel have.
void Forward(const Peer& connection, RemoteClient& client)
{
    const auto answers = std::async(std::launch::async, [&] {
        while (const auto message = client.Receive()) {
            connection.Send(message->Payload);
        }
    });
    client.Send(Open(1));
    for (std::string bytes; !(bytes = connection.ReceiveSome()).empty();) {
        client.Send(Data(1, bytes));
    }
    client.Send(Close(1));
}

TEST_F(SegmentFetch, CurlGetsThePlaylistAndASegmentThroughTheTunnel)
{
    TestSession stream;
    ASSERT_EQ(stream.Init(), 0);
    ASSERT_EQ(stream.Feed(0, 6), 0);

    const Listener webServer;
    HostedServer tunnel(kTunnel, webServer.Port());
    const Listener clientSide;
    auto serving =
        std::async(std::launch::async, [&] { ServeFiles(webServer.Accept(), stream.Folder); });
    auto forwarding =
        std::async(std::launch::async, [&] { Forward(clientSide.Accept(), tunnel.Client); });

    const TempFolder downloads;
    const ToolResult curl = RunLinuxTool(
        {"curl", "--disable", "--silent", "--show-error", "--fail", "--noproxy", "*", "--max-time",
         "30", "--output", LinuxPath(downloads.Path()) + "/#1",
         "http://127.0.0.1:" + std::to_string(clientSide.Port()) + "/{live.m3u8,file0.ts}"});
    serving.get();
    DestroyNetworkServer(tunnel.Id);
    forwarding.get();

    ASSERT_EQ(curl.Status, 0) << curl.Errors;
    EXPECT_EQ(ReadWholeFile(downloads / "live.m3u8"), stream.Playlist());
    EXPECT_THAT(stream.Segment(0), Not(IsEmpty()));
    EXPECT_TRUE(ReadWholeFile(downloads / "file0.ts") == stream.Segment(0));
}

}  // namespace
