#include "common/memorybudget.h"

#include <gtest/gtest.h>

namespace {

TEST(ThreadsWithinBudget, AsManyAsFitBesideTheSharedMemory) {
    const uint64_t stack = ThreadAddressBytes();
    const uint64_t per = 100 << 20, shared = 50 << 20;
    const struct {
        uint64_t physical, address;
        int wanted, want;
    } cases[] = {
        {UINT64_MAX, UINT64_MAX, 64, 64},                     // nothing tells: as asked
        {shared + 9 * per, UINT64_MAX, 4, 4},                 // room for more than asked
        {shared + 9 * per + per / 2, UINT64_MAX, 64, 9},      // physical memory for 9
        {shared, UINT64_MAX, 8, 0},                           // nothing beside the shared part
        {shared + per - 1, UINT64_MAX, 8, 0},                 // not one whole thread
        {UINT64_MAX, shared + 3 * (per + stack), 8, 3},       // address space: stacks and heaps count
        {UINT64_MAX, shared + per + 1, 8, 1},                 // one thread: the calling one, no new stack
        {UINT64_MAX, shared + per - 1, 8, 0},
        {shared + 2 * per, shared + 5 * (per + stack), 8, 2}, // the tighter of the two
        {shared + 2 * per, shared + 5 * (per + stack), 0, 0},
    };
    for (const auto& c : cases) {
        MemoryBudget b;
        b.physical = c.physical;
        b.address = c.address;
        EXPECT_EQ(ThreadsWithinBudget(c.wanted, per, shared, b), c.want)
            << "physical " << c.physical << " address " << c.address << " wanted " << c.wanted;
    }
}

TEST(AvailableMemory, KnowsThisMachine) {
    const MemoryBudget b = AvailableMemory();
    EXPECT_GT(b.physical, uint64_t(0));
    EXPECT_NE(b.physical, UINT64_MAX) << "/proc/meminfo tells the memory available";
}

// The need and the room of a run that does not fit never print as one figure.
TEST(MegabytesApart, FiguresThatDifferWhereTheCountsDo) {
    const uint64_t mb = 1 << 20;
    const struct {
        uint64_t a, b;
        const char *wantA, *wantB;
    } cases[] = {
        {17 * mb, 16 * mb, "17 MB", "16 MB"},
        {16 * mb + mb / 3, 16 * mb, "16.3 MB", "16.0 MB"},          // "16 MB" twice before
        {16 * mb + 6000, 16 * mb + 1000, "16.01 MB", "16.00 MB"},
        {16 * mb + 1, 16 * mb, "16.000001 MB", "16.000000 MB"},
        {5 * mb, 5 * mb, "5 MB", "5 MB"},
        {16 * mb + 11, 16 * mb + 10, "16777227 bytes", "16777226 bytes"},  // 16.000010 MB both
    };
    for (const auto& c : cases) {
        const auto got = MegabytesApart(c.a, c.b);
        EXPECT_EQ(got.first, c.wantA) << c.a << " " << c.b;
        EXPECT_EQ(got.second, c.wantB) << c.a << " " << c.b;
    }
}

}  // namespace
