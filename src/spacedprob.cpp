#include "src/spacedprob.h"

#include "src/scoresetup.h"
#include "src/stats.h"
#include "src/transitionlog.h"

#include <cmath>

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

// The table of all words from one table per run: `fillRun(r, table)` fills a run's table of
// 4^r values, and `join(a, b)` makes a word's value from that of its runs before (a) and its
// last run's (b).
template <class FillRun, class Join>
static void JoinRuns(const std::vector<int>& runs, std::vector<double>& words, FillRun fillRun, Join join) {
    std::vector<double> run;
    for (size_t j = 0; j < runs.size(); ++j) {
        const int r = runs[j];
        fillRun(r, j == 0 ? words : run);
        if (j == 0) continue;
        // The words of the runs so far, extended by this run's letters in place from the top
        // down: word x reads word x >> 2r, which lies below it and is not yet overwritten.
        const size_t n = words.size() << (2 * r), low = run.size() - 1;
        words.resize(n);
        for (size_t x = n; x-- > 0;) words[x] = join(words[x >> (2 * r)], run[x & low]);
    }
}

void FillSpacedWordProbTable(const MarkovModel& m, const std::vector<int>& runs, std::vector<double>& probs) {
    const Background chain{nullptr, &m};
    JoinRuns(runs, probs, [&](int r, std::vector<double>& into) {
        if (r >= m.order) return FillWordProbTable(chain, r, into);
        into.resize((size_t)1 << (2 * r));
        for (size_t x = 0; x < into.size(); ++x) into[x] = RunMarginal((int64_t)x, m, r);
    }, [](double a, double b) { return a * b; });
}

void FillSpacedWordLogMeans(const MarkovModel& m, const std::vector<int>& runs, double positions,
                            std::vector<double>& logMeans) {
    std::vector<double> lnP;
    JoinRuns(runs, logMeans, [&](int r, std::vector<double>& into) {
        // ln(1) adds 0: the run's log probabilities.
        if (r >= m.order) return FillWordLogMeans(m, r, 1.0, lnP, into);
        into.resize((size_t)1 << (2 * r));
        for (size_t x = 0; x < into.size(); ++x) into[x] = std::log(RunMarginal((int64_t)x, m, r));
    }, [](double a, double b) { return a + b; });
    const double lnPositions = std::log(positions);
    for (double& v : logMeans) v += lnPositions;
}
