/*
 * Gathers the lines given to a plain function pointer in one process-wide list, guarded by a
 * mutex. The constructor empties the list and then installs the collector, and the destructor
 * installs null. In between, Take hands the list over and WaitFor sleeps until enough lines match.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// A handler gets no context, and a thread may still be inside it after its capture has ended.
std::mutex g_mutex;
std::condition_variable g_lineAdded;
std::vector<std::string> g_lines;

void Collect(char* line)
{
    const std::scoped_lock lock(g_mutex);
    g_lines.emplace_back(line);
    g_lineAdded.notify_all();
}

}  // namespace

LogCapture::LogCapture(Setter setter) : m_Setter(setter)
{
    // Drops lines that arrived after an earlier capture's last Take, so that they do not count
    // here.
    Take();
    m_Setter(Collect);
}

LogCapture::~LogCapture()
{
    m_Setter(nullptr);
}

std::vector<std::string> LogCapture::Take()
{
    const std::scoped_lock lock(g_mutex);
    return std::exchange(g_lines, {});
}

bool LogCapture::WaitFor(std::string_view prefix, size_t count)
{
    const auto matches = [&](const std::string& line) { return line.starts_with(prefix); };
    std::unique_lock lock(g_mutex);
    return g_lineAdded.wait_for(lock, std::chrono::seconds(20), [&] {
        return std::cmp_greater_equal(std::count_if(g_lines.begin(), g_lines.end(), matches),
                                      count);
    });
}
