// Exact median and median absolute deviation of values that are read again in passes (from a
// spool file, say) instead of being held: a radix selection on the bits of the doubles, 16 bits
// a pass, so the work is eight passes over the values and the memory two tables of 65,536
// counts, whatever their number.
#ifndef MEDIANMAD_H
#define MEDIANMAD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Hands every value, in blocks, to the callback it is given; called once per pass, and it must
// give the same values each time. NaN values must not be among them.
using ValueBlocks = std::function<void(const std::function<void(const double*, size_t)>&)>;

struct MedianMad {
    uint64_t count = 0;  // values
    double median = 0;   // the middle value, or the mean of the two middle values
    double mad = 0;      // the median of |value - median|, computed in double
};

// The median and MAD of the `count` values that `blocks` gives (both 0 when count is 0).
MedianMad ExactMedianMad(const ValueBlocks& blocks, uint64_t count);

// Several streams of values read together: each block is handed on with its stream's number.
// The first argument lists the streams the pass needs (the others may be left out).
using StreamBlocks = std::function<void(const std::vector<size_t>&, const std::function<void(size_t, const double*, size_t)>&)>;

// The median and MAD of each stream (counts[i] values in stream i), found side by side: eight
// passes for up to 32 streams (1 MB of counts each), eight more for each further 32. With
// threads > 1 groups of streams are found on threads of their own, each group in passes of its
// own: `blocks` is then called from several threads at once. When all the values fit in
// `heldBytes` (8 bytes each) they are read once and held, and selection finds the same values.
std::vector<MedianMad> ExactMedianMads(const StreamBlocks& blocks, const std::vector<uint64_t>& counts,
                                       int threads = 1, uint64_t heldBytes = 0);

// A key whose unsigned order is the order of the doubles (-0 sorts just below 0; the two
// compare equal, so either stands for the value).
inline uint64_t OrderKey(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

// The median and MAD of the values of `keys` (OrderKey of each), found by selection among them
// in place: the same values as ExactMedianMads finds. The keys are overwritten.
MedianMad MedianMadOfKeys(std::vector<uint64_t>& keys);

// The values of 0-based ranks lo <= hi in ascending order among the values, or, with
// `deviations`, among their distances |value - center|. Four passes.
void SelectRanks(const ValueBlocks& blocks, uint64_t lo, uint64_t hi, bool deviations, double center,
                 double* atLo, double* atHi);

#endif
