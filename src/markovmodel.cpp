// Plain fill of the compact model (a faster one replaces it).
#include "src/markovmodel.h"
#include <cmath>
#include <cstdint>
void InitMarkovModel(MarkovModel& m, int order) {
    m.order = order; m.S = 1 << (2 * order); m.valid = false;
    m.P4.assign((size_t)m.S * 4, 0.0); m.p.assign(m.S, 0.0);
}
int NormalizeMarkov(MarkovModel& m, const int* counts) {
    for (int s = 0; s < m.S; ++s) {
        int64_t t = 0; for (int c = 0; c < 4; ++c) t += counts[s * 4 + c];
        if (t == 0) { m.valid = false; return s; }
        for (int c = 0; c < 4; ++c) m.P4[s * 4 + c] = (double)counts[s * 4 + c] / (double)t;
    }
    m.valid = true; return -1;
}
void StationaryMarkov(MarkovModel& m) {
    std::vector<double> a(m.S, 0.0), b(m.S);
    a[0] = 1.0; const int low = m.S / 4;
    for (int step = 0; step < 1024; ++step) {
        std::fill(b.begin(), b.end(), 0.0);
        for (int s = 0; s < m.S; ++s) for (int c = 0; c < 4; ++c) b[(s % low) * 4 + c] += a[s] * m.P4[s * 4 + c];
        a.swap(b);
    }
    m.p = a;
}
bool MarkovSingular(const MarkovModel& m) {
    const int low = m.S / 4;
    for (int s = 0; s < m.S; ++s) {
        bool allzero = true;
        for (int t = 0; t < m.S && allzero; ++t) {
            double P = 0; if (t / 4 == s % low) P = m.P4[s * 4 + t % 4];
            double x = (P - (s == t ? 1.0 : 0.0)) + m.p[t];
            if (std::fabs(x) > 0) allzero = false;
        }
        if (allzero) return true;
    }
    return false;
}
