/*
 * Spools each query's window scores to a temporary file, because no z-score exists until the
 * median and MAD over the whole target are known. Between OpenHits and FinishHits, a caller adds a
 * record's windows for each query in target order and then the record itself; the passes rely on
 * that order to pair the entries with positions again. FinishHits computes each query's statistics
 * from its spool, then rereads the spools in step, joins windows of high z into hits and writes
 * them sorted by start within each record. CommitHits comes last.
 */
#include "fasta/hits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/fatal.h"
#include "fasta/kmercount.h"
#include "fasta/medianmad.h"
#include "fasta/spoolfile.h"

namespace {

// Packed by hand, with the score in bytes 0 to 7 and the flags in byte 8, so no struct padding
// reaches the spool.
constexpr size_t kEntry = 9;  // a double and a flag byte
constexpr uint8_t kUsable = 1, kMinus = 2;
constexpr size_t kFlushAt = size_t(1) << 16;

// Reads a spool from its start in blocks.
struct SpoolReader {
    const char* program = "";
    std::FILE* f = nullptr;
    std::vector<char> buf = std::vector<char>(size_t(1) << 16);
    size_t pos = 0, len = 0;
};

void Rewind(SpoolReader& r, const char* program, std::FILE* f) {
    r.program = program;
    r.f = f;
    r.pos = r.len = 0;
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0)
        Fatal(program, "", 0, "cannot read back a temporary file");
}

// Copies exactly n bytes or ends the run, so callers must know how much is left. A value may
// straddle two blocks: 65536 bytes hold 7281 entries of 9 bytes and 7 bytes more, so the next
// entry takes those 7, refills, and takes 2.
void Read(SpoolReader& r, void* to, size_t n) {
    char* dst = static_cast<char*>(to);
    while (n > 0) {
        if (r.pos == r.len) {
            r.len = std::fread(r.buf.data(), 1, r.buf.size(), r.f);
            r.pos = 0;
            if (r.len == 0) Fatal(r.program, "", 0, "cannot read back a temporary file");
        }
        const size_t take = std::min(n, r.len - r.pos);
        std::memcpy(dst, r.buf.data() + r.pos, take);
        r.pos += take;
        dst += take;
        n -= take;
    }
}

struct Entry {
    double score = 0;
    uint8_t flags = 0;
};

Entry ReadEntry(SpoolReader& r) {
    char raw[kEntry];
    Read(r, raw, kEntry);
    Entry e;
    std::memcpy(&e.score, raw, sizeof e.score);
    e.flags = (uint8_t)raw[8];
    return e;
}

void Flush(HitCollector& h, size_t q) {
    WriteSpool(h.program, h.spools[q], h.pending[q].data(), h.pending[q].size());
    h.pending[q].clear();
}

// The usable scores of query q's spool, in blocks, once per call. The spool is read in
// whole entries.
ValueBlocks ScoresOf(HitCollector& h, size_t q) {
    return [&h, q](const std::function<void(const double*, size_t)>& take) {
        std::FILE* f = h.spools[q];
        if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0)
            Fatal(h.program, "", 0, "cannot read back a temporary file");
        constexpr size_t kEntries = 8192;
        std::vector<char> raw(kEntries * kEntry);
        std::vector<double> block(kEntries);
        for (;;) {
            const size_t got = std::fread(raw.data(), 1, raw.size(), f);
            // A regular file reads short only at its end (or on an error), and holds whole entries.
            if (got % kEntry != 0) Fatal(h.program, "", 0, "cannot read back a temporary file");
            const size_t entries = got / kEntry;
            size_t n = 0;
            for (size_t i = 0; i < entries; ++i) {
                const char* e = raw.data() + i * kEntry;
                // Entries sit at multiples of 9 bytes, so the double may be unaligned and is
                // copied rather than read through a pointer.
                if (e[8] & kUsable) std::memcpy(&block[n++], e, sizeof(double));
            }
            if (n > 0) take(block.data(), n);
            if (got < raw.size()) break;
        }
        if (std::ferror(f)) Fatal(h.program, "", 0, "cannot read back a temporary file");
    };
}

// A joined run of windows. bestScore and minus belong to the window that gave bestZ, not to the
// whole run.
struct Hit {
    size_t query = 0;
    uint64_t start = 0, end = 0;
    double bestZ = 0, bestScore = 0;
    bool minus = false;
};

struct QueryState {
    MedianMad stats;
    double scale = 0;     // 1.4826 MAD; 0: no z
    bool open = false;
    Hit hit;
    uint64_t hits = 0;
    bool haveBest = false;
    Hit best;
    std::string bestRecord;
};

