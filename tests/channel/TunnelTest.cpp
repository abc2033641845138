#include <ws2tcpip.h>

#include <future>

#include "tests/channel/ChannelTest.h"

namespace {

constexpr const char* kPumpWaits = "ReadDataFromServer: Trying to get data from socket";
constexpr const char* kUnknown = "ReadDataFromClient: UNKNOWN COMMAND";

std::string Received(const Message& message)
{
    return "ReadDataFromClient command received(CID:" + std::to_string(message.Word) +
           ", SID:" + std::to_string(message.Id) + ", Len=" + std::to_string(message.Size) + ")";
}

class Tunnel : public ChannelTest {
protected:
    Tunnel() { SkipStart(); }

    // The lines that a message causes after its first, which is checked. An unknown command behind
    // it shows when it has been dealt with, and that the stream is still in step.
    std::vector<std::string> LinesFor(const Message& message)
    {
        const Message marker{77, 0, 5};
        m_Client.Write(message.Bytes() + marker.Bytes());
        auto lines = LinesThrough(kUnknown);
        EXPECT_EQ(std::erase(lines, Received(message)), 1);
        EXPECT_EQ(std::erase(lines, Received(marker)), 1);
        std::erase(lines, kUnknown);
        return lines;
    }

    Peer Connect(int32_t id)
    {
        m_Client.Send(Open(id));
        LinesThrough(kPumpWaits);
        return m_Listener.Accept();
    }

    // Leaves the peer's pump inside the channel write of "held" until the gate opens.
    void HoldInWrite(const Peer& peer, Gate& gate)
    {
        m_OnWrite = [&gate](ULONG size) {
            if (size == kHeaderSize + 4) {
                gate.Enter();
            }
            return size;
        };
        peer.Send("held");
        gate.WaitUntilEntered();
    }

    std::function<std::optional<ULONG>(ULONG)> m_OnWrite = [](ULONG size) { return size; };
    Listener m_Listener;
    HostedServer m_Server{
        kTunnel, m_Listener.Port(), {{}, [this](ULONG size) { return m_OnWrite(size); }}};
    RemoteClient& m_Client = m_Server.Client;
};

TEST_F(Tunnel, CarriesAConnectionFromOpenToClose)
{
    const Message open{1, -7, 999};
    m_Client.Send(open);
    const Peer peer = m_Listener.Accept();
    EXPECT_THAT(LinesThrough(kPumpWaits),
                ElementsAre(Received(open), "Received KT_TCP_OPEN with SocketID:-7",
                            StartsWith("Created Socket for connection(-7)with id="),
                            "NetworkServer: Initializing VirtualChannelSendThread", kPumpWaits));

    EXPECT_THAT(
        LinesFor(Data(-7, "")),
        ElementsAre("KT_TCP_DATA: Trying to read data with size 0 bytes",
                    "KT_TCP_DATA: Read 0 bytes", "KT_TCP_DATA:Failed to WriteDataToSocket for -7"));
    EXPECT_THAT(LinesFor(Data(-7, "ping")),
                ElementsAre("KT_TCP_DATA: Trying to read data with size 4 bytes",
                            "KT_TCP_DATA: Read 4 bytes",
                            "WriteDataToSocket success(CID:3, SID:-7, Len=4)"));
    EXPECT_EQ(peer.Receive(4), "ping");

    peer.Send("pong!");
    EXPECT_EQ(m_Client.Receive(), Data(-7, "pong!"));
    EXPECT_THAT(LinesThrough(kPumpWaits),
                ElementsAre("WriteFileWrapper: Success in Sending data(size=17)", kPumpWaits));

    EXPECT_THAT(LinesFor({2, -7, 999}),
                ElementsAre("Received KT_TCP_CLOSE with SocketID:-7",
                            "DestroySocket(): Destroying socket for Id(-7)"));
    EXPECT_TRUE(peer.HasEnded());
    EXPECT_THAT(LinesFor(Close(-7)), ElementsAre("Received KT_TCP_CLOSE with SocketID:-7"));
}

TEST_F(Tunnel, DropsDataOfAnIdThatWasNeverOpenedOrIsClosed)
{
    const char* trying = "KT_TCP_DATA: Trying to read data with size 1 bytes";
    const char* read = "KT_TCP_DATA: Read 1 bytes";
    const char* failed = "KT_TCP_DATA:Failed to WriteDataToSocket for 5";
    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(LinesFor(Data(5, "x")),
                    ElementsAre(trying, "ERROR:SOCKET(0) IS NOT AVAILABLE FOR CONNECTION ID =5",
                                read, failed));
    }
    EXPECT_THAT(LinesFor(Close(5)), Contains("DestroySocket(): Destroying socket for Id(5)"));
    EXPECT_THAT(LinesFor(Data(5, "x")), ElementsAre(trying, read, failed));
}

