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

const char kHead[] =
    "#scan: test\n"
    "#columns: record\tstart\tend\tquery\tbed_score\tstrand\tz\tz_b\trunner_up\trunner_up_z\trunner_up_z_b\t"
    "queries\tbest_start\tbest_end\n";

// The file --best writes for these hits (each record's index: its number), and the regions
// the report is given.
std::string Regions(const std::vector<In>& hits, bool null, ReportData* report = nullptr) {
    const std::string path = ScratchDir() + "/best.bed";
    const std::vector<std::string> names = {"qa", "qb", "qc"};
    OutputFile out;
    OpenOutput(out, "test", path);
    BestRegions b;
    b.out = &out;
    b.queries = &names;
    b.null = null;
    b.report = report;
    WriteBestHead(b, "#scan: test\n");
    for (const In& h : hits) AddBestHit(b, h.record, std::stoul(h.record.substr(1)), h.start, h.end, h.c);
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
        {"a chain of overlaps is one region; a query's best hit there counts (its best window); z ties go to z (b)",
         {{"r1", 0, 100, {0, 4.5, 10, false, 0, 50}},
          {"r1", 50, 200, {1, 4.5, 12, true, 100, 150}},
          {"r1", 150, 300, {0, 4.5, 11, false, 200, 250}},
          {"r1", 300, 400, {2, 9, 20, false, 330, 380}}},
         true,
         "r1\t0\t300\tqb\t1000\t-\t4.50\t12.00\tqa\t4.50\t11.00\t2\t100\t150\n"
         "r1\t300\t400\tqc\t1000\t+\t9.00\t20.00\t.\t.\t.\t1\t330\t380\n"},
        {"a higher calibrated z wins over a higher z (b); records part regions",
         {{"r1", 0, 100, {0, 4.2, 30, false, 0, 50}},
          {"r1", 10, 90, {2, 4.4, 8, false, 40, 90}},
          {"r2", 20, 60, {1, 5, 5, true, 20, 60}}},
         true,
         "r1\t0\t100\tqc\t800\t+\t4.40\t8.00\tqa\t4.20\t30.00\t2\t40\t90\n"
         "r2\t20\t60\tqb\t500\t-\t5.00\t5.00\t.\t.\t.\t1\t20\t60\n"},
        {"without a null the robust z alone; full ties go to the first query",
         {{"r1", 0, 100, {1, 6, 0, false, 0, 50}}, {"r1", 99, 150, {0, 6, 0, false, 100, 150}}},
         false,
         "r1\t0\t150\tqa\t600\t+\t6.00\t.\tqb\t6.00\t.\t2\t100\t150\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Regions(c.hits, c.null), kHead + c.want) << c.what;
}

// The report is told each region's winner, and finds the region of any hit inside it.
TEST(BestHits, TheReportFindsTheRegionOfEachHit) {
    ReportData report;
    Regions({{"r1", 0, 100, {0, 4.2, 30, false, 0, 50}},
             {"r1", 10, 90, {2, 4.4, 8, false, 40, 90}},
             {"r1", 500, 600, {1, 7, 9, false, 500, 550}},
             {"r3", 20, 60, {1, 5, 5, true, 20, 60}}},
            true, &report);
    ASSERT_EQ(report.regions.size(), 3u);
    const struct {
        uint64_t record, start, end;
        int winner;  // -1: no region holds it
    } hits[] = {{1, 0, 100, 2}, {1, 10, 90, 2}, {1, 500, 600, 1}, {3, 20, 60, 1}, {2, 20, 60, -1}, {1, 200, 300, -1}};
    for (const auto& h : hits) {
        ReportHit rh;
        rh.recordIndex = h.record;
        rh.start = h.start;
        rh.end = h.end;
        const ReportRegion* g = RegionOf(report, rh);
        EXPECT_EQ(g ? static_cast<int>(g->winner) : -1, h.winner) << "r" << h.record << ":" << h.start;
    }
    EXPECT_EQ(report.regions[0].queries, 2u);
    EXPECT_EQ(report.regions[0].end, 100u);
}

}  // namespace
