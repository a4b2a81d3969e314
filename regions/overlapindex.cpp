// The indexed search of overlapfind for the pairs of regions that overlap.
#include "regions/overlapindex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "regions/overlap.h"
#include "regions/regionfile.h"

namespace {

// Reserves room for n items and asks for large pages over it before it is touched: the filter
// and the table are read at random, and with small pages nearly every read also missed the TLB.
template <typename T>
void ReserveLargePages(std::vector<T>& v, size_t n) {
    v.clear();
    v.reserve(n);
    const size_t huge = size_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data()) + n * sizeof(T)) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

constexpr uint32_t kMaxKeyLength = 16;  // a key of 16 bases fills 32 bits

// Smallest depth d >= 1 with d > factor * len (the overlaps that can qualify against a region of
// this length when it is the shorter one), or len + 1 when there is none.
uint32_t FirstQualifyingDepth(float factor, uint32_t len) {
    const double limit = static_cast<double>(factor) * static_cast<double>(len);
    if (!(limit < static_cast<double>(len))) return len + 1;  // factor >= 1 or NaN
    double start = std::floor(limit) + 1.0;
    if (start < 1.0) start = 1.0;
    uint32_t d = static_cast<uint32_t>(start);
    while (d > 1 && static_cast<double>(d - 1) > limit) --d;
    while (!(static_cast<double>(d) > limit)) ++d;
    return d;
}

inline uint64_t Mix(uint32_t key) { return static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ULL; }

// A string Y as tagged in the index: region index << 1, | 1 when reverse complemented.
struct RunEntry {
    uint32_t run;  // length of Y's leading run of one base
    uint32_t tag;
};

// The strings Y under their first k bases. A Y whose first k bases are one base repeated goes
// into the run lists of that base instead, ordered by the length of its leading run.
struct Level {
    uint32_t k = 0;
    uint32_t leastDepth = 0;  // no overlap found at this level is shorter
    // Plain keys: tags ordered by key, an open-addressed table from key to its range, and a
    // bitmap in front that turns away most positions before the table is touched.
    struct Tagged {
        uint32_t tag, len;  // the string and its length, so that most hits are turned away here
    };
    std::vector<Tagged> tags;
    struct Slot {
        uint32_t key = 0, begin = 0, end = 0;  // end == begin: empty slot
    };
    std::vector<Slot> slots;
    int slotShift = 64;
    std::vector<uint64_t> filter;
    int filterShift = 64;
    std::vector<RunEntry> runs[4];
};

// The filter sets two bits of one 64-bit word per key: one memory access per lookup, and few
// positions pass it by chance (under 1% at 32 bits per key).
inline uint64_t FilterWord(const Level& lv, uint32_t key) { return Mix(key) >> lv.filterShift; }

inline uint64_t FilterBits(uint32_t key) {
    const uint64_t h = Mix(key);
    return (uint64_t(1) << ((h >> 20) & 63)) | (uint64_t(1) << ((h >> 26) & 63));
}

bool FilterHas(const Level& lv, uint32_t key) {
    const uint64_t bits = FilterBits(key);
    return (lv.filter[FilterWord(lv, key)] & bits) == bits;
}

// The range of tags under a plain key (empty when absent).
std::pair<uint32_t, uint32_t> FindKey(const Level& lv, uint32_t key) {
    const uint64_t mask = lv.slots.size() - 1;
    for (uint64_t s = Mix(key) >> lv.slotShift;; s = (s + 1) & mask) {
        const Level::Slot& slot = lv.slots[s];
        if (slot.begin == slot.end) return {0, 0};
        if (slot.key == key) return {slot.begin, slot.end};
    }
}

uint32_t LeadingKey(const char* s, uint32_t k) {
    uint32_t key = 0;
    for (uint32_t i = 0; i < k; ++i) key = (key << 2) | static_cast<uint32_t>(s[i] - '0');
    return key;
}

uint32_t LeadingRun(const std::string& s) {
    uint32_t r = 1;
    while (r < s.size() && s[r] == s[0]) ++r;
    return r;
}

int Log2Ceil(uint64_t n) {
    int b = 0;
    while ((uint64_t(1) << b) < n) ++b;
    return b;
}

