#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "channel/ConnectionTable.h"
#include "channel/FairLock.h"
#include "channel/Lock.h"
#include "diagnostics/UniqueHandle.h"

// One server: all that belongs to one virtual channel.
//
// Who owns what:
// - The server is shared by the registry, its receive thread, its pumps and the exports that have
//   found it. Whichever is done last releases it.
// - The channel is shared by the server and the calls in progress on it. Destruction takes the
//   server's share and cancels those calls. Whichever is done last closes the channel, so its
//   handles are never used after that. The file handle belongs to the channel.
// - A connection's socket is shared by SocketTable and the connection's own pump. It is closed at
//   once, whoever still holds it: see LocalSocket.
//
// None of the server's locks is held while the host's log handler or window runs, and no share of
// the channel but destruction's own.
struct VirtualChannelObj {
    using SharedChannel = std::shared_ptr<void>;

    virtual ~VirtualChannelObj() { CloseReadAsyncHandle(); }

    // Keeps the channel, and with it ChannelFileHandle, open. Null when it is not open.
    SharedChannel ShareChannel();

    // Only once the receive thread has made its last read.
    void CloseReadAsyncHandle();

    SharedChannel ChannelHandle;  // Under StateLock.
    std::atomic<HANDLE> ChannelFileHandle = nullptr;
    UniqueHandle ReceiveThread;   // Set under StateLock, and never after Destroyed.
    UniqueHandle LastSendThread;  // The receive thread's to change.
    std::atomic<HWND> WindowHandle = nullptr;
    UniqueHandle ReadAsyncHandle;
    ConnectionTable SocketTable;
    int32_t ChannelMode = 0;
    // Changed under StateLock. True from the making of the receive thread, not only from its first
    // step, until its loop ends.
    std::atomic<bool> ReadLoopActive = false;

    // Held for the whole of the start, so that destruction comes either before it or after it.
    Lock StateLock;
    CONDITION_VARIABLE ReadLoopEnded = CONDITION_VARIABLE_INIT;
    bool Destroyed = false;  // Under StateLock.

    // Held across each channel write, as WTSVirtualChannelWrite is not thread safe. Only writers
    // take it, and before StateLock.
    FairLock WriteLock;
};

using SharedServer = std::shared_ptr<VirtualChannelObj>;

// Reads exactly `count` bytes from the client; for the receive thread alone. 0, or -1 after a log
// line. `countRead` gets the bytes gathered, unless the channel was not open.
int ReadFileWrapper(VirtualChannelObj& server, void* buffer, uint32_t count, uint32_t* countRead);

// Hands one message to the channel in one write, from any thread, when the server's other writers
// have left it free. ERROR_SUCCESS when the channel took all of it, or else an error code.
DWORD WriteToChannel(VirtualChannelObj& server, const char* data, uint32_t size);

// The same for a message of a tunnelled connection, with a log line for either outcome. If the
// connection is closed by the time that the channel is free, the message is dropped without a line.
enum class WriteOutcome { Sent, Failed, Dropped };
WriteOutcome WriteFileWrapper(VirtualChannelObj& server, const LocalSocket& connection,
                              const char* data, uint32_t size);
