// Calling the hits from spools: the statistics of each query in passes over its entries, then
// one pass over every query's entries side by side that writes the hits in order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <queue>
#include <thread>

#include "common/fatal.h"
#include "common/memorybudget.h"
#include "common/fixednumber.h"
#include "fasta/besthits.h"
#include "fasta/hits.h"
#include "fasta/medianmad.h"
#include "fasta/normaltail.h"
#include "fasta/scorefloor.h"
#include "fasta/shortwindows.h"
#include "fasta/spoolruns.h"
#include "fasta/trackoutput.h"

namespace {

struct Entry {
    uint8_t kind = 0;
    bool minus = false;
    double score = 0, r = 0;
    const char* u = nullptr;  // N floats
    uint32_t n = 0;
    // A window shorter than W with a null: r is scaled already, u_i by U (shortwindows.h).
    bool scaled = false;
    double squares = 0, sigma = 0;
};

// The kinds of window left out beyond the spool's: shorter than W without a null to judge it.
constexpr uint8_t kHitShortNoNull = kHitKept + 1;

Entry Decode(const char* p, uint32_t shuffles) {
    Entry e;
    e.kind = (uint8_t)p[0] & kHitKindMask;
    e.minus = ((uint8_t)p[0] & kHitMinusBit) != 0;
    e.n = shuffles;
    std::memcpy(&e.score, p + 1, sizeof e.score);
    if (shuffles > 0) {
        std::memcpy(&e.r, p + 9, sizeof e.r);
        e.u = p + 17;
    }
    return e;
}

bool IsShort(const Place& pl, uint64_t W) { return pl.end - pl.start < W; }

float U(const Entry& e, uint32_t i) {
    float v;
    std::memcpy(&v, e.u + 4 * (size_t)i, sizeof v);
    return e.scaled ? (float)ScaledShuffleResidual(v, e.squares, e.n, e.sigma) : v;
}

struct Hit {
    size_t query = 0;
    uint64_t start = 0, end = 0;
    double bestZ = 0, bestScore = 0;  // the best window's z (z (b) with a null) and score
    double bestZc = 0, bestP = 0;     // with a null: its calibrated z and p
    uint64_t bestStart = 0, bestEnd = 0;  // the best window
    uint64_t windows = 1;             // its windows at or above the threshold
    bool minus = false;
    uint64_t first = 0, last = 0;     // its first and last window across the target
};

struct CalledHit {
    Hit hit;
    uint64_t recordIndex = 0;  // among the records with windows
    std::string record;
};

struct QueryStats {
    uint64_t kinds[kHitShortNoNull + 1] = {};
    uint64_t shortKept = 0;   // windows shorter than W among the kept ones
    bool damaged = false;     // an entry of no kind this program writes: a damaged spool
    double sigma = 1;         // the shuffles' median deviation over full windows
    MedianMad z;              // of the scores, or of r with a null
    double scale = 0;         // 1.4826 MAD; 0: no z
    std::vector<double> uMedian, uScale;  // per shuffle
    uint64_t pooled = 0;      // null values
    long long most = -1;      // the most pooled values >= a window's z (b) for a hit; -1: none can be
    std::vector<double> top;  // the most + 1 largest pooled values, descending
    bool call = false;        // hits can be called
    std::string why;          // why not, for the summary
    bool open = false;
    Hit hit;
    uint64_t hits = 0;
    bool haveBest = false;
    Hit best;
    std::string bestRecord;
    std::vector<CalledHit> called;  // its hits, in target order
};

std::string Fixed(double v, int digits) {
    char text[400];
    snprintf(text, sizeof text, "%.*f", digits, v);
    // A value that rounds to 0 is printed as 0, not -0.
    const std::string t = text;
    return t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos ? t.substr(1) : t;
}

std::string Count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

double CalibratedZ(uint64_t atOrAbove, uint64_t pooled) {
    const double p = (1.0 + (double)atOrAbove) / (1.0 + (double)pooled);
    return p >= 1 ? -INFINITY : UpperTailZ(p);
}

// Window i of a run as query q's statistics see it: a window shorter than W is put on the full
// windows' scale by its own shuffles, or without a null left out.
inline Entry Judge(const char* p, bool isShort, const HitSettings& s, const QueryStats& st) {
    Entry e = Decode(p, s.shuffles);
    if (e.kind != kHitKept || !isShort) return e;
    if (s.shuffles == 0) {
        e.kind = kHitShortNoNull;
        return e;
    }
    e.squares = ShuffleSquares(e.u, e.n);
    e.sigma = st.sigma;
    e.scaled = true;
    e.r = ScaledResidual(e.r, e.squares, e.n, e.sigma);
    return e;
}

// Every run of the spools with where its windows begin: which windows across the target are
// shorter than W (the one window of a record shorter than W), and for each run the record it
// begins in, so that a query's pass can place a run's windows, or pass over them, on its own.
struct RunStart {
    const HitSpoolReader* spool = nullptr;
    SpoolRun run;
    PlaceState state;          // the record the run begins in
    uint64_t recordStarts = 0; // its windows that begin a record, the target's first one left out
};

struct RunIndex {
    std::vector<bool> shortAt;
    std::vector<RunStart> runs;
};

// Found once from the spools' events: the passes over a query's entries read its blocks alone.
RunIndex IndexRuns(const std::vector<HitSpoolReader>& spools, const HitSettings& s) {
    RunIndex index;
    PlaceState state;
    std::vector<SpoolEvent> events;
    std::vector<std::string> names;
    std::vector<Place> places;
    for (const HitSpoolReader& r : spools) {
        SpoolRun run;
        for (uint64_t at = r.firstRun; ReadSpoolRun(r, at, run); at = run.next) {
            RunStart start;
            start.spool = &r;
            start.run = run;
            start.state = state;
            ReadSpoolEvents(r, run, events);
            PlaceRun(events, run.windows, s.window, s.shift, state, names, places);
            for (const Place& pl : places) {
                start.recordStarts += pl.start == 0 && !index.shortAt.empty();
                index.shortAt.push_back(IsShort(pl, s.window));
            }
            index.runs.push_back(std::move(start));
        }
    }
    return index;
}

// Every window of query q, judged: take(short, entry) for each, runEnd() after each block (a
// template, so that the work per entry is inlined).
template <typename Take, typename RunEnd>
void ForEachEntry(const std::vector<HitSpoolReader>& spools, const HitSettings& s, const std::vector<bool>& shortAt,
                  size_t q, const QueryStats& st, const Take& take, const RunEnd& runEnd) {
    const size_t entry = HitEntryBytes(s.shuffles);
    uint64_t at = 0;
    ForEachBlock(spools, q, [&](const char* raw, uint64_t windows) {
        // A spool's blocks and events agree in their windows (ReadSpoolRun checks both).
        for (uint64_t i = 0; i < windows; ++i, ++at) {
            const bool isShort = at < shortAt.size() && shortAt[at];
            take(isShort, Judge(raw + i * entry, isShort, s, st));
        }
        runEnd();
    });
}

template <typename Take>
void ForEachEntry(const std::vector<HitSpoolReader>& spools, const HitSettings& s, const std::vector<bool>& shortAt,
                  size_t q, const QueryStats& st, const Take& take) {
    ForEachEntry(spools, s, shortAt, q, st, take, [] {});
}

// The statistics of query q: counts of each kind, median and MAD, the null's tail.
void Analyse(const std::vector<HitSpoolReader>& spools, const HitSettings& s, const std::vector<bool>& shortAt, size_t q,
             int threads, uint64_t heldBytes, QueryStats& st) {
    const uint32_t n = s.shuffles;
    // Without a null the scores are the one stream, gathered as selection keys in this pass
    // where the keys and the selection's copy of them fit in heldBytes together.
    std::vector<uint64_t> keys;
    bool holding = n == 0;
    if (n == 0) {
        // Only the kind and the score count here: read straight from the entries.
        const size_t entry = HitEntryBytes(0);
        const uint64_t most = heldBytes / (2 * sizeof(uint64_t));
        uint64_t at = 0;
        keys.reserve(std::min<uint64_t>(most, shortAt.size()));
        ForEachBlock(spools, q, [&](const char* raw, uint64_t windows) {
            for (uint64_t i = 0; i < windows; ++i, ++at) {
                const char* p = raw + i * entry;
                uint8_t kind = (uint8_t)p[0] & kHitKindMask;
                if (kind > kHitKept) {
                    st.damaged = true;
                    continue;
                }
                if (kind == kHitKept && at < shortAt.size() && shortAt[at]) kind = kHitShortNoNull;
                ++st.kinds[kind];
                if (kind != kHitKept || !holding) continue;
                if (keys.size() < most) {
                    double v;
                    std::memcpy(&v, p + 1, sizeof v);
                    keys.push_back(OrderKey(v));
                } else {
                    holding = false;
                    std::vector<uint64_t>().swap(keys);
                }
            }
        });
    } else {
        ForEachEntry(spools, s, shortAt, q, st, [&](bool isShort, const Entry& e) {
            if (e.kind > kHitKept) {
                st.damaged = true;
                return;
            }
            ++st.kinds[e.kind];
            st.shortKept += e.kind == kHitKept && isShort;
        });
    }
    const uint64_t kept = st.kinds[kHitKept];
    // Short windows are scaled by the median deviation of the shuffles over full windows (1
    // when there are none).
    if (st.shortKept > 0 && kept > st.shortKept) {
        std::vector<double> v;
        const ValueBlocks spreads = [&](const std::function<void(const double*, size_t)>& take) {
            ForEachEntry(
                spools, s, shortAt, q, st,
                [&](bool isShort, const Entry& e) {
                    if (e.kind == kHitKept && !isShort) v.push_back(ShuffleSpread(e.u, n));
                },
                [&] {
                    if (!v.empty()) take(v.data(), v.size());
                    v.clear();
                });
        };
        st.sigma = ExactMedianMad(spreads, kept - st.shortKept).median;
    }
    // Stream 0: the scores (or r); stream 1 + i: shuffle i's residuals.
    const StreamBlocks blocks = [&](const std::vector<size_t>& streams,
                                    const std::function<void(size_t, const double*, size_t)>& take) {
        std::vector<std::vector<double>> v(streams.size());
        ForEachEntry(
            spools, s, shortAt, q, st,
            [&](bool, const Entry& e) {
                if (e.kind != kHitKept) return;
                for (size_t j = 0; j < streams.size(); ++j)
                    v[j].push_back(streams[j] == 0 ? (n > 0 ? e.r : e.score) : (double)U(e, (uint32_t)streams[j] - 1));
            },
            [&] {
                for (size_t j = 0; j < v.size(); ++j)
                    if (!v[j].empty()) take(streams[j], v[j].data(), v[j].size());
                for (auto& x : v) x.clear();
            });
    };
    const std::vector<MedianMad> mm =
        holding ? std::vector<MedianMad>{MedianMadOfKeys(keys)}
                : ExactMedianMads(blocks, std::vector<uint64_t>(1 + n, kept), threads, heldBytes);
    st.z = mm[0];
    st.scale = 1.4826 * st.z.mad;
    if (n > 0 && q < s.selfShuffles.size() && s.selfShuffles[q]) {
        st.why = "every one of its " + std::to_string(n) +
                 " shuffles is the query itself (its dinucleotides allow one order only, as in (CA)n), so "
                 "the null cannot tell it from chance: no calibrated hits";
        return;
    }
    if (kept == 0) {
        st.why = st.kinds[kHitUnscored] == std::accumulate(st.kinds, st.kinds + kHitShortNoNull + 1, uint64_t(0)) - kept
                     ? "no scored window, so no hits"
                     : "no window is left for the statistics, so no hits";
        return;
    }
    if (!(st.scale > 0)) {
        st.why = std::string("the ") + (n > 0 ? "residuals" : "scores") + " of its " +
                 (n > 0 ? Count(kept, "window", "windows") : Count(kept, "scored window", "scored windows")) + " (median " + Fixed(st.z.median, 4) +
                 ") have a median absolute deviation of 0: no z-score, no hits";
        return;
    }
    if (n == 0) {
        st.call = true;
        return;
    }
    uint32_t spread = 0;
    for (uint32_t j = 0; j < n; ++j) {
        st.uMedian.push_back(mm[1 + j].median);
        st.uScale.push_back(1.4826 * mm[1 + j].mad);
        spread += st.uScale.back() > 0;
    }
    st.pooled = kept * spread;
    // The most pooled values at or above a window's z (b) that still give z (c) >= min-z.
    if (!(CalibratedZ(0, st.pooled) >= s.minZ)) {
        st.why = std::to_string(n) + " shuffles over " + Count(kept, "window", "windows") +
                 " give p no smaller than " + Fixed(1.0 / (1.0 + (double)st.pooled), 8) + ", z at most " +
                 Fixed(CalibratedZ(0, st.pooled), 2) + ", below --min-z " + Fixed(s.minZ, 2) +
                 ": no hits (a larger --null reaches further)";
        return;
    }
    uint64_t lo = 0, hi = st.pooled;  // CalibratedZ(lo) >= min-z > CalibratedZ(hi)
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        (CalibratedZ(mid, st.pooled) >= s.minZ ? lo : hi) = mid;
    }
    st.most = (long long)lo;
    // The largest most + 1 pooled values, kept in a heap whose top is the smallest of them.
    std::priority_queue<double, std::vector<double>, std::greater<double>> heap;
    const size_t want = (size_t)lo + 1;
    ForEachEntry(spools, s, shortAt, q, st, [&](bool, const Entry& e) {
        if (e.kind != kHitKept) return;
        for (uint32_t j = 0; j < n; ++j) {
            if (!(st.uScale[j] > 0)) continue;
            const double z = ((double)U(e, j) - st.uMedian[j]) / st.uScale[j];
            if (heap.size() < want) heap.push(z);
            else if (z > heap.top()) {
                heap.pop();
                heap.push(z);
            }
        }
    });
    for (; !heap.empty(); heap.pop()) st.top.push_back(heap.top());
    std::reverse(st.top.begin(), st.top.end());
    st.call = true;
}

