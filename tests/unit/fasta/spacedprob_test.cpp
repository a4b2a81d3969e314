// Spaced words under a Markov background: the formula (runs of match positions by the chain,
// independent of each other) against a letter-by-letter product, and against counts in
// sequence drawn from a chain whose runs are in fact independent.
#include "src/spacedprob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fasta/spacedwords.h"
#include "src/background.h"
#include "src/scoresetup.h"
#include "src/stats.h"
#include "src/windowsums.h"
#include "tests/unit/fasta/spacedtestmodel.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The formula letter by letter: the word's letters laid out on the pattern, each run of 1s
// from the stationary probability of its first letters (summed over the contexts they begin,
// for a run shorter than a context) times one transition for every further letter.
long double BruteForce(uint32_t word, const std::string& pattern, const MarkovModel& m) {
    const int k = (int)std::count(pattern.begin(), pattern.end(), '1');
    std::vector<int> letters;
    for (int i = k - 1; i >= 0; --i) letters.push_back((int)(word >> (2 * i)) & 3);
    long double prob = 1;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '0') { ++i; continue; }
        std::vector<int> run;
        for (; i < pattern.size() && pattern[i] == '1'; ++i) run.push_back(letters[next++]);
        const int r = (int)run.size(), o = m.order;
        long double pr = 0;
        for (int c = 0; c < m.S; ++c) {
            bool starts = true;  // context c begins with the run's first min(r, o) letters
            for (int j = 0; j < std::min(r, o); ++j) starts &= ((c >> (2 * (o - 1 - j))) & 3) == run[j];
            if (starts) pr += m.p[c];
        }
        if (r > o) {
            int ctx = 0;
            for (int j = 0; j < o; ++j) ctx = ctx * 4 + run[j];
            for (int j = o; j < r; ++j) {
                pr *= m.P4[ctx * 4 + run[j]];
                ctx = (ctx * 4 + run[j]) % m.S;
            }
        }
        prob *= pr;
    }
    return prob;
}

TEST(SpacedMarkovProb, EveryWordIsTheLetterByLetterProductAndTheTableHasItsBits) {
    std::mt19937 rng(31);
    const char* patterns[] = {"1101011", "11000101011", "1110111", "10001100100101", "111111", "1001"};
    for (int order = 1; order <= 3; ++order) {
        const MarkovModel m = RandomModel(rng, order);
        for (const char* text : patterns) {
            const SpacedPattern p = Pattern(text);
            if (p.weight < order) continue;
            std::vector<double> table;
            FillSpacedWordProbTable(m, p.runs, table);
            ASSERT_EQ(table.size(), (size_t)1 << (2 * p.weight));
            Background b{nullptr, &m, &p.runs};
            std::vector<double> viaScorers;
            FillWordProbTable(b, p.weight, viaScorers);
            long double total = 0;
            for (uint32_t w = 0; w < table.size(); ++w) {
                const double one = SpacedWordProbMarkov(w, m, p.runs);
                ASSERT_TRUE(SameBits(table[w], one)) << text << " order " << order << " word " << w;
                ASSERT_TRUE(SameBits(viaScorers[w], one) && SameBits(WordProb(b, w, p.weight), one));
                const long double brute = BruteForce(w, text, m);
                ASSERT_NEAR((double)(one / brute), 1.0, 1e-13) << text << " order " << order << " word " << w;
                // One run is a contiguous word: its probability, bit for bit.
                if (p.runs.size() == 1) {
                    ASSERT_TRUE(SameBits(one, ComputeWordProbMarkov(w, m, p.weight)));
                }
                total += one;
            }
            EXPECT_NEAR((double)total, 1.0, 1e-12) << text << " order " << order;
        }
    }
}

TEST(SpacedMarkovProb, RunTablesGiveEveryWordTheBitsOfTheModel) {
    // Runs of one to three letters (tabled), and of five and six (left to the model).
    std::mt19937 rng(17);
    const char* patterns[] = {"11000101011", "10001100100101", "1110111", "1111101", "111111", "1001"};
    for (int order = 1; order <= 3; ++order) {
        const MarkovModel m = RandomModel(rng, order);
        for (const char* text : patterns) {
            const SpacedPattern p = Pattern(text);
            if (p.weight < order) continue;
            SpacedRunTables t;
            FillSpacedRunTables(m, p.runs, true, t);
            bool tabled = true;
            for (int r : p.runs) tabled &= r <= kMaxTabledRun;
            ASSERT_EQ(t.allTabled, tabled) << text;
            std::vector<double> logs;
            if (tabled) FillSpacedWordLogMeans(m, p.runs, 1.0, logs);
            Background b{nullptr, &m, &p.runs, &t};
            for (uint32_t w = 0; w < (uint32_t)1 << (2 * p.weight); ++w) {
                const double one = SpacedWordProbMarkov(w, m, p.runs);
                ASSERT_TRUE(SameBits(SpacedWordProbTabled(w, p.runs, t), one)) << text << " order " << order << " word " << w;
                ASSERT_TRUE(SameBits(WordProb(b, w, p.weight), one));
                // ln(1) adds 0: the logarithms' sum is the whole table's entry.
                if (tabled) {
                    ASSERT_TRUE(SameBits(SpacedWordLogProbTabled(w, t), logs[w])) << text << " word " << w;
                }
            }
        }
    }
}

