// How much memory a run may still take, and how many threads fit in it, so that a run that
// cannot fit says so before it starts instead of running out of memory half way.
#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <cstdint>
#include <string>
#include <utility>

struct MemoryBudget {
    uint64_t physical = UINT64_MAX;  // memory the system can still give (MemAvailable, cgroup)
    uint64_t address = UINT64_MAX;   // address space left under RLIMIT_AS and RLIMIT_DATA
};

// What this process may still allocate now; UINT64_MAX where nothing tells.
MemoryBudget AvailableMemory();

// The address space a thread takes beyond its working memory: its stack, and the heap that the
// C library's allocator reserves for a thread of its own (64 MB on 64-bit Linux).
uint64_t ThreadAddressBytes();

// The most threads, up to `wanted`, whose working memory (`perThread` bytes each, and
// ThreadAddressBytes for the address space) fits in the budget beside `shared` bytes; 0 if
// not even one.
int ThreadsWithinBudget(int wanted, uint64_t perThread, uint64_t shared, const MemoryBudget& budget);

// Two byte counts in MB with the fewest decimals (none to six) that tell them apart, so that a
// need just above what is available does not print as the same figure: "16.3 MB" and
// "16.0 MB", "16 MB" and "17 MB". Counts that six decimals cannot tell apart are in bytes.
std::pair<std::string, std::string> MegabytesApart(uint64_t a, uint64_t b);

// The threads a scan uses, up to `asked` and to `cpus` (0: no such cap; more threads than CPUs
// add memory, not speed): as many as fit in the memory left (ThreadsWithinBudget of
// AvailableMemory). Fewer than asked are said once on standard error with the reason; when not
// even one fits the run ends with a message naming `program` and status 1, before any output.
int FitThreadsToMemory(const char* program, int asked, int cpus, uint64_t perThread, uint64_t shared);

#endif
