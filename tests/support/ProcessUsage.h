#pragma once

#include <cstdint>
#include <iosfwd>

// What the running process holds, for finding leaks. Signed, so that readings can be subtracted.
struct ProcessUsage {
    int64_t Handles;  // Kernel handles, sockets among them.
    int64_t Threads;
    int64_t HeapBytes;       // In live blocks of all heaps: malloc and new of every module.
    int64_t CommittedBytes;  // Private memory, touched or not: heaps, stacks and VirtualAlloc.
    int64_t ResidentBytes;
};

ProcessUsage MeasureProcessUsage();

// Waits for the process to be down to that many threads; false after 20 s.
bool ThreadsFallTo(int64_t count);

// Of all threads so far, in the kernel and outside it.
double ProcessCpuSeconds();

// The same of the running threads, without the calling one.
double OtherThreadsCpuSeconds();

std::ostream& operator<<(std::ostream& stream, const ProcessUsage& usage);
