#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "channel/Lock.h"

class LocalSocket;

// The sockets of one tunnel by connection id, for any thread. A null socket marks a connection that
// was closed or could not be opened. The table's lock is never held across a socket call.
class ConnectionTable {
public:
    using Entry = std::shared_ptr<LocalSocket>;

    // Nothing for an id that has no entry.
    std::optional<Entry> Find(int32_t id) const;

    // False, with nothing stored, after CloseAll or for lack of memory.
    bool Set(int32_t id, Entry socket);

    // Closes every socket and empties the table for good.
    void CloseAll();

private:
    mutable Lock m_Lock;
    std::map<int32_t, Entry> m_Entries;
    bool m_Closed = false;
};
