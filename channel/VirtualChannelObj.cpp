#include "channel/VirtualChannelObj.h"

#include <wtsapi32.h>

#include <mutex>

#include "channel/LocalSocket.h"
#include "diagnostics/DebugLog.h"

namespace {

// ERROR_MORE_DATA is no failure: the request is filled, and the rest of the client's chunk waits
// for the next one.
bool HasRead(BOOL result)
{
    return result || GetLastError() == ERROR_MORE_DATA;
}

bool ReadOnce(const VirtualChannelObj& server, HANDLE file, char* buffer, DWORD count, DWORD& read)
{
    OVERLAPPED request{};
    request.hEvent = server.ReadAsyncHandle.get();
    if (!HasRead(ReadFile(file, buffer, count, &read, &request))) {
        if (GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        if (!server.ChannelFileHandle) {
            CancelIoEx(file, &request);  // Destruction has begun, and may have cancelled too early.
        }
    }
    // Only this call's count holds for an overlapped read, even for one that completed at once.
    return HasRead(GetOverlappedResult(file, &request, &read, TRUE));
}

// ERROR_SUCCESS once `gathered` has reached `count`, or else the error that came first.
DWORD ReadExactly(const VirtualChannelObj& server, HANDLE file, char* buffer, uint32_t count,
                  uint32_t& gathered)
{
    for (gathered = 0; gathered < count;) {
        DWORD read = 0;
        if (!ReadOnce(server, file, buffer + gathered, count - gathered, read)) {
            return GetLastError();
        }
        if (read == 0) {
            return ERROR_HANDLE_EOF;
        }
        gathered += read;
    }
    return ERROR_SUCCESS;
}

// Under WriteLock. The channel is shared only now, so a writer that is still waiting neither keeps
// it open nor writes to it after destruction.
DWORD WriteOnce(VirtualChannelObj& server, const char* data, uint32_t size)
{
    const auto channel = server.ShareChannel();
    if (!channel) {
        return ERROR_INVALID_HANDLE;
    }
    ULONG written = 0;
    if (!WTSVirtualChannelWrite(channel.get(), const_cast<char*>(data), size, &written)) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
    }
    return written < size ? ERROR_WRITE_FAULT : ERROR_SUCCESS;
}

}  // namespace

VirtualChannelObj::SharedChannel VirtualChannelObj::ShareChannel()
{
    const std::scoped_lock lock(StateLock);
    return ChannelHandle;
}

void VirtualChannelObj::CloseReadAsyncHandle()
{
    if (ReadAsyncHandle) {
        DebugLog("NetworkServer: Closing ReadAsyncHandle");
        ReadAsyncHandle.reset();
    }
}

int ReadFileWrapper(VirtualChannelObj& server, void* buffer, uint32_t count, uint32_t* countRead)
{
    auto channel = server.ShareChannel();
    HANDLE file = server.ChannelFileHandle;
    if (!channel || !file) {
        channel.reset();
        DebugLog("NetworkServer: (ReadFileWrapper)Error in VC Handle");
        return -1;
    }
    const unsigned error = ReadExactly(server, file, static_cast<char*>(buffer), count, *countRead);
    channel.reset();
    if (error != ERROR_SUCCESS) {
        DebugLog("NetworkServer: (ReadFileWrapper)Error in ReadFile(1) - %u", error);
        return -1;
    }
    return 0;
}

DWORD WriteToChannel(VirtualChannelObj& server, const char* data, uint32_t size)
{
    const std::scoped_lock lock(server.WriteLock);
    return WriteOnce(server, data, size);
}

WriteOutcome WriteFileWrapper(VirtualChannelObj& server, const LocalSocket& connection,
                              const char* data, uint32_t size)
{
    std::unique_lock lock(server.WriteLock);
    if (connection.IsClosed()) {
        return WriteOutcome::Dropped;
    }
    const unsigned error = WriteOnce(server, data, size);
    lock.unlock();
    if (error != ERROR_SUCCESS) {
        DebugLog("WriteFileWrapper: Failure in Sending data(size=%d, error=%u)", size, error);
        return WriteOutcome::Failed;
    }
    DebugLog("WriteFileWrapper: Success in Sending data(size=%d)", size);
    return WriteOutcome::Sent;
}