// Whether a kept window passes; fills its z, and with a null its calibrated z and p.
bool Qualifies(const HitSettings& s, const QueryStats& st, const Entry& e, Hit& w) {
    if (s.shuffles == 0) {
        w.bestZ = (e.score - st.z.median) / st.scale;
        return w.bestZ >= s.minZ;
    }
    w.bestZ = (e.r - st.z.median) / st.scale;
    // Pooled values at or above z (b): more than `most` of them and the window cannot pass.
    const uint64_t above = (uint64_t)(std::upper_bound(st.top.begin(), st.top.end(), w.bestZ,
                                                       [](double z, double v) { return z > v; }) -
                                      st.top.begin());
    if ((long long)above > st.most) return false;
    w.bestP = (1.0 + (double)above) / (1.0 + (double)st.pooled);
    w.bestZc = CalibratedZ(above, st.pooled);
    return w.bestZc >= s.minZ;
}

void WriteHit(OutputFile& out, const HitSettings& s, const std::string& record, const Hit& hit) {
    std::string line = record + '\t' + std::to_string(hit.start) + '\t' + std::to_string(hit.end) + '\t' +
                       s.queries[hit.query] + '\t' + std::to_string(HitBedScore(hit.bestZ)) + '\t' +
                       (hit.minus ? "-" : "+") + '\t' + Fixed(hit.bestScore, s.digits) + '\t';
    if (s.shuffles == 0) {
        line += Fixed(hit.bestZ, 2);
    } else {
        char p[32];
        snprintf(p, sizeof p, "%.3g", hit.bestP);
        line += Fixed(hit.bestZc, 2) + '\t' + p + '\t' + Fixed(hit.bestZ, 2);
    }
    // The window count also keeps the line from having 12 fields, which bedtools reads as BED12.
    line += '\t' + std::to_string(hit.bestStart) + '\t' + std::to_string(hit.bestEnd) + '\t' +
            std::to_string(hit.windows) + '\n';
    WriteOutput(out, line.data(), line.size());
}

