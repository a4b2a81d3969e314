#include "fasta/scorefloor.h"

#include <cmath>
#include <cstring>

double LeastPassingScore(double median, double scale, double minZ) {
    const double edge = median + minZ * scale;
    // z rounds by a few units in the last place of these magnitudes; a millionth of them is
    // far beyond that, and few windows lie in so thin a band.
    const double floor = edge - 1e-6 * (std::fabs(median) + std::fabs(minZ * scale));
    return std::isfinite(floor) ? floor : -INFINITY;
}

bool AnyAtLeast(const char* p, uint64_t n, size_t stride, double floor) {
    bool any = false;
    for (uint64_t i = 0; i < n; ++i) {
        double v;
        std::memcpy(&v, p + i * stride, sizeof v);
        any |= v >= floor;
    }
    return any;
}
