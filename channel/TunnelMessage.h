#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

// The tunnel's wire format: a little-endian header, and behind that of a data message its payload.
// The client sends all three kinds of message, the server data only.

enum TunnelCommand : int32_t { KT_TCP_OPEN = 1, KT_TCP_CLOSE = 2, KT_TCP_DATA = 3 };

struct TunnelHeader {
    int32_t Command;
    int32_t SocketId;  // Chosen by the client.
    int32_t Length;
};
static_assert(sizeof(TunnelHeader) == 12);

// Bounds the payload of a message from the client, and the whole of a message to it.
constexpr int32_t kTunnelBufferSize = 1 << 20;

struct PageReleaser {
    void operator()(char* pages) const { VirtualFree(pages, 0, MEM_RELEASE); }
};
using TunnelBuffer = std::unique_ptr<char, PageReleaser>;

// Null for lack of memory. Fresh pages read as zeros, and are not resident until they are used.
inline TunnelBuffer AllocateTunnelBuffer()
{
    return TunnelBuffer(static_cast<char*>(
        VirtualAlloc(nullptr, kTunnelBufferSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)));
}