std::string Fixed(double v, int digits) {
    // The largest double has 309 digits before the point, so 400 characters hold any value at the
    // few decimals used here.
    char text[400];
    snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

void WriteHit(HitCollector& h, const HitSettings& s, const std::string& record, const Hit& hit) {
    std::string line = record + '\t' + std::to_string(hit.start) + '\t' + std::to_string(hit.end) + '\t' +
                       s.queries[hit.query] + '\t' + std::to_string(HitBedScore(hit.bestZ)) + '\t' +
                       (hit.minus ? "-" : "+") + '\t' + Fixed(hit.bestScore, 4) + '\t' +
                       Fixed(hit.bestZ, 2) + '\n';
    WriteOutput(h.out, line.data(), line.size());
}

}  // namespace

// The BED score is 100 z, rounded and held to 0..1000: z 4.567 gives 457, and z 12 gives 1000. The
// limits are tested before the cast, so a huge z cannot overflow the int.
int HitBedScore(double z) {
    const double v = std::round(100 * z);
    return v >= 1000 ? 1000 : v <= 0 ? 0 : (int)v;
}

void OpenHits(HitCollector& h, const char* program, const std::string& path, size_t queries) {
    h.program = program;
    h.on = true;
    OpenOutput(h.out, program, path);
    h.records = OpenSpool(program);
    h.spools.assign(queries, nullptr);
    for (auto& f : h.spools) f = OpenSpool(program);
    h.pending.assign(queries, std::string());
    h.usable.assign(queries, 0);
}

// Unusable windows are stored too, with score 0, since an entry's place in the spool is its only
// link to a window. The usable count must match the number of scores that ScoresOf later yields.
void AddHitWindow(HitCollector& h, size_t q, bool usable, bool minus, double score) {
    char raw[kEntry];
    if (!usable) score = 0;
    std::memcpy(raw, &score, sizeof score);
    raw[8] = (char)((usable ? kUsable : 0) | (minus ? kMinus : 0));
    h.pending[q].append(raw, kEntry);
    h.usable[q] += usable;
    if (h.pending[q].size() >= kFlushAt) Flush(h, q);
}

// Written as length, name size and name bytes; the explicit size lets the name be read back
// without a separator.
void AddHitRecord(HitCollector& h, const std::string& name, uint64_t length) {
    const uint64_t n = name.size();
    h.recordText.append(reinterpret_cast<const char*>(&length), sizeof length);
    h.recordText.append(reinterpret_cast<const char*>(&n), sizeof n);
    h.recordText += name;
    if (h.recordText.size() >= kFlushAt) {
        WriteSpool(h.program, h.records, h.recordText.data(), h.recordText.size());
        h.recordText.clear();
    }
}