void BuildLevel(Level& lv, const std::vector<std::pair<uint32_t, uint32_t>>& plain,
                const std::vector<std::string>& seqs) {
    // plain: (key, tag), sorted.
    ReserveLargePages(lv.tags, plain.size());
    lv.tags.resize(plain.size());
    size_t distinct = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const uint32_t tag = plain[i].second;
        lv.tags[i] = Level::Tagged{tag, static_cast<uint32_t>(seqs[tag >> 1].size())};
        if (i == 0 || plain[i].first != plain[i - 1].first) ++distinct;
    }
    const int slotBits = std::max(4, Log2Ceil(2 * distinct));
    ReserveLargePages(lv.slots, size_t(1) << slotBits);
    lv.slots.assign(size_t(1) << slotBits, Level::Slot());
    lv.slotShift = 64 - slotBits;
    const int filterWords = std::max(6, std::min(26, Log2Ceil(distinct / 2)));
    ReserveLargePages(lv.filter, size_t(1) << filterWords);
    lv.filter.assign(size_t(1) << filterWords, 0);
    lv.filterShift = 64 - filterWords;
    const uint64_t mask = lv.slots.size() - 1;
    for (size_t i = 0; i < plain.size();) {
        size_t j = i;
        while (j < plain.size() && plain[j].first == plain[i].first) ++j;
        const uint32_t key = plain[i].first;
        uint64_t s = Mix(key) >> lv.slotShift;
        while (lv.slots[s].begin != lv.slots[s].end) s = (s + 1) & mask;
        lv.slots[s] = Level::Slot{key, static_cast<uint32_t>(i), static_cast<uint32_t>(j)};
        lv.filter[FilterWord(lv, key)] |= FilterBits(key);
        i = j;
    }
}

// The best overlap found so far for each later region and placement (1, 2, 3 and 5), reset
// lazily per first region; touched lists the regions met, to be written in order.
struct PairBest {
    std::vector<int32_t> best;     // 4 per region
    std::vector<uint32_t> stamp;   // first region + 1 for which best holds
    std::vector<uint32_t> touched;
};

inline int32_t* BestOf(PairBest& pb, uint32_t l, uint32_t m) {
    int32_t* b = &pb.best[4 * size_t(m)];
    if (pb.stamp[m] != l + 1) {
        pb.stamp[m] = l + 1;
        b[0] = b[1] = b[2] = b[3] = -1;
        pb.touched.push_back(m);
    }
    return b;
}

// What a hit needs to know of a region, kept together so that a rejected hit touches one line.
struct RegionInfo {
    uint32_t len = 0;
    uint32_t level = 0;  // min(key length, depth): the level of the region's pairs; 0: none
};

struct Search {
    const std::vector<std::string>& seqs;
    std::vector<std::string> reverse;
    std::vector<uint32_t> depth;  // FirstQualifyingDepth of each region
    std::vector<RegionInfo> info;
    std::vector<Level> levels;
    float factor;
    bool bothStrands;
    OverlapIndexStats& st;
    PairBest pb;
    std::vector<uint32_t> keys;

    Search(const std::vector<std::string>& s, float f, bool both, OverlapIndexStats& stats)
        : seqs(s), factor(f), bothStrands(both), st(stats) {}

    const std::string& StringOf(uint32_t tag) const {
        return (tag & 1) ? reverse[tag >> 1] : seqs[tag >> 1];
    }

    // Placement slot (0: 1, 1: 2, 2: 3, 3: 5) of X (l, reversed or not) before Y, or -1.
    int PlacementOf(bool xReversed, uint32_t tag) const {
        if (!xReversed) return (tag & 1) ? 1 : 0;
        if (tag & 1) return 2;
        return bothStrands ? 3 : -1;
    }

    // A hit: suffix of X of d bases from position p may equal the prefix of Y. checked: the
    // equality is known (a run meets a run).
    void Hit(uint32_t l, const Level& lv, bool xReversed, const std::string& x, uint32_t p,
             uint32_t d, uint32_t tag, bool checked) {
        const uint32_t m = tag >> 1;
        if (m <= l) return;
        const int slot = PlacementOf(xReversed, tag);
        if (slot < 0) return;
        const RegionInfo& im = info[m];
        if (lv.k != info[l].level && im.level != lv.k) return;  // found at the other level
        if (d > im.len || !OverlapQualifies(d, factor, info[l].len, im.len)) return;
        ++st.hits;
        int32_t* b = BestOf(pb, l, m);
        if (b[slot] >= static_cast<int32_t>(d)) return;
        if (!checked) {
            ++st.compared;
            if (std::memcmp(x.data() + p, StringOf(tag).data(), d) != 0) return;
        }
        b[slot] = static_cast<int32_t>(d);
    }

