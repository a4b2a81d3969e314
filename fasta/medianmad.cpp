#include "fasta/medianmad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A key whose unsigned order is the order of the doubles (-0 sorts just below 0; the two
// compare equal, so either stands for the value).
uint64_t OrderKey(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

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

}  // namespace

void SelectRanks(const ValueBlocks& blocks, uint64_t lo, uint64_t hi, bool deviations, double center,
                 double* atLo, double* atHi) {
    Search a, b;
    a.rank = lo;
    b.rank = hi;
    for (int shift = 48; shift >= 0; shift -= 16) {
        std::fill(a.hist.begin(), a.hist.end(), 0);
        std::fill(b.hist.begin(), b.hist.end(), 0);
        const int high = shift + 16;  // the key bits from here up are fixed by the prefixes
        blocks([&](const double* v, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                const uint64_t k = OrderKey(deviations ? std::fabs(v[i] - center) : v[i]);
                const size_t bucket = (k >> shift) & 0xffff;
                if (high == 64 || (k >> high) == (a.prefix >> high)) ++a.hist[bucket];
                if (high == 64 || (k >> high) == (b.prefix >> high)) ++b.hist[bucket];
            }
        });
        Narrow(a, shift);
        Narrow(b, shift);
    }
    *atLo = FromKey(a.prefix);
    *atHi = FromKey(b.prefix);
}

MedianMad ExactMedianMad(const ValueBlocks& blocks, uint64_t count) {
    MedianMad r;
    r.count = count;
    if (count == 0) return r;
    const uint64_t lo = (count - 1) / 2, hi = count / 2;
    auto middle = [&](bool deviations) {
        double a, b;
        SelectRanks(blocks, lo, hi, deviations, r.median, &a, &b);
        return lo == hi ? b : (a + b) / 2;
    };
    r.median = middle(false);
    r.mad = middle(true);
    return r;
}
