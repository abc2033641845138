#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "diagnostics/UniqueHandle.h"

// The stand-in's virtual channels. Each is an overlapped named pipe: the host's end is the
// channel's file handle, and whoever holds the other end plays the remote client. Each write of the
// client is one chunk, even an empty one, and a read that leaves some of it ends with
// ERROR_MORE_DATA.
//
// Where a real system might do anything, this one aborts the process: at a call on a channel that
// is closed, at a write during another on the same channel, and at the closing of a channel that
// has one of these calls in progress or has lost its file handle.
namespace standin {

// Each hook runs inside the host's call, on its thread, and may block to hold that call up.
struct ChannelHooks {
    std::function<void()> OnOpen;
    // How many of the bytes to write; nothing refuses the write with kRefusedWriteError.
    std::function<std::optional<ULONG>(ULONG size)> OnWrite;
};

constexpr DWORD kRefusedWriteError = ERROR_NETWORK_BUSY;

// Offers a channel to the next WTSVirtualChannelOpen of that name, in place of an earlier offer,
// and gives the client's end. A name that is not on offer, or is still open, does not open. A
// name has one to seven characters.
UniqueHandle OfferChannel(const std::string& name, ChannelHooks hooks = {});

// How many channels the host has opened and not closed.
size_t OpenChannels();

}  // namespace standin
