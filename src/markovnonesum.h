// The weighted sum of ln P(X > 0) over every word under a Markov window model, without a term
// per word. With f(m) = ln(1 - e^-m) = ln m + g(m):
// - the ln m part is linear in the logarithms of the model: the weight total times
//   ln(positions), plus each context's ln p times the weight of the words it starts, plus each
//   transition's ln P times the weight of the words that take it (sums made once per run);
// - g(m) = -m/2 + sum of B(2n) m^2n / (2n (2n)!) is a series in m, and the sum over all words
//   of m^j is a product of 4^order x 4 matrices (the j-th powers of P), so the words of the
//   most common weight take the series through those sums; the few words of a large expected
//   count, where the series is cut short, are found down the tree of prefixes and take the
//   difference of g and the series one by one, as do the words of another weight.
// Each window's rounding and truncation are bounded from its own values: where the bound does
// not stay far below the tolerance the caller sums word by word.
#ifndef MARKOVNONESUM_H
#define MARKOVNONESUM_H

#include <cstdint>
#include <vector>

#include "src/patchedexceedance.h"
#include "src/weightrow.h"

struct MarkovModel;

// What the closed sum takes from the weights for one word length and model order.
struct MarkovWeightSums {
    bool usable = false;          // no weight below 0, few words of another weight than `common`,
                                  // and words at least two letters longer than the contexts
    int k = 0, order = 0;
    double total = 0;             // the weight total
    std::vector<double> start;    // per context: the weight of the words that start with it
    std::vector<double> trans;    // per transition s * 4 + x (as MarkovModel::P4): the weight of
                                  // the words that take it, a word counted once per time
    double common = 0;            // the most common weight
    std::vector<int> others;      // the words of another weight, and that weight minus `common`
    std::vector<double> otherDelta;
};

// The sums of `weights` (4^k of them) for words of length k under a model of `order`.
void MakeMarkovWeightSums(const WeightRow& weights, int k, int order, MarkovWeightSums& w);

// Working space, kept from window to window.
struct MarkovNoneScratch {
    std::vector<double> lnP4, lnp;      // the model's logarithms (kept for the shared words)
    double lnPositions = 0;
    std::vector<double> moments, largest;  // working space
    struct Node {
        int level, context;
        double mean, logMean, logSize;  // logSize: the sum of its logarithms' magnitudes
    };
    std::vector<Node> stack;
    std::vector<double> means, logs, logSizes, batchLogs, values;
    // The scorer's: the patched words' cmin, ln P(X > cmin) - ln P(X > 0), and working space.
    std::vector<int> cmins;
    std::vector<double> exceed;
    ExceedanceWork exceedWork;
    // The window whose sum this is (0: none), as ScoreScratch numbers windows, with what it
    // was taken for, and whether the closed form served.
    uint64_t window = 0;
    double positions = 0;
    WeightRow weights;
    bool served = false;
    double noneSum = 0;
};

// The relative bound the closed sum keeps from the word-by-word sum, rounding and truncation
// together; it takes the sum only when its own bound for the window stays below this.
constexpr double kClosedNoneBound = 1e-13;

// Sets *sum to the weighted sum of ln P(X > 0) over every word of length k, with expected
// counts positions * (word probability), and t.lnP4, t.lnp, t.lnPositions to the model's
// logarithms. Returns false, leaving *sum alone, when the closed form does not serve: weights
// it was not made for, a probability of 0 in the model, or a window whose bound is too wide.
bool ClosedMarkovNoneSum(const MarkovModel& m, int k, double positions, const MarkovWeightSums& w,
                         MarkovNoneScratch& t, double* sum);

#endif
