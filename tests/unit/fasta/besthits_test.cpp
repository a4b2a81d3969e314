// The best query of each region of hits: regions are unions of overlapping hits of any query,
// and the winner is the highest calibrated z, then z (b), then the query's order.
#include "fasta/besthits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fasta/scratch.h"

namespace {

struct In {
    std::string record;
    uint64_t start, end;
    BestCandidate c;
};

std::string Regions(const std::vector<In>& hits, bool null) {
    const std::string path = ScratchDir() + "/best.bed";
    const std::vector<std::string> names = {"qa", "qb", "qc"};
    OutputFile out;
    OpenOutput(out, "test", path);
    BestRegions b;
    b.out = &out;
    b.queries = &names;
    b.null = null;
    for (const In& h : hits) AddBestHit(b, h.record, h.start, h.end, h.c);
    FlushBestRegion(b);
    FlushOutput(out);
    CommitOutput(out);
    return ReadWhole(path);
}

TEST(BestHits, RegionsAreUnionsOfOverlapsAndTheWinnerIsTheHighestZThenZb) {
    const struct {
        const char* what;
        std::vector<In> hits;
        bool null;
        std::string want;
    } cases[] = {
        {"a chain of overlaps is one region; a query's best hit there counts; z ties go to z (b)",
         {{"r1", 0, 100, {0, 4.5, 10, false}},
          {"r1", 50, 200, {1, 4.5, 12, true}},
          {"r1", 150, 300, {0, 4.5, 11, false}},
          {"r1", 300, 400, {2, 9, 20, false}}},
         true,
         "r1\t0\t300\tqb\t1000\t-\t4.50\t12.00\tqa\t4.50\t11.00\t2\n"
         "r1\t300\t400\tqc\t1000\t+\t9.00\t20.00\t.\t.\t.\t1\n"},
        {"a higher calibrated z wins over a higher z (b); records part regions",
         {{"r1", 0, 100, {0, 4.2, 30, false}}, {"r1", 10, 90, {2, 4.4, 8, false}}, {"r2", 20, 60, {1, 5, 5, true}}},
         true,
         "r1\t0\t100\tqc\t800\t+\t4.40\t8.00\tqa\t4.20\t30.00\t2\n"
         "r2\t20\t60\tqb\t500\t-\t5.00\t5.00\t.\t.\t.\t1\n"},
        {"without a null the robust z alone; full ties go to the first query",
         {{"r1", 0, 100, {1, 6, 0, false}}, {"r1", 99, 150, {0, 6, 0, false}}},
         false,
         "r1\t0\t150\tqa\t600\t+\t6.00\t.\tqb\t6.00\t.\t2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Regions(c.hits, c.null), c.want) << c.what;
}

}  // namespace
