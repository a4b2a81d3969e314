#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "src/compare.h"
#include "src/genome.h"
#include "src/markovmodel.h"
#include "src/stats.h"
#include "src/windowscore.h"
#include "tests/unit/core/masked_both.h"
#include "tests/unit/core/score_fixture.h"

namespace {

TEST(WholeProfileScore, FastPathsGiveTheWordByWordBits) {
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        const int k = 1 + i % 4;
        RandomWindow w = MakeRandomWindow(rng, k, i % 5 == 0);
        testing::internal::CaptureStderr();
        const double plain = CompareIID(w.counts1.data(), w.len1, w.bkg1, w.counts2.data(), w.len2,
                                        w.bkg2, k);
        const std::string plainErr = testing::internal::GetCapturedStderr();
        std::string err;
        const double full = CoreScore(Combiner::WholeProfile, w, false, err);
        EXPECT_TRUE(SameBits(full, plain)) << i;
        EXPECT_EQ(err, plainErr) << i;
        if (w.nonNegative) {
            std::string sparseErr;
            EXPECT_TRUE(SameBits(CoreScore(Combiner::WholeProfile, w, true, sparseErr), plain)) << i;
            EXPECT_EQ(sparseErr, "");
        }
    }
}

// Longer words than the random windows above, so that letter products go past their table
// of word tails; the shared words found by the list of query words and by intersecting bit sets.
TEST(SharedWordScores, EveryWayOfFindingTheWordsGivesTheWordByWordBits) {
    std::mt19937 rng(41);
    for (int i = 0; i < 40; ++i) {
        const int k = 1 + i % 7;
        RandomWindow w = MakeRandomWindow(rng, k, false);
        const std::vector<uint64_t> present = PresentBits(w.counts2);
        const double whole = CompareIID(w.counts1.data(), w.len1, w.bkg1, w.counts2.data(), w.len2,
                                        w.bkg2, k);
        const double mean = masked_arithmetic::CompareIID(w.counts1.data(), w.len1, nullptr,
                                                          w.counts2.data(), w.len2, w.bkg2, k,
                                                          w.weights.data());
        std::string err;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::WholeProfile, w, true, err), whole)) << i;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::WholeProfile, w, true, err, present.data()), whole)) << i;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::Arithmetic, w, true, err), mean)) << i;
        EXPECT_TRUE(SameBits(CoreScore(Combiner::Arithmetic, w, true, err, present.data()), mean)) << i;
        EXPECT_EQ(err, "");
    }
}

// Working space kept from window to window remembers nothing of the window before: windows
// with the same background (so the same word probabilities) but other lengths score as with
// fresh working space.
TEST(ScoreScratch, KeptFromWindowToWindowChangesNoScore) {
    std::mt19937 rng(43);
    for (Combiner c : {Combiner::WholeProfile, Combiner::Geometric, Combiner::Arithmetic}) {
        ScoreScratch kept;
        RandomWindow first = MakeRandomWindow(rng, 3, false);
        for (int i = 0; i < 30; ++i) {
            RandomWindow w = MakeRandomWindow(rng, 3, false);
            std::copy(first.bkg2, first.bkg2 + 4, w.bkg2);
            std::string err;
            const double got = CoreScore(c, w, true, err, nullptr, &kept);
            EXPECT_TRUE(SameBits(got, CoreScore(c, w, true, err))) << (int)c << " " << i;
        }
    }
}

TEST(WordProbTable, EveryEntryHasTheWordByWordBits) {
    std::mt19937 rng(9);
    for (int k = 0; k <= 6; ++k) {
        double f[4];
        bool nn = true;
        Letters(rng, f, false, nn);
        Background b;
        b.letters = f;
        std::vector<double> probs;
        FillWordProbTable(b, k, probs);
        ASSERT_EQ(probs.size(), (size_t)1 << (2 * k));
        for (size_t l = 0; l < probs.size(); ++l)
            ASSERT_TRUE(SameBits(probs[l], ComputeWordProbIID((int64_t)l, f, k))) << k << " " << l;
    }
}

}  // namespace

