#pragma once

#include <cstdio>
#include <string>

// One row of the table that scripts/bench prints. A missed goal is shown, not treated as an error.
enum class Goal { AtMost, AtLeast };

// `detail` gives the raw measurements behind the figure.
inline void Report(const std::string& what, double figure, Goal goal, double bound,
                   const std::string& detail)
{
    const bool met = goal == Goal::AtMost ? figure <= bound : figure >= bound;
    std::printf("%-52s %8.3f  %s %-6g %-7s %s\n", what.c_str(), figure,
                goal == Goal::AtMost ? "<=" : ">=", bound, met ? "met" : "MISSED", detail.c_str());
    std::fflush(stdout);
}

// printf into a text, for Report's arguments.
template <typename... Values>
std::string Format(const char* format, Values... values)
{
    std::string text(std::snprintf(nullptr, 0, format, values...), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}
