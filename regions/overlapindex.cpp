// The indexed search of overlapfind for the pairs of regions that overlap.
#include "regions/overlapindex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "regions/overlap.h"
#include "regions/regionfile.h"

namespace {

constexpr uint64_t kMod = (uint64_t(1) << 61) - 1;
constexpr uint64_t kBase = 0x1d5b3f4a29c7e15ULL % kMod;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

inline uint64_t Reduce(uint64_t x) {  // x < 2^64 - 2^61: one fold and one subtraction
    uint64_t r = (x & kMod) + (x >> 61);
    return r >= kMod ? r - kMod : r;
}

inline uint64_t MulMod(uint64_t a, uint64_t b) {
    const __uint128_t p = static_cast<__uint128_t>(a) * b;
    const uint64_t lo = static_cast<uint64_t>(p) & kMod;
    const uint64_t hi = static_cast<uint64_t>(p >> 61);
    const uint64_t r = lo + hi;
    return r >= kMod ? r - kMod : r;
}

inline uint64_t AddMod(uint64_t a, uint64_t b) {
    const uint64_t r = a + b;
    return r >= kMod ? r - kMod : r;
}

// Hash values of a code character (1 to 4) and of its complement.
inline uint64_t Value(char c) { return static_cast<uint64_t>(c - '0') + 1; }
inline uint64_t ComplementValue(char c) { return static_cast<uint64_t>('3' - c) + 1; }

// The index key of a string hash at depth d (both lengths equal d when the strings match).
inline uint64_t Key(uint64_t hash, uint32_t d) {
    return hash ^ (static_cast<uint64_t>(d) * 0x9E3779B97F4A7C15ULL);
}

inline uint64_t Slot(uint64_t key, uint64_t mask) {
    key ^= key >> 31;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 29;
    return key & mask;
}

struct Entry {
    uint64_t key;
    uint32_t tagged;  // region index << 1 | 1 for a suffix of the reverse complement
    uint32_t next;    // next entry of the same slot (first the slot itself, while building)
};

struct Lookup {
    uint64_t key;
    uint32_t tagged;  // region index << 1 | 1 for a prefix of the reverse complement
    uint32_t head;    // first the slot, then the first entry of that slot
};

// How far ahead the table slots are fetched.
constexpr size_t kAhead = 16;

// Rolling hashes of one region at the current depth d (strings of length d):
//   S  suffix of the region            (index side)
//   RP suffix of its reverse complement, the reverse complement of its prefix (index side)
//   P  prefix of the region            (lookup side)
//   Q  prefix of its reverse complement, the reverse complement of its suffix (lookup side)
// A hash h of string x[0..d) is sum x[k] * base^(d-1-k): appending a character at the end is
// h * base + c, putting one in front is c * base^(d-1) + h.
struct Hashes {
    uint64_t S = 0, RP = 0, P = 0, Q = 0;
};

// Smallest depth d >= 1 with d > factor * len (the overlaps that can qualify against a region of
// this length when it is the shorter one), or len + 1 when there is none.
uint32_t FirstShortDepth(float factor, uint32_t len) {
    const double limit = static_cast<double>(factor) * static_cast<double>(len);
    if (!(limit < static_cast<double>(len))) return len + 1;  // factor >= 1 or NaN
    double start = std::floor(limit) + 1.0;
    if (start < 1.0) start = 1.0;
    uint32_t d = static_cast<uint32_t>(start);
    while (d > 1 && static_cast<double>(d - 1) > limit) --d;
    while (!(static_cast<double>(d) > limit)) ++d;
    return d;
}

// Takes the index-side hashes of a region of length len from depth d - 1 to depth d;
// pw is base^(d-1).
inline void AdvanceIndexSide(Hashes& x, const std::string& s, size_t len, uint32_t d, uint64_t pw) {
    x.S = AddMod(Reduce(Value(s[len - d]) * pw), x.S);
    x.RP = AddMod(Reduce(ComplementValue(s[d - 1]) * pw), x.RP);
}

// Takes the lookup-side hashes of a region of length len from depth d - 1 to depth d.
inline void AdvanceLookupSide(Hashes& x, const std::string& s, size_t len, uint32_t d) {
    x.P = AddMod(MulMod(x.P, kBase), Value(s[d - 1]));
    x.Q = AddMod(MulMod(x.Q, kBase), ComplementValue(s[len - d]));
}

// The work per depth (index entries plus lookups) as a step function over the depths, kept as
// sorted change points so that its memory grows with the regions, not with the longest one.
struct DepthWork {
    std::vector<std::pair<uint32_t, int64_t>> changes;  // (depth, change from that depth on)
    size_t next = 0;
    int64_t current = 0;
};

// The work at depth d; d must not decrease from one call to the next.
int64_t WorkAt(DepthWork& w, uint32_t d) {
    while (w.next < w.changes.size() && w.changes[w.next].first <= d)
        w.current += w.changes[w.next++].second;
    return w.current;
}

// Candidate pairs as (l << 32) | m with l < m, found with repeats; sorted and made unique
// whenever the list has doubled, so its size stays within twice the distinct pairs.
struct CandidatePairs {
    std::vector<uint64_t> pairs;
    size_t limit = size_t(1) << 22;
};

void Compact(CandidatePairs& c) {
    std::sort(c.pairs.begin(), c.pairs.end());
    c.pairs.erase(std::unique(c.pairs.begin(), c.pairs.end()), c.pairs.end());
    c.limit = std::max<size_t>(size_t(1) << 22, 2 * c.pairs.size());
}

void AddPair(CandidatePairs& c, uint32_t a, uint32_t b) {
    c.pairs.push_back(a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a);
    if (c.pairs.size() >= c.limit) Compact(c);
}

}  // namespace