namespace {

// A Markov window model as the scorers fill it, with p taken from the full fill so that the
// word-by-word score over the Genome and the core's score over the compact model see the same
// numbers.
struct MarkovPair {
    Genome genome;
    MarkovModel model;
    explicit MarkovPair(int order) : genome(order) { InitMarkovModel(model, order); }
    void Fill(const std::vector<int>& counts) {
        std::vector<int> c = counts;
        genome.ReadCounts(c.data());
        NormalizeMarkov(model, c.data());
        for (int s = 0; s < model.S; ++s) model.p[s] = genome.p[s];
    }
};

TEST(MarkovScores, FastPathsKeepTheWordByWordBitsOrTheBoundOfItsSum) {
    std::mt19937 rng(17);
    for (int i = 0; i < 60; ++i) {
        const int order = 1 + i % 3, k = order + (int)(rng() % 3);
        RandomWindow w = MakeRandomWindow(rng, k, false);
        std::vector<int> bc(1u << (2 * (order + 1)));
        for (int& c : bc) c = 1 + (int)(rng() % 40);
        if (i % 5 == 0) bc[rng() % bc.size()] = 0;  // a transition never seen: probability 0
        if (i % 10 == 0)
            for (int& x : w.weights) x = x ? x : 2;  // no weight 0: the sum is -inf, not NaN
        MarkovPair q(order), win(order);
        q.Fill(bc);
        for (int& c : bc) c = 1 + (int)(rng() % 40);
        win.Fill(bc);
        for (Combiner c : {Combiner::WholeProfile, Combiner::Geometric, Combiner::Arithmetic}) {
            ScoreSetup s;
            s.combiner = c;
            s.k = k;
            s.counts1 = w.counts1.data();
            s.len1 = w.len1;
            s.bkg1.model = &q.model;
            s.weights = w.weights.data();
            PrepareScoreSetup(s);
            Background b2;
            b2.model = &win.model;
            ScoreScratch t;
            std::string err;
            const double fast = ScoreWindow(s, w.counts2.data(), w.len2, b2, true, t, err);
            const double fastSum = t.sum;
            const std::vector<uint64_t> present = PresentBits(w.counts2);
            const double viaBits = ScoreWindow(s, w.counts2.data(), w.len2, b2, true, t, err, present.data());
            EXPECT_TRUE(SameBits(viaBits, fast)) << i;
            const double full = ScoreWindow(s, w.counts2.data(), w.len2, b2, false, t, err);
            const double fullSum = t.sum;
            double plain = 0;
            if (c == Combiner::WholeProfile)
                plain = Compare(w.counts1.data(), w.len1, &q.genome, w.counts2.data(), w.len2,
                                &win.genome, k, order);
            else if (c == Combiner::Geometric)
                plain = masked_geometric::Compare(w.counts1.data(), w.len1, &q.genome, w.counts2.data(),
                                                  w.len2, &win.genome, k, order, w.weights.data());
            else
                plain = masked_arithmetic::Compare(w.counts1.data(), w.len1, &q.genome,
                                                   w.counts2.data(), w.len2, &win.genome, k, order,
                                                   w.weights.data());
            // The geometric fast sum adds per-transition logarithms: within the bound of the
            // word-by-word sum, and the same four decimals unless the score is that near a
            // rounding boundary. Every other fast path keeps the bits.
            if (c == Combiner::Geometric) {
                EXPECT_TRUE(WithinSumBound(fastSum, fullSum)) << i;
                long long nwords = 0;
                for (int x : w.weights) nwords += x;
                if (!NearRoundingBoundary(fullSum, nwords)) {
                    EXPECT_EQ(Printed(fast), Printed(plain)) << i;
                }
            } else {
                EXPECT_TRUE(SameBits(fast, plain) || (std::isnan(fast) && std::isnan(plain))) << i;
            }
            EXPECT_TRUE(SameBits(full, plain) || (std::isnan(full) && std::isnan(plain))) << i;
        }
    }
}

TEST(WordProbTable, MarkovEntriesHaveTheWordByWordBits) {
    std::mt19937 rng(23);
    for (int order = 1; order <= 3; ++order)
        for (int k = order; k <= order + 3; ++k) {
            MarkovPair m(order);
            std::vector<int> bc(1u << (2 * (order + 1)));
            for (int& c : bc) c = (int)(rng() % 30) + 1;
            m.Fill(bc);
            Background b;
            b.model = &m.model;
            std::vector<double> probs;
            FillWordProbTable(b, k, probs);
            for (size_t l = 0; l < probs.size(); ++l)
                ASSERT_TRUE(SameBits(probs[l], ComputeWordProb((long)l, &m.genome, k, order)))
                    << order << " " << k << " " << l;
        }
}

}  // namespace

