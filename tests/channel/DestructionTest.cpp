#include <atomic>
#include <future>

#include "tests/channel/ChannelTest.h"
#include "tests/channel/harness/Storm.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

// The stand-in aborts the process when a channel is closed under a call, or used afterwards.
namespace {

constexpr const char* kReadFailed = "NetworkServer: (ReadFileWrapper)Error in ReadFile";
constexpr const char* kDestroyed = "NetworkServer: End Destroying Objects";

using Destruction = ChannelTest;

// While it lives, counts the library's waits of a second or more that nothing but their limit ends.
class StallWatch {
public:
    StallWatch() { Count = 0; }

    static inline std::atomic<int> Count;
    static inline const Signal AwaitsCondition;

private:
    static void Note(DWORD limit, bool ranOut) { Count += ranOut && limit >= 1000 ? 1 : 0; }

    static BOOL AwaitCondition(CONDITION_VARIABLE* condition, SRWLOCK* lock, DWORD limit,
                               ULONG flags)
    {
        AwaitsCondition.Set();
        const BOOL woken = SleepConditionVariableSRW(condition, lock, limit, flags);
        Note(limit, !woken);
        return woken;
    }

    static DWORD AwaitObject(HANDLE object, DWORD limit)
    {
        const DWORD result = WaitForSingleObject(object, limit);
        Note(limit, result == WAIT_TIMEOUT);
        return result;
    }