TEST_F(Tunnel, StopsAtAnImpossibleLength)
{
    for (const int32_t length : {-1, (1 << 20) + 1}) {
        HostedServer server(kTunnel);
        SkipStart();
        server.Client.Send({3, 1, length, Open(1).Bytes()});
        EXPECT_THAT(
            LinesThrough(kLoopEnded),
            ElementsAre(Received({3, 1, length}), StartsWith("KT_TCP_DATA: Trying"),
                        StartsWith("ERROR:SOCKET"), "KT_TCP_DATA: Failed in reading", kLoopEnded));
        DestroyNetworkServer(server.Id);
        LinesThrough(kReleased);
    }
}

TEST_F(Tunnel, MarksAConnectionClosedWhenItsPumpCannotBeHad)
{
    LinesFor(Close(1));  // The receive loop has its own buffer by now.
    for (const char* failing : {"VirtualAlloc", "CreateThread"}) {
        SCOPED_TRACE(failing);
        const ImportPatch patch(failing, Fail);
        EXPECT_THAT(LinesFor(Open(1)), Contains("InitializeSocket(): Destroying socket for Id(1)"));
        EXPECT_TRUE(m_Listener.Accept().HasEnded());
        EXPECT_THAT(LinesFor(Close(1)), ElementsAre("Received KT_TCP_CLOSE with SocketID:1"));
    }
}

TEST_F(Tunnel, LogsWhyAConnectionCannotBeMadeAndTellsTheClientNothing)
{
    const auto expectFailure = [&](int32_t id, const char* line, bool markedClosed) {
        EXPECT_THAT(LinesFor(Open(id)), ElementsAre(StartsWith("Received KT_TCP_OPEN"), line));
        EXPECT_EQ(LinesFor(Close(id)).size(), markedClosed ? 1 : 2) << line;
    };
    {
        const ImportPatch patch(
            "getaddrinfo", +[] { return WSATRY_AGAIN; });
        expectFailure(1, "getaddrinfo failed: 11002", false);
    }
    {
        const ImportPatch patch(
            "socket", +[] {
                WSASetLastError(WSAEMFILE);
                return INVALID_SOCKET;
            });
        expectFailure(2, "Error at socket(): 10024", true);
    }
    const HostedServer portSetter(kCommands, 1);
    SkipStart();
    expectFailure(3, "InitializeSocket(): Destroying socket for Id(3)", true);

    DestroyNetworkServer(m_Server.Id);
    EXPECT_EQ(m_Client.Receive(), std::nullopt);
}

TEST_F(Tunnel, EndsAConnectionThoughTheHostHasStartedAProgramThatInheritsHandles)
{
    const Peer peer = Connect(1);
    char commandLine[] = "cmd.exe";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &child));
    const UniqueHandle process(child.hProcess);
    const UniqueHandle thread(child.hThread);

    m_Client.Send(Close(1));
    EXPECT_NO_THROW(EXPECT_TRUE(peer.HasEnded()));
    TerminateProcess(process.get(), 0);
}

TEST_F(Tunnel, ContinuesAPartialSend)
{
    const ImportPatch patch(
        "WSASend", +[](SOCKET socket, WSABUF* buffer, DWORD, DWORD* count, DWORD flags,
                       WSAOVERLAPPED* request) {
            buffer->len = std::min(buffer->len, 3UL);
            return WSASend(socket, buffer, 1, count, flags, request, nullptr);
        });
    const Peer peer = Connect(1);
    m_Client.Send(Data(1, "in five pieces"));
    EXPECT_EQ(peer.Receive(14), "in five pieces");
}

