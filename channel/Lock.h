#pragma once

#include <windows.h>

// A lock for std::scoped_lock and std::shared_lock. Not re-entrant. Unlike the run time's mutexes
// it allocates nothing and cannot fail.
class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_Lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_Lock); }
    void lock_shared() { AcquireSRWLockShared(&m_Lock); }
    void unlock_shared() { ReleaseSRWLockShared(&m_Lock); }

    // Lets go of the exclusive hold until the condition is woken or the time is up.
    void Await(CONDITION_VARIABLE& condition, DWORD milliseconds)
    {
        SleepConditionVariableSRW(&condition, &m_Lock, milliseconds, 0);
    }

private:
    SRWLOCK m_Lock = SRWLOCK_INIT;
};
