/*
 * Checks that a FASTA file read as a stream of runs gives the same windows as counting each record
 * whole in memory. WholeRecords builds the expected windows and the number of bases none of them
 * holds; FromRuns opens the file, counts each run over its own bases and shifts the starts back to
 * record positions. The test writes the same records with short lines and with one line each, and
 * compares both lists under several limits on a run. The window and uncovered-base totals are also
 * checked against the functions that work from the record length alone.
 */
#include "fasta/windowstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "fasta/kmercount.h"
#include "tests/unit/fasta/scratch.h"

namespace {

struct Window {
    // Records are numbered from 1 in file order, those without bases included, so a skipped empty
    // record still uses up its number.
    uint64_t record, start, length;
    ZeroedVector<int32_t> counts;
    bool operator==(const Window& o) const {
        return record == o.record && start == o.start && length == o.length && counts == o.counts;
    }
};

// Every window of every record, each record counted whole; with endWindow one more of the last
// W bases where the others end before the record, and the bases no window holds.
std::vector<Window> WholeRecords(const std::vector<std::string>& seqs, int k, uint64_t W, uint64_t S,
                                 bool empty, bool endWindow = false, uint64_t* uncovered = nullptr) {
    std::vector<Window> out;
    for (size_t r = 0; r < seqs.size(); ++r) {
        if (seqs[r].empty() && !empty) continue;
        std::vector<uint8_t> codes(seqs[r].size());
        EncodeBases(seqs[r].data(), seqs[r].size(), codes.data());
        WindowCounter wc;
        StartWindows(wc, codes.data(), codes.size(), k, W, S);
        std::vector<bool> held(codes.size(), false);
        uint64_t lastEnd = 0;
        while (NextWindow(wc)) {
            out.push_back({r + 1, wc.start, wc.length, wc.counts});
            // Starting at lastEnd marks each base once. With windows of 100000 moved by 1 over
            // 600000 bases, marking each window whole would take some 50 billion steps.
            for (uint64_t p = std::max(wc.start, lastEnd); p < wc.start + wc.length; ++p) held[p] = true;
            lastEnd = wc.start + wc.length;
        }
        // For 77 bases, W 50 and S 7, the windows start at 0, 7, 14 and 21 and end at 71, so one
        // more covers 27 to 77. The size test also keeps codes.size() - W from wrapping below
        // zero.
        if (endWindow && lastEnd < codes.size() && codes.size() > W) {
            WindowCounter last;
            StartWindows(last, codes.data() + codes.size() - W, W, k, W, S);
            NextWindow(last);
            // The second counter sees only the last W bases and its own start is 0, so the place
            // in the record is given here.
            out.push_back({r + 1, codes.size() - W, W, last.counts});
            std::fill(held.end() - (long)W, held.end(), true);
        }
        // Added up over the records, so the caller must pass a total that starts at 0.
        if (uncovered) *uncovered += (uint64_t)std::count(held.begin(), held.end(), false);
    }
    return out;
}

// The same windows from the stream's runs, each run counted over its own bases.
std::vector<Window> FromRuns(const std::string& path, int k, uint64_t W, uint64_t S, bool empty,
                             uint64_t maxWindows, uint64_t maxBases, bool endWindow = false,
                             uint64_t* uncovered = nullptr) {
    std::vector<Window> out;
    WindowStream ws;
    // A file that fails to open gives no windows, which the caller's size comparison then reports.
    if (!OpenWindowStream(ws, "test", path, W, S, empty, endWindow)) return out;
    WindowRun run;
    uint64_t lastRecord = 0;
    while (NextWindowRun(ws, maxWindows, maxBases, run)) {
        EXPECT_GE(run.count, 1u);
        EXPECT_LE(run.count, maxWindows);
        if (run.count > 1) {
            // At least one window must fit whatever the limit, hence the larger of the two: with
            // maxBases 1 and W 500 the bound is 500.
            EXPECT_LE(run.n, std::max(maxBases, W)) << "a run of many windows stays within its bases";
        }
        // Equal is allowed, since a long record is split over many runs.
        EXPECT_GE(run.record, lastRecord);
        lastRecord = run.record;
        WindowCounter wc;
        StartWindows(wc, run.codes, run.n, k, W, S);
        uint64_t got = 0;
        while (NextWindow(wc)) {
            out.push_back({run.record, run.start + wc.start, wc.length, wc.counts});
            ++got;
        }
        // The run's bases must yield exactly its windows, no more. An end window at 27 is off the
        // step of 7, so it has to come as a run of its own.
        EXPECT_EQ(got, run.count);
    }
    if (uncovered) *uncovered = ws.uncovered;
    return out;
}

TEST(WindowStream, RunsGiveTheWindowsOfWholeRecordsWhateverTheLimitsAndLines) {
    std::mt19937 rng(23);
    auto randomSeq = [&](size_t n) {
        std::string s(n, 'A');
        for (char& c : s) c = "ACGTacgtN"[rng() % 9];
        return s;
    };
    // Records of no bases, shorter than a window, and longer than the pieces the stream reads.
    const std::vector<std::string> seqs = {randomSeq(1000), "", randomSeq(3), randomSeq(600000), randomSeq(77)};
    const std::string dir = ScratchDir();
    for (size_t width : {size_t(60), size_t(0)}) {  // lines of 60 bases, or each record on one line
        std::string fasta;
        for (size_t r = 0; r < seqs.size(); ++r) {
            fasta += ">r" + std::to_string(r + 1) + " record\n";
            const std::string& s = seqs[r];
            // With width 0 an empty record makes the line length 0 too, but the loop below then
            // has nothing to write and does not start.
            const size_t line = width ? width : s.size();
            for (size_t at = 0; at < s.size(); at += line) fasta += s.substr(at, line) + "\n";
        }
        const std::string path = dir + "/t" + std::to_string(width) + ".fa";
        WriteFile(path, fasta);
        const struct {
            int k;
            uint64_t W, S, maxWindows, maxBases;
        } cases[] = {
            {3, 50, 7, 1000, 1 << 20},    // runs bounded by windows
            {2, 50, 7, UINT64_MAX, 200},  // by bases
            {1, 500, 500, 3, 1},          // one window's bases at most: single windows
            {4, 20, 45, UINT64_MAX, 300}, // gaps between windows
            {0, 100000, 1, 50, 150000},   // windows longer than most records
        };
        for (const auto& c : cases) {
            // Pairs of empty and endWindow: neither, then each one alone.
            for (const auto& [empty, endWindow] : {std::pair{false, false}, {true, false}, {false, true}}) {
                uint64_t wantLeft = 0, gotLeft = 0;
                const auto want = WholeRecords(seqs, c.k, c.W, c.S, empty, endWindow, &wantLeft);
                const auto got = FromRuns(path, c.k, c.W, c.S, empty, c.maxWindows, c.maxBases, endWindow, &gotLeft);
                EXPECT_EQ(gotLeft, wantLeft) << "bases in no window: W " << c.W << " S " << c.S << " end " << endWindow;
                uint64_t counted = 0, windows = 0;
                for (const std::string& q : seqs) {
                    counted += UncoveredBases(q.size(), c.W, c.S, endWindow);
                    // An empty record adds no window unless empty asks for one, the same rule as
                    // in WholeRecords.
                    windows += q.empty() && !empty ? 0 : RecordWindows(q.size(), c.W, c.S, endWindow);
                }
                EXPECT_EQ(counted, wantLeft) << "W " << c.W << " S " << c.S << " end " << endWindow;
                EXPECT_EQ(windows, want.size()) << "W " << c.W << " S " << c.S << " end " << endWindow;
                // Fatal, because the loop below indexes got by the size of want.
                ASSERT_EQ(got.size(), want.size()) << "width " << width << " W " << c.W << " S " << c.S;
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_TRUE(got[i] == want[i]) << "window " << i << ", width " << width << " W " << c.W
                                                    << " S " << c.S << " maxBases " << c.maxBases;
            }
        }
    }
}

}  // namespace
