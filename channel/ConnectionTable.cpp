#include "channel/ConnectionTable.h"

#include <mutex>
#include <new>

#include "channel/LocalSocket.h"

std::optional<ConnectionTable::Entry> ConnectionTable::Find(int32_t id) const
{
    const std::scoped_lock lock(m_Lock);
    const auto found = m_Entries.find(id);
    return found == m_Entries.end() ? std::nullopt : std::optional(found->second);
}

bool ConnectionTable::Set(int32_t id, Entry socket)
{
    const std::scoped_lock lock(m_Lock);
    if (m_Closed) {
        return false;
    }
    try {
        // What the entry held is released with the parameter, outside the lock.
        m_Entries[id].swap(socket);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ConnectionTable::CloseAll()
{
    std::map<int32_t, Entry> entries;
    {
        const std::scoped_lock lock(m_Lock);
        m_Closed = true;
        entries.swap(m_Entries);
    }
    for (const auto& [id, socket] : entries) {
        if (socket) {
            socket->Close();
        }
    }
}
