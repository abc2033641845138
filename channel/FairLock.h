#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "channel/Lock.h"

// A lock that threads get in the order of their asking. With a plain Lock, a thread that lets go
// and asks again at once can keep the others out for good. Not re-entrant.
class FairLock {
public:
    void lock()
    {
        const std::scoped_lock lock(m_Lock);
        const uint32_t ticket = m_NextTicket++;
        while (ticket != m_Serving) {
            m_Lock.Await(TurnOf(ticket), INFINITE);
        }
    }

    void unlock()
    {
        const std::scoped_lock lock(m_Lock);
        WakeAllConditionVariable(&TurnOf(++m_Serving));
    }

private:
    CONDITION_VARIABLE& TurnOf(uint32_t ticket) { return m_Turns[ticket % m_Turns.size()]; }

    Lock m_Lock;
    uint32_t m_NextTicket = 0;
    uint32_t m_Serving = 0;
    std::array<CONDITION_VARIABLE, 64> m_Turns{};  // Many, so that a turn does not wake everyone.
};
