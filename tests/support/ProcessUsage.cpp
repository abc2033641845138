#include "tests/support/ProcessUsage.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <stdexcept>
#include <vector>

#include "diagnostics/UniqueHandle.h"

namespace {

// Wine's GetProcessHandleCount always says 0, but its list of all handles is true.
int64_t Handles()
{
    std::vector<char> buffer(size_t{1} << 16);
    ULONG needed = 0;
    while (NtQuerySystemInformation(SystemHandleInformation, buffer.data(), buffer.size(),
                                    &needed) != 0) {
        if (needed <= buffer.size()) {
            throw std::runtime_error("cannot list the handles");
        }
        buffer.resize(size_t{2} * needed);
    }
    const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    return std::ranges::count(std::span(list->Handle, list->Count), GetCurrentProcessId(),
                              &SYSTEM_HANDLE_ENTRY::OwnerPid);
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
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heap, &entry);) {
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

}  // namespace

ProcessUsage MeasureProcessUsage()
{
    return {Handles(), Threads(), HeapBytes(), CommittedBytes(), ResidentBytes()};
}

std::ostream& operator<<(std::ostream& stream, const ProcessUsage& usage)
{
    return stream << usage.Handles << " handles, " << usage.Threads << " threads, "
                  << usage.HeapBytes << " bytes of heap, " << usage.CommittedBytes / 1024
                  << " KiB committed, " << usage.ResidentBytes / 1024 << " KiB resident";
}