void FinishHits(HitCollector& h, const HitSettings& s) {
    const size_t nq = h.spools.size();
    WriteSpool(h.program, h.records, h.recordText.data(), h.recordText.size());
    h.recordText.clear();
    std::vector<QueryState> st(nq);
    for (size_t q = 0; q < nq; ++q) {
        // The tail still in memory must reach the spool before the statistics read it.
        Flush(h, q);
        st[q].stats = ExactMedianMad(ScoresOf(h, q), h.usable[q]);
        // The factor 1.4826 makes the MAD comparable to a standard deviation for normal data. With
        // MAD 0.02 the scale is 0.029652, so a score 0.15 above the median has z 5.06.
        st[q].scale = 1.4826 * st[q].stats.mad;
    }

    // One pass over the records and every query's windows, side by side. A hit is written once
    // no hit still open (of any query) starts before it, so the file is sorted without holding it.
    SpoolReader records;
    Rewind(records, h.program, h.records);
    // The byte size decides when the record loop ends, because Read treats the end of the file as
    // an error. The reader has buffered nothing yet, so moving the file position here loses
    // nothing.
    std::fseek(h.records, 0, SEEK_END);
    const long recordBytes = std::ftell(h.records);
    std::fseek(h.records, 0, SEEK_SET);
    std::vector<SpoolReader> windows(nq);
    for (size_t q = 0; q < nq; ++q) Rewind(windows[q], h.program, h.spools[q]);
    // Finished hits of the current record that wait for an earlier-starting open hit; emptied at
    // the end of each record.
    std::vector<Hit> closed;
    long readBytes = 0;
    auto close = [&](QueryState& q, const std::string& record) {
        q.open = false;
        ++q.hits;
        // The strict comparison keeps the first of several hits with equal z.
        if (!q.haveBest || q.hit.bestZ > q.best.bestZ) {
            q.haveBest = true;
            q.best = q.hit;
            q.bestRecord = record;
        }
        closed.push_back(q.hit);
    };
    auto release = [&](const std::string& record, bool all) {
        // Hits of open runs start at or after their own start; none of them can precede a
        // closed hit that starts before every open one (ties: the lower query first).
        std::sort(closed.begin(), closed.end(), [](const Hit& a, const Hit& b) {
            return a.start != b.start ? a.start < b.start : a.query < b.query;
        });
        size_t n = 0;
        for (; n < closed.size(); ++n) {
            bool before = true;
            for (size_t q = 0; q < nq && !all && before; ++q)
                if (st[q].open && !(closed[n].start < st[q].hit.start ||
                                    (closed[n].start == st[q].hit.start && closed[n].query < q)))
                    before = false;
            // The list is sorted, so once one hit must wait, all after it must too. If query 0 is
            // open from 100, a closed hit of query 1 from 300 stays here until query 0 closes.
            if (!before) break;
            WriteHit(h, s, record, closed[n]);
        }
        closed.erase(closed.begin(), closed.begin() + (long)n);
    };
    std::string name;
    while (readBytes < recordBytes) {
        uint64_t length = 0, n = 0;
        Read(records, &length, sizeof length);
        Read(records, &n, sizeof n);
        name.resize(n);
        if (n > 0) Read(records, &name[0], n);
        readBytes += (long)(2 * sizeof(uint64_t) + n);
        // Must equal the number of windows added per query for this record, or every later entry
        // would be matched to the wrong position.
        const uint64_t count = WindowCount(length, s.window, s.shift);
        const uint64_t span = std::min(length, s.window);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t start = i * s.shift, end = start + span;
            bool closedAny = false;
            for (size_t q = 0; q < nq; ++q) {
                // Read before any test can skip the window, so that all spools advance together.
                const Entry e = ReadEntry(windows[q]);
                QueryState& qs = st[q];
                // Tested even when this window is unusable or low. Touching windows still join:
                // with window and shift 500, a hit ending at 500 is extended by a high window at
                // 500, but closed on reaching the one at 1000.
                if (qs.open && start > qs.hit.end) {
                    close(qs, name);
                    closedAny = true;
                }
                if (!(e.flags & kUsable) || !(qs.scale > 0)) continue;
                const double z = (e.score - qs.stats.median) / qs.scale;
                // Written as a negation so that a NaN z is skipped as well.
                if (!(z >= s.minZ)) continue;
                const bool minus = (e.flags & kMinus) != 0;
                if (!qs.open) {
                    qs.open = true;
                    qs.hit = Hit{q, start, end, z, e.score, minus};
                } else {
                    qs.hit.end = std::max(qs.hit.end, end);
                    if (z > qs.hit.bestZ) {
                        qs.hit.bestZ = z;
                        qs.hit.bestScore = e.score;
                        qs.hit.minus = minus;
                    }
                }
            }
            // Waits until every query has handled this window, so the open hits compared are up to
            // date.
            if (closedAny) release(name, false);
        }
        // Positions restart with each record, so no hit may run on into the next; with none left
        // open, everything waiting can be written.
        for (size_t q = 0; q < nq; ++q)
            if (st[q].open) close(st[q], name);
        release(name, true);
    }
    // The hits are complete here, but CommitHits is still needed to finish the output.
    FlushOutput(h.out);

    for (size_t q = 0; q < nq; ++q) {
        const QueryState& qs = st[q];
        std::string line = "query '" + s.queries[q] + "': ";
        const std::string over = std::to_string(qs.stats.count) + " scored windows";
        if (qs.stats.count == 0) {
            line = "warning: " + line + "no scored window, so no hits";
        } else if (!(qs.scale > 0)) {
            line = "warning: " + line + "the scores of its " + over + " (median " + Fixed(qs.stats.median, 4) +
                   ") have a median absolute deviation of 0: no z-score, no hits";
        } else {
            line += std::to_string(qs.hits) + (qs.hits == 1 ? " hit" : " hits") + " over " + over +
                    " (median " + Fixed(qs.stats.median, 4) + ", MAD " + Fixed(qs.stats.mad, 4) + ")";
            if (qs.haveBest)
                line += "; best hit " + qs.bestRecord + ":" + std::to_string(qs.best.start) + "-" +
                        std::to_string(qs.best.end) + " (" + (qs.best.minus ? "-" : "+") + "), score " +
                        Fixed(qs.best.bestScore, 4) + ", z " + Fixed(qs.best.bestZ, 2);
        }
        fprintf(stderr, "%s\n", FatalMessage(h.program, "", 0, line).c_str());
    }
    for (auto& f : h.spools) std::fclose(f);
    h.spools.clear();
    std::fclose(h.records);
    h.records = nullptr;
}

void CommitHits(HitCollector& h) { CommitOutput(h.out); }
