#include "fasta/medianmad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

double FromKey(uint64_t k) {
    const uint64_t b = (k >> 63) ? k & ~(uint64_t(1) << 63) : ~k;
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// One rank being searched for: the key bits found so far and the rank among the keys that
// share them.
struct Search {
    uint64_t prefix = 0;
    uint64_t rank = 0;
    std::vector<uint64_t> hist = std::vector<uint64_t>(65536);
};

void Narrow(Search& s, int shift) {
    uint64_t below = 0;
    size_t bucket = 0;
    while (below + s.hist[bucket] <= s.rank) below += s.hist[bucket++];
    s.rank -= below;
    s.prefix |= (uint64_t)bucket << shift;
}

// Finds, for each stream of `group`, the values of ranks lo[i] <= hi[i] (in ascending order of
// the values, or with `deviations` of their distances to center[i]). Four passes.
void SelectGroup(const StreamBlocks& blocks, const std::vector<size_t>& group, const std::vector<uint64_t>& lo,
                 const std::vector<uint64_t>& hi, bool deviations, const std::vector<double>& center,
                 std::vector<double>& atLo, std::vector<double>& atHi) {
    const size_t n = group.size();
    std::vector<Search> a(n), b(n);
    std::vector<long> slot;  // stream number -> place in the group, or -1
    for (size_t i = 0; i < n; ++i) {
        if (slot.size() <= group[i]) slot.resize(group[i] + 1, -1);
        slot[group[i]] = (long)i;
        a[i].rank = lo[group[i]];
        b[i].rank = hi[group[i]];
    }
    for (int shift = 48; shift >= 0; shift -= 16) {
        for (size_t i = 0; i < n; ++i) {
            std::fill(a[i].hist.begin(), a[i].hist.end(), 0);
            std::fill(b[i].hist.begin(), b[i].hist.end(), 0);
        }
        const int high = shift + 16;  // the key bits from here up are fixed by the prefixes
        blocks(group, [&](size_t stream, const double* v, size_t count) {
            if (stream >= slot.size() || slot[stream] < 0) return;
            const size_t i = (size_t)slot[stream];
            Search& sa = a[i];
            Search& sb = b[i];
            const double c = center[stream];
            for (size_t j = 0; j < count; ++j) {
                const uint64_t k = OrderKey(deviations ? std::fabs(v[j] - c) : v[j]);
                const size_t bucket = (k >> shift) & 0xffff;
                if (high == 64 || (k >> high) == (sa.prefix >> high)) ++sa.hist[bucket];
                if (high == 64 || (k >> high) == (sb.prefix >> high)) ++sb.hist[bucket];
            }
        });
        for (size_t i = 0; i < n; ++i) {
            Narrow(a[i], shift);
            Narrow(b[i], shift);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        atLo[group[i]] = FromKey(a[i].prefix);
        atHi[group[i]] = FromKey(b[i].prefix);
    }
}

constexpr size_t kStreamsAtOnce = 32;

// The values of ranks lo and hi (hi is lo or lo + 1) among keys, by selection: the 16 key bits
// below those every key shares are counted, and only the bucket that holds the ranks is
// selected in.
void SelectHeldRanks(const std::vector<uint64_t>& keys, uint64_t lo, uint64_t hi, double* atLo, double* atHi) {
    uint64_t least = UINT64_MAX, most = 0;
    for (uint64_t k : keys) {
        least = std::min(least, k);
        most = std::max(most, k);
    }
    if (least == most) {
        *atLo = *atHi = FromKey(least);
        return;
    }
    const int top = 63 - __builtin_clzll(least ^ most);  // the highest bit that differs
    const int shift = std::max(0, top - 15);
    std::vector<uint64_t> hist(65536, 0);
    for (uint64_t k : keys) ++hist[(k >> shift) & 0xffff];
    size_t bucket = 0;
    uint64_t below = 0;
    while (below + hist[bucket] <= lo) below += hist[bucket++];
    // Rank hi lies in this bucket or in the next one that holds any key.
    size_t last = bucket;
    if (hi > lo && below + hist[bucket] <= hi)
        for (++last; hist[last] == 0; ++last) {
        }
    std::vector<uint64_t> in;
    in.reserve(hist[bucket] + (last > bucket ? hist[last] : 0));
    for (uint64_t k : keys) {
        const size_t b = (k >> shift) & 0xffff;
        if (b == bucket || b == last) in.push_back(k);
    }
    const auto at = in.begin() + (long)(lo - below);
    std::nth_element(in.begin(), at, in.end());
    *atLo = FromKey(*at);
    *atHi = hi == lo ? *atLo : FromKey(*std::min_element(at + 1, in.end()));
}

// The group's ranks from its streams held as keys: one pass reads them, selection finds the
// same values the passes of SelectGroup find. False, with nothing found, when a stream gives
// another number of values than its count.
bool SelectGroupHeld(const StreamBlocks& blocks, const std::vector<size_t>& group, const std::vector<uint64_t>& counts,
                     std::vector<MedianMad>& r) {
    std::vector<std::vector<uint64_t>> keys(group.size());
    std::vector<long> slot;
    for (size_t i = 0; i < group.size(); ++i) {
        if (slot.size() <= group[i]) slot.resize(group[i] + 1, -1);
        slot[group[i]] = (long)i;
        keys[i].reserve(counts[group[i]]);
    }
    blocks(group, [&](size_t stream, const double* v, size_t count) {
        if (stream >= slot.size() || slot[stream] < 0) return;
        std::vector<uint64_t>& k = keys[(size_t)slot[stream]];
        for (size_t j = 0; j < count; ++j) k.push_back(OrderKey(v[j]));
    });
    for (size_t i = 0; i < group.size(); ++i)
        if (keys[i].size() != counts[group[i]]) return false;
    for (size_t i = 0; i < group.size(); ++i) r[group[i]] = MedianMadOfKeys(keys[i]);
    return true;
}

}  // namespace

MedianMad MedianMadOfKeys(std::vector<uint64_t>& keys) {
    MedianMad r;
    r.count = keys.size();
    if (keys.empty()) return r;
    const uint64_t lo = (r.count - 1) / 2, hi = r.count / 2;
    double a, b;
    SelectHeldRanks(keys, lo, hi, &a, &b);
    r.median = lo == hi ? b : (a + b) / 2;
    for (uint64_t& k : keys) k = OrderKey(std::fabs(FromKey(k) - r.median));
    SelectHeldRanks(keys, lo, hi, &a, &b);
    r.mad = lo == hi ? b : (a + b) / 2;
    return r;
}

std::vector<MedianMad> ExactMedianMads(const StreamBlocks& blocks, const std::vector<uint64_t>& counts,
                                       int threads, uint64_t heldBytes) {
    const size_t n = counts.size();
    std::vector<MedianMad> r(n);
    std::vector<uint64_t> lo(n), hi(n);
    std::vector<size_t> wanted;
    for (size_t i = 0; i < n; ++i) {
        r[i].count = counts[i];
        if (counts[i] == 0) continue;
        lo[i] = (counts[i] - 1) / 2;
        hi[i] = counts[i] / 2;
        wanted.push_back(i);
    }
    uint64_t values = 0;
    for (size_t i : wanted) values += counts[i];
    if (!wanted.empty() && values <= heldBytes / sizeof(uint64_t) && SelectGroupHeld(blocks, wanted, counts, r))
        return r;
    // Groups of streams side by side, each on a thread of its own with its own passes (the
    // counting, not the reading, is the work).
    const size_t ways = std::max<size_t>(1, std::min<size_t>((size_t)std::max(threads, 1), wanted.size()));
    const size_t per = std::min(kStreamsAtOnce, (wanted.size() + ways - 1) / std::max<size_t>(ways, 1));
    std::vector<std::vector<size_t>> groups;
    for (size_t from = 0; from < wanted.size(); from += per)
        groups.emplace_back(wanted.begin() + (long)from, wanted.begin() + (long)std::min(wanted.size(), from + per));
    std::vector<double> center(n, 0), atLo(n, 0), atHi(n, 0);
    auto run = [&](const std::vector<size_t>& group) {
        for (bool deviations : {false, true}) {
            SelectGroup(blocks, group, lo, hi, deviations, center, atLo, atHi);
            for (size_t i : group) {
                const double mid = lo[i] == hi[i] ? atHi[i] : (atLo[i] + atHi[i]) / 2;
                if (deviations) {
                    r[i].mad = mid;
                } else {
                    r[i].median = mid;
                    center[i] = mid;
                }
            }
        }
    };
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t g; (g = next++) < groups.size();) run(groups[g]);
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < std::min(ways, groups.size()); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return r;
}

void SelectRanks(const ValueBlocks& blocks, uint64_t lo, uint64_t hi, bool deviations, double center,
                 double* atLo, double* atHi) {
    const StreamBlocks one = [&](const std::vector<size_t>&, const std::function<void(size_t, const double*, size_t)>& take) {
        blocks([&](const double* v, size_t n) { take(0, v, n); });
    };
    std::vector<double> a(1), b(1);
    SelectGroup(one, {0}, {lo}, {hi}, deviations, {center}, a, b);
    *atLo = a[0];
    *atHi = b[0];
}

MedianMad ExactMedianMad(const ValueBlocks& blocks, uint64_t count) {
    const StreamBlocks one = [&](const std::vector<size_t>&, const std::function<void(size_t, const double*, size_t)>& take) {
        blocks([&](const double* v, size_t n) { take(0, v, n); });
    };
    return ExactMedianMads(one, {count})[0];
}
