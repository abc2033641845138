#pragma once

#include <windows.h>

#include <optional>
#include <vector>

// The stand-in's own session. It answers no other question than that for the protocol type, and
// takes registrations only for the changes of this session and from windows that exist.
namespace standin {

// What the query reports from now on; nothing makes it fail. At first 2, Remote Desktop.
void SetProtocolType(std::optional<USHORT> type);

// The windows that are registered for notifications, oldest first. Each registration counts, and
// takes an unregistering of its own.
std::vector<HWND> RegisteredWindows();

}  // namespace standin