// How the hits were made, as '#' lines that bedtools and browsers skip, at the head of the hit
// file and of --best's. They name no path, so every way to the same hits writes the same.
std::string HitRunHead(const HitSettings& s) {
    std::string head = "#scan: " + s.settings + "\n";
    if (s.shuffles > 0)
        head += "#null: " + std::to_string(s.shuffles) + " dinucleotide shuffles of each query, seed " +
                std::to_string(s.seed) + "\n";
    else
        head += "#null: none (--null 0), z is the robust z of the scores\n";
    return head + "#min-z: " + ShortNumber(s.minZ) + "\n";
}

void WriteHitHead(OutputFile& out, const HitSettings& s) {
    const std::string head = HitRunHead(s) + "#columns: record\tstart\tend\tquery\tbed_score\tstrand\tscore\tz" +
                             (s.shuffles > 0 ? "\tp\tz_b" : "") + "\tbest_start\tbest_end\twindows\n";
    WriteOutput(out, head.data(), head.size());
}

// Query q's hits, window by window in target order: a hit takes the windows that reach
// --min-z while each starts at or before its end, and closes at the first window that starts
// past its end or at its record's end. Also q's profile and hits for the report, which touch q's
// entries alone, so queries can be found side by side.
void FindHits(const RunIndex& index, const HitSettings& s, size_t q, QueryStats& qs) {
    const uint32_t n = s.shuffles;
    const bool plot = s.report && qs.scale > 0;
    if (!qs.call && !plot) return;
    uint64_t at = 0, recordIndex = 0;  // the window across the target, its record
    auto close = [&](const std::string& record) {
        qs.open = false;
        ++qs.hits;
        const Hit& h = qs.hit;
        if (s.report) {
            ReportHit r;
            r.record = record;
            r.recordIndex = recordIndex;
            r.start = h.start;
            r.end = h.end;
            r.minus = h.minus;
            r.score = h.bestScore;
            r.z = n > 0 ? h.bestZc : h.bestZ;
            r.p = h.bestP;
            r.zb = h.bestZ;
            r.bestStart = h.bestStart;
            r.bestEnd = h.bestEnd;
            r.windows = h.windows;
            AddReportHit(*s.report, q, r, h.first, h.last);
        }
        if (!qs.haveBest || h.bestZ > qs.best.bestZ) {
            qs.haveBest = true;
            qs.best = h;
            qs.bestRecord = record;
        }
        qs.called.push_back({h, recordIndex, record});
    };
    const size_t entry = HitEntryBytes(n);
    auto take = [&](const std::string& record, const Place& pl, const Entry& e) {
        if (pl.start == 0 && at > 0) ++recordIndex;
        if (qs.open && pl.start > qs.hit.end) close(record);
        if (plot && e.kind == kHitKept)
            AddReportZ(*s.report, q, at, ((n > 0 ? e.r : e.score) - qs.z.median) / qs.scale);
        Hit w;
        if (qs.call && e.kind == kHitKept && Qualifies(s, qs, e, w)) {
            w.query = q;
            w.start = w.bestStart = pl.start;
            w.end = w.bestEnd = pl.end;
            w.bestScore = e.score;
            w.minus = e.minus;
            w.first = w.last = at;
            if (!qs.open) {
                qs.open = true;
                qs.hit = w;
            } else {
                qs.hit.end = std::max(qs.hit.end, w.end);
                qs.hit.last = at;
                qs.hit.windows++;
                if (w.bestZ > qs.hit.bestZ) {
                    w.start = qs.hit.start;
                    w.end = qs.hit.end;
                    w.first = qs.hit.first;
                    w.windows = qs.hit.windows;
                    qs.hit = w;
                }
            }
        }
        if (pl.last && qs.open) close(record);
        ++at;
    };
    // Without a null (and no profile to plot) a run where no hit is open and no score reaches
    // the query's floor holds nothing for its hits.
    const bool passOver = n == 0 && !plot;
    const double floor = passOver ? LeastPassingScore(qs.z.median, qs.scale, s.minZ) : 0;
    std::vector<SpoolEvent> events;
    std::vector<std::string> names;
    std::vector<Place> places;
    std::vector<char> scratch;
    for (const RunStart& rs : index.runs) {
        const uint64_t windows = rs.run.windows;
        const char* raw = SpoolEntriesOf(*rs.spool, rs.run, q, scratch);
        if (passOver && !qs.open && !AnyAtLeast(raw + 1, windows, entry, floor)) {
            at += windows;
            recordIndex += rs.recordStarts;
            continue;
        }
        ReadSpoolEvents(*rs.spool, rs.run, events);
        PlaceState state = rs.state;
        PlaceRun(events, windows, s.window, s.shift, state, names, places);
        for (uint64_t i = 0; i < windows; ++i)
            take(names[places[i].name], places[i], Judge(raw + i * entry, IsShort(places[i], s.window), s, qs));
    }
}