    void ScanString(uint32_t l, const std::string& x, bool xReversed) {
        const uint32_t len = static_cast<uint32_t>(x.size());
        for (const Level& lv : levels) {
            if (lv.k > info[l].level) break;
            uint32_t least = lv.leastDepth;
            if (lv.k == info[l].level) least = std::max(lv.k, std::min(depth[l], least));
            if (least > len) continue;
            const uint32_t k = lv.k, lastPos = len - least;
            // Keys of the positions 0..lastPos, then the lookups with the filter read ahead.
            keys.resize(lastPos + 1);
            uint32_t key = LeadingKey(x.data(), k - 1);
            const uint32_t keyMask = k == 16 ? 0xffffffffu : (uint32_t(1) << (2 * k)) - 1;
            for (uint32_t p = 0; p <= lastPos; ++p) {
                key = ((key << 2) | static_cast<uint32_t>(x[p + k - 1] - '0')) & keyMask;
                keys[p] = key;
            }
            const bool plain = !lv.slots.empty();
            uint32_t p = 0, runEnd = 0;  // end of the run met last
            for (; p <= lastPos; ++p) {
                const uint32_t d = len - p;
                // A run of at least k bases starts here exactly when the key is one base k times.
                const uint32_t first = keys[p] & 3;
                if (keys[p] == (0x55555555u * first & keyMask)) {
                    if (runEnd <= p) {
                        runEnd = p + k;
                        while (runEnd < len && x[runEnd] == x[p]) ++runEnd;
                    }
                    if (runEnd == len) break;  // a run that ends X: below
                    const uint32_t run = runEnd - p;
                    ++st.probes;
                    const std::vector<RunEntry>& list = lv.runs[x[p] - '0'];
                    // Entries by run length, then tag: start at the first later region.
                    const RunEntry from{run, 2 * l + 2};
                    auto it = std::lower_bound(list.begin(), list.end(), from,
                                               [](const RunEntry& a, const RunEntry& b) {
                                                   return a.run < b.run || (a.run == b.run && a.tag < b.tag);
                                               });
                    for (; it != list.end() && it->run == run; ++it)
                        Hit(l, lv, xReversed, x, p, d, it->tag, false);
                    continue;
                }
                if (!plain) continue;
                // The filter, the table slot and the tags are fetched in three steps ahead of
                // their use; each step redoes the cheap work of the one before from the cache.
                if (p + 64 <= lastPos) __builtin_prefetch(&lv.filter[FilterWord(lv, keys[p + 64])]);
                if (p + 32 <= lastPos && FilterHas(lv, keys[p + 32]))
                    __builtin_prefetch(&lv.slots[Mix(keys[p + 32]) >> lv.slotShift]);
                if (p + 8 <= lastPos && FilterHas(lv, keys[p + 8])) {
                    const std::pair<uint32_t, uint32_t> ahead = FindKey(lv, keys[p + 8]);
                    if (ahead.first < ahead.second) __builtin_prefetch(&lv.tags[ahead.first]);
                }
                ++st.probes;
                if (!FilterHas(lv, keys[p])) continue;
                const std::pair<uint32_t, uint32_t> range = FindKey(lv, keys[p]);
                // Tags of a key in ascending order: start at the first later region.
                const Level::Tagged* t = lv.tags.data();
                const Level::Tagged* e = std::lower_bound(
                    t + range.first, t + range.second, 2 * l + 2,
                    [](const Level::Tagged& a, uint32_t tag) { return a.tag < tag; });
                for (; e < t + range.second; ++e)
                    if (d <= e->len && OverlapQualifies(d, factor, len, e->len))
                        Hit(l, lv, xReversed, x, p, d, e->tag, false);
            }
            if (p <= lastPos) {
                // X ends with a run of `run` bases: a Y that starts with a run of the same base
                // matches at the shorter of the two runs, and at no greater length.
                const uint32_t run = len - p;
                ++st.probes;
                for (const RunEntry& e : lv.runs[x[p] - '0']) {
                    const uint32_t d = std::min(run, e.run);
                    if (d >= least) Hit(l, lv, xReversed, x, len - d, d, e.tag, true);
                }
            }
        }
    }
};

}  // namespace

