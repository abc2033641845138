#pragma once

// Formats one line as printf does and hands it to the library's DebugHandler, if one is set.
// Callable from any thread; takes no lock, allocates nothing and lets no exception out.
[[gnu::format(printf, 1, 2)]] void DebugLog(const char* format, ...);
