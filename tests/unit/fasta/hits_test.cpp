/*
 * Checks hit calling without shuffles: robust z values, the merging of windows into runs, the
 * order of the lines, and the estimate of a spool's size. Random tracks go both to ReferenceHits,
 * which sorts and loops, and to RunHits, which feeds them to a HitCollector and reads the file
 * back; the two texts must be equal. Both walk a track with one running index over all records
 * laid end to end, so it must hold as many windows as WindowCount gives for them together.
 */
#include "fasta/hits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fasta/kmercount.h"
#include "hitreference.h"
#include "scratch.h"

namespace {

// The order of the fields matters, as the flat track below is built with Window{true, false, 0.5}.
// A window that is not usable goes to the collector without kHitScored but still with its score.
struct Window {
    bool usable;
    bool minus;
    double score;
};

struct Record {
    std::string name;
    uint64_t length;
};

// Plain reference: z of every window from a sorted copy of the scores, then runs of
// qualifying windows that overlap or touch, then all hits sorted by record, start, query.
// Windows shorter than W take no part (without a null nothing judges them).
std::string ReferenceHits(const std::vector<Record>& records, const std::vector<std::vector<Window>>& tracks,
                          const HitSettings& s) {
    std::vector<std::tuple<size_t, uint64_t, size_t, std::string>> hits;  // record, start, query, line
    std::vector<bool> full;
    for (const Record& r : records) full.resize(full.size() + WindowCount(r.length, s.window, s.shift), r.length >= s.window);
    for (size_t q = 0; q < tracks.size(); ++q) {
        std::vector<double> v;
        for (size_t at = 0; at < tracks[q].size(); ++at)
            if (tracks[q][at].usable && full[at]) v.push_back(tracks[q][at].score);
        if (v.empty()) continue;
        const double med = SortedMedian(v);
        std::vector<double> dev;
        for (double x : v) dev.push_back(std::fabs(x - med));
        const double scale = 1.4826 * SortedMedian(dev);
        // When more than half of the scores agree the scale is 0 and no z can be formed, so the
        // query is left without hits.
        if (!(scale > 0)) continue;
        size_t at = 0;
        for (size_t r = 0; r < records.size(); ++r) {
            const uint64_t n = WindowCount(records[r].length, s.window, s.shift);
            bool open = false;
            uint64_t hs = 0, he = 0, bws = 0, bwe = 0, nw = 0;
            double bz = 0, bs = 0;
            bool bm = false;
            auto close = [&] {
                const std::string line = records[r].name + "\t" + std::to_string(hs) + "\t" + std::to_string(he) +
                                         "\t" + s.queries[q] + "\t" + std::to_string(HitBedScore(bz)) + "\t" +
                                         (bm ? "-" : "+") + "\t" + FixedText(bs, 4) + "\t" + FixedText(bz, 2) + "\t" +
                                         std::to_string(bws) + "\t" + std::to_string(bwe) + "\t" + std::to_string(nw) + "\n";
                hits.emplace_back(r, hs, q, line);
                open = false;
            };
            for (uint64_t i = 0; i < n; ++i, ++at) {
                const Window& w = tracks[q][at];
                const uint64_t start = i * s.shift, end = start + std::min(records[r].length, s.window);
                if (!w.usable || !full[at]) continue;
                const double z = (w.score - med) / scale;
                if (!(z >= s.minZ)) continue;
                // Touching counts as overlap: with W and S both 100, windows 0 to 100 and 100 to
                // 200 make one hit, while with S 150 the next starts at 150 and opens a new one.
                // An unusable window between leaves the run open.
                if (open && start <= he) {
                    he = std::max(he, end);
                    ++nw;
                    // The strict comparison keeps the first of equal windows as the best one.
                    if (z > bz) bz = z, bs = w.score, bm = w.minus, bws = start, bwe = end;
                    continue;
                }
                if (open) close();
                open = true;
                hs = start, he = end, bz = z, bs = w.score, bm = w.minus, bws = start, bwe = end, nw = 1;
            }
            if (open) close();
        }
    }
    std::sort(hits.begin(), hits.end());
    std::string out;
    for (const auto& h : hits) out += std::get<3>(h);
    return out;
}

// Drives the collector in this order: open, then for each record a start, its windows and an end
// with the length, then finish and commit, and last the file is read. Each window passes one score
// and one flag byte per query.
std::string RunHits(const std::string& path, const std::vector<Record>& records,
                    const std::vector<std::vector<Window>>& tracks, const HitSettings& s) {
    HitCollector h;
    HitSpoolLayout layout;
    layout.queries = tracks.size();
    OpenHits(h, "test", path, "", "", layout);
    size_t at = 0;
    std::vector<double> scores(tracks.size());
    std::vector<uint8_t> flags(tracks.size());
    for (const Record& r : records) {
        const uint64_t n = WindowCount(r.length, s.window, s.shift);
        AddHitRecordStart(h, r.name);
        for (uint64_t i = 0; i < n; ++i, ++at) {
            for (size_t q = 0; q < tracks.size(); ++q) {
                const Window& w = tracks[q][at];
                scores[q] = w.score;
                flags[q] = (uint8_t)((w.usable ? kHitScored : 0) | (w.minus ? kHitMinus : 0));
            }
            AddHitWindow(h, scores.data(), flags.data());
        }
        AddHitRecordEnd(h, r.length);
    }
    testing::internal::CaptureStderr();
    FinishHits(h, s);
    testing::internal::GetCapturedStderr();
    CommitHits(h);
    return HitLines(ReadWhole(path));
}

TEST(Hits, RunsOfWindowsAgainstAPlainReference) {
    const std::string dir = ScratchDir();
    std::mt19937_64 rng(1616);
    std::normal_distribution<double> noise(0.03, 0.002);
    // Windows that overlap, touch, or leave gaps; records shorter than a window; two queries
    // whose hits interleave; unscored windows inside runs.
    const std::vector<std::pair<uint64_t, uint64_t>> layouts = {{500, 50}, {100, 100}, {100, 150}, {300, 120}};
    for (const auto& [W, S] : layouts) {
        // The 250-base record is shorter than W in two of the layouts and full in the two with W
        // 100; the 40-base record is short in all four.
        const std::vector<Record> records = {{"chr1", 20000}, {"short", 250}, {"chr2", 9000}, {"chr3", 40}};
        size_t windows = 0;
        for (const Record& r : records) windows += WindowCount(r.length, W, S);
        std::vector<std::vector<Window>> tracks(2, std::vector<Window>(windows));
        for (size_t q = 0; q < 2; ++q)
            for (size_t i = 0; i < windows; ++i) {
                Window& w = tracks[q][i];
                w.usable = rng() % 50 != 0;
                w.minus = rng() % 2 == 0;
                // Planting adds 0.020 to 0.026 to this, ten to thirteen times the noise's
                // deviation of 0.002, so planted windows stand out although the median and scale
                // are taken over them too.
                w.score = noise(rng);
                // Planted stretches, some shared by both queries, some with holes.
                if ((i / 7) % 9 == q || (i % 31 < 3) || (q == 1 && i % 13 == 0)) w.score += 0.02 + 0.001 * (rng() % 7);
            }
        HitSettings s;
        s.window = W;
        s.shift = S;
        s.queries = {"qa", "qb"};
        for (double minZ : {4.0, 2.5, 9.0}) {
            s.minZ = minZ;
            const std::string want = ReferenceHits(records, tracks, s);
            const std::string got = RunHits(dir + "/hits.bed", records, tracks, s);
            EXPECT_EQ(got, want) << "W " << W << " S " << S << " min-z " << minZ;
            EXPECT_FALSE(want.empty());
        }
    }
}

TEST(Hits, NoSpreadNoHitsEmptyFile) {
    const std::string dir = ScratchDir();
    HitSettings s;
    s.window = 100;
    s.shift = 100;
    s.queries = {"flat", "none"};
    const std::vector<Record> records = {{"r", 1000}};
    std::vector<std::vector<Window>> tracks(2, std::vector<Window>(10, Window{true, false, 0.5}));
    tracks[0][3].score = 0.9;  // one window out of ten: the MAD stays 0
    for (Window& w : tracks[1]) w.usable = false;
    // HitLines gives an empty string when the head is there and nothing follows it; a file without
    // a head would give text, so this checks that the head is written too.
    EXPECT_EQ(RunHits(dir + "/hits.bed", records, tracks, s), "");
}

// A window every shift bases of the target's bytes, each with an entry of every query; a gzip's
// bases taken as four times its bytes; nothing known of standard input or a missing file.
TEST(ExpectedSpoolBytes, FromTheTargetsSize) {
    const std::string dir = ScratchDir();
    WriteFile(dir + "/t.fa", std::string(10000, 'A'));
    WriteFile(dir + "/t.fa.gz", std::string(1000, 'x'));
    HitSpoolLayout layout;
    layout.queries = 3;
    layout.shift = 50;
    // 10000 bytes at a shift of 50 make 200 windows, times 3 queries times 9 bytes an entry: 5400.
    // The gzip's 1000 bytes count as 4000 bases, which makes 80 windows and 2160 bytes.
    EXPECT_EQ(ExpectedSpoolBytes(dir + "/t.fa", layout), 10000u / 50 * 3 * 9);
    EXPECT_EQ(ExpectedSpoolBytes(dir + "/t.fa.gz", layout), 4000u / 50 * 3 * 9);
    // With 20 shuffles an entry takes 97 bytes instead of 9, so the same 200 windows come to
    // 58200.
    layout.shuffles = 20;
    EXPECT_EQ(ExpectedSpoolBytes(dir + "/t.fa", layout), 10000u / 50 * 3 * 97);
    EXPECT_EQ(ExpectedSpoolBytes("-", layout), 0u);
    EXPECT_EQ(ExpectedSpoolBytes(dir + "/none.fa", layout), 0u);
    EXPECT_EQ(ExpectedSpoolBytes(dir, layout), 0u);
}

}  // namespace
