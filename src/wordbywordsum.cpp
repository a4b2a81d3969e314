// The word-by-word sum: every word computed one by one, as the combiners define it. The score
// takes it when a count the window background was built from is below 0; every fast path is
// held against it.
#include <cstdio>

#include "src/stats.h"
#include "src/windowsums.h"

static void Warn(std::string& err, const ScoreSetup& s, int cmin, int64_t l, double mean2,
                 double v) {
    char buf[256];
    if (s.combiner == Combiner::WholeProfile) {
        const double mean1 = (double)((int64_t)s.len1 - s.k + 1) * WordProb(s.bkg1, l, s.k);
        snprintf(buf, sizeof buf, "Warning: (1-poissonmin)/nvals for cmin=%d mean1=%g mean2=%g is ",
                 cmin, mean1, mean2);
    } else {
        snprintf(buf, sizeof buf, "Warning: (1-poissonmin)/nvals for cmin=%d mean2=%g is ", cmin,
                 mean2);
    }
    err += buf;
    snprintf(buf, sizeof buf, "%g\n", v);
    err += buf;
}

// The value word l adds, and the warning it writes, with its expected window count mean2.
static inline double WordTerm(const ScoreSetup& s, int64_t l, int cmin, double mean2,
                              std::string& err) {
    double v = PoissonBelow(cmin, mean2);
    switch (s.combiner) {
        case Combiner::WholeProfile:
            if (v < 0) {
                Warn(err, s, cmin, l, mean2, v);
                v = 0;
            }
            return v;
        case Combiner::Arithmetic:
            if (v < 0) {
                Warn(err, s, cmin, l, mean2, v);
                v = 0;
            }
            return (double)s.weights[l] * v;
        case Combiner::Geometric:
            if (v < 0) Warn(err, s, cmin, l, mean2, v);
            return PoissonLogExceedance(cmin, mean2) * (double)s.weights[l];
    }
    return 0;
}

double WordByWordSum(const ScoreSetup& s, const int* counts2, double positions, const Background& bkg2,
                     std::string& err) {
    double sum = 0.0;
    for (int l = 0; l < s.nvals; ++l) {
        const double mean2 = positions * WordProb(bkg2, l, s.k);
        const int cmin = s.counts1[l] < counts2[l] ? s.counts1[l] : counts2[l];
        sum += WordTerm(s, l, cmin, mean2, err);
    }
    return sum;
}
