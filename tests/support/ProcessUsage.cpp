/*
 * Takes readings of what the process holds and of the processor time it has used, from the Windows
 * calls that Wine answers usefully. MeasureProcessUsage puts five readings into one record, one
 * after the other, so they are not a single instant while other threads run. ThreadsFallTo polls
 * the thread count, and the processor times come from the process as a whole or from a walk over
 * its threads.
 */
#include "tests/support/ProcessUsage.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <array>
#include <ostream>
#include <span>
#include <stdexcept>

#include "diagnostics/UniqueHandle.h"

namespace {

// Wine's GetProcessHandleCount always says 0, and asking for the system's list of handles crashes
// its server when another process is just starting. So this tries each value: they are multiples
// of four, handed out lowest first.
int64_t Handles()
{
    constexpr int kLongestGap = 4096;
    int64_t count = 0;
    // An open handle resets the gap, and 4096 closed values in a row end the scan. With 4, 8 and
    // 16 open, the count is 3 and the last value tried is 16 + 4 * 4096 = 16400.
    for (uintptr_t value = 4, gap = 0; gap < kLongestGap; value += 4) {
        DWORD flags = 0;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags);
        count += open ? 1 : 0;
        gap = open ? 0 : gap + 1;
    }
    return count;
}

int64_t Threads()
{
    const UniqueHandle snapshot = OwnFileHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32First(snapshot.get(), &process); more;
         more = Process32Next(snapshot.get(), &process)) {
        if (process.th32ProcessID == GetCurrentProcessId()) {
            return process.cntThreads;
        }
    }
    throw std::runtime_error("cannot list the processes");
}

int64_t HeapBytes()
{
    std::array<HANDLE, 256> heaps{};
    const DWORD count = GetProcessHeaps(heaps.size(), heaps.data());
    int64_t bytes = 0;
    for (HANDLE heap : std::span(heaps).first(count)) {
        // Keeps other threads from changing the heap during the walk, which goes from block to
        // block.
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
            // Free ranges and region entries add 0, so memory that was given back does not count
            // even while the heap keeps it.
            bytes += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ? entry.cbData : 0;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

int64_t CommittedBytes()
{
    int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    // VirtualQuery gives 0 beyond the last user address, which ends the loop. Each step goes to
    // the end of the region just found.
    for (const char* address = nullptr; VirtualQuery(address, &region, sizeof region);
         address = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += static_cast<int64_t>(region.RegionSize);
        }
    }
    return bytes;
}

int64_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<int64_t>(counters.WorkingSetSize);
}

double Seconds(FILETIME time)
{
    // A FILETIME counts units of 100 ns in two halves of 32 bits: a high half of 1 and a low half
    // of 0 make 4294967296 units, or about 429.5 seconds.
    return (time.dwHighDateTime * 0x1p32 + time.dwLowDateTime) / 1e7;
}

}  // namespace

ProcessUsage MeasureProcessUsage()
{
    return {Handles(), Threads(), HeapBytes(), CommittedBytes(), ResidentBytes()};
}

bool ThreadsFallTo(int64_t count)
{
    // The count is read before the clock, so a process that is already down to it gets true
    // without a sleep.
    for (const ULONGLONG start = GetTickCount64(); Threads() > count; Sleep(5)) {
        if (GetTickCount64() - start > 20'000) {
            return false;
        }
    }
    return true;
}

double ProcessCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double OtherThreadsCpuSeconds()
{
    double total = 0;
    const UniqueHandle snapshot = OwnFileHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        // A thread snapshot covers the whole system, whatever process ID is asked for, so other
        // processes are filtered out here.
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, ended, kernel, user;
        // A thread that can no longer be opened, having ended since the snapshot, makes the call
        // throw rather than drop out of the sum.
        if (!GetThreadTimes(thread.get(), &created, &ended, &kernel, &user)) {
            throw std::runtime_error("cannot read a thread's times");
        }
        total += Seconds(kernel) + Seconds(user);
    }
    return total;
}

std::ostream& operator<<(std::ostream& stream, const ProcessUsage& usage)
{
    return stream << usage.Handles << " handles, " << usage.Threads << " threads, "
                  << usage.HeapBytes << " bytes of heap, " << usage.CommittedBytes / 1024
                  << " KiB committed, " << usage.ResidentBytes / 1024 << " KiB resident";
}