TEST(SpacedMarkovProb, GeometricSumFromRunLogarithmsIsTheTableSumWithinItsBound) {
    std::mt19937 rng(5);
    for (int order = 1; order <= 3; ++order) {
        const MarkovModel m = RandomModel(rng, order);
        for (const char* text : {"11000101011", "10001100100101", "1110111"}) {
            const SpacedPattern p = Pattern(text);
            const size_t n = (size_t)1 << (2 * p.weight);
            const double positions = 489;
            std::vector<double> probs, logs;
            FillSpacedWordProbTable(m, p.runs, probs);
            FillSpacedWordLogMeans(m, p.runs, positions, logs);
            for (size_t w = 0; w < n; ++w) ASSERT_NEAR(logs[w], std::log(positions * probs[w]), 1e-12) << text << " " << w;
            // A query and a window of random counts, every weight 1: the sum from the
            // logarithms against the sum from the probability table.
            std::vector<int> query(n), window(n), weights(n, 1);
            for (size_t w = 0; w < n; ++w) {
                query[w] = rng() % 5 == 0 ? (int)(rng() % 3) + 1 : 0;
                window[w] = rng() % 4 == 0 ? (int)(rng() % 3) + 1 : 0;
            }
            const Background b{nullptr, &m, &p.runs};
            ScoreSetup s;
            s.combiner = Combiner::Geometric;
            s.k = p.weight;
            s.counts1 = query.data();
            s.len1 = 1000;
            s.weights = weights.data();
            s.bkg1 = b;
            PrepareScoreSetup(s);
            ScoreScratch fromLogs, fromTable;
            const double a = GeometricSumTransitions(s, window.data(), positions, b, fromLogs, nullptr);
            FillWordProbTable(b, p.weight, fromTable.probs);
            const double c = GeometricSumTable(s, window.data(), positions, fromTable, nullptr);
            ASSERT_TRUE(std::isfinite(c));
            EXPECT_NEAR(a / c, 1.0, 1e-12) << text << " order " << order;
        }
    }
}

// Observed counts' largest distance from the expected, in standard deviations of a Poisson count.
double LargestZ(const std::vector<uint64_t>& counts, const std::vector<double>& probs, double positions) {
    double z = 0;
    for (size_t w = 0; w < counts.size(); ++w) {
        const double e = positions * probs[w];
        z = std::max(z, std::fabs((double)counts[w] - e) / std::sqrt(e));
    }
    return z;
}

TEST(SpacedMarkovProb, ExpectedCountsAreTheCountsOfSequenceWhoseRunsAreIndependent) {
    // An order-1 chain whose two-step transitions are all the stationary distribution
    // (P = 1 pi' + u v' with pi'u = 0, v'1 = 0, v'u = 0): bases two or more apart are
    // independent, so the runs of a pattern with skipped bases between them are, and the
    // formula is exact; neighbours are strongly dependent (A is followed by A or T, T by C or G).
    const int counts[16] = {9, 1, 1, 9, 6, 4, 4, 6, 6, 4, 4, 6, 3, 7, 7, 3};
    MarkovModel m;
    bool zeroRow = false;
    ASSERT_TRUE(FillFreshModel(m, 1, counts, &zeroRow));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    const size_t n = 3000000;
    std::vector<uint8_t> codes(n);
    int at = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = u(rng);
        int c = 0;
        while (c < 3 && x >= m.P4[at * 4 + c]) x -= m.P4[at * 4 + c++];
        codes[i] = (uint8_t)(at = c);
    }
    const double letters[4] = {0.3, 0.2, 0.2, 0.3};  // the stationary distribution
    for (const char* text : {"1101011", "11000101011", "110111"}) {
        const SpacedPattern p = Pattern(text);
        std::vector<uint64_t> observed((size_t)1 << (2 * p.weight), 0);
        CountSpacedWords(codes.data(), n, p, observed.data());
        const double positions = (double)(n - p.length + 1);
        std::vector<double> spaced, asLetters, asContiguous;
        FillSpacedWordProbTable(m, p.runs, spaced);
        FillWordProbTable(Background{letters, nullptr}, p.weight, asLetters);
        FillWordProbTable(Background{nullptr, &m}, p.weight, asContiguous);
        EXPECT_LT(LargestZ(observed, spaced, positions), 6.0) << text;
        // The test can tell: letters alone, or the chain run across the skipped bases, miss.
        EXPECT_GT(LargestZ(observed, asLetters, positions), 20.0) << text;
        EXPECT_GT(LargestZ(observed, asContiguous, positions), 20.0) << text;
    }
}

}  // namespace