// The records with windows and the first window of each across the target, for the report.
void ReportRecords(const std::vector<HitSpoolReader>& spools, const HitSettings& s, ReportData& r) {
    uint64_t at = 0;
    ForEachRun(
        spools, s.window, s.shift,
        [&](const std::vector<std::string>& names, const std::vector<Place>& places, const char*, uint64_t windows) {
            for (uint64_t i = 0; i < windows; ++i, ++at)
                if (places[i].start == 0) r.records.push_back({names[places[i].name], at});
        },
        spools[0].layout.queries > 0 ? 0 : SIZE_MAX);  // one query's entries (none to read without queries)
}

// Every query's hits in one file, by record in target order, then start, then query: each
// query's own are in that order already, so they are merged.
void WriteHits(const HitSettings& s, const std::vector<QueryStats>& st, OutputFile* out, BestRegions* best) {
    if (out) WriteHitHead(*out, s);
    if (best) WriteBestHead(*best, HitRunHead(s));
    auto later = [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
        const CalledHit& x = st[a.first].called[a.second];
        const CalledHit& y = st[b.first].called[b.second];
        if (x.recordIndex != y.recordIndex) return x.recordIndex > y.recordIndex;
        if (x.hit.start != y.hit.start) return x.hit.start > y.hit.start;
        return a.first > b.first;
    };
    std::priority_queue<std::pair<size_t, size_t>, std::vector<std::pair<size_t, size_t>>, decltype(later)> next(later);
    for (size_t q = 0; q < st.size(); ++q)
        if (!st[q].called.empty()) next.push({q, 0});
    while (!next.empty()) {
        const std::pair<size_t, size_t> top = next.top();
        next.pop();
        const CalledHit& c = st[top.first].called[top.second];
        const Hit& h = c.hit;
        if (out) WriteHit(*out, s, c.record, h);
        if (best)
            AddBestHit(*best, c.record, c.recordIndex, h.start, h.end,
                       {h.query, s.shuffles ? h.bestZc : h.bestZ, s.shuffles ? h.bestZ : 0.0, h.minus, h.bestStart,
                        h.bestEnd});
        if (top.second + 1 < st[top.first].called.size()) next.push({top.first, top.second + 1});
    }
    if (out) FlushOutput(*out);
    if (best) {
        FlushBestRegion(*best);
        FlushOutput(*best->out);
    }
}

