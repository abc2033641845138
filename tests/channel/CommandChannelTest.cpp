#include <limits>

#include "tests/channel/ChannelTest.h"

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

using CommandChannel = ChannelTest;

TEST_F(CommandChannel, DeliversCommandsInOrderAndLogsAllButTheQuietOnes)
{
    HostWindow window;
    HostedServer server(kCommands);
    ASSERT_EQ(SetWindowHandle(server.Id, window.Handle()), 0);
    SkipStart();

    const Message commands[] = {
        {-7, 1, 3, {"a\0b", 3}},
        {0, 14, 0},
        {0, 42, 0},
        {1, 15, 1, "x"},
        {2, 4102, -5},
        {3, 18, 0},
        {4, 4099, 0},
        {5, 17, 300'001, RandomBytes(300'001, 1)},
    };
    const std::jthread client([&] {
        std::string stream;
        for (const Message& command : commands) {
            stream += command.Bytes();
        }
        server.Client.Write(stream);
    });
    for (const Message& command : commands) {
        EXPECT_EQ(window.Next(), command);
    }
    const std::string received = "NetworkServer: Received Command from Client - ";
    EXPECT_THAT(m_Log.Take(), ElementsAre(received + "CLIENT_LOADURL (data size = 3)",
                                          received + "CLIENT_SEEKKINETRA (data size = 0)",
                                          received + "SERVER_NEWWINRECT (data size = -5)",
                                          received + "Unknown Command Id (data size = 0)",
                                          received + "CLIENT_GETICON (data size = 300001)"));
}

TEST_F(CommandChannel, LosesCommandsWhileThereIsNoWindowAndGathersOneThatComesByteByByte)
{
    HostWindow window;
    HostedServer server(kCommands);
    server.Client.Send({0, 1, 4, "lost"});

    const Message command{9, 2, 5, "whole"};
    const std::string bytes = command.Bytes();
    for (const char byte : bytes.substr(0, bytes.size() - 1)) {
        server.Client.Write({&byte, 1});
        server.Client.Flush();
    }
    SetWindowHandle(server.Id, window.Handle());
    server.Client.Write(bytes.substr(bytes.size() - 1));
    EXPECT_EQ(window.Next(), command);
}

TEST_F(CommandChannel, ReadsOnInAChunkThatIsLongerThanTheRequest)
{
    HostWindow window;
    const ReadWatch reads;
    HostedServer server(kCommands);
    SetWindowHandle(server.Id, window.Handle());
    ASSERT_TRUE(ReadWatch::Pending.Wait());

    // The first header's read completes later. The second is there before its read, which comes
    // only when the window has taken the first command.
    const Message commands[] = {{1, 2, 5, "later"}, {3, 4, 7, "at once"}};
    for (const Message& command : commands) {
        server.Client.Send(command);
    }
    for (const Message& command : commands) {
        EXPECT_EQ(window.Next(), command);
    }
}

TEST_F(CommandChannel, StopsAtAFailedOrEmptyReadWithoutDeliveringHalfACommand)
{
    for (const bool disconnect : {true, false}) {
        HostedServer server(kCommands);
        SkipStart();
        server.Client.Send({0, 1, 10, "half"});
        server.Client.Flush();
        if (disconnect) {
            server.Client.Disconnect();
        } else {
            server.Client.Write("");
        }
        EXPECT_THAT(
            LinesThrough(kLoopEnded),
            ElementsAre("NetworkServer: (ReadFileWrapper)Error in ReadFile(1) - " +
                            std::to_string(disconnect ? ERROR_BROKEN_PIPE : ERROR_HANDLE_EOF),
                        kLoopEnded));
        DestroyNetworkServer(server.Id);
        LinesThrough(kReleased);
    }
}

TEST_F(CommandChannel, CommitsMemoryForTheBytesThatArriveNotForTheSizeClaimed)
{
    HostedServer server(kCommands);
    SkipStart();
    const ProcessUsage before = MeasureProcessUsage();
    server.Client.Send({0, 1, kLargest, std::string(100'000, 'x')});
    server.Client.Flush();
    EXPECT_LT(MeasureProcessUsage().HeapBytes - before.HeapBytes, 1 << 20);
}

TEST_F(CommandChannel, StopsWhenAPayloadCannotBeAllocated)
{
    HostedServer server(kCommands);
    SkipStart();
    const ImportPatch patch(
        "malloc", +[](size_t size) { return size > 5000 ? nullptr : malloc(size); });
    EXPECT_EQ(SendCommand(server.Id, {0, 1, 6000, std::string(6000, 'x')}), -1);
    server.Client.Send({0, 1, 6000});
    EXPECT_THAT(LinesThrough(kLoopEnded),
                ElementsAre("NetworkServer: Memory allocation error in SendVCCommand",
                            "NetworkServer: (ReadCommandFromClient) Error is allocating memory #1",
                            kLoopEnded));
}

TEST_F(CommandChannel, SendsEachValidCommandInOneWriteAndNothingOfTheOthers)
{
    std::vector<ULONG> writes;
    standin::ChannelHooks hooks;
    hooks.OnWrite = [&](ULONG size) { return writes.emplace_back(size); };
    HostedServer server(kCommands, 0, hooks);
    SkipStart();

    EXPECT_EQ(SendVCCommand(server.Id, nullptr, "", 0), -1);
    EXPECT_EQ(SendCommand(server.Id, {0, 1, 1}), -1);
    EXPECT_THAT(m_Log.Take(), IsEmpty());
    for (const int32_t size : {-1, kLargest - 11, kLargest}) {
        EXPECT_EQ(SendCommand(server.Id, {0, 1, size, "x"}), -1);
        EXPECT_THAT(m_Log.Take(),
                    ElementsAre("NetworkServer: Memory allocation error in SendVCCommand"));
    }

    for (const Message& command : {Message{-1, 4098, 3, "url"}, {0, 4096, 0}, {0, 4099, 1, "5"}}) {
        EXPECT_EQ(SendCommand(server.Id, command), 0);
        EXPECT_EQ(server.Client.Receive(), command);
    }
    EXPECT_THAT(writes, ElementsAre(15, 12, 13));
    EXPECT_THAT(
        m_Log.Take(),
        ElementsAre("NetworkServer: Success in Sending command SERVER_CURRENT_URL(datasize=3)",
                    "NetworkServer: Success in Sending command SERVER_INIT_CLIENT(datasize=0)"));
}

TEST_F(CommandChannel, ReportsARefusedOrShortWriteEvenOfAQuietCommand)
{
    std::optional<ULONG> taken;
    standin::ChannelHooks hooks;
    hooks.OnWrite = [&](ULONG) { return taken; };
    HostedServer server(kCommands, 0, hooks);
    SkipStart();

    EXPECT_EQ(SendCommand(server.Id, {0, 4099, 2, "50"}), -1);
    taken = 13;
    EXPECT_EQ(SendCommand(server.Id, {0, 4099, 2, "50"}), -1);
    const std::string failure =
        "NetworkServer: Failure in Sending command SERVER_PROGRESS(datasize=2);err id:";
    EXPECT_THAT(m_Log.Take(), ElementsAre(failure + std::to_string(standin::kRefusedWriteError),
                                          failure + std::to_string(ERROR_WRITE_FAULT)));
}

}  // namespace
