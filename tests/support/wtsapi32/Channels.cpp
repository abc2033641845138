/*
 * Implements the virtual channel calls of wtsapi32 over named pipes, so that a test can play the
 * other end. OfferChannel makes a pipe, returns the client end and keeps the host end under the
 * channel's name; WTSVirtualChannelOpen turns that offer into an open handle. Query, Write and
 * Close find the channel by this handle. Misuse such as a call on a closed handle ends the
 * process, while a null handle, an absent offer or a refused write gives an ordinary error.
 */
#include "tests/support/wtsapi32/Channels.h"

#include <pchannel.h>
#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "tests/support/wtsapi32/Memory.h"

namespace {

constexpr DWORD kPipeCapacity = 64 * 1024;

struct Channel {
    Channel(std::string name, UniqueHandle file, standin::ChannelHooks hooks)
        : Name(std::move(name)), File(std::move(file)), Hooks(std::move(hooks))
    {}

    std::string Name;
    UniqueHandle File;
    standin::ChannelHooks Hooks;
    // True while a write runs, which is how a second one at the same time is noticed.
    std::atomic<bool> Writing = false;
};

// Guards the serial and both maps. It is not recursive, so it must be free when Find is called.
std::mutex g_mutex;
uintptr_t g_serial;  // Names pipes and channel handles, so that no value comes up twice.
// Offers wait here under their names, and a new offer replaces a waiting one of the same name.
// Opening moves the channel to g_open, so an offer can be opened once.
std::map<std::string, std::shared_ptr<Channel>> g_offered;
std::map<HANDLE, std::shared_ptr<Channel>> g_open;

void Require(bool condition, const char* complaint)
{
    if (!condition) {
        std::fprintf(stderr, "stand-in wtsapi32: %s\n", complaint);
        std::abort();
    }
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Null for the null handle. Holding the result counts as a call in progress.
std::shared_ptr<Channel> Find(HANDLE handle)
{
    if (!handle) {
        return nullptr;
    }
    const std::scoped_lock lock(g_mutex);
    Require(g_open.contains(handle), "call on a closed channel");
    return g_open[handle];
}

HANDLE AcceptOffer(const std::string& name)
{
    const std::scoped_lock lock(g_mutex);
    const auto hasName = [&](const auto& entry) { return entry.second->Name == name; };
    // While a channel of this name is open, a further offer stays in place and can be opened after
    // the close.
    if (!g_offered.contains(name) || std::any_of(g_open.begin(), g_open.end(), hasName)) {
        return nullptr;
    }
    // The handle is a bare number and no kernel object. In a fresh process the first offer takes
    // serial 1 for its pipe, and opening it gives handle 2.
    auto* handle = reinterpret_cast<HANDLE>(++g_serial);
    g_open[handle] = std::move(g_offered.extract(name).mapped());
    return handle;
}

BOOL Write(const Channel& channel, const char* bytes, ULONG length, ULONG* written)
{
    // The hook decides how much goes out: an empty result refuses the write, and 10 for a length
    // of 100 makes a short write. It must not exceed the length, as that many bytes are read from
    // the buffer.
    const auto size = channel.Hooks.OnWrite ? channel.Hooks.OnWrite(length) : length;
    if (!size) {
        return Fail(standin::kRefusedWriteError);
    }
    // The pipe is overlapped, so a read may be pending on the same handle. An event of its own
    // ties the wait to this write, and the wait has to end before request and done go out of
    // scope.
    const UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED request{};
    request.hEvent = done.get();
    return (WriteFile(channel.File.get(), bytes, *size, nullptr, &request) ||
            GetLastError() == ERROR_IO_PENDING) &&
           GetOverlappedResult(channel.File.get(), &request, written, TRUE);
}

}  // namespace

UniqueHandle standin::OfferChannel(const std::string& name, ChannelHooks hooks)
{
    const std::scoped_lock lock(g_mutex);
    Require(!name.empty() && name.size() <= CHANNEL_NAME_LEN, "no static channel has such a name");
    const std::string pipe = R"(\\.\pipe\channel-)" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++g_serial);
    UniqueHandle host = OwnFileHandle(CreateNamedPipeA(
        pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, kPipeCapacity, kPipeCapacity, 0, nullptr));
    // The client can connect as soon as the pipe exists, so opening it here joins the two ends
    // without a separate wait for a connection.
    UniqueHandle client =
        OwnFileHandle(CreateFileA(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    Require(host && client, "cannot make a pipe");
    g_offered[name] = std::make_shared<Channel>(name, std::move(host), std::move(hooks));
    return client;
}

size_t standin::OpenChannels()
{
    const std::scoped_lock lock(g_mutex);
    return g_open.size();
}

HANDLE WINAPI WTSVirtualChannelOpen(HANDLE hServer, DWORD SessionId, LPSTR pVirtualName)
{
    DWORD ownSession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &ownSession);
    Require(hServer == WTS_CURRENT_SERVER_HANDLE && SessionId == ownSession, "foreign session");

    HANDLE handle = AcceptOffer(pVirtualName);
    // AcceptOffer has released the mutex by now, and Find takes it again. OnOpen then runs without
    // it, so the hook may call OpenChannels or OfferChannel; closing the channel from there would
    // count as closing during a call.
    const auto channel = Find(handle);
    if (!channel) {
        SetLastError(ERROR_NOT_FOUND);
    } else if (channel->Hooks.OnOpen) {
        channel->Hooks.OnOpen();
    }
    return handle;
}

BOOL WINAPI WTSVirtualChannelQuery(HANDLE hChannelHandle, WTS_VIRTUAL_CLASS WtsVirtualClass,
                                   PVOID* ppBuffer, DWORD* pBytesReturned)
{
    const auto channel = Find(hChannelHandle);
    if (!channel) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (WtsVirtualClass != WTSVirtualFileHandle) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Hands out the value of the handle, not a duplicate. It still belongs to the channel, and the
    // caller must not close it.
    HANDLE file = channel->File.get();
    *ppBuffer = standin::AllocateBlock(&file, sizeof file);
    *pBytesReturned = sizeof file;
    return TRUE;
}

BOOL WINAPI WTSVirtualChannelWrite(HANDLE hChannelHandle, PCHAR Buffer, ULONG Length,
                                   PULONG pBytesWritten)
{
    const auto channel = Find(hChannelHandle);
    if (!channel) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // exchange sets the flag and gives the old value in one step, so of two threads arriving
    // together one sees true and aborts.
    Require(!channel->Writing.exchange(true), "two writes at once on one channel");
    const BOOL result = Write(*channel, Buffer, Length, pBytesWritten);
    channel->Writing = false;
    return result;
}

BOOL WINAPI WTSVirtualChannelClose(HANDLE hChannelHandle)
{
    const std::scoped_lock lock(g_mutex);
    const auto entry = g_open.extract(hChannelHandle);
    Require(!entry.empty(), "closing a channel that is not open");
    // The extracted entry holds one reference, and a call in progress holds another through Find.
    // The lock keeps new calls from getting in between.
    Require(entry.mapped().use_count() == 1, "closing a channel during a call");
    // release keeps the channel's destructor from closing the handle a second time. CloseHandle
    // fails here if someone else has already closed it, which exposes a caller that closed the
    // handle it got from the query.
    Require(CloseHandle(entry.mapped()->File.release()), "the channel's file handle was closed");
    return TRUE;
}