// Query q's z (b), window by window: kept windows to the bedGraph, every window to zLines.
void WriteZTrack(const std::vector<HitSpoolReader>& spools, const HitSettings& s, size_t q, const QueryStats& st,
                 OutputFile* out) {
    const uint32_t n = s.shuffles;
    const size_t entry = HitEntryBytes(n);
    if (out) {
        const std::string head =
            TrackLine(s.queries[q] + " z", s.queries[q] + ": composition-corrected z against " +
                                               std::to_string(n) + " dinucleotide shuffles, seed " +
                                               std::to_string(s.seed) + "; " + s.settings);
        WriteOutput(*out, head.data(), head.size());
    }
    std::string text, all, prefix;
    ForEachRun(
        spools, s.window, s.shift,
        [&](const std::vector<std::string>& names, const std::vector<Place>& places, const char* raw,
            uint64_t windows) {
            text.clear();
            all.clear();
            for (uint64_t i = 0; i < windows; ++i) {
                const Place& pl = places[i];
                const Entry e = Judge(raw + i * entry, IsShort(pl, s.window), s, st);
                prefix = names[pl.name] + '\t' + std::to_string(pl.start) + '\t' + std::to_string(pl.end) + '\t';
                if (e.kind == kHitKept && st.scale > 0) {
                    const size_t from = text.size();
                    text += prefix;
                    AppendFixed(text, (e.r - st.z.median) / st.scale, 4);
                    text += '\n';
                    all.append(text, from, std::string::npos);
                } else {
                    all += prefix + "nan\n";
                }
            }
            if (out) WriteOutput(*out, text.data(), text.size());
            if (s.zLines) s.zLines(q, all);
        },
        q);
}