uint64_t FindOverlappingPairs(const std::vector<std::string>& seqs, float factor,
                              const PairSearchSettings& settings, FILE* console, FILE* out,
                              OverlapIndexStats* stats) {
    OverlapIndexStats local;
    OverlapIndexStats& st = stats ? *stats : local;
    st = OverlapIndexStats();
    const uint32_t n = static_cast<uint32_t>(seqs.size());
    auto write = [&](uint32_t l, uint32_t m, const PairVerdict& v) {
        WritePairAction(console, out, static_cast<int>(l), static_cast<int>(seqs[l].size()),
                        static_cast<int>(m), static_cast<int>(seqs[m].size()), v);
        ++st.pairs;
    };

    // A factor of 0 or less lets every pair with an overlap (or every pair) qualify: the output
    // itself is quadratic, and so is the plain loop.
    if (settings.search == PairSearch::Pairwise || factor <= 0.0f) {
        std::vector<std::string> reverse(n);
        for (uint32_t i = 0; i < n; ++i) reverse[i] = ReverseComplement(seqs[i]);
        for (uint32_t l = 0; l < n; ++l)
            for (uint32_t m = l + 1; m < n; ++m) {
                const PairVerdict v = ComparePlacements(seqs[l], reverse[l], seqs[m], reverse[m],
                                                        factor, false, settings.bothStrands);
                if (v.qualifies) write(l, m, v);
            }
        return st.pairs;
    }

    Search s(seqs, factor, settings.bothStrands, st);
    const uint32_t keyLength = std::max(1u, std::min(kMaxKeyLength, settings.keyLength));
    s.depth.resize(n);
    s.info.resize(n);
    std::vector<uint32_t> levelValues;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t len = static_cast<uint32_t>(seqs[i].size());
        s.depth[i] = FirstQualifyingDepth(factor, len);
        // A region with no qualifying depth (empty, or a factor of 1 or more) takes part in no
        // pair: the other region would be the shorter one, and then it has none either.
        if (len > 0 && s.depth[i] <= len) {
            s.info[i].level = std::min(keyLength, s.depth[i]);
            levelValues.push_back(s.info[i].level);
        }
        s.info[i].len = len;
    }
    std::sort(levelValues.begin(), levelValues.end());
    levelValues.erase(std::unique(levelValues.begin(), levelValues.end()), levelValues.end());
    if (levelValues.empty()) return 0;

    s.reverse.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (s.info[i].level > 0) s.reverse[i] = ReverseComplement(seqs[i]);

    // A region's strings are indexed at every level up to its own: a pair is found at the lower
    // of its two regions' levels, keyed by as many bases as the shorter overlap allowed.
    s.levels.resize(levelValues.size());
    std::vector<std::pair<uint32_t, uint32_t>> plain;
    for (size_t v = 0; v < levelValues.size(); ++v) {
        Level& lv = s.levels[v];
        lv.k = levelValues[v];
        lv.leastDepth = std::numeric_limits<uint32_t>::max();
        plain.clear();
        for (uint32_t i = 0; i < n; ++i) {
            if (s.info[i].level < lv.k) continue;
            lv.leastDepth = std::min(lv.leastDepth, s.depth[i]);
            for (uint32_t r = 0; r < 2; ++r) {
                const uint32_t tag = (i << 1) | r;
                const std::string& y = s.StringOf(tag);
                const uint32_t run = LeadingRun(y);
                if (run >= lv.k) lv.runs[y[0] - '0'].push_back(RunEntry{run, tag});
                else plain.push_back({LeadingKey(y.data(), lv.k), tag});
                ++st.keys;
            }
        }
        lv.leastDepth = std::max(lv.leastDepth, lv.k);
        std::sort(plain.begin(), plain.end());
        if (!plain.empty()) BuildLevel(lv, plain, seqs);
        for (std::vector<RunEntry>& list : lv.runs)
            std::sort(list.begin(), list.end(), [](const RunEntry& a, const RunEntry& b) {
                return a.run < b.run || (a.run == b.run && a.tag < b.tag);
            });
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(plain);
    st.levels = s.levels.size();

    s.pb.best.resize(4 * size_t(n));
    s.pb.stamp.assign(n, 0);
    for (uint32_t l = 0; l < n; ++l) {
        if (s.info[l].level == 0) continue;
        s.pb.touched.clear();
        s.ScanString(l, seqs[l], false);
        s.ScanString(l, s.reverse[l], true);
        std::sort(s.pb.touched.begin(), s.pb.touched.end());
        for (uint32_t m : s.pb.touched) {
            const int32_t* b = &s.pb.best[4 * size_t(m)];
            PairVerdict v;
            v.overlaps[0] = b[0];
            v.overlaps[1] = b[1];
            v.overlaps[2] = b[2];
            v.overlaps[3] = -1;  // placement 4 equals placement 2 and never wins the tie
            v.overlaps[4] = b[3];
            ChoosePlacement(v, factor, seqs[l].size(), seqs[m].size());
            if (v.qualifies) write(l, m, v);
        }
    }
    return st.pairs;
}