namespace {

TEST(PresentWords, SetsTheBitOfEveryCountOfAtLeastOne) {
    std::mt19937 rng(41);
    for (int n : {1, 3, 4, 63, 64, 65, 256, 4096}) {
        std::vector<int> counts(n);
        for (int& c : counts) c = (int)(rng() % 5) - 2;  // negative, zero and positive counts
        if (n > 2) counts[n - 1] = INT_MAX, counts[0] = INT_MIN;
        std::vector<uint64_t> bits;
        PresentWords(counts.data(), n, bits);
        ASSERT_EQ(bits.size(), (size_t)(n + 63) / 64);
        for (int l = 0; l < n; ++l)
            EXPECT_EQ((bits[l / 64] >> (l % 64)) & 1, counts[l] >= 1 ? 1u : 0u) << n << " " << l;
    }
}

}  // namespace

namespace {

// Values kept for one window serve every query: queries scored one after another on the same
// working space, with the window numbered, give the bits of each scored alone; a new number
// with a new background keeps nothing of the old. With one weight for all, the geometric sum
// of several queries counts the words of each class from bit sets in class order.
TEST(ScoreScratch, ValuesKeptForAWindowServeEveryQuery) {
    std::mt19937 rng(47);
    for (int sameWeights = 0; sameWeights < 2; ++sameWeights)
    for (Combiner c : {Combiner::WholeProfile, Combiner::Geometric, Combiner::Arithmetic})
        for (int markov = 0; markov < 2; ++markov) {
            ScoreScratch kept;
            for (int win = 1; win <= 4; ++win) {
                // One word length and window length throughout: only the number tells the
                // windows apart.
                const int k = 4;
                RandomWindow w = MakeRandomWindow(rng, k, false);
                w.len2 = 500;
                if (sameWeights)
                    for (int& x : w.weights) x = 3;
                MarkovPair model(2);
                std::vector<int> bc(64);
                for (int& x : bc) x = (win == 2 ? 0 : 1) + (int)(rng() % 20);  // zeros: -inf or NaN
                model.Fill(bc);
                Background b2;
                if (markov) b2.model = &model.model;
                else b2.letters = w.bkg2;
                const std::vector<uint64_t> present = PresentBits(w.counts2);
                kept.window = (uint64_t)win;
                kept.keepWordValues = true;
                for (int q = 0; q < 5; ++q) {
                    std::vector<int> counts1(w.counts1.size());
                    for (int& x : counts1) x = rng() % 3 == 0 ? (int)(rng() % 4) : 0;
                    ScoreSetup s;
                    s.combiner = c;
                    s.k = k;
                    s.counts1 = counts1.data();
                    s.len1 = w.len1;
                    s.bkg1.letters = w.bkg1;
                    s.weights = w.weights.data();
                    PrepareScoreSetup(s);
                    std::string err;
                    ScoreScratch alone;
                    const double one = ScoreWindow(s, w.counts2.data(), w.len2, b2, true, alone, err, present.data());
                    const double many = ScoreWindow(s, w.counts2.data(), w.len2, b2, true, kept, err, present.data());
                    EXPECT_TRUE(SameBits(one, many) || (std::isnan(one) && std::isnan(many)))
                        << (int)c << " " << markov << " " << win << " " << q << " " << sameWeights;
                }
            }
        }
}

}  // namespace

