/*
 * Works out how much more memory the process may take and turns that into a thread count. Figures
 * from /proc, the cgroup and the resource limits become byte counts, with UINT64_MAX standing for
 * no limit, and the smallest ones make up the physical and address room. FitThreadsToMemory takes
 * a fresh reading, has ThreadsWithinBudget divide it, then returns a count or ends the run.
 * Nothing is reserved, so the figures describe only the moment of reading.
 */
#include "common/memorybudget.h"

#include "common/fatal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The number after `key` in a /proc file of "Key: value kB" lines, in bytes; 0 if absent.
uint64_t ProcKilobytes(const char* path, const char* key) {
    std::ifstream f(path);
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::strtoull(line.c_str() + n, nullptr, 10) * 1024;
    return 0;
}

// A cgroup v2 memory file of this process's cgroup as seen from inside it: a number, or
// UINT64_MAX for "max" or when there is none.
uint64_t CgroupValue(const char* name) {
    std::ifstream f(std::string("/sys/fs/cgroup/") + name);
    std::string text;
    if (!(f >> text) || text == "max") return UINT64_MAX;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// An exceeded limit leaves 0, since the unsigned difference would wrap to a huge figure.
uint64_t Left(uint64_t limit, uint64_t used) { return limit == UINT64_MAX ? UINT64_MAX : limit > used ? limit - used : 0; }

uint64_t Limit(int resource) {
    rlimit r{};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<uint64_t>(r.rlim_cur);
}

}  // namespace

MemoryBudget AvailableMemory() {
    MemoryBudget b;
    const uint64_t avail = ProcKilobytes("/proc/meminfo", "MemAvailable:");
    if (avail > 0) {
        b.physical = avail;
    } else {
        // sysconf gives -1 for a value it cannot tell, so both are checked before the cast;
        // otherwise physical stays unlimited.
        const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) b.physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
    }
    const uint64_t cgroupMax = CgroupValue("memory.max");
    if (cgroupMax != UINT64_MAX) b.physical = std::min(b.physical, Left(cgroupMax, CgroupValue("memory.current")));
    // Each limit is set against its own usage counter, and the tighter remainder counts.
    b.address = std::min(Left(Limit(RLIMIT_AS), ProcKilobytes("/proc/self/status", "VmSize:")),
                         Left(Limit(RLIMIT_DATA), ProcKilobytes("/proc/self/status", "VmData:")));
    return b;
}

uint64_t ThreadAddressBytes() {
    const uint64_t stack = Limit(RLIMIT_STACK);
    return (stack == UINT64_MAX ? uint64_t(8) << 20 : stack) + (uint64_t(64) << 20);
}

int ThreadsWithinBudget(int wanted, uint64_t perThread, uint64_t shared, const MemoryBudget& budget) {
    // Shared bytes are taken off once, before dividing: room 1000, shared 200 and 300 each give
    // 800 / 300 = 2 threads.
    auto fit = [&](uint64_t room, uint64_t each) -> uint64_t {
        if (room == UINT64_MAX) return UINT64_MAX;
        if (room <= shared) return 0;
        return each == 0 ? UINT64_MAX : (room - shared) / each;
    };
    const uint64_t physical = fit(budget.physical, perThread);
    uint64_t n = std::min(physical, fit(budget.address, perThread + ThreadAddressBytes()));
    // A single thread runs on the calling thread, whose stack and heap exist already.
    if (n == 0 && std::min(physical, fit(budget.address, perThread)) >= 1) n = 1;
    // Clamped while still 64 bits wide, because n may be UINT64_MAX, which an int cannot hold; a
    // negative `wanted` counts as 0.
    return static_cast<int>(std::min<uint64_t>(n, static_cast<uint64_t>(std::max(wanted, 0))));
}

std::pair<std::string, std::string> MegabytesApart(uint64_t a, uint64_t b) {
    auto shown = [](uint64_t bytes, int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f MB", decimals, (double)bytes / (1 << 20));
        return std::string(buf);
    };
    for (int decimals = 0; decimals <= 6; ++decimals) {
        std::pair<std::string, std::string> both(shown(a, decimals), shown(b, decimals));
        // 1.5 MB and 1.6 MB both print as "2 MB" at first and part at one decimal. Equal counts
        // return at once, as no precision would separate them.
        if (both.first != both.second || a == b) return both;
    }
    return {std::to_string(a) + " bytes", std::to_string(b) + " bytes"};
}

int FitThreadsToMemory(const char* program, int asked, int cpus, uint64_t perThread, uint64_t shared) {
    asked = std::max(1, asked);
    const int wanted = cpus > 0 ? std::min(asked, cpus) : asked;
    const MemoryBudget budget = AvailableMemory();
    const int fit = ThreadsWithinBudget(wanted, perThread, shared, budget);
    auto warn = [&](int used, const std::string& why) {
        const std::string what = "warning: scanning on " + std::to_string(used) + (used == 1 ? " thread" : " threads") +
                                 " instead of " + std::to_string(asked) + ": " + why;
        fprintf(stderr, "%s\n", FatalMessage(program, "", 0, what).c_str());
    };
    if (fit >= wanted) {
        if (asked > wanted)
            warn(wanted, "this process may run on " + std::to_string(cpus) + (cpus == 1 ? " CPU" : " CPUs") +
                             ", and more threads than CPUs add memory, not speed");
        return wanted;
    }
    // At least one figure is finite here: with both unlimited, fit would have equalled wanted.
    const uint64_t room = std::min(budget.physical, budget.address);
    // Rounds up, so a single byte shows as 1 MB.
    auto mb = [](uint64_t b) { return std::to_string((b + (uint64_t(1) << 20) - 1) >> 20) + " MB"; };
    if (fit == 0) {
        // One thread's need leaves out ThreadAddressBytes, matching the single-thread case in
        // ThreadsWithinBudget.
        const auto figures = MegabytesApart(perThread + shared, room);
        Fatal(program, "", 0,
              "the scan needs about " + figures.first + " of memory, more than the " + figures.second + " available");
    }
    warn(fit, "each needs about " + mb(perThread) + " and " + mb(room) + " are available");
    return fit;
}
