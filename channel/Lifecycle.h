#pragma once

#include <cstdint>

#include "channel/VirtualChannelObj.h"

// The start and the end of a server. Each is called once, on any threads and in any order.

// Opens the channel, sets TunnelPort and starts the receive thread. 0 or -1. What a failed start
// has opened stays open until TakeServerApart.
int StartServer(const SharedServer& server, const char* channelName, int32_t mode, int32_t port);

// Closes the channel, gives the receive loop ten seconds to end, and closes the sockets. On the
// receive thread itself it does not wait for the loop, which ends at its next read.
void TakeServerApart(VirtualChannelObj& server);
