#include "src/transitionlog.h"

#include <cmath>

#include "src/markovmodel.h"

void FillWordLogMeans(const MarkovModel& m, int k, double positions, std::vector<double>& lnP,
                      std::vector<double>& logMeans) {
    const size_t S = (size_t)m.S;
    const int d = k - m.order;
    const size_t n = S << (2 * d);
    lnP.resize(5 * S);
    double* lnP4 = lnP.data();
    double* lnp = lnP4 + 4 * S;
    for (size_t i = 0; i < 4 * S; ++i) lnP4[i] = std::log(m.P4[i]);
    for (size_t c = 0; c < S; ++c) lnp[c] = std::log(m.p[c]);
    logMeans.resize(n);
    double* L = logMeans.data();
    // Word x extends word x >> 2 by one transition, as the probability table is built; the
    // top-down order reads every source before its slot is overwritten (word 0 reads itself
    // first).
    for (size_t x = 0; x < S; ++x) L[x] = 0.0;
    for (int i = 1; i <= d; ++i) {
        const size_t n1 = S << (2 * i);
        for (size_t y = n1 / 4; y-- > 0;) {
            const double ly = L[y];
            const double* row = lnP4 + (y & (S - 1)) * 4;
            double* out = L + 4 * y;
            for (int c = 0; c < 4; ++c) out[c] = ly + row[c];
        }
    }
    const double lnPositions = std::log(positions);
    for (size_t l = 0; l < n; ++l) L[l] = (L[l] + lnp[l >> (2 * d)]) + lnPositions;
}
