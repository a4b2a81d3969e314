#include "src/spacedprob.h"

#include "src/scoresetup.h"
#include "src/stats.h"

// A run of r letters shorter than the contexts: the stationary probability of its r letters as
// a context's first letters, summed over the contexts in index order.
static double RunMarginal(int64_t letters, const MarkovModel& m, int r) {
    const int64_t rest = (int64_t)1 << (2 * (m.order - r));
    double sum = 0.0;
    for (int64_t c = 0; c < rest; ++c) sum += m.p[(size_t)(letters * rest + c)];
    return sum;
}

static double RunProb(int64_t letters, const MarkovModel& m, int r) {
    return r >= m.order ? ComputeWordProbMarkov(letters, m, r) : RunMarginal(letters, m, r);
}

double SpacedWordProbMarkov(int64_t word, const MarkovModel& m, const std::vector<int>& runs) {
    int after = 0;  // letters after the current run
    for (int r : runs) after += r;
    double prob = 1.0;
    for (size_t j = 0; j < runs.size(); ++j) {
        after -= runs[j];
        const double pr = RunProb((word >> (2 * after)) & (((int64_t)1 << (2 * runs[j])) - 1), m, runs[j]);
        prob = j == 0 ? pr : prob * pr;
    }
    return prob;
}

void FillSpacedWordProbTable(const MarkovModel& m, const std::vector<int>& runs, std::vector<double>& probs) {
    std::vector<double> run;
    const Background chain{nullptr, &m};
    for (size_t j = 0; j < runs.size(); ++j) {
        const int r = runs[j];
        std::vector<double>& into = j == 0 ? probs : run;
        if (r >= m.order) {
            FillWordProbTable(chain, r, into);
        } else {
            into.resize((size_t)1 << (2 * r));
            for (size_t x = 0; x < into.size(); ++x) into[x] = RunMarginal((int64_t)x, m, r);
        }
        if (j == 0) continue;
        // The words of the runs so far, extended by this run's letters in place from the top
        // down: word x reads word x >> 2r, which lies below it and is not yet overwritten.
        const size_t n = probs.size() << (2 * r), low = run.size() - 1;
        probs.resize(n);
        for (size_t x = n; x-- > 0;) probs[x] = probs[x >> (2 * r)] * run[x & low];
    }
}