void Summarise(const char* program, const HitSettings& s, size_t q, const QueryStats& st) {
    const uint32_t n = s.shuffles;
    std::string line = "query '" + s.queries[q] + "': ";
    const uint64_t kept = st.kinds[kHitKept];
    std::vector<std::string> out;
    if (st.kinds[kHitNonFinite]) out.push_back(std::to_string(st.kinds[kHitNonFinite]) + " not finite");
    if (st.kinds[kHitSaturated]) out.push_back(std::to_string(st.kinds[kHitSaturated]) + " where every score is 1");
    if (st.kinds[kHitNoSpread]) out.push_back(std::to_string(st.kinds[kHitNoSpread]) + " where the shuffles agree");
    if (st.kinds[kHitNoNull]) out.push_back(std::to_string(st.kinds[kHitNoNull]) + " where a shuffle has no score");
    if (st.kinds[kHitShortNoNull])
        out.push_back(std::to_string(st.kinds[kHitShortNoNull]) + " shorter than the window (only a null judges them)");
    std::string left;
    for (size_t i = 0; i < out.size(); ++i) left += (i ? ", " : "") + out[i];
    if (!left.empty()) left = "; windows left out: " + left;
    std::string null;
    if (n > 0)
        null = "; null of " + std::to_string(n) + " dinucleotide shuffles, seed " + std::to_string(s.seed) +
               (st.pooled ? ", smallest p " + Fixed(1.0 / (1.0 + (double)st.pooled), 8) : std::string());
    if (!st.call) {
        line = "warning: " + line + st.why + null + left;
    } else {
        const std::string over = Count(kept, n > 0 ? "window" : "scored window", n > 0 ? "windows" : "scored windows");
        line += Count(st.hits, "hit", "hits") + " over " + over + " (" + (n > 0 ? "residuals: " : "") + "median " +
                Fixed(st.z.median, 4) + ", MAD " + Fixed(st.z.mad, 4) + ")" + null;
        if (st.haveBest) {
            line += "; best hit " + st.bestRecord + ":" + std::to_string(st.best.start) + "-" +
                    std::to_string(st.best.end) + " (" + (st.best.minus ? "-" : "+") + "), score " +
                    Fixed(st.best.bestScore, 4) + ", z " + Fixed(n > 0 ? st.best.bestZc : st.best.bestZ, 2);
            if (n > 0) line += ", z (b) " + Fixed(st.best.bestZ, 2);
        }
        line += left;
    }
    fprintf(stderr, "%s\n", FatalMessage(program, "", 0, line).c_str());
    // Fewer than ten pooled values beyond --min-z: p is coarse near the threshold.
    if (st.call && n > 0 && (double)st.pooled * UpperTailP(s.minZ) < 10) {
        const std::string w = "warning: query '" + s.queries[q] + "': " + std::to_string(n) + " shuffles over " +
                              Count(kept, "window", "windows") + " reach z " + Fixed(CalibratedZ(0, st.pooled), 2) +
                              ", but fewer than 10 null values lie beyond --min-z " + Fixed(s.minZ, 2) +
                              ": p near it is coarse (a larger --null refines it)";
        fprintf(stderr, "%s\n", FatalMessage(program, "", 0, w).c_str());
    }
}