    ImportPatch m_Conditions{"SleepConditionVariableSRW", AwaitCondition};
    ImportPatch m_Objects{"WaitForSingleObject", AwaitObject};
};

// Makes the log handler run `action` within the first line that begins with `prefix`.
void OnLine(std::string_view prefix, std::function<void()> action)
{
    static std::string_view s_prefix;
    static std::function<void()> s_action;
    static std::atomic<bool> s_due;
    s_prefix = prefix;
    s_action = std::move(action);
    s_due = true;
    SetDebugHandler([](char* line) {
        if (std::string_view(line).starts_with(s_prefix) && s_due.exchange(false)) {
            s_action();
        }
    });
}

TEST_F(Destruction, OfAnIdleServerSitsOutNoLimit)
{
    const StallWatch stalls;
    for (const int mode : {kCommands, kTunnel}) {
        const ReadWatch reads;
        const HostedServer server(mode);
        ASSERT_TRUE(ReadWatch::Pending.Wait());
        // The loop ends only when destruction is waiting for it, and so has to wake it.
        OnLine(kReadFailed, [] { EXPECT_TRUE(StallWatch::AwaitsCondition.Wait()); });
        DestroyNetworkServer(server.Id);
        EXPECT_EQ(StallWatch::Count, 0);
        EXPECT_EQ(standin::OpenChannels(), 0);
    }
}

TEST_F(Destruction, DoesNotWaitForTheLastLineOfALoopThatHasEnded)
{
    const StallWatch stalls;
    Gate gate;
    OnLine(kLoopEnded, [&] { gate.Enter(); });
    HostedServer server(kCommands);
    server.Client.Disconnect();
    gate.WaitUntilEntered();

    LogCapture log(SetDebugHandler);
    DestroyNetworkServer(server.Id);
    EXPECT_EQ(StallWatch::Count, 0);
    EXPECT_THAT(log.Take(), Not(Contains(kReleased)));
    gate.Open();
    EXPECT_TRUE(log.WaitFor(kReleased));
}

TEST_F(Destruction, OnTheReceiveThreadNeverWaitsForThatThread)
{
    const std::pair<int, const char*> cases[] = {
        {kCommands, kLoopBegan},     {kCommands, "NetworkServer: Received Command from Client"},
        {kCommands, kReadFailed},    {kCommands, kLoopEnded},
        {kTunnel, "Created Socket"}, {kTunnel, "KT_TCP_DATA: Trying to read"},
    };
    const Listener listener;
    const StallWatch stalls;
    for (const auto& [mode, line] : cases) {
        SCOPED_TRACE(line);
        RemoteClient client("AGAIN");
        client.Write(Open(1).Bytes() + Data(1, "x").Bytes());
        client.Write("");  // Ends the loop.

        // The host reconnects, which destroys the server that is logging.
        const Signal done;
        int second = 0;
        OnLine(line, [&] {
            const RemoteClient next("AGAIN");
            EXPECT_EQ(InitializeNetworkServer("AGAIN", kCommands, 0, &second), 0);
            done.Set();
        });
        int first = 0;
        EXPECT_EQ(InitializeNetworkServer("AGAIN", mode, listener.Port(), &first), 0);
        ASSERT_TRUE(done.Wait());
        EXPECT_EQ(StallWatch::Count.exchange(0), 0);
        DestroyNetworkServer(second);
        ExpectNothingLeft();
    }
}

TEST_F(Destruction, WaitsForAReceiveLoopThatHasNotBegun)
{
    static HANDLE thread;
    const ImportPatch patch(
        "CreateThread", +[](void*, SIZE_T, LPTHREAD_START_ROUTINE routine, void* argument) {
            return thread = CreateThread(nullptr, 0, routine, argument, CREATE_SUSPENDED, nullptr);
        });
    for (const auto& [mode, loop] : {std::pair(kCommands, "(ReadCommandFromClient)"),
                                     std::pair(kTunnel, "(ReadDataFromClient)")}) {
        const HostedServer server(mode);
        m_Log.Take();
        const std::jthread destroyer(DestroyNetworkServer, server.Id);
        LinesThrough("NetworkServer: Closing Virtual Channel");
        ResumeThread(thread);
        EXPECT_THAT(
            LinesThrough(kDestroyed),
            ElementsAre(kLoopBegan, "NetworkServer: " + std::string(loop) + "Error in VC Handle",
                        kLoopEnded, kReleased, kDestroyed));
    }
}

TEST_F(Destruction, EndsAReadThatBeginsOnlyAfterTheLastCancelling)
{
    static Gate gate;
    const ImportPatch patch(
        "ReadFile", +[](HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* request) {
            gate.Enter();
            return ReadFile(file, buffer, count, read, request);
        });
    const HostedServer server(kCommands);
    gate.WaitUntilEntered();

    // Destruction's own attempts find nothing to cancel.
    const ImportPatch tooEarly(
        "CancelIoEx", +[](HANDLE file, OVERLAPPED* request) {
            return request ? CancelIoEx(file, request) : FALSE;
        });
    const std::jthread destroyer(DestroyNetworkServer, server.Id);
    LinesThrough("NetworkServer: Closing Virtual Channel");
    gate.Open();
    EXPECT_TRUE(m_Log.WaitFor(kLoopEnded));
}

TEST_F(Destruction, CancelsAWriteThatBeginsOnlyAfterTheChannelWasToldToClose)
{
    Gate gate;
    standin::ChannelHooks hooks;
    hooks.OnWrite = [&](ULONG size) {
        gate.Enter();
        return size;
    };
    const HostedServer server(kCommands, 0, hooks);
    // More than the channel holds, and the client does not read.
    auto sent = std::async(std::launch::async, SendCommand, server.Id,
                           Message{0, 1, 1 << 20, std::string(1 << 20, 'x')});
    gate.WaitUntilEntered();

    const std::jthread destroyer(DestroyNetworkServer, server.Id);
    EXPECT_TRUE(m_Log.WaitFor(kLoopEnded));
    gate.Open();
    EXPECT_EQ(sent.get(), -1);
}

TEST_F(Destruction, LeavesTheChannelToAWriteThatCannotBeCancelledAndRefusesTheOneBehindIt)
{
    Gate gate;
    int writes = 0;
    standin::ChannelHooks hooks;
    hooks.OnWrite = [&](ULONG) {
        if (++writes == 1) {
            gate.Enter();
        }
        return std::nullopt;
    };
    const HostedServer server(kCommands, 0, hooks);
    const std::jthread sender(SendCommand, server.Id, Message{0, 1, 0});
    gate.WaitUntilEntered();
    const WriterWatch writers;
    auto behind = std::async(std::launch::async, SendCommand, server.Id, Message{0, 2, 0});
    EXPECT_TRUE(WriterWatch::Queued.Wait());

    EXPECT_EQ(DestroyNetworkServer(server.Id), 0);
    EXPECT_EQ(standin::OpenChannels(), 1);
    gate.Open();
    EXPECT_EQ(behind.get(), -1);
    EXPECT_EQ(writes, 1);
}

TEST_F(Destruction, ClosesAChannelThatIsStillOpeningBeforeItsNameOpensAgain)
{
    Gate gate;
    standin::ChannelHooks hooks;
    hooks.OnOpen = [&] { gate.Enter(); };
    RemoteClient firstClient("TWICE", hooks);
    int first = 0;
    const std::jthread opener(InitializeNetworkServer, "TWICE", kCommands, 0, &first);
    gate.WaitUntilEntered();

    const RemoteClient secondClient("TWICE");
    int second = 0;
    auto reopened =
        std::async(std::launch::async, InitializeNetworkServer, "TWICE", kCommands, 0, &second);
    EXPECT_TRUE(m_Log.WaitFor("NetworkServer: Started Destroying Objects"));
    gate.Open();

    EXPECT_EQ(reopened.get(), 0);
    EXPECT_EQ(firstClient.Receive(), std::nullopt);
    DestroyNetworkServer(second);
}

TEST_F(Destruction, CutsABlockedSendShort)
{
    const Listener listener;
    HostedServer server(kTunnel, listener.Port());
    server.Client.Send(Open(1));
    const Peer neverReads = listener.Accept();
    BlockInSend(server.Client, 1);

    DestroyNetworkServer(server.Id);
    EXPECT_THAT(
        LinesThrough(kReleased),
        testing::IsSupersetOf({"KT_TCP_DATA:Failed to WriteDataToSocket for 1", kLoopEnded}));
}

TEST_F(Destruction, CutsAConnectShort)
{
    // This listener's queue is full with two connections, and Linux keeps a third one waiting.
    const Listener listener(1);
    HostedServer server(kTunnel, listener.Port());
    server.Client.Write(Open(1).Bytes() + Open(2).Bytes() + Open(3).Bytes());
    ASSERT_TRUE(m_Log.WaitFor("Received KT_TCP_OPEN with SocketID:3"));

    DestroyNetworkServer(server.Id);
    EXPECT_THAT(LinesThrough(kReleased),
                Contains("InitializeSocket(): Destroying socket for Id(3)"));
    EXPECT_TRUE(listener.Accept().HasEnded());
}

TEST_F(Destruction, LetsNoSocketInAfterTheOthersWereClosed)
{
    const Listener listener;
    HostedServer server(kTunnel, listener.Port());
    static Gate gate;
    const ImportPatch patch(
        "socket", +[](int family, int type, int protocol) {
            gate.Enter();
            return socket(family, type, protocol);
        });
    server.Client.Send(Open(1));
    gate.WaitUntilEntered();

    DestroyNetworkServer(server.Id);
    gate.Open();
    EXPECT_THAT(LinesThrough(kReleased), Not(Contains(StartsWith("Created Socket"))));
}

// A copy of the DLL, since this program's own import would keep the original loaded.
TEST_F(Destruction, FromTheWindowProcedureLeavesTheCommandAndTheLibraryToTheReceiveThread)
{
    const TempFolder folder;
    std::filesystem::copy_file(BesideProgram("Castrel.dll"), folder / "Copy.dll");
    HMODULE library = LoadLibraryW((folder / "Copy.dll").c_str());
    const auto initialize =
        GetExport<decltype(InitializeNetworkServer)>(library, "InitializeNetworkServer");
    const auto setWindow = GetExport<decltype(SetWindowHandle)>(library, "SetWindowHandle");
    const auto destroy = GetExport<decltype(DestroyNetworkServer)>(library, "DestroyNetworkServer");

    HostWindow window;
    RemoteClient client("COPY");
    int id = 0;
    ASSERT_EQ(initialize("COPY", kCommands, 0, &id), 0);
    EXPECT_EQ(id, 1);
    setWindow(id, window.Handle());

    const Message command{0, 35, 7, "goodbye"};
    client.Send(command);
    const auto unload = [&] {
        EXPECT_EQ(destroy(id), 0);
        EXPECT_EQ(standin::OpenChannels(), 0);
        FreeLibrary(library);
        EXPECT_EQ(GetModuleHandleA("Copy.dll"), library);
    };
    EXPECT_EQ(window.Next(unload), command);
    window.DropUntil([] { return !GetModuleHandleA("Copy.dll"); });
}

TEST(Storm, EndsWithNothingLeaked)
{
    EXPECT_EQ(FindLeaks([] { RunStorm(40, 1); }, [] { RunStorm(200, 2); }), "");
}

}  // namespace