namespace {

// How the queries of a many-query test hold their words.
enum class Sharing { None, Some, All };

// n query rows over `words` words: no word held by two queries, each word by each query at
// random, or the same words held by all (with counts of their own).
std::vector<std::vector<int>> QueryRows(std::mt19937& rng, Sharing sharing, size_t n, size_t words) {
    std::vector<std::vector<int>> rows(n, std::vector<int>(words, 0));
    for (size_t l = 0; l < words; ++l) {
        const bool held = rng() % 3 == 0;
        for (size_t q = 0; q < n; ++q) {
            bool holds = false;
            switch (sharing) {
                case Sharing::None: holds = l % n == q && rng() % 2 == 0; break;
                case Sharing::Some: holds = rng() % 3 == 0; break;
                case Sharing::All: holds = held; break;
            }
            // Some twice or more (cmin from counts), a few past what a byte holds.
            if (holds) rows[q][l] = rng() % 40 == 0 ? 300 : 1 + (int)(rng() % 5);
        }
    }
    return rows;
}

// Several queries scored on one window at once give each the bits of ScoreWindow called for
// them one after another on a scratch of its own, with the same warnings, for every combiner
// and background: windows whose values are kept for the queries and windows whose are not,
// backgrounds that give a word probability 0 (sums of -inf or NaN), a window count below 0,
// and 1 to 9 queries so that a group of queries summed together can be full or part full.
TEST(ScoreWindowMany, GivesEachQueryTheBitsOfScoringThemOneByOne) {
    std::mt19937 rng(53);
    enum WindowKind { kPlain, kZeroProbability, kNegativeCount };
    for (Combiner c : {Combiner::WholeProfile, Combiner::Geometric, Combiner::Arithmetic})
        for (int markov = 0; markov < 2; ++markov)
            for (Sharing sharing : {Sharing::None, Sharing::Some, Sharing::All})
                for (size_t n = 1; n <= 9; ++n)
                    for (int keep = 0; keep < 2; ++keep) {
                        ScoreScratch one, many;
                        one.keepWordValues = many.keepWordValues = keep != 0;
                        int round = 0;
                        for (int kind : {kPlain, kZeroProbability, kNegativeCount, kPlain}) {
                            // The window's words held twice given in the later rounds, found by
                            // the scorer in the earlier.
                            const bool giveTwice = round++ >= 2;
                            const int k = 4 + (int)(rng() % 3);
                            RandomWindow w = MakeRandomWindow(rng, k, false);
                            w.len2 = 500;
                            // Weights below 0 too: products of -0.0 in the arithmetic sums.
                            for (int& x : w.weights) x = (int)(rng() % 7) - 2;
                            bool nonNegative = true;
                            if (kind == kNegativeCount) {
                                w.counts2[rng() % w.counts2.size()] = -3;
                                nonNegative = false;
                            }
                            MarkovPair model(2);
                            std::vector<int> bc(64);
                            for (int& x : bc) x = (kind == kZeroProbability ? 0 : 1) + (int)(rng() % 20);
                            model.Fill(bc);
                            if (kind == kZeroProbability) w.bkg2[rng() % 4] = 0.0;
                            Background b2;
                            if (markov) b2.model = &model.model;
                            else b2.letters = w.bkg2;
                            const std::vector<uint64_t> present = PresentBits(w.counts2);
                            std::vector<int> atLeast2(w.counts2.size());
                            for (size_t l = 0; l < atLeast2.size(); ++l) atLeast2[l] = w.counts2[l] >= 2;
                            const std::vector<uint64_t> twiceBits = PresentBits(atLeast2);
                            const uint64_t* twice = giveTwice ? twiceBits.data() : nullptr;
                            ++one.window;
                            ++many.window;
                            const std::vector<std::vector<int>> rows = QueryRows(rng, sharing, n, w.counts2.size());
                            std::vector<ScoreSetup> setups(n);
                            std::vector<const ScoreSetup*> at;
                            for (size_t q = 0; q < n; ++q) {
                                ScoreSetup& s = setups[q];
                                s.combiner = c;
                                s.k = k;
                                s.counts1 = rows[q].data();
                                s.len1 = w.len1;
                                s.bkg1.letters = w.bkg1;
                                s.weights = w.weights.data();
                                PrepareScoreSetup(s);
                                at.push_back(&s);
                            }
                            std::string oneErr, manyErr;
                            std::vector<double> expected(n), scores(n, -7.0);
                            for (size_t q = 0; q < n; ++q)
                                expected[q] = ScoreWindow(setups[q], w.counts2.data(), w.len2, b2, nonNegative, one,
                                                          oneErr, present.data(), twice);
                            ScoreWindowMany(at.data(), n, w.counts2.data(), w.len2, b2, nonNegative, many, manyErr,
                                            present.data(), twice, scores.data());
                            const std::string where = std::to_string((int)c) + " markov " + std::to_string(markov) +
                                                      " sharing " + std::to_string((int)sharing) + " n " +
                                                      std::to_string(n) + " keep " + std::to_string(keep) +
                                                      " kind " + std::to_string(kind);
                            for (size_t q = 0; q < n; ++q)
                                EXPECT_TRUE(SameBits(expected[q], scores[q]))
                                    << where << " query " << q << ": " << expected[q] << " one by one, "
                                    << scores[q] << " together";
                            EXPECT_TRUE(SameBits(one.sum, many.sum)) << where;
                            EXPECT_EQ(oneErr, manyErr) << where;
                        }
                    }
}

}  // namespace

