#include "src/spacedprob.h"

#include "src/scoresetup.h"
#include "src/stats.h"
#include "src/transitionlog.h"

#include <algorithm>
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

static void FillSpacedRunLogs(const std::vector<int>& runs, SpacedRunTables& t) {
    const MarkovModel& m = *t.model;
    for (int r : runs) {
        if ((size_t)r >= t.probs.size() || t.probs[(size_t)r].empty() || !t.logs[(size_t)r].empty()) continue;
        std::vector<double>& into = t.logs[(size_t)r];
        // As FillSpacedWordLogMeans takes them: a run of the contexts' length or longer from
        // the transitions' logarithms, a shorter one as the logarithm of its marginal.
        if (r >= m.order) {
            FillWordLogMeans(m, r, 1.0, t.lnP, into);
        } else {
            const std::vector<double>& probs = t.probs[(size_t)r];
            into.resize(probs.size());
            for (size_t x = 0; x < into.size(); ++x) into[x] = std::log(probs[x]);
        }
    }
}

void FillSpacedRunTables(const MarkovModel& m, const std::vector<int>& runs, bool logs, SpacedRunTables& t) {
    t.model = &m;
    t.someZero = false;
    int longest = 0;
    for (int r : runs) longest = std::max(longest, r);
    t.probs.resize((size_t)std::min(longest, kMaxTabledRun) + 1);
    for (auto& v : t.probs) v.clear();
    const Background chain{nullptr, &m};
    for (int r : runs) {
        if (r > kMaxTabledRun || !t.probs[(size_t)r].empty()) continue;
        std::vector<double>& into = t.probs[(size_t)r];
        if (r >= m.order) {
            FillWordProbTable(chain, r, into);
        } else {
            into.resize((size_t)1 << (2 * r));
            for (size_t x = 0; x < into.size(); ++x) into[x] = RunMarginal((int64_t)x, m, r);
        }
        for (double v : into) t.someZero |= v == 0.0;
    }
    t.allTabled = true;
    t.shift.clear();
    t.mask.clear();
    t.table.clear();
    int after = 0;
    for (int r : runs) after += r;
    for (int r : runs) {
        after -= r;
        t.allTabled &= r <= kMaxTabledRun;
        t.shift.push_back(2 * after);
        t.mask.push_back((uint32_t)((1u << (2 * r)) - 1));
        t.table.push_back(r <= kMaxTabledRun ? t.probs[(size_t)r].data() : nullptr);
    }
    t.logs.resize(t.probs.size());
    for (auto& v : t.logs) v.clear();
    t.logTable.assign(runs.size(), nullptr);
    if (!logs) return;
    FillSpacedRunLogs(runs, t);
    for (size_t j = 0; j < runs.size(); ++j)
        if (runs[j] <= kMaxTabledRun) t.logTable[j] = t.logs[(size_t)runs[j]].data();
}

double SpacedWordProbUntabled(int64_t word, const std::vector<int>& runs, const SpacedRunTables& t) {
    int after = 0;
    for (int r : runs) after += r;
    double prob = 1.0;
    for (size_t j = 0; j < runs.size(); ++j) {
        const int r = runs[j];
        after -= r;
        const int64_t letters = (word >> (2 * after)) & (((int64_t)1 << (2 * r)) - 1);
        const double pr = r <= kMaxTabledRun ? t.probs[(size_t)r][(size_t)letters] : RunProb(letters, *t.model, r);
        prob = j == 0 ? pr : prob * pr;
    }
    return prob;
}

double SpacedWordLogProbTabled(int64_t word, const SpacedRunTables& t) {
    double sum = t.logTable[0][(word >> t.shift[0]) & t.mask[0]];
    for (size_t j = 1; j < t.shift.size(); ++j) sum = sum + t.logTable[j][(word >> t.shift[j]) & t.mask[j]];
    return sum;
}
