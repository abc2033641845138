#pragma once

#include <cstdint>
#include <memory>

#include "channel/VirtualChannelObj.h"

// Starts the thread that sends the client whatever this socket receives, as data messages of
// `socketId`. It ends with the socket or a failed channel write, and never looks the id up: a later
// connection of the same id is not its business. False when its thread or buffer cannot be had.
bool StartPump(const SharedServer& server, int32_t socketId, std::shared_ptr<LocalSocket> socket);