TEST_F(Tunnel, DeliversAllThatAPeerSentBeforeItsCloseAndStillWritesToIt)
{
    const Peer peer = Connect(1);
    const std::string answer = RandomBytes(200'000, 1);
    const std::jthread sender([&] {
        peer.Send(answer);
        shutdown(peer.Socket(), SD_SEND);
    });
    EXPECT_TRUE(m_Client.ReceiveData(1, answer.size()) == answer);
    m_Client.Send(Data(1, "thanks"));
    EXPECT_EQ(peer.Receive(6), "thanks");
}

TEST_F(Tunnel, GoesOnWhenAPeerThatHeldItUpGoesAway)
{
    Peer peer = Connect(1);
    shutdown(peer.Socket(), SD_SEND);
    BlockInSend(m_Client, 1);
    m_Client.Send(Open(2));
    peer.Close();
    m_Listener.Accept();
    EXPECT_THAT(m_Log.Take(), Contains("KT_TCP_DATA:Failed to WriteDataToSocket for 1"));
}

TEST_F(Tunnel, EndsAPumpAtARefusedOrShortWrite)
{
    for (const std::optional<ULONG> taken : {std::optional<ULONG>(), std::optional<ULONG>(15)}) {
        m_OnWrite = [=](ULONG) { return taken; };
        const Peer peer = Connect(1);
        peer.Send("data");
        const DWORD error = taken ? ERROR_WRITE_FAULT : standin::kRefusedWriteError;
        EXPECT_THAT(LinesThrough("ERROR - "),
                    ElementsAre("WriteFileWrapper: Failure in Sending data(size=16, error=" +
                                    std::to_string(error) + ")",
                                "ERROR - COULD NOT SEND DATA; LENGTH= 16"));
    }
}

TEST_F(Tunnel, QueuesTheServersOtherWritesBehindABlockedOneAndHoldsUpNothingElse)
{
    Gate gate;
    const Peer first = Connect(1);
    const Peer second = Connect(2);
    HoldInWrite(first, gate);

    const WriterWatch writers;
    second.Send("waiting");
    EXPECT_TRUE(WriterWatch::Queued.Wait());
    const Message command{0, 4096, 0};
    auto sent = std::async(std::launch::async, SendCommand, m_Server.Id, command);
    EXPECT_TRUE(WriterWatch::Queued.Wait());

    m_Client.Send(Data(1, "read"));
    EXPECT_EQ(first.Receive(4), "read");
    EXPECT_EQ(SendCommand(HostedServer(kCommands).Id, command), 0);

    // The pump that had the channel is back at once, and must not pass those who waited.
    first.Send("again");
    gate.Open();
    for (const Message& message :
         {Data(1, "held"), Data(2, "waiting"), command, Data(1, "again")}) {
        EXPECT_EQ(m_Client.Receive(), message);
    }
    EXPECT_EQ(sent.get(), 0);
}

TEST_F(Tunnel, DropsAWriteWhoseConnectionWasClosedWhileItWaited)
{
    Gate gate;
    const Peer first = Connect(1);
    const Peer closed = Connect(2);
    HoldInWrite(first, gate);
    const int64_t threads = MeasureProcessUsage().Threads;

    const WriterWatch writers;
    closed.Send("stale");
    EXPECT_TRUE(WriterWatch::Queued.Wait());
    LinesFor(Close(2));

    gate.Open();
    EXPECT_TRUE(ThreadsFallTo(threads - 1));
    EXPECT_THAT(LinesThrough(kPumpWaits),
                ElementsAre("WriteFileWrapper: Success in Sending data(size=16)", kPumpWaits));
    DestroyNetworkServer(m_Server.Id);
    EXPECT_EQ(m_Client.Receive(), Data(1, "held"));
    EXPECT_EQ(m_Client.Receive(), std::nullopt);
}

TEST_F(Tunnel, LetsTheLogHandlerWriteFromTheLineOfAWrite)
{
    const Peer peer = Connect(1);
    static int id;
    id = m_Server.Id;
    SetDebugHandler([](char* line) {
        const std::string_view text = line;
        if (text.starts_with("WriteFileWrapper:")) {
            SendCommand(id, {0, 4096, 0});
        } else if (text.find("SERVER_INIT_CLIENT") != text.npos) {
            SendCommand(id, {0, 4097, 0});
        }
    });
    peer.Send("x");
    for (const Message& message : {Data(1, "x"), {0, 4096, 0}, {0, 4097, 0}}) {
        EXPECT_EQ(m_Client.Receive(), message);
    }
}

// The old pump is held in a write while its id, and under Wine its socket's value, go to another.
TEST_F(Tunnel, KeepsAnOldPumpOffTheNextConnectionOfItsId)
{
    for (const bool closeFirst : {true, false}) {
        Gate gate;
        const Peer old = Connect(1);
        HoldInWrite(old, gate);
        old.Send("too late");

        if (closeFirst) {
            m_Client.Send(Close(1));
        }
        const Peer next = Connect(1);
        EXPECT_TRUE(old.HasEnded());
        gate.Open();
        EXPECT_EQ(m_Client.Receive(), Data(1, "held"));
        ASSERT_TRUE(m_Log.WaitFor(kPumpWaits));

        next.Send("fresh");
        EXPECT_EQ(m_Client.Receive(), Data(1, "fresh"));
        ASSERT_TRUE(m_Log.WaitFor(kPumpWaits, 2));
        m_Log.Take();
    }
}

}  // namespace