// Each query's summary for the report, and its profile sized for the target's windows.
void StartReport(ReportData& r, const HitSettings& s, const std::vector<QueryStats>& st) {
    r.shuffles = s.shuffles;
    r.minZ = s.minZ;
    r.queries.assign(st.size(), ReportQuery());
    for (size_t q = 0; q < st.size(); ++q) {
        ReportQuery& rq = r.queries[q];
        rq.name = s.queries[q];
        rq.windows = st[q].kinds[kHitKept];
        rq.median = st[q].z.median;
        rq.mad = st[q].z.mad;
        rq.called = st[q].call;
        rq.note = st[q].why;
        if (st[q].pooled) rq.smallestP = 1.0 / (1.0 + (double)st[q].pooled);
    }
    // Every query has an entry for every window.
    StartReportProfiles(r, st.empty() ? 0 : std::accumulate(st[0].kinds, st[0].kinds + kHitShortNoNull + 1, uint64_t(0)));
}

// Runs work(q) for every query, on up to `ways` threads.
template <typename Work>
void ForEachQuery(size_t nq, int ways, const Work& work) {
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t q; (q = next++) < nq;) work(q);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < ways; ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

int QueryThreads(const HitSettings& s, size_t nq) {
    return (int)std::min<size_t>((size_t)std::max(s.threads, 1), std::max<size_t>(nq, 1));
}

