#include "tests/channel/ChannelTest.h"

namespace {

using Registry = ChannelTest;

TEST_F(Registry, LogsAServersLifeAndReplacesOneOfTheSameName)
{
    HostedServer first(kCommands);
    EXPECT_THAT(LinesThrough(kLoopBegan),
                testing::UnorderedElementsAre("NetworkServer: Starting Initialize Network Server",
                                              "NetworkServer: Success Network Server", kLoopBegan));
    EXPECT_EQ(SetWindowHandle(first.Id, nullptr), 0);
    EXPECT_THAT(m_Log.Take(), ElementsAre("NetworkServer: Setting Window Handle"));

    // Leaves the first server waiting in the middle of a header.
    first.Client.Write("12345");
    first.Client.Flush();
    RemoteClient client(first.Name);
    int second = 0;
    ASSERT_EQ(InitializeNetworkServer(first.Name.c_str(), kCommands, 0, &second), 0);
    auto lines = m_Log.Take();
    lines.resize(8);
    EXPECT_THAT(lines, ElementsAre("NetworkServer: Destroying Network Server",
                                   "NetworkServer: Started Destroying Objects",
                                   "NetworkServer: Closing Virtual Channel",
                                   "NetworkServer: (ReadFileWrapper)Error in ReadFile(1) - 995",
                                   kLoopEnded, "NetworkServer: Closing ReadAsyncHandle",
                                   "NetworkServer: End Destroying Objects",
                                   "NetworkServer: Starting Initialize Network Server"));
    EXPECT_EQ(second, first.Id + 1);
    EXPECT_EQ(first.Client.Receive(), std::nullopt);

    // The old id no longer reaches the name.
    EXPECT_EQ(SetWindowHandle(first.Id, nullptr), -1);
    DestroyNetworkServer(first.Id);
    EXPECT_EQ(SendCommand(second, {0, 1, 0}), 0);
    EXPECT_EQ(client.Receive(), (Message{0, 1, 0}));
    DestroyNetworkServer(second);
    EXPECT_EQ(HostedServer(kCommands).Id, second + 1);
}

TEST_F(Registry, RefusesUnknownIdsAndNullArguments)
{
    int id = -9;
    EXPECT_EQ(InitializeNetworkServer(nullptr, kCommands, 0, &id), -1);
    EXPECT_EQ(InitializeNetworkServer("NAME", kCommands, 0, nullptr), -1);
    EXPECT_EQ(id, -9);
    EXPECT_EQ(SetWindowHandle(0, nullptr), -1);
    EXPECT_EQ(SendCommand(0, {0, 1, 0}), -1);
    EXPECT_EQ(DestroyNetworkServer(0), 0);
    EXPECT_THAT(m_Log.Take(), ElementsAre("NetworkServer: Destroying Network Server"));
}

TEST_F(Registry, KeepsAFailedServerRegisteredAndTheTunnelPortAsItWas)
{
    const Listener listener;
    HostedServer tunnel(kTunnel, listener.Port());
    SkipStart();

    const std::string noQuery = "NetworkServer: Error - WTSVirtualChannelQuery";
    const std::string channel = "NetworkServer: Closing Virtual Channel";
    const std::string event = "NetworkServer: Closing ReadAsyncHandle";
    const struct {
        const char* Failing;
        std::vector<std::string> Complaint;
        std::vector<std::string> Closed;
    } cases[] = {
        {"ProcessIdToSessionId", {"NetworkServer: Error - Cannot retreive session id"}, {}},
        {"WTSVirtualChannelOpen", {noQuery}, {}},
        {"WTSVirtualChannelQuery", {noQuery}, {channel}},
        {"CreateEventA", {}, {channel}},
        {"CreateThread", {}, {channel, event}},
    };
    int expectedId = tunnel.Id;
    for (auto [failing, complaint, closed] : cases) {
        SCOPED_TRACE(failing);
        const RemoteClient client("FAILS");
        const ImportPatch patch(failing, Fail);
        int id = 0;
        EXPECT_EQ(InitializeNetworkServer("FAILS", kTunnel, 1, &id), -1);
        EXPECT_EQ(id, ++expectedId);
        complaint.insert(complaint.begin(), "NetworkServer: Starting Initialize Network Server");
        EXPECT_EQ(m_Log.Take(), complaint);

        EXPECT_EQ(SetWindowHandle(id, nullptr), 0);
        EXPECT_EQ(SendCommand(id, {0, 1, 0}), closed.empty() ? -1 : 0);
        m_Log.Take();

        DestroyNetworkServer(id);
        closed.insert(closed.begin(), {"NetworkServer: Destroying Network Server",
                                       "NetworkServer: Started Destroying Objects"});
        closed.emplace_back("NetworkServer: End Destroying Objects");
        EXPECT_EQ(m_Log.Take(), closed);
    }
    tunnel.Client.Send(Open(1));
    listener.Accept();
}

TEST_F(Registry, SendsEveryTunnelToThePortOfTheLatestServerOfAnyMode)
{
    const Listener earlier;
    const Listener later;
    HostedServer tunnel(0, earlier.Port());
    tunnel.Client.Send(Open(1));
    earlier.Accept();

    const HostedServer commands(kCommands, later.Port());
    tunnel.Client.Send(Open(2));
    later.Accept();
}

}  // namespace
