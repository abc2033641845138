#pragma once

#include <cstdint>

// What the log knows of command ids, the same for both directions.

// A text that lives as long as the library, for any id.
const char* GetCommandName(int32_t id);

// True for the commands that come too often for their success to be logged.
bool IsQuietCommand(int32_t id);