// Every query's statistics. With more queries than threads each query takes a thread of its
// own; a query's values are held for selection when a quarter of the memory left, shared among
// the threads, holds them (at most 256 MB each), and are read again in passes otherwise.
void AnalyseAll(const std::vector<HitSpoolReader>& spools, const HitSettings& s, const std::vector<bool>& shortAt,
                std::vector<QueryStats>& st) {
    const size_t nq = st.size();
    const int ways = QueryThreads(s, nq);
    const bool perQuery = ways > 1 && nq >= (size_t)ways;
    const MemoryBudget budget = AvailableMemory();
    const uint64_t left = std::min(budget.physical, budget.address);
    const uint64_t held = std::min<uint64_t>(uint64_t(256) << 20, left / 4 / (uint64_t)(perQuery ? ways : 1));
    if (!perQuery) {
        for (size_t q = 0; q < nq; ++q) Analyse(spools, s, shortAt, q, s.threads, held, st[q]);
        return;
    }
    ForEachQuery(nq, ways, [&](size_t q) { Analyse(spools, s, shortAt, q, 1, held, st[q]); });
}

// The first spool with an entry of no kind this program writes (the threads that met it only
// noted it, so that it is said once).
const HitSpoolReader& DamagedSpool(const std::vector<HitSpoolReader>& spools, size_t nq) {
    const size_t entry = HitEntryBytes(spools[0].layout.shuffles);
    for (const HitSpoolReader& r : spools) {
        bool damaged = false;
        for (size_t q = 0; q < nq && !damaged; ++q)
            ForEachBlock({r}, q, [&](const char* raw, uint64_t windows) {
                for (uint64_t i = 0; i < windows; ++i) damaged |= ((uint8_t)raw[i * entry] & kHitKindMask) > kHitKept;
            });
        if (damaged) return r;
    }
    return spools[0];
}

std::string Shown(const HitSpoolLayout& l) {
    return l.settings + ", " + std::to_string(l.shuffles) + " shuffles, seed " + std::to_string(l.seed);
}

}  // namespace

void CheckSpoolsAgree(const char* program, const std::vector<HitSpoolReader>& spools) {
    for (const HitSpoolReader& r : spools)
        if (!SameHitLayout(r.layout, spools[0].layout))
            Fatal(program, r.shown, 0,
                  "this spool comes from a scan with other settings or queries than " +
                      (spools[0].shown.empty() ? std::string("the first") : spools[0].shown) + ": " +
                      Shown(r.layout) + " against " + Shown(spools[0].layout));
}

void CallHits(const char* program, const std::vector<HitSpoolReader>& spools, const HitSettings& s,
              OutputFile* hits, OutputFile* zTrack, OutputFile* best) {
    const size_t nq = s.queries.size();
    CheckSpoolsAgree(program, spools);
    if (spools[0].layout.queries != nq || spools[0].layout.shuffles != s.shuffles)
        Fatal(program, spools[0].shown, 0, "the spool holds other queries than the hits are called for");
    std::vector<QueryStats> st(nq);
    // Read through here first, also so that a damaged or cut spool is said once, not by every
    // thread that meets it.
    const RunIndex index = IndexRuns(spools, s);
    AnalyseAll(spools, s, index.shortAt, st);
    for (size_t q = 0; q < nq; ++q)
        if (st[q].damaged) UnreadableSpool(DamagedSpool(spools, nq), "it is damaged");
    if (s.report) StartReport(*s.report, s, st);
    if (zTrack || s.zLines)
        for (size_t q = 0; q < nq; ++q) WriteZTrack(spools, s, q, st[q], zTrack);
    if (zTrack) FlushOutput(*zTrack);
    BestRegions regions;
    regions.out = best;
    regions.queries = &s.queries;
    regions.null = s.shuffles > 0;
    regions.report = s.report;
    if (s.report && best) s.report->regionsKnown = true;
    if (s.report) ReportRecords(spools, s, *s.report);
    ForEachQuery(nq, QueryThreads(s, nq), [&](size_t q) { FindHits(index, s, q, st[q]); });
    WriteHits(s, st, hits, best ? &regions : nullptr);
    if (s.report) FinishReportHits(*s.report);
    if (hits || s.report)
        for (size_t q = 0; q < nq; ++q) Summarise(program, s, q, st[q]);
}
