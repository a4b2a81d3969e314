// The geometric sum of spaced words under a Markov background over classes of words of one
// probability, against the plain sum over every word.
#include "src/spacedclasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/scorescratch.h"
#include "src/scoresetup.h"
#include "src/spacedprob.h"
#include "src/windowscore.h"
#include "src/windowsums.h"
#include "tests/unit/fasta/spacedtestmodel.h"

namespace {

TEST(SpacedClasses, WordsOfAClassHaveItsProbability) {
    std::mt19937 rng(3);
    const MarkovModel m = RandomModel(rng, 2);
    // Runs 2,1,1,2: unordered pairs of 16 and of 4 letters; runs 1,2,1,1,1: four of 4 and one of 16.
    for (auto [text, classes] : {std::pair<const char*, size_t>{"11000101011", 136 * 10},
                                 {"10001100100101", 35 * 16}, {"1110111", 64 * 65 / 2}}) {
        const SpacedPattern p = Pattern(text);
        SpacedClasses c;
        BuildSpacedClasses(p.runs, c);
        ASSERT_EQ(c.first.size(), classes) << text;
        ASSERT_EQ(c.runLetters.size(), p.runs.size());
        std::vector<double> probs;
        FillSpacedWordProbTable(m, p.runs, probs);
        for (size_t w = 0; w < probs.size(); ++w) {
            const uint32_t first = c.first[c.classOf[w]];
            ASSERT_LE(first, w);
            ASSERT_NEAR(probs[w] / probs[first], 1.0, 1e-15) << text << " word " << w;
        }
    }
}

// A query of random counts (some 2 or more), weights of the kind named.
std::vector<int> RandomCounts(std::mt19937& rng, size_t n, int every) {
    std::vector<int> counts(n, 0);
    for (int& c : counts)
        if (rng() % every == 0) c = rng() % 4 == 0 ? (int)(rng() % 4) + 2 : 1;
    return counts;
}

std::vector<int> Weights(std::mt19937& rng, size_t n, const std::string& kind) {
    std::vector<int> w(n, 1);
    if (kind == "random")
        for (int& x : w) x = (int)(rng() % 10);  // 0 to 9: words of weight 0 too
    return w;
}

struct Query {
    std::vector<int> counts, weights;
    ScoreSetup s;
};

void Prepare(Query& q, const SpacedPattern& p, const Background& plain) {
    q.s.combiner = Combiner::Geometric;
    q.s.k = p.weight;
    q.s.counts1 = q.counts.data();
    q.s.len1 = 1000;
    q.s.weights = q.weights.data();
    q.s.bkg1 = plain;
    PrepareScoreSetup(q.s);
}

TEST(SpacedClasses, GeometricSumIsThePlainSumWithinItsBound) {
    std::mt19937 rng(41);
    // Patterns whose classes pay, and two whose classes are more than half the words (the sum
    // over every word serves them).
    const std::pair<const char*, bool> cases[] = {{"11000101011", true}, {"10001100100101", true},
                                                  {"1010101", true}, {"110011011", true},
                                                  {"10101000001001001101", true}, {"1110111", false},
                                                  {"1101", false}};
    for (int order = 1; order <= 3; ++order)
        for (auto [text, classed] : cases) {
            const SpacedPattern p = Pattern(text);
            const size_t n = (size_t)1 << (2 * p.weight);
            const MarkovModel m = RandomModel(rng, order);
            SpacedRunTables tables;
            FillSpacedRunTables(m, p.runs, true, tables);
            const Background plain{nullptr, &m, &p.runs}, tabled{nullptr, &m, &p.runs, &tables};
            // Two queries of different weights on the same windows, as a scan takes turns.
            Query a, b;
            a.counts = RandomCounts(rng, n, 4);
            a.weights = Weights(rng, n, "ones");
            b.counts = RandomCounts(rng, n, 3);
            b.weights = Weights(rng, n, "random");
            Prepare(a, p, plain);
            Prepare(b, p, plain);
            ScoreScratch t;
            for (int window = 1; window <= 3; ++window) {
                std::vector<int> counts2 = RandomCounts(rng, n, window == 2 ? 2 : 5);
                if (window == 3) counts2[rng() % n] = -1;  // a count below 0: no bit set given
                std::vector<uint64_t> present2;
                const bool negative = PresentWords(counts2.data(), (int)n, present2);
                const uint64_t* bits = negative ? nullptr : present2.data();
                t.window = (uint64_t)window;
                const double positions = 480 + window;
                for (Query* q : {&a, &b, &a}) {
                    std::string err;
                    const double fast = GeometricSumSpacedClasses(q->s, counts2.data(), positions, tabled, t, bits);
                    // The classes served (their values made for this window, all finite), or not.
                    ASSERT_EQ(t.spaced.window, classed ? (uint64_t)window : 0) << text << " order " << order;
                    ASSERT_TRUE(t.spaced.finite || !classed);
                    const double want = WordByWordSum(q->s, counts2.data(), positions, plain, err);
                    ASSERT_TRUE(std::isfinite(want));
                    EXPECT_NEAR(fast / want, 1.0, kGeometricSumBound) << text << " order " << order << " window " << window;
                }
            }
        }
}

TEST(SpacedClasses, AWordOfProbabilityZeroGivesTheSumOfEveryWord) {
    // A run of three letters under order 1 and 2 meets transitions of probability 0: every
    // weight 1 gives -inf; weights of 0 among them are summed word by word as before.
    std::mt19937 rng(8);
    for (int order = 1; order <= 2; ++order) {
        const SpacedPattern p = Pattern("111010101");
        const size_t n = (size_t)1 << (2 * p.weight);
        const MarkovModel m = RandomModel(rng, order, 6);
        SpacedRunTables tables;
        FillSpacedRunTables(m, p.runs, true, tables);
        ASSERT_TRUE(tables.someZero);
        const Background plain{nullptr, &m, &p.runs}, tabled{nullptr, &m, &p.runs, &tables};
        for (const char* kind : {"ones", "random"}) {
            Query q;
            q.counts = RandomCounts(rng, n, 4);
            q.weights = Weights(rng, n, kind);
            Prepare(q, p, plain);
            const std::vector<int> counts2 = RandomCounts(rng, n, 5);
            std::vector<uint64_t> present2;
            PresentWords(counts2.data(), (int)n, present2);
            ScoreScratch t, u;
            t.window = u.window = 1;
            const double fast = GeometricSumSpacedClasses(q.s, counts2.data(), 487, tabled, t, present2.data());
            const double before = GeometricSumTransitions(q.s, counts2.data(), 487, plain, u, present2.data());
            std::string err;
            const double want = WordByWordSum(q.s, counts2.data(), 487, plain, err);
            EXPECT_EQ(std::isnan(fast), std::isnan(want)) << kind;
            if (!std::isnan(want)) {
                EXPECT_EQ(fast, want) << kind;
            }
            EXPECT_TRUE(fast == before || (std::isnan(fast) && std::isnan(before))) << kind;
            if (std::string(kind) == "ones") {
                EXPECT_EQ(fast, -HUGE_VAL);
            }
        }
    }
}

}  // namespace