std::vector<uint64_t> FindCandidatePairs(const std::vector<std::string>& seqs, float factor,
                                         OverlapIndexStats* stats,
                                         const OverlapIndexLimits& limits) {
    OverlapIndexStats local;
    OverlapIndexStats& st = stats ? *stats : local;
    st = OverlapIndexStats();
    const uint32_t n = static_cast<uint32_t>(seqs.size());

    // Depths at which each region is "short" (its length-d strings go into the index).
    std::vector<uint32_t> firstShort(n);
    uint32_t dmin = std::numeric_limits<uint32_t>::max(), dmax = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t len = static_cast<uint32_t>(seqs[i].size());
        firstShort[i] = FirstShortDepth(factor, len);
        if (len > 0 && firstShort[i] <= len) {
            dmin = std::min(dmin, firstShort[i]);
            dmax = std::max(dmax, len);
        }
    }
    CandidatePairs found;
    if (dmax == 0) return found.pairs;

    // The work per depth sizes the bands: two index entries (region and reverse complement)
    // per short region, two lookups per region at least d long.
    DepthWork work;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t len = static_cast<uint32_t>(seqs[i].size());
        if (len < dmin) continue;
        work.changes.push_back({dmin, 2});
        work.changes.push_back({std::min(len, dmax) + 1, -2});
        if (firstShort[i] <= len) {
            work.changes.push_back({firstShort[i], 2});
            work.changes.push_back({len + 1, -2});
        }
    }
    std::sort(work.changes.begin(), work.changes.end());

    // Regions that reach depth dmin, longest first: at depth d the first `active` of them are
    // long enough.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < n; ++i)
        if (seqs[i].size() >= dmin) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return seqs[a].size() > seqs[b].size();
    });

    // Hashes at depth dmin - 1 and base^(dmin - 1).
    std::vector<Hashes> h(n);
    uint64_t power = 1;  // base^(d-1) for the depth d about to be taken
    for (uint32_t d = 1; d < dmin; ++d) power = MulMod(power, kBase);
    for (uint32_t i : order) {
        const std::string& s = seqs[i];
        const size_t len = s.size();
        Hashes& x = h[i];
        uint64_t pw = 1;
        for (uint32_t d = 1; d < dmin; ++d) {
            AdvanceIndexSide(x, s, len, d, pw);
            AdvanceLookupSide(x, s, len, d);
            pw = MulMod(pw, kBase);
        }
    }

    std::vector<Entry> entries;
    std::vector<Lookup> lookups;
    std::vector<uint32_t> heads;
    std::vector<uint64_t> bandPower;
    std::vector<uint64_t> stamp(n, 0);
    uint64_t stampValue = 0;
    size_t active = order.size();

    for (uint32_t d0 = dmin; d0 <= dmax;) {
        // The band [d0, d1).
        uint64_t bandCount = static_cast<uint64_t>(WorkAt(work, d0));
        uint32_t d1 = d0 + 1;
        while (d1 <= dmax && d1 - d0 < limits.bandWidth &&
               bandCount + static_cast<uint64_t>(WorkAt(work, d1)) <= limits.bandItems) {
            bandCount += static_cast<uint64_t>(WorkAt(work, d1));
            ++d1;
        }
        ++st.bands;
        while (active > 0 && seqs[order[active - 1]].size() < d0) --active;
        bandPower.resize(d1 - d0);
        for (uint32_t d = d0; d < d1; ++d) {
            bandPower[d - d0] = power;
            power = MulMod(power, kBase);
        }

        // Index side: suffixes of the short regions and of their reverse complements.
        entries.clear();
        for (size_t k = 0; k < active; ++k) {
            const uint32_t i = order[k];
            const std::string& s = seqs[i];
            const uint32_t len = static_cast<uint32_t>(s.size());
            const uint32_t last = std::min(d1 - 1, len);
            Hashes x = h[i];
            for (uint32_t d = d0; d <= last; ++d) {
                AdvanceIndexSide(x, s, len, d, bandPower[d - d0]);
                if (d >= firstShort[i]) {
                    entries.push_back(Entry{Key(x.S, d), i << 1, kNone});
                    entries.push_back(Entry{Key(x.RP, d), (i << 1) | 1, kNone});
                }
            }
            h[i] = x;
        }
        st.entries += entries.size();

        if (entries.empty()) {
            // Nothing to find in this band: only advance the lookup hashes.
            for (size_t k = 0; k < active; ++k) {
                const uint32_t j = order[k];
                const std::string& s = seqs[j];
                const uint32_t len = static_cast<uint32_t>(s.size());
                const uint32_t last = std::min(d1 - 1, len);
                Hashes& x = h[j];
                for (uint32_t d = d0; d <= last; ++d) AdvanceLookupSide(x, s, len, d);
            }
            d0 = d1;
            continue;
        }

        // The chained hash table of the band. The table is far larger than the caches, so the
        // slots of later items are fetched ahead while earlier ones are handled.
        uint64_t slots = 16;
        while (slots < 2 * entries.size()) slots <<= 1;
        const uint64_t mask = slots - 1;
        heads.assign(slots, kNone);
        const size_t ne = entries.size();
        for (size_t e = 0; e < ne; ++e) entries[e].next = static_cast<uint32_t>(Slot(entries[e].key, mask));
        for (size_t e = 0; e < ne; ++e) {
            if (e + kAhead < ne) __builtin_prefetch(&heads[entries[e + kAhead].next], 1);
            const uint32_t slot = entries[e].next;
            entries[e].next = heads[slot];
            heads[slot] = static_cast<uint32_t>(e);
        }

        // Lookup side: prefixes of every region long enough, and of its reverse complement.
        lookups.clear();
        for (size_t k = 0; k < active; ++k) {
            const uint32_t j = order[k];
            const std::string& s = seqs[j];
            const uint32_t len = static_cast<uint32_t>(s.size());
            const uint32_t last = std::min(d1 - 1, len);
            Hashes x = h[j];
            for (uint32_t d = d0; d <= last; ++d) {
                AdvanceLookupSide(x, s, len, d);
                const uint64_t kp = Key(x.P, d), kq = Key(x.Q, d);
                lookups.push_back(Lookup{kp, j << 1, static_cast<uint32_t>(Slot(kp, mask))});
                lookups.push_back(Lookup{kq, (j << 1) | 1, static_cast<uint32_t>(Slot(kq, mask))});
            }
            h[j] = x;
        }
        const size_t nl = lookups.size();
        st.probes += nl;
        for (size_t q = 0; q < nl; ++q) {
            if (q + kAhead < nl) __builtin_prefetch(&heads[lookups[q + kAhead].head]);
            lookups[q].head = heads[lookups[q].head];
        }
        uint32_t current = kNone;
        for (size_t q = 0; q < nl; ++q) {
            if (q + kAhead < nl && lookups[q + kAhead].head != kNone)
                __builtin_prefetch(&entries[lookups[q + kAhead].head]);
            const Lookup& lk = lookups[q];
            const uint32_t j = lk.tagged >> 1;
            if (j != current) {  // the lookups of one region come together
                current = j;
                ++stampValue;
            }
            // A prefix of region j matches suffixes of regions (placements 1 and 3); a prefix of
            // its reverse complement matches suffixes of regions (placement 2) and of reverse
            // complements (placements 1 and 3 seen from the other end).
            const bool reverseLookup = lk.tagged & 1;
            for (uint32_t e = lk.head; e != kNone; e = entries[e].next) {
                const Entry& en = entries[e];
                if (en.key != lk.key || ((en.tagged & 1) && !reverseLookup)) continue;
                const uint32_t i = en.tagged >> 1;
                if (i == j) continue;
                ++st.matches;
                if (stamp[i] != stampValue) {
                    stamp[i] = stampValue;
                    AddPair(found, i, j);
                }
            }
        }
        d0 = d1;
    }
    Compact(found);
    st.candidates = found.pairs.size();
    return std::move(found.pairs);
}

