#pragma once

#include <gmock/gmock.h>

#include <future>
#include <utility>

#include "Castrel.h"
#include "tests/channel/harness/HostWindow.h"
#include "tests/channel/harness/Loopback.h"
#include "tests/channel/harness/RemoteClient.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/wtsapi32/Memory.h"

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr int kCommands = CASTREL_COMMAND_CHANNEL;
constexpr int kTunnel = CASTREL_TUNNEL_CHANNEL;

constexpr const char* kLoopBegan = "NetworkServer: Initializing Receive VC Thread";
constexpr const char* kLoopEnded = "NetworkServer: Exiting Receive VC Thread";
constexpr const char* kReleased = "NetworkServer: Closing ReadAsyncHandle";

// Captures the log, and checks that a test leaves no thread running and no channel open.
class ChannelTest : public testing::Test {
protected:
    ChannelTest()
    {
        // The first trace starts a thread of GoogleTest's own, which stays.
        SCOPED_TRACE("");
        m_Threads = MeasureProcessUsage().Threads;
    }

    ~ChannelTest() override { ExpectNothingLeft(); }

    void ExpectNothingLeft() const
    {
        EXPECT_TRUE(ThreadsFallTo(m_Threads));
        EXPECT_EQ(standin::OpenChannels(), 0);
        EXPECT_EQ(standin::OutstandingBlocks(), 0);
    }

    // Drops the lines of a server's start, which come from two threads.
    void SkipStart()
    {
        ASSERT_TRUE(m_Log.WaitFor(kLoopBegan));
        m_Log.Take();
    }

    // The lines so far, once one of them begins with `last`.
    std::vector<std::string> LinesThrough(std::string_view last)
    {
        EXPECT_TRUE(m_Log.WaitFor(last)) << last;
        return m_Log.Take();
    }

    LogCapture m_Log{SetDebugHandler};

private:
    int64_t m_Threads;
};

// Holds up the thread that enters it until the test lets it go.
class Gate {
public:
    void Enter()
    {
        m_Entered.set_value();
        m_Opened.get_future().wait();
    }
    void WaitUntilEntered() { m_Entered.get_future().wait(); }
    void Open() { m_Opened.set_value(); }

private:
    std::promise<void> m_Entered;
    std::promise<void> m_Opened;
};

// Tells one thread that another has come to some point.
class Signal {
public:
    void Set() const { SetEvent(m_Event.get()); }

    // Takes the signal; false after 20 s.
    [[nodiscard]] bool Wait() const
    {
        return WaitForSingleObject(m_Event.get(), 20'000) == WAIT_OBJECT_0;
    }

private:
    UniqueHandle m_Event{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
};

// While it lives, signals each read of a channel that finds nothing there yet. It also spoils the
// count that ReadFile itself gives, which is not to be trusted on an overlapped handle.
class ReadWatch {
public:
    static inline const Signal Pending;

private:
    static BOOL Read(HANDLE file, void* buffer, DWORD count, DWORD* read, OVERLAPPED* request)
    {
        const BOOL complete = ReadFile(file, buffer, count, read, request);
        if (!complete && GetLastError() == ERROR_IO_PENDING) {
            Pending.Set();
            SetLastError(ERROR_IO_PENDING);
        }
        *read = 0;
        return complete;
    }

    ImportPatch m_Patch{"ReadFile", Read};
};

// While it lives, signals the first time that each writer waits for its turn: the library's only
// wait for a condition that has no time limit.
class WriterWatch {
public:
    static inline const Signal Queued;

private:
    static BOOL Await(CONDITION_VARIABLE* condition, SRWLOCK* lock, DWORD limit, ULONG flags)
    {
        thread_local bool seen = false;
        if (limit == INFINITE && !std::exchange(seen, true)) {
            Queued.Set();
        }
        return SleepConditionVariableSRW(condition, lock, limit, flags);
    }

    ImportPatch m_Patch{"SleepConditionVariableSRW", Await};
};

inline int SendCommand(int serverId, const Message& message)
{
    const VcCommandHeader header{message.Word, message.Id, message.Size};
    return SendVCCommand(serverId, &header,
                         message.Payload.empty() ? nullptr : message.Payload.data(), 0);
}

// Leaves the receive loop waiting in a send to connection `id`, whose peer must not be reading.
inline void BlockInSend(RemoteClient& client, int32_t id)
{
    static std::promise<void> blocked;
    blocked = {};
    const ImportPatch patch(
        "WSASend", +[](SOCKET socket, WSABUF* buffer, DWORD, DWORD* count, DWORD flags,
                       WSAOVERLAPPED* request) {
            Congest(socket);
            const int result = WSASend(socket, buffer, 1, count, flags, request, nullptr);
            const int error = WSAGetLastError();
            EXPECT_EQ(result == 0 ? 0 : error, WSA_IO_PENDING);
            blocked.set_value();
            WSASetLastError(error);
            return result;
        });
    const auto reached = blocked.get_future();
    client.Send(Data(id, "x"));
    reached.wait();
}
