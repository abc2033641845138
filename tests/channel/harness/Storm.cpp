#include "tests/channel/harness/Storm.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "Castrel.h"
#include "tests/channel/harness/HostWindow.h"
#include "tests/channel/harness/Loopback.h"
#include "tests/channel/harness/RemoteClient.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/wtsapi32/Memory.h"

namespace {

constexpr int kThreads = 4;

std::string HostileMessage(std::mt19937& random)
{
    using Limits = std::numeric_limits<int32_t>;
    constexpr int32_t kSizes[] = {Limits::min(), -1, 0, 1 << 20, (1 << 20) + 1, Limits::max()};
    const auto id = static_cast<int32_t>(random() % 4);
    std::string noise = RandomBytes(random() % 1000, random());
    const unsigned kind = random() % 100;
    if (kind < 25) {
        return Open(id).Bytes();
    }
    if (kind < 40) {
        return Close(id).Bytes();
    }
    if (kind < 95) {
        return Data(id, noise).Bytes();
    }
    if (kind < 98) {
        return Message{static_cast<int32_t>(random() % 5), id, kSizes[random() % 6]}.Bytes();
    }
    return noise;
}

struct Storm {
    void MakeAndDestroyServer(std::mt19937& random);

    int Port;
    HWND Window;
    std::atomic<int> LatestId = 0;
};

void Storm::MakeAndDestroyServer(std::mt19937& random)
{
    const std::string name = "STORM" + std::to_string(random() % (2 * kThreads));
    const int mode = random() % 3 == 0 ? CASTREL_COMMAND_CHANNEL : CASTREL_TUNNEL_CHANNEL;
    RemoteClient client(name);
    client.Write(HostileStream(random));

    // This fails when another thread has the name at that moment.
    int id = 0;
    InitializeNetworkServer(name.c_str(), mode, Port, &id);
    SetWindowHandle(id, Window);
    const int neighbour = LatestId.exchange(id);

    // The client never reads, so a large command is still being written at the destruction.
    const std::string payload(random() % 2 ? 100 : 200'000, 'x');
    const VcCommandHeader header{0, 4098, static_cast<int>(payload.size())};
    const std::jthread sender([&] { SendVCCommand(id, &header, payload.data(), 0); });

    Sleep(random() % 4 == 0 ? 0 : random() % 30);
    if (random() % 4 == 0) {
        client.Disconnect();
    }
    if (random() % 4 == 0) {
        DestroyNetworkServer(neighbour);
    }
    DestroyNetworkServer(id);
}

// The test's own run time keeps a record for each thread that it has ever had at one time.
void FillThreadRecords()
{
    std::vector<std::jthread> threads(150);
    std::ranges::generate(threads, [] { return std::jthread([] {}); });
}

ProcessUsage MeasureAtRest(int64_t threads)
{
    ThreadsFallTo(threads);
    return MeasureProcessUsage();
}

}  // namespace

std::string HostileStream(std::mt19937& random)
{
    std::string stream;
    for (unsigned count = random() % 60; count > 0; --count) {
        stream += HostileMessage(random);
    }
    return stream.substr(0, stream.size() - random() % 8);
}

void RunStorm(int servers, unsigned seed)
{
    const LocalServer echo(Echo);
    HostWindow window;
    Storm storm{echo.Port(), window.Handle()};
    std::atomic<int> running = kThreads;
    std::vector<std::jthread> threads;
    for (unsigned thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            std::mt19937 random(seed * kThreads + thread);
            for (int round = 0; round < servers / kThreads; ++round) {
                storm.MakeAndDestroyServer(random);
            }
            --running;
        });
    }
    window.DropUntil([&] { return running == 0; });
}

std::string FindLeaks(const std::function<void()>& warmUp, const std::function<void()>& work)
{
    // The test's own run time gives a mutex its event when it is first contended, whenever that is.
    constexpr int64_t kLateHandles = 4;
    constexpr int64_t kLateHeapBytes = 8 * 1024;
    // Heaps keep what they have grown to, and Wine a stack or two of the threads that ended last.
    constexpr int64_t kLateCommittedBytes = 32 << 20;

    const int64_t threads = MeasureProcessUsage().Threads;
    FillThreadRecords();
    warmUp();
    const ProcessUsage before = MeasureAtRest(threads);
    work();
    const ProcessUsage after = MeasureAtRest(threads);

    std::ostringstream leaks;
    if (standin::OpenChannels() > 0 || standin::OutstandingBlocks() > 0) {
        leaks << standin::OpenChannels() << " channels, " << standin::OutstandingBlocks()
              << " query results; ";
    }
    if (after.Threads > threads || after.Handles > before.Handles + kLateHandles ||
        after.HeapBytes > before.HeapBytes + kLateHeapBytes ||
        after.CommittedBytes > before.CommittedBytes + kLateCommittedBytes) {
        leaks << "from " << before << " to " << after;
    }
    return leaks.str();
}