uint64_t FindOverlappingPairs(const std::vector<std::string>& seqs, float factor,
                              PairSearch search, FILE* console, FILE* out,
                              OverlapIndexStats* stats) {
    const size_t n = seqs.size();
    // A factor of 0 or less lets every pair with an overlap (or every pair) qualify: the output
    // itself is quadratic, and so is the plain loop.
    const bool pairwise = search == PairSearch::Pairwise || factor <= 0.0f;
    std::vector<uint64_t> candidates;
    if (!pairwise) candidates = FindCandidatePairs(seqs, factor, stats);
    std::vector<std::string> reverse(n);
    for (size_t i = 0; i < n; ++i) reverse[i] = ReverseComplement(seqs[i]);
    uint64_t written = 0;
    auto compare = [&](uint32_t l, uint32_t m) {
        const PairVerdict v = ComparePlacements(seqs[l], reverse[l], seqs[m], reverse[m], factor);
        if (v.qualifies) {
            WritePairAction(console, out, static_cast<int>(l), static_cast<int>(seqs[l].size()),
                            static_cast<int>(m), static_cast<int>(seqs[m].size()), v);
            ++written;
        }
    };
    if (pairwise) {
        for (uint32_t l = 0; l < n; ++l)
            for (uint32_t m = l + 1; m < n; ++m) compare(l, m);
    } else {
        for (uint64_t pair : candidates)
            compare(static_cast<uint32_t>(pair >> 32), static_cast<uint32_t>(pair & 0xffffffffu));
    }
    return written;
}
