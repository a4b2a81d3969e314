#include "fasta/spoolruns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fasta/hitspool.h"
#include "fasta/windowstream.h"

namespace {

struct Record {
    std::string name;
    uint64_t length;
};

constexpr uint64_t kW = 10, kS = 4;

// A spool of one query (no null) over `records`, window i of the target scoring i, in runs of
// `runWindows` windows or so, held in at most `memoryBytes` and the file past them; read back
// where the writer holds it.
void WriteSpool(const std::vector<Record>& records, size_t runWindows, uint64_t memoryBytes, HitSpoolWriter& w,
                HitSpoolReader& r) {
    HitSpoolLayout layout;
    layout.queries = 1;
    layout.window = kW;
    layout.shift = kS;
    layout.names = {"q"};
    layout.selfShuffles = {false};
    layout.endWindow = true;
    layout.queryFile = "q.fa";
    layout.targetFile = "part 1.fa";
    layout.reportSettings = {{"target", "part 1.fa"}, {"--min-z", "4"}};
    OpenHitSpool(w, "test", layout, "", memoryBytes);
    w.runBytes = runWindows * HitEntryBytes(0);
    double score = 0;
    for (const Record& rec : records) {
        SpoolRecordStart(w, rec.name);
        // The scan gives a record without bases no window.
        const uint64_t n = rec.length ? RecordWindows(rec.length, kW, kS, true) : 0;
        for (uint64_t i = 0; i < n; ++i) {
            char* e = SpoolEntry(w, 0);
            e[0] = 5;
            std::memcpy(e + 1, &score, sizeof score);
            score += 1;
            EndSpoolWindow(w);
        }
        SpoolRecordEnd(w, rec.length);
    }
    FinishHitSpool(w);
    OpenWrittenHitSpool(r, w);
}

// Records without bases first, between others and last, and a record shorter than a window,
// in runs of 1, 2 and 64 windows, the spool in a file, in memory, or in memory until it is
// full and in the file after: every window in place, each record's last one marked with its
// length, and the records, those without bases too, in order with their lengths.
TEST(SpoolRuns, RecordsWithoutBasesAndRunsOfAnySize) {
    const std::vector<Record> records = {{"e0", 0}, {"a", 23}, {"e1", 0}, {"e2", 0}, {"short", 7}, {"b", 18}, {"e3", 0}};
    for (uint64_t memory : {uint64_t(0), uint64_t(300), uint64_t(1) << 20})
    for (size_t run : {1, 2, 64}) {
        SCOPED_TRACE("runs of " + std::to_string(run) + ", memory " + std::to_string(memory));
        std::vector<HitSpoolReader> spools(1);
        HitSpoolWriter w;
        WriteSpool(records, run, memory, w, spools[0]);
        // 300 bytes hold the header and what fits beside it, not the whole spool.
        EXPECT_EQ(w.held != nullptr, memory > 300);
        std::fseek(w.f, 0, SEEK_END);
        EXPECT_EQ(std::ftell(w.f) > 0, memory <= 300);
        EXPECT_TRUE(spools[0].layout.endWindow);
        EXPECT_EQ(spools[0].layout.queryFile, "q.fa");
        EXPECT_EQ(spools[0].layout.targetFile, "part 1.fa");
        ASSERT_EQ(spools[0].layout.reportSettings.size(), 2u);
        EXPECT_EQ(spools[0].layout.reportSettings[0].second, "part 1.fa");

        std::string got;
        ForEachRun(spools, kW, kS,
                   [&](const std::vector<std::string>& names, const std::vector<Place>& places, const char* raw,
                       uint64_t windows) {
                       for (uint64_t i = 0; i < windows; ++i) {
                           double v;
                           std::memcpy(&v, raw + i * HitEntryBytes(0) + 1, sizeof v);
                           got += names[places[i].name] + ":" + std::to_string(places[i].start) + "-" +
                                  std::to_string(places[i].end) + "=" + std::to_string((int)v);
                           if (places[i].last) got += " last of " + std::to_string(places[i].length);
                           got += "\n";
                       }
                   });
        // a (23 bases): windows at 0, 4, 8, 12 and the end window 13-23; short: one window of
        // its 7 bases; b (18): 0, 4, 8.
        EXPECT_EQ(got,
                  "a:0-10=0\na:4-14=1\na:8-18=2\na:12-22=3\na:13-23=4 last of 23\n"
                  "short:0-7=5 last of 7\n"
                  "b:0-10=6\nb:4-14=7\nb:8-18=8 last of 18\n");

        const TargetSizes sizes = SpoolTargetSizes(spools);
        std::vector<std::string> names;
        std::vector<uint64_t> lengths;
        for (const Record& rec : records) {
            names.push_back(rec.name);
            lengths.push_back(rec.length);
        }
        EXPECT_EQ(sizes.names, names);
        EXPECT_EQ(sizes.lengths, lengths);
        CloseHitSpoolReader(spools[0]);
        CloseHitSpool(w);
    }
}

}  // namespace

namespace {

std::string FileBytes(std::FILE* f) {
    std::string all;
    std::rewind(f);
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, got);
    return all;
}

// Blocks of windows handed over at once, split anywhere, make the spool that window after
// window makes: runs are cut at the same windows and record starts and ends fall alike.
TEST(SpoolRuns, BlocksOfWindowsSpoolAsWindowByWindow) {
    const std::vector<Record> records = {{"a", 23}, {"e", 0}, {"short", 7}, {"b", 61}, {"c", 18}};
    const size_t nq = 3;
    HitSpoolLayout layout;
    layout.queries = nq;
    layout.window = kW;
    layout.shift = kS;
    const size_t bytes = HitEntryBytes(0);
    for (size_t run : {1, 2, 5, 64})
        for (uint64_t chunk : {1, 2, 3, 7, 100}) {
            SCOPED_TRACE("runs of " + std::to_string(run) + " windows, blocks of " + std::to_string(chunk));
            HitSpoolWriter one, blocks;
            OpenHitSpool(one, "test", layout, "");
            OpenHitSpool(blocks, "test", layout, "");
            one.runBytes = blocks.runBytes = run * bytes * nq;
            uint64_t window = 0;
            for (const Record& rec : records) {
                SpoolRecordStart(one, rec.name);
                SpoolRecordStart(blocks, rec.name);
                const uint64_t n = rec.length ? RecordWindows(rec.length, kW, kS, true) : 0;
                // Query q's entry of window i at (q * n + i) * bytes, as the scan makes them.
                std::vector<char> entries(nq * n * bytes);
                for (uint64_t i = 0; i < n; ++i, ++window) {
                    for (size_t q = 0; q < nq; ++q) {
                        char* e = &entries[(q * n + i) * bytes];
                        e[0] = 5;
                        const double v = (double)(window * nq + q);
                        std::memcpy(e + 1, &v, sizeof v);
                        std::memcpy(SpoolEntry(one, q), e, bytes);
                    }
                    EndSpoolWindow(one);
                }
                for (uint64_t from = 0; from < n; from += chunk)
                    SpoolEntries(blocks, entries.data(), n, from, std::min(chunk, n - from));
                SpoolRecordEnd(one, rec.length);
                SpoolRecordEnd(blocks, rec.length);
            }
            FinishHitSpool(one);
            FinishHitSpool(blocks);
            EXPECT_EQ(FileBytes(blocks.f), FileBytes(one.f));
            std::fclose(one.f);
            std::fclose(blocks.f);
        }
}

}  // namespace
