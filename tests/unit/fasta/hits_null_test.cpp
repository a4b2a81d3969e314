// The calibrated hits against a plain reference: the statistics by sorting and counting, the
// runs window by window; and the same hits from a target's spool cut in two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fasta/hits.h"
#include "fasta/kmercount.h"
#include "fasta/normaltail.h"
#include "hitreference.h"
#include "scratch.h"

namespace {

struct Record {
    std::string name;
    uint64_t length;
};

// One window of one query: its score and its N shuffles' scores, with their flags.
struct Window {
    double score = 0;
    uint8_t flags = kHitScored;
    // Both vectors need s.shuffles elements: Reference indexes them up to that count and Spool
    // hands over their bare data pointers.
    std::vector<double> shuffles;
    std::vector<uint8_t> shuffleFlags;
};

// Returns 1.4826 times the median absolute deviation, and the median through *median. For {1, 2,
// 4} the median is 2, the deviations 1, 0, 2 have the median 1, so the scale is 1.4826. v must not
// be empty.
double Scale(const std::vector<double>& v, double* median) {
    *median = SortedMedian(v);
    std::vector<double> d;
    for (double x : v) d.push_back(std::fabs(x - *median));
    return 1.4826 * SortedMedian(d);
}

// Sample deviation, dividing by the count less one, so a single value gives 0 / 0. For {1, 2, 6}
// the mean is 3 and the squares sum to 14, which gives the root of 7.
double Deviation(const std::vector<double>& v) {
    double mean = 0, sum = 0;
    for (double x : v) mean += x / (double)v.size();
    for (double x : v) sum += (x - mean) * (x - mean);
    return std::sqrt(sum / (double)(v.size() - 1));
}

// Plain reference of the calibrated hits of every query, sorted by record, start, query. A
// window shorter than W has its r divided by its shuffles' deviation and its u_i by the other
// shuffles' deviation, both times the median deviation of the shuffles over full windows.
std::string Reference(const std::vector<Record>& records, const std::vector<std::vector<Window>>& tracks,
                      const HitSettings& s) {
    const uint32_t n = s.shuffles;
    std::vector<std::tuple<size_t, uint64_t, size_t, std::string>> hits;
    for (size_t q = 0; q < tracks.size(); ++q) {
        // Which windows count, their r and their shuffles' u (held as floats, as spooled).
        std::vector<bool> kept;
        // r and each u[i] have one element per kept window, while kept and isShort have one per
        // window of the track; keptAt maps the first kind of index to the second.
        std::vector<double> r;
        std::vector<std::vector<double>> u(n);
        std::vector<double> fullSpread;
        std::vector<bool> isShort;
        for (size_t rec = 0; rec < records.size(); ++rec)
            for (uint64_t i = 0; i < WindowCount(records[rec].length, s.window, s.shift); ++i)
                isShort.push_back(records[rec].length < s.window);
        std::vector<size_t> keptAt;
        for (size_t at = 0; at < tracks[q].size(); ++at) {
            const Window& w = tracks[q][at];
            bool ok = (w.flags & kHitScored) && std::isfinite(w.score);
            double sum = 0, lo = INFINITY, hi = -INFINITY;
            bool ones = w.score == 1.0;
            for (uint32_t i = 0; i < n; ++i) {
                ok = ok && (w.shuffleFlags[i] & kHitScored) && std::isfinite(w.shuffles[i]);
                sum += w.shuffles[i];
                lo = std::min(lo, w.shuffles[i]);
                hi = std::max(hi, w.shuffles[i]);
                ones = ones && w.shuffles[i] == 1.0;
            }
            // The spread must exceed rounding error: shuffles all at 0.1 give 0 > 1e-13, which
            // fails, and the window drops out before its sd of zero could be a divisor.
            ok = ok && !ones && hi - lo > 1e-12 * std::max(std::fabs(lo), std::fabs(hi));
            kept.push_back(ok);
            if (!ok) continue;
            keptAt.push_back(at);
            if (!isShort[at]) fullSpread.push_back(Deviation(w.shuffles));
        }
        const double sigma = fullSpread.empty() ? 1.0 : SortedMedian(fullSpread);
        for (size_t at : keptAt) {
            const Window& w = tracks[q][at];
            double sum = 0;
            for (uint32_t i = 0; i < n; ++i) sum += w.shuffles[i];
            const double sd = Deviation(w.shuffles);
            // The distance from the shuffles' mean: a score of 0.05 with shuffles 0.02 and 0.04
            // gives 0.02 in a full window, and half that in a short one whose sd is twice sigma.
            r.push_back((w.score - sum / n) * (isShort[at] ? sigma / sd : 1.0));
            for (uint32_t i = 0; i < n; ++i) {
                // Each shuffle is measured against the mean of the other n - 1: for 1, 2, 6 the
                // last gives 6 - (9 - 6) / 2 = 4.5. The rounding to float must stay, since the
                // hits are compared as exact text and a last-bit change can move a count.
                const float x = (float)(w.shuffles[i] - (sum - w.shuffles[i]) / (n - 1));
                std::vector<double> others = w.shuffles;
                others.erase(others.begin() + i);
                // Leaving one of two shuffles out leaves a single value, for which Deviation has
                // no result, so n == 2 falls back to the deviation of both.
                const double factor = !isShort[at] ? 1.0 : n > 2 ? sigma / Deviation(others) : sigma / sd;
                u[i].push_back(isShort[at] ? (float)(x * factor) : x);
            }
        }
        double med;
        const double scale = Scale(r, &med);
        std::vector<double> pooled;
        // Shuffle i is standardised over the whole track by its own median and scale, as the query
        // is, then joins the pool: 10 shuffles and 600 kept windows make 6000 values.
        for (uint32_t i = 0; i < n; ++i) {
            double m;
            const double sc = Scale(u[i], &m);
            for (double x : u[i]) pooled.push_back((x - m) / sc);
        }
        // at walks every window of the track and k the kept ones; k moves where r is read, after
        // the kept test, so the two stay in step.
        size_t at = 0, k = 0;
        for (size_t rec = 0; rec < records.size(); ++rec) {
            const uint64_t count = WindowCount(records[rec].length, s.window, s.shift);
            bool open = false;
            uint64_t hs = 0, he = 0, bws = 0, bwe = 0, nw = 0;
            double bz = 0, bzc = 0, bp = 0, bs = 0;
            bool bm = false;
            // Prints the open run: hs and he span all of it, while score, z values, p and strand
            // belong to its best window, bws to bwe.
            auto close = [&] {
                char p[32];
                snprintf(p, sizeof p, "%.3g", bp);
                hits.emplace_back(rec, hs, q,
                                  records[rec].name + "\t" + std::to_string(hs) + "\t" + std::to_string(he) + "\t" +
                                      s.queries[q] + "\t" + std::to_string(HitBedScore(bz)) + "\t" + (bm ? "-" : "+") +
                                      "\t" + FixedText(bs, s.digits) + "\t" + FixedText(bzc, 2) + "\t" + p + "\t" + FixedText(bz, 2) +
                                      "\t" + std::to_string(bws) + "\t" + std::to_string(bwe) + "\t" + std::to_string(nw) + "\n");
                open = false;
            };
            for (uint64_t i = 0; i < count; ++i, ++at) {
                const uint64_t start = i * s.shift, end = start + std::min(records[rec].length, s.window);
                if (!kept[at]) continue;
                const double zb = (r[k++] - med) / scale;
                // Empirical p with one added to both counts, so it cannot be 0: 2 of 6000 pooled
                // values at or above zb give 3 / 6001, about 0.0005. It is 1 when the whole pool
                // reaches zb, and the window is then passed over.
                uint64_t above = 0;
                for (double v : pooled) above += v >= zb;
                const double p = (1.0 + above) / (1.0 + pooled.size());
                if (p >= 1) continue;
                const double zc = UpperTailZ(p);
                if (!(zc >= s.minZ)) continue;
                const Window& w = tracks[q][at];
                // Touching windows join: 0 to 300 and 300 to 600 become 0 to 600. Windows between
                // that do not qualify neither end the run nor count in nw.
                if (open && start <= he) {
                    he = std::max(he, end);
                    ++nw;
                    // Compares zb rather than zc because windows above the whole pool share one p
                    // and so one zc; on a tie the earlier window stays.
                    if (zb > bz)
                        bz = zb, bzc = zc, bp = p, bs = w.score, bm = (w.flags & kHitMinus) != 0, bws = start, bwe = end;
                    continue;
                }
                if (open) close();
                open = true;
                hs = start, he = end, bz = zb, bzc = zc, bp = p, bs = w.score, bm = (w.flags & kHitMinus) != 0;
                bws = start, bwe = end, nw = 1;
            }
            if (open) close();
        }
    }
    std::sort(hits.begin(), hits.end());
    std::string out;
    for (const auto& h : hits) out += std::get<3>(h);
    return out;
}

// Writes the windows of records [from, to) to a spool.
void Spool(HitSpoolWriter& w, const std::vector<Record>& records, size_t from, size_t to,
           const std::vector<std::vector<Window>>& tracks, const HitSettings& s) {
    // Moves past the windows of the records before `from`, so a part reads its own stretch of each
    // track.
    size_t at = 0;
    for (size_t r = 0; r < from; ++r) at += WindowCount(records[r].length, s.window, s.shift);
    for (size_t r = from; r < to; ++r) {
        SpoolRecordStart(w, records[r].name);
        const uint64_t n = WindowCount(records[r].length, s.window, s.shift);
        for (uint64_t i = 0; i < n; ++i, ++at) {
            for (size_t q = 0; q < tracks.size(); ++q) {
                const Window& x = tracks[q][at];
                MakeHitEntry(x.score, x.flags, x.shuffles.data(), x.shuffleFlags.data(), s.shuffles, SpoolEntry(w, q));
            }
            EndSpoolWindow(w);
        }
        SpoolRecordEnd(w, records[r].length);
    }
    FinishHitSpool(w);
}

std::string Call(const std::string& path, const std::vector<Record>& records,
                 const std::vector<std::vector<Window>>& tracks, const HitSettings& s, std::vector<size_t> cuts) {
    HitSpoolLayout layout;
    layout.queries = tracks.size();
    layout.shuffles = s.shuffles;
    layout.settings = "test";
    // Cuts {1, 3} over five records give three spools, holding records 0, 1 to 2 and 3 to 4. The
    // vectors are sized before the two outer bounds go into cuts.
    std::vector<HitSpoolWriter> writers(cuts.size() + 1);
    std::vector<HitSpoolReader> readers(writers.size());
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(records.size());
    for (size_t i = 0; i < writers.size(); ++i) {
        OpenHitSpool(writers[i], "test", layout, "");
        Spool(writers[i], records, cuts[i], cuts[i + 1], tracks, s);
        OpenWrittenHitSpool(readers[i], writers[i]);
    }
    OutputFile out;
    OpenOutput(out, "test", path);
    testing::internal::CaptureStderr();
    CallHits("test", readers, s, &out, nullptr);
    testing::internal::GetCapturedStderr();
    CommitOutput(out);
    for (HitSpoolReader& r : readers) CloseHitSpoolReader(r);
    for (HitSpoolWriter& w : writers) CloseHitSpool(w);
    return HitLines(ReadWhole(path));
}

// One seeded generator makes all the data, so adding or reordering a draw changes everything after
// it. The lines must match byte for byte, from one spool and from three.
TEST(CalibratedHits, MatchAPlainReferenceAndTheSpoolCutInParts) {
    const std::string dir = ScratchDir();
    std::mt19937_64 rng(2525);
    std::normal_distribution<double> noise(0.0, 0.002);
    const std::vector<Record> records = {{"chr1", 30000}, {"short", 250}, {"chr2", 12000}, {"chr3", 40}, {"chr4", 8000}};
    // The triples are W, S and N: overlapping windows, touching ones, and overlapping ones with
    // just two shuffles, which takes the n > 2 choice in Reference the other way.
    for (const auto& [W, S, n] : std::vector<std::tuple<uint64_t, uint64_t, uint32_t>>{{500, 50, 10}, {300, 300, 6}, {400, 150, 2}}) {
        size_t windows = 0;
        for (const Record& r : records) windows += WindowCount(r.length, W, S);
        std::vector<std::vector<Window>> tracks(2, std::vector<Window>(windows));
        // Windows of records shorter than W spread five times as much.
        std::vector<double> spread;
        for (const Record& r : records) spread.resize(spread.size() + WindowCount(r.length, W, S), r.length < W ? 5 : 1);
        // The planting below raises windows 0 to 5 for the first query and 6 to 11 for the second,
        // again every 240 windows, and the first three of every 211 for both.
        for (size_t q = 0; q < 2; ++q)
            for (size_t i = 0; i < windows; ++i) {
                Window& w = tracks[q][i];
                // A composition effect shared by the query and its shuffles, and noise of each.
                const double base = 0.03 + 0.01 * std::sin((double)i / 17.0);
                w.score = base + spread[i] * noise(rng);
                w.flags = (uint8_t)(kHitScored | (rng() % 2 ? kHitMinus : 0));
                for (uint32_t j = 0; j < n; ++j) {
                    w.shuffles.push_back(base + spread[i] * noise(rng));
                    w.shuffleFlags.push_back(kHitScored);
                }
                // Planted stretches, some shared by both queries.
                if ((i / 6) % 40 == q || i % 211 < 3) w.score += 0.02 + 0.001 * (double)(rng() % 7);
                // The pitfalls: unscored, not finite, shuffles that agree, every score 1, a
                // shuffle without a score.
                switch (rng() % 60) {
                    // Each pitfall comes up about once in 60 windows and must keep the window out
                    // of the statistics as well as the hits; one unscored shuffle is enough.
                    case 0: w.flags = 0; break;
                    case 1: w.score = (rng() % 2) ? NAN : INFINITY; break;
                    case 2: std::fill(w.shuffles.begin(), w.shuffles.end(), 0.1 / 3 * 3); break;
                    case 3: w.score = 1; std::fill(w.shuffles.begin(), w.shuffles.end(), 1.0); break;
                    case 4: w.shuffleFlags[rng() % n] = 0; break;
                    default: break;
                }
            }
        HitSettings s;
        s.window = W;
        s.shift = S;
        s.queries = {"qa", "qb"};
        s.shuffles = n;
        s.digits = n == 6 ? 7 : 4;
        for (double minZ : {2.8, 2.0}) {
            s.minZ = minZ;
            const std::string want = Reference(records, tracks, s);
            EXPECT_FALSE(want.empty()) << "W " << W << " S " << S << " N " << n << " min-z " << minZ;
            EXPECT_EQ(Call(dir + "/hits.bed", records, tracks, s, {}), want)
                << "W " << W << " S " << S << " N " << n << " min-z " << minZ;
            // Cut between records, as shards of a target are.
            EXPECT_EQ(Call(dir + "/hits.bed", records, tracks, s, {1, 3}), want)
                << "in three spools: W " << W << " S " << S << " N " << n << " min-z " << minZ;
        }
    }
}

}  // namespace
