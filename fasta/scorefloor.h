// Without a null a window passes when its robust z, (score - median) / scale, reaches --min-z:
// a threshold on the score itself, so that a query's runs of windows where none reaches it are
// passed over by compares alone.
#ifndef SCOREFLOOR_H
#define SCOREFLOOR_H

#include <cstddef>
#include <cstdint>

// A score below which no window's z reaches minZ, however z rounds: a little below
// median + minZ scale. -infinity where that is not finite (nothing can be passed over).
double LeastPassingScore(double median, double scale, double minZ);

// Whether any of the n doubles at p, p + stride, ... (bytes, unaligned) is at least `floor`.
bool AnyAtLeast(const char* p, uint64_t n, size_t stride, double floor);

#endif