namespace {

// Many queries carried from window to window (the words whose counts crossed 1 or 2 updating
// only the queries that hold them) score every window as each query alone, bit for bit: windows
// sliding along two records (the jump between them makes the states anew), queries left out of
// some windows, one query scored twice in a window, a query without a slot in the sets, and
// weights of one value and of many.
TEST(CarriedQueries, ScoreEveryWindowAsEachQueryAlone) {
    std::mt19937 rng(23);
    const int k = 4, W = 150, S = 7;
    const char* bases = "ACGT";
    for (int weighting = 0; weighting < 2; ++weighting) {
        std::vector<int> weights(256);
        for (int& x : weights) x = weighting == 0 ? 2 : (int)(rng() % 6);
        std::vector<std::vector<int>> counts1(7, std::vector<int>(256, 0));
        std::vector<ScoreSetup> setups(7);
        std::vector<const ScoreSetup*> inSets;
        for (size_t q = 0; q < setups.size(); ++q) {
            for (int& x : counts1[q]) x = rng() % 3 == 0 ? (int)(rng() % 5) : 0;
            ScoreSetup& s = setups[q];
            s.combiner = Combiner::Geometric;
            s.k = k;
            s.counts1 = counts1[q].data();
            s.len1 = 400;
            s.weights = weights.data();
            s.slot = (int)q * 2;  // slots with gaps, as strands leave them
            PrepareScoreSetup(s);
            inSets.push_back(q == 5 ? nullptr : &s);  // query 5: no slot in the sets
        }
        QueryWordSets sets;
        BuildQueryWordSets(inSets, sets);
        ScoreScratch many;
        many.querySets = &sets;
        many.keepWordValues = true;
        uint64_t number = 0;
        for (int record = 0; record < 2; ++record) {
            std::string seq;
            // A repetitive stretch, so that words held twice come and go.
            for (int i = 0; i < 900; ++i) seq += i % 300 < 120 ? bases[(i * i / 7) % 3] : bases[rng() % 4];
            for (size_t start = 0; start + W <= seq.size(); start += S) {
                std::vector<int> counts2(256, 0);
                double letters[4] = {0, 0, 0, 0};
                for (int i = 0; i < W; ++i) letters[std::string(bases).find(seq[start + i])] += 1;
                for (int i = 0; i + k <= W; ++i) {
                    int word = 0;
                    for (int j = 0; j < k; ++j) word = word * 4 + (int)std::string(bases).find(seq[start + i + j]);
                    ++counts2[word];
                }
                for (double& f : letters) f /= W;
                std::vector<int> twiceCounts(counts2);
                for (int& x : twiceCounts) x = x >= 2;
                const std::vector<uint64_t> present = PresentBits(counts2), twice = PresentBits(twiceCounts);
                Background b2;
                b2.letters = letters;
                many.window = ++number;
                for (size_t q = 0; q < setups.size(); ++q) {
                    if ((number + q) % 5 == 0) continue;  // this query is not scored here
                    std::string err;
                    ScoreScratch alone;
                    const double one = ScoreWindow(setups[q], counts2.data(), W, b2, true, alone, err, present.data());
                    for (int again = 0; again < (q == 1 ? 2 : 1); ++again) {
                        const double got = ScoreWindow(setups[q], counts2.data(), W, b2, true, many, err,
                                                       present.data(), twice.data());
                        ASSERT_TRUE(SameBits(one, got))
                            << weighting << " " << record << " " << start << " " << q << " " << one << " " << got;
                    }
                }
            }
        }
    }
}

}  // namespace
