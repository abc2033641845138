#pragma once

#include <atomic>
#include <cstdint>

#include "channel/VirtualChannelObj.h"

// A tunnel channel carries the client's TCP connections to a port on 127.0.0.1. The receive thread
// opens and closes the connections and writes to their sockets; each has a pump for the way back.

// The port of every tunnel in the process, read afresh for each new connection.
inline std::atomic<int32_t> TunnelPort = 0;

// The receive loop: acts on each message until a read fails or a length is impossible. Always -1.
int ReadDataFromClient(const SharedServer& server);
