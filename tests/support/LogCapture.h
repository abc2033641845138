#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DebugHandler.h"

// Collects a library's log lines, from any thread, for as long as it lives. One at a time.
class LogCapture {
public:
    using Setter = int (*)(DebugHandler);

    explicit LogCapture(Setter setter);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines since the last Take.
    std::vector<std::string> Take();

    // Waits until `count` of the lines not yet taken begin with `prefix`; false after 20 s.
    [[nodiscard]] bool WaitFor(std::string_view prefix, size_t count = 1);

private:
    Setter m_Setter;
};
