// The tunnel against a bare copy loop over the same stand-in channel, and the cost of idling.
#include <winsock2.h>

#include <wtsapi32.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "Castrel.h"
#include "bench/Report.h"
#include "tests/channel/harness/Loopback.h"
#include "tests/channel/harness/RemoteClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessUsage.h"

namespace {

constexpr int kBufferSize = 1 << 20;

enum class Direction { ToPeer, ToClient };

// One end writes `Pieces` times `PieceSize` bytes.
struct Load {
    Direction Way;
    int PieceSize;
    int Pieces;

    int64_t Bytes() const { return int64_t{PieceSize} * Pieces; }
};

// Plays both ends and gives the megabytes per second between them.
double MeasureRate(const Load& load, RemoteClient& client, const Peer& peer)
{
    const std::string piece(load.PieceSize, 'x');
    const std::string message = Data(1, piece).Bytes();
    std::vector<char> buffer(kBufferSize);
    const auto receive = [&] {
        if (load.Way == Direction::ToPeer) {
            return recv(peer.Socket(), buffer.data(), kBufferSize, 0);
        }
        int32_t header[3];
        const bool read = client.Read(header, kHeaderSize) && client.Read(buffer.data(), header[2]);
        return read ? header[2] : 0;
    };

    const std::jthread sender([&] {
        for (int count = 0; count < load.Pieces; ++count) {
            load.Way == Direction::ToPeer ? client.Write(message) : peer.Send(piece);
        }
    });
    int64_t left = load.Bytes();
    const auto receiveDownTo = [&](int64_t rest) {
        while (left > rest) {
            const int count = receive();
            if (count <= 0) {
                throw std::runtime_error("bytes were lost");
            }
            left -= count;
        }
    };
    // The first fifth is not timed: threads start, and buffers and windows grow.
    receiveDownTo(left - left / 5);
    const auto timedBytes = static_cast<double>(left);
    const auto start = std::chrono::steady_clock::now();
    receiveDownTo(0);
    const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
    return timedBytes / 1e6 / time.count();
}

double TunnelRate(const Load& load)
{
    const Listener listener;
    HostedServer server(CASTREL_TUNNEL_CHANNEL, listener.Port());
    server.Client.Send(Open(1));
    return MeasureRate(load, server.Client, listener.Accept());
}

void CopyToSocket(HANDLE channel, const Peer& socket, int messages)
{
    void* block = nullptr;
    DWORD count = 0;
    WTSVirtualChannelQuery(channel, WTSVirtualFileHandle, &block, &count);
    HANDLE file = *static_cast<HANDLE*>(block);
    WTSFreeMemory(block);

    const UniqueHandle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    const auto read = [&](void* destination, DWORD size) {
        for (DWORD done = 0; done < size; done += count) {
            OVERLAPPED request{};
            request.hEvent = event.get();
            if (!ReadFile(file, static_cast<char*>(destination) + done, size - done, &count,
                          &request)) {
                GetOverlappedResult(file, &request, &count, TRUE);
            }
        }
    };
    std::vector<char> buffer(kBufferSize);
    for (int32_t header[3]; messages > 0; --messages) {
        read(header, kHeaderSize);
        read(buffer.data(), header[2]);
        send(socket.Socket(), buffer.data(), header[2], 0);
    }
}

void CopyToChannel(const Peer& socket, HANDLE channel, int64_t bytes)
{
    std::vector<int32_t> message(kBufferSize / sizeof(int32_t));
    for (int32_t& size = message[2]; bytes > 0; bytes -= size) {
        size = recv(socket.Socket(), reinterpret_cast<char*>(&message[3]),
                    kBufferSize - kHeaderSize, 0);
        ULONG written = 0;
        WTSVirtualChannelWrite(channel, reinterpret_cast<char*>(message.data()), kHeaderSize + size,
                               &written);
    }
}

// One blocking socket, with no table, lock, log or check.
double BareRate(const Load& load)
{
    char name[] = "BARE";
    RemoteClient client(name);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::shared_ptr<void> channel(
        WTSVirtualChannelOpen(WTS_CURRENT_SERVER_HANDLE, session, name), WTSVirtualChannelClose);

    const Listener listener;
    const Peer socket = Peer::ConnectTo(listener.Port());
    const std::jthread copier([&] {
        load.Way == Direction::ToPeer ? CopyToSocket(channel.get(), socket, load.Pieces)
                                      : CopyToChannel(socket, channel.get(), load.Bytes());
    });
    return MeasureRate(load, client, listener.Accept());
}

// The two take turns, and the pair with the median ratio counts.
void ReportThroughput(const Load& load)
{
    struct Pair {
        double Tunnel;
        double Bare;
    };
    std::vector<Pair> pairs(15);
    std::ranges::generate(pairs, [&] { return Pair{TunnelRate(load), BareRate(load)}; });
    const auto ratio = [](const Pair& pair) { return pair.Tunnel / pair.Bare; };
    std::ranges::sort(pairs, {}, ratio);
    const Pair& median = pairs[pairs.size() / 2];
    Report(Format("Tunnel to the %s, %d KiB writes / bare loop",
                  load.Way == Direction::ToPeer ? "peer" : "client", load.PieceSize / 1024),
           ratio(median), Goal::AtLeast, 0.9,
           Format("%.0f and %.0f MB/s", median.Tunnel, median.Bare));
}

void ReportIdleConnections()
{
    constexpr int kConnections = 256;
    constexpr DWORD kIdleMilliseconds = 5000;
    LogCapture log(SetDebugHandler);
    const Listener listener;
    HostedServer server(CASTREL_TUNNEL_CHANNEL, listener.Port());
    const int64_t before = MeasureProcessUsage().ResidentBytes;
    const auto reportResident = [&](const char* what, int passes) {
        if (!log.WaitFor("ReadDataFromServer: Trying", size_t{kConnections} * passes)) {
            throw std::runtime_error("the pumps are not waiting");
        }
        const auto kibibytes =
            static_cast<double>(MeasureProcessUsage().ResidentBytes - before) / 1024;
        Report(what, kibibytes / kConnections, Goal::AtMost, 256,
               Format("%.0f KiB in all", kibibytes));
    };

    std::vector<Peer> peers;
    for (int id = 0; id < kConnections; ++id) {
        server.Client.Send(Open(id));
        peers.push_back(listener.Accept());
    }
    reportResident("256 idle connections, resident KiB each", 1);

    for (int id = 0; id < kConnections; ++id) {
        peers[id].Send(std::string(4096, 'x'));
        server.Client.ReceiveData(id, 4096);
    }
    reportResident("The same after 4 KiB on each", 2);

    Sleep(500);  // For the last pump to get from its log line to its wait.
    const double start = OtherThreadsCpuSeconds();
    Sleep(kIdleMilliseconds);
    const double used = 1000 * (OtherThreadsCpuSeconds() - start);
    Report("256 idle connections, share of one core", used / kIdleMilliseconds, Goal::AtMost, 0,
           Format("%.0f ms in %lu ms, after %.0f ms to open them", used, kIdleMilliseconds,
                  1000 * start));
}

}  // namespace

int main()
try {
    ReportIdleConnections();
    for (const Direction way : {Direction::ToPeer, Direction::ToClient}) {
        ReportThroughput({way, 64 * 1024, 2000});
        ReportThroughput({way, 4 * 1024, 5000});
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
