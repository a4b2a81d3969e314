/*
 * Turns the scores of a scanned window into fixed-width entries and drives one spool from opening
 * to the final outputs. Scores pass through FillHitEntry, which sorts each window into a kind and
 * works out its residuals, and the entries then go to the spool in the collector. Calls come in
 * the order OpenHits, then for each record its start, windows and end, then FinishHits and
 * CommitHits. FinishHits reads the finished spool back to call the hits, so the spool is closed
 * only after that.
 */
#include "fasta/hits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/fatal.h"
#include "common/memorybudget.h"
#include "fasta/spoolfile.h"

namespace {

// One window's entry; without a null (kNoNull) the shuffles' part is left out when compiled,
// so that the scan's many entries of that kind are a few instructions each.
template <bool kNoNull>
inline void FillHitEntry(double score, uint8_t flags, const double* shuffleScores, const uint8_t* shuffleFlags,
                         uint32_t shuffles, char* entry) {
    if (kNoNull) shuffles = 0;
    uint8_t kind = kHitKept;
    if (!(flags & kHitScored)) kind = kHitUnscored;
    else if (!std::isfinite(score)) kind = kHitNonFinite;
    double r = 0;
    // The residual fields are cleared first, so a window that ends up with any kind but kHitKept
    // still has defined bytes there.
    if (shuffles > 0) std::memset(entry + 9, 0, 8 + 4 * (size_t)shuffles);
    if (kind == kHitKept && shuffles > 0) {
        double sum = 0, lo = INFINITY, hi = -INFINITY;
        bool all = true, ones = score == 1.0;
        for (uint32_t i = 0; i < shuffles; ++i) {
            const double t = shuffleScores[i];
            all = all && (shuffleFlags[i] & kHitScored) && std::isfinite(t);
            ones = ones && t == 1.0;
            sum += t;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        // No spread: the shuffles agree to about twelve digits (their mean need not be exact).
        if (!all) kind = kHitNoNull;
        else if (ones) kind = kHitSaturated;
        else if (hi - lo <= 1e-12 * std::max(std::fabs(lo), std::fabs(hi))) kind = kHitNoSpread;
        if (kind == kHitKept) {
            // For a score of 0.9 and shuffles 0.2, 0.4 and 0.6 the sum is 1.2, so r = 0.9 - 0.4 =
            // 0.5. Each shuffle is compared with the mean of the others: the first gives u = 0.2 -
            // (1.2 - 0.2) / 2 = -0.3.
            r = score - sum / shuffles;
            for (uint32_t i = 0; i < shuffles; ++i) {
                const double t = shuffleScores[i];
                // shuffles is at least 2 here: a single shuffle has lo equal to hi, which made the
                // window kHitSaturated or kHitNoSpread above.
                const float u = (float)(t - (sum - t) / (shuffles - 1));
                std::memcpy(entry + 17 + 4 * (size_t)i, &u, sizeof u);
            }
        }
    }
    // A non-finite score is stored as it is; only an unscored window has its value replaced by 0.
    const double kept = kind == kHitUnscored ? 0.0 : score;
    entry[0] = (char)(kind | ((flags & kHitMinus) ? kHitMinusBit : 0));
    std::memcpy(entry + 1, &kept, sizeof kept);
    if (shuffles > 0) std::memcpy(entry + 9, &r, sizeof r);
}

}  // namespace

void MakeHitEntry(double score, uint8_t flags, const double* shuffleScores, const uint8_t* shuffleFlags,
                  uint32_t shuffles, char* entry) {
    FillHitEntry<false>(score, flags, shuffleScores, shuffleFlags, shuffles, entry);
}

// The bounds are tested before the cast, so a huge z cannot overflow the int: 4.256 gives 426, 12
// gives 1000 and -1 gives 0.
int HitBedScore(double z) {
    const double v = std::round(100 * z);
    return v >= 1000 ? 1000 : v <= 0 ? 0 : (int)v;
}

// A plain file of 1e9 bytes with shift 500, 10 queries and no shuffles gives 2e6 windows x 10 x 9
// bytes = 180 MB. A shift of 0 counts as 1 to keep the division defined, and the cap of 1e18 keeps
// the cast within uint64_t.
uint64_t ExpectedSpoolBytes(const std::string& target, const HitSpoolLayout& layout) {
    struct stat st;
    if (target.empty() || target == "-" || stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const bool gzip = target.size() > 3 && target.compare(target.size() - 3, 3, ".gz") == 0;
    const double bases = (double)st.st_size * (gzip ? 4 : 1);
    return (uint64_t)std::min(1e18, bases / (double)std::max<uint64_t>(layout.shift, 1) * (double)layout.queries *
                                        (double)HitEntryBytes(layout.shuffles));
}

void OpenHits(HitCollector& h, const char* program, const std::string& hitsPath, const std::string& zPath,
              const std::string& spoolPath, const HitSpoolLayout& layout, const std::string& bestPath,
              const std::string& target) {
    h.program = program;
    h.on = true;
    h.writeHits = !hitsPath.empty();
    h.writeZ = !zPath.empty();
    h.writeSpool = !spoolPath.empty();
    h.writeBest = !bestPath.empty();
    if (h.writeHits) OpenOutput(h.out, program, hitsPath);
    if (h.writeZ) OpenOutput(h.zOut, program, zPath);
    // The spool is read back by --hits-from as it stands, whatever its name.
    h.spoolOut.gzipByName = false;
    if (h.writeSpool) OpenOutput(h.spoolOut, program, spoolPath);
    if (h.writeBest) OpenOutput(h.bestOut, program, bestPath);
    // Held in memory only when it is likely to stay there: filling the memory first and then
    // moving it all to the file costs more than the file alone.
    const MemoryBudget b = AvailableMemory();
    // The spool may take a quarter of the smaller of the two limits. An unknown target size is
    // estimated as 0, so such a spool starts in memory and moves to the file only if it outgrows
    // the share.
    const uint64_t share = std::min(b.physical, b.address) / 4;
    OpenHitSpool(h.spool, program, layout, "", ExpectedSpoolBytes(target, layout) > share ? 0 : share);
}

void MakeHitEntries(const HitSpoolLayout& layout, const double* scores, const uint8_t* flags, size_t stride,
                    uint64_t windows, std::vector<char>& entries) {
    const size_t nq = layout.queries;
    const uint32_t n = layout.shuffles;
    const size_t bytes = HitEntryBytes(n);
    entries.resize(nq * windows * bytes);
    // A few windows at a time, so that their scores stay in cache while every query takes its
    // entries of them.
    // (Everything by value: the entries' bytes may alias whatever a reference reaches.)
    constexpr uint64_t kTile = 32;
    char* const out = entries.data();
    // The argument's type, not its value, picks the FillHitEntry instance, so the choice is made
    // once per call and not once per entry.
    auto fill = [=](auto noNull) {
        for (uint64_t from = 0; from < windows; from += kTile) {
            const uint64_t to = std::min(windows, from + kTile);
            for (size_t q = 0; q < nq; ++q) {
                char* e = out + (q * windows + from) * bytes;
                for (uint64_t i = from; i < to; ++i, e += bytes) {
                    // A window's row holds the nq query scores, then n shuffle scores per query.
                    // With nq = 2 and n = 3, the shuffles of query 1 are at 2 + 1 * 3 = 5 to 7.
                    const double* sc = scores + i * stride;
                    const uint8_t* fl = flags + i * stride;
                    FillHitEntry<decltype(noNull)::value>(sc[q], fl[q], sc + nq + q * n, fl + nq + q * n, n, e);
                }
            }
        }
    };
    if (n == 0) fill(std::true_type());
    else fill(std::false_type());
}

void AddHitEntries(HitCollector& h, const char* entries, uint64_t windows, uint64_t from, uint64_t count) {
    SpoolEntries(h.spool, entries, windows, from, count);
}

void AddHitWindow(HitCollector& h, const double* scores, const uint8_t* flags) {
    std::vector<char> entries;
    // With a single window the stride is only ever multiplied by 0, so its value does not matter.
    MakeHitEntries(h.spool.layout, scores, flags, 0, 1, entries);
    AddHitEntries(h, entries.data(), 1, 0, 1);
}

void AddHitRecordStart(HitCollector& h, const std::string& name) { SpoolRecordStart(h.spool, name); }
void AddHitRecordEnd(HitCollector& h, uint64_t length) { SpoolRecordEnd(h.spool, length); }

void FinishHits(HitCollector& h, const HitSettings& s) {
    FinishHitSpool(h.spool);
    if (h.writeSpool) {
        if (h.spool.held) {
            WriteOutput(h.spoolOut, h.spool.held, h.spool.heldBytes);
        } else {
            // The size is asked of the descriptor, which is right only because FinishHitSpool has
            // flushed the stream's buffer.
            const off_t size = lseek(fileno(h.spool.f), 0, SEEK_END);
            if (size < 0) Fatal(h.program, "", 0, "cannot read back a temporary file");
            CopySpoolRange(h.program, h.spool.f, 0, (uint64_t)size, h.spoolOut);
        }
        FlushOutput(h.spoolOut);
    }
    if (h.writeHits || h.writeZ || s.zLines || s.report) {
        std::vector<HitSpoolReader> spools(1);
        OpenWrittenHitSpool(spools[0], h.spool);
        CallHits(h.program, spools, s, h.writeHits ? &h.out : nullptr, h.writeZ ? &h.zOut : nullptr,
                 h.writeBest ? &h.bestOut : nullptr);
        CloseHitSpoolReader(spools[0]);
    }
    // This must follow the reading above: the reader borrows the writer's memory or file and does
    // not own either.
    CloseHitSpool(h.spool);
}

void CommitHits(HitCollector& h) {
    if (h.writeHits) CommitOutput(h.out);
    if (h.writeZ) CommitOutput(h.zOut);
    if (h.writeSpool) CommitOutput(h.spoolOut);
    if (h.writeBest) CommitOutput(h.bestOut);
}

// digits, threads, zLines and report keep their defaults here, as the layout does not hold them;
// the caller sets them where needed.
HitSettings SettingsOfSpool(const HitSpoolLayout& layout, double minZ) {
    HitSettings s;
    s.settings = layout.settings;
    s.window = layout.window;
    s.shift = layout.shift;
    s.minZ = minZ;
    s.queries = layout.names;
    s.shuffles = layout.shuffles;
    s.seed = layout.seed;
    s.selfShuffles = layout.selfShuffles;
    return s;
}
