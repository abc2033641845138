#pragma once

#include "Castrel.h"
#include "channel/VirtualChannelObj.h"

// A command channel carries messages between the client and a window of the host. The library acts
// on none of them.

// The receive loop: hands each message to the server's window until a read fails or memory runs
// out. Always -1.
int ReadCommandFromClient(VirtualChannelObj& server);

// SendVCCommand, once the server is found.
int WriteCommandToClient(VirtualChannelObj& server, VcCommandHeader header, const void* payload);
