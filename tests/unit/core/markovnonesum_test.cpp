// The closed sum of ln P(X > 0) under Markov window models against every word one by one, and
// the masked Markov scan that takes it against the word-by-word sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/markovmodel.h"
#include "src/markovmoments.h"
#include "src/markovnonesum.h"
#include "src/patchedexceedance.h"
#include "src/fastlog.h"
#include "src/stats.h"
#include "src/windowjudge.h"
#include "tests/unit/core/score_fixture.h"

namespace {

double WordByWordNone(const MarkovModel& m, int k, double positions, const std::vector<int>& weights) {
    double sum = 0;
    for (size_t l = 0; l < weights.size(); ++l)
        sum += PoissonLogExceedance(0, positions * ComputeWordProbMarkov((int64_t)l, m, k)) * weights[l];
    return sum;
}

// A model filled from counts as the scan fills it.
MarkovModel ModelOf(const std::vector<int>& counts, int order, double pseudocount) {
    MarkovModel m;
    InitMarkovModel(m, order);
    NormalizeMarkov(m, counts.data(), pseudocount);
    StationaryMarkov(m);
    return m;
}

// Background counts of a sequence of letters drawn with a bias towards some (an AT-rich or a
// low-complexity window gives some words large expected counts).
std::vector<int> DrawnCounts(std::mt19937& rng, int order, int length, const double* letters) {
    std::discrete_distribution<int> pick(letters, letters + 4);
    std::vector<int> seq((size_t)length);
    for (int& x : seq) x = pick(rng);
    std::vector<int> counts((size_t)1 << (2 * (order + 1)), 0);
    for (int i = 0; i + order < length; ++i) {
        int w = 0;
        for (int j = 0; j <= order; ++j) w = w * 4 + seq[(size_t)(i + j)];
        ++counts[(size_t)w];
    }
    return counts;
}

// Models drawn from windows of even, AT-rich and very skewed composition, weights of every
// kind it takes: within the bound of the word-by-word sum, and nearer the exact sum (in long
// double) than the bound; all but a few of the first two kinds served.
TEST(MarkovNoneSum, ServesWithinTheBoundOfEveryWordOneByOne) {
    std::mt19937 rng(5);
    const double even[4] = {1, 1, 1, 1}, atRich[4] = {4, 1, 1, 4}, skewed[4] = {20, 1, 1, 2};
    const double* compositions[3] = {even, atRich, skewed};
    int served = 0, typical = 0, typicalServed = 0;
    double worst = 0;
    for (int i = 0; i < 120; ++i) {
        // Words of 5 to 7 letters in windows of 200 to 2200: expected counts of about 0.01 to 2
        // a word.
        const int order = 1 + i % 3, k = 5 + (int)(rng() % 3);
        const double pseudocount = i % 4 == 0 ? 0.5 : 1;
        const int length = 200 + (int)(rng() % 2000);
        const MarkovModel m = ModelOf(DrawnCounts(rng, order, length, compositions[i % 3]), order, pseudocount);
        const double positions = (double)(length - k + 1);
        std::vector<int> weights((size_t)1 << (2 * k), 1 + i % 3);
        if (i % 5 == 1)  // a mask: some words left out
            for (size_t l = 0; l < weights.size(); l += 17 + rng() % 40) weights[l] = 0;
        if (i % 5 == 2)  // a few words stressed
            for (size_t l = 0; l < weights.size(); l += 17 + rng() % 60) weights[l] = 9;
        if (i % 5 == 3) {  // most words left out: only the others count
            for (int& x : weights) x = 0;
            for (size_t l = 0; l < weights.size(); l += 20 + rng() % 60) weights[l] = 3;
        }
        MarkovWeightSums w;
        MakeMarkovWeightSums(weights.data(), k, order, w);
        ASSERT_TRUE(w.usable) << i;
        MarkovNoneScratch t;
        double sum = 0;
        typical += i % 3 != 2;
        if (!ClosedMarkovNoneSum(m, k, positions, w, t, &sum)) continue;
        ++served;
        typicalServed += i % 3 != 2;
        const double plain = WordByWordNone(m, k, positions, weights);
        EXPECT_TRUE(WithinSumBound(sum, plain)) << i << " order " << order << " k " << k;
        long double exact = 0;
        for (size_t l = 0; l < weights.size(); ++l)
            exact += (long double)PoissonLogExceedance(0, positions * ComputeWordProbMarkov((int64_t)l, m, k)) *
                     weights[l];
        worst = std::max(worst, (double)std::fabs((sum - exact) / exact));
    }
    EXPECT_GE(typicalServed, typical * 4 / 5);
    EXPECT_GT(served, typicalServed);  // some skewed ones too
    EXPECT_LT(worst, kClosedNoneBound);
}

TEST(MarkovNoneSum, RefusesWhatItWasNotMadeFor) {
    std::mt19937 rng(9);
    const double even[4] = {1, 1, 1, 1};
    std::vector<int> counts = DrawnCounts(rng, 2, 2000, even);
    const MarkovModel ok = ModelOf(counts, 2, 1);
    std::vector<int> ones(4096, 1);
    MarkovWeightSums w;
    MakeMarkovWeightSums(ones.data(), 6, 2, w);
    MarkovNoneScratch t;
    double sum = 0;
    ASSERT_TRUE(ClosedMarkovNoneSum(ok, 6, 1995, w, t, &sum));
    // Another word length or order than the sums were made for.
    EXPECT_FALSE(ClosedMarkovNoneSum(ok, 5, 1996, w, t, &sum));
    MarkovWeightSums order3;
    MakeMarkovWeightSums(ones.data(), 6, 3, order3);
    EXPECT_FALSE(ClosedMarkovNoneSum(ok, 6, 1995, order3, t, &sum));
    // Words of one transition (order 5 at words of 6): the tables cost less.
    MarkovWeightSums order5;
    MakeMarkovWeightSums(ones.data(), 6, 5, order5);
    EXPECT_FALSE(order5.usable);
    // A transition never seen, without a pseudocount: some word has probability 0.
    counts[17] = 0;
    EXPECT_FALSE(ClosedMarkovNoneSum(ModelOf(counts, 2, 0), 6, 1995, w, t, &sum));
    // A weight below 0, and weights that differ word by word, are left to the tables.
    std::vector<int> weights = ones;
    weights[100] = -1;
    MakeMarkovWeightSums(weights.data(), 6, 2, w);
    EXPECT_FALSE(w.usable);
    for (int& x : weights) x = (int)(rng() % 5);
    MakeMarkovWeightSums(weights.data(), 6, 2, w);
    EXPECT_FALSE(w.usable);
    // A window of one long run: a few words hold nearly every expected count, too many
    // for the series; the sum goes word by word.
    std::vector<int> run(64, 0);
    run[0] = 5000;
    MakeMarkovWeightSums(ones.data(), 6, 2, w);
    EXPECT_FALSE(ClosedMarkovNoneSum(ModelOf(run, 2, 1), 6, 4995, w, t, &sum));
}

// Generated sequence with stretches of low complexity, scanned as the FASTA form scans it:
// windows of 500 every 50, their backgrounds built with and without a pseudocount (windows
// whose model meets a context never seen are not scored), the query as read and reverse
// complemented (both strands) scored on each window with the window's values kept between
// them. Every scored sum lies within the bound of the word-by-word sum, or is the same
// non-finite value, and the closed sum serves most windows with a pseudocount.
TEST(MarkovNoneSum, MaskedMarkovScansKeepTheWordByWordSum) {
    std::mt19937 rng(13);
    const int k = 6, W = 500, S = 50;
    std::string seq;
    for (int part = 0; part < 12; ++part) {
        const char* alphabet = part % 4 == 1 ? "AATTAATC" : part % 4 == 3 ? "CAG" : "ACGT";
        const size_t n = std::string(alphabet).size();
        for (int i = 0; i < 700; ++i) seq += alphabet[rng() % n];
        if (part == 5) seq += std::string(300, 'A');
    }
    auto codes = [](char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
    auto wordCounts = [&](const std::string& s, size_t from, size_t len, int wl) {
        std::vector<int> c((size_t)1 << (2 * wl), 0);
        for (size_t i = from; i + wl <= from + len; ++i) {
            int x = 0;
            for (int j = 0; j < wl; ++j) x = x * 4 + codes(s[i + (size_t)j]);
            ++c[(size_t)x];
        }
        return c;
    };
    const std::string query = seq.substr(2000, 1000);
    std::string reverse(query.rbegin(), query.rend());
    for (char& c : reverse) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
    const std::vector<int> forward1 = wordCounts(query, 0, query.size(), k);
    const std::vector<int> reverse1 = wordCounts(reverse, 0, reverse.size(), k);
    std::vector<int> ones(4096, 1), masked(4096, 1);
    for (size_t l = 0; l < masked.size(); l += 37) masked[l] = 0;
    long long scored = 0, closed = 0, scoredWithPseudocount = 0, closedWithPseudocount = 0;
    for (int markovlen = 2; markovlen <= 4; ++markovlen)
        for (double pseudocount : {0.0, 1.0, 0.5})
            for (const std::vector<int>* weights : {&ones, &masked}) {
                ScanSetup st;
                st.markovlen = markovlen;
                st.pseudocount = pseudocount;
                WindowScratch t;
                PrepareWindowScratch(st, t);
                ScoreSetup q[2];
                for (int strand = 0; strand < 2; ++strand) {
                    q[strand].combiner = Combiner::Geometric;
                    q[strand].k = k;
                    q[strand].counts1 = strand ? reverse1.data() : forward1.data();
                    q[strand].len1 = (int)query.size();
                    q[strand].weights = weights->data();
                    PrepareScoreSetup(q[strand]);
                }
                for (size_t at = 0; at + W <= seq.size(); at += S) {
                    const std::vector<int> counts2 = wordCounts(seq, at, W, k);
                    const std::vector<int> bkg = wordCounts(seq, at, W, markovlen);
                    std::string err;
                    ASSERT_EQ(BuildWindowBackground(st, t, bkg.data(), err).kind, WindowVerdict::kUnscored);
                    const std::vector<uint64_t> present = PresentBits(counts2);
                    for (int strand = 0; strand < 2; ++strand) {
                        const WindowVerdict v = ScoreBuiltWindow(q[strand], true, t, counts2.data(), W, err,
                                                                 present.data());
                        if (v.kind != WindowVerdict::kScored) continue;
                        const double sum = t.score.sum;
                        ScoreScratch plainScratch;
                        ScoreWindow(q[strand], counts2.data(), W, t.bkg, false, plainScratch, err);
                        EXPECT_TRUE(WithinSumBound(sum, plainScratch.sum))
                            << "m " << markovlen << " pseudocount " << pseudocount << " at " << at;
                        ++scored;
                        closed += t.score.markovNone.served;
                        if (pseudocount > 0) {
                            ++scoredWithPseudocount;
                            closedWithPseudocount += t.score.markovNone.served;
                        }
                    }
                }
            }
    EXPECT_GT(scored, scoredWithPseudocount);  // some windows without a pseudocount scored too
    EXPECT_GE(closedWithPseudocount, scoredWithPseudocount * 3 / 4);
    EXPECT_GT(scored, closed);  // and some went word by word
}

TEST(MarkovNoneSum, PatchedDifferencesKeepTheTailsDifference) {
    // ln P(X > cmin) - ln P(X > 0) of the shared words against the two tails taken apart: cmin
    // 1 at small means directly (from the smallest normal mean to the end of the closed forms,
    // where its series is longest), cmin 1 and 2 from there to a mean of 700 directly as
    // ln(1 - (m [+ m^2/2]) / (e^m - 1)), every other cmin and mean the general way; the words
    // mixed so that each kind falls in the four-at-a-time lanes and the tail.
    std::vector<int> cmins;
    std::vector<double> means;
    for (double m : {2.3e-308, 1e-300, 1e-12, 1e-6, 0.001, 0.05, 0.12, 0.3, 0.5, 0.6899999, 0.69, 0.7, 1.0,
                     1.5999, 1.6, 3.0, 7.0, 20.0, 37.0, 40.0, 699.0, 700.0, 701.0, 5000.0})
        for (int c : {1, 2, 1, 3, 1, 7, 1, 2})
            if (c == 1 || m >= 0.001) {
                cmins.push_back(c);
                means.push_back(m);
            }
    std::mt19937 rng(27);
    std::uniform_real_distribution<double> small(0.0, 0.69), middle(0.69, 60.0);
    for (int i = 0; i < 203; ++i) {
        cmins.push_back(i % 9 == 4 ? 2 : 1);
        means.push_back(small(rng));
    }
    for (int i = 0; i < 101; ++i) {
        cmins.push_back(i % 3 == 1 ? 2 : 1);
        means.push_back(middle(rng));
    }
    const size_t n = means.size();
    std::vector<double> logs(n), out(n);
    for (size_t i = 0; i < n; ++i) logs[i] = FastLog(means[i]);
    ExceedanceWork w;
    PatchedDifferences(cmins.data(), means.data(), logs.data(), n, w, out.data());
    constexpr double kUlp = 1.1102230246251565e-16;
    int direct = 0, middles = 0;
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("cmin " + std::to_string(cmins[i]) + ", mean " + std::to_string(means[i]));
        const double above = PoissonLogExceedance(cmins[i], means[i]), none = PoissonLogExceedance(0, means[i]);
        // Past the closed forms both the tails and the direct form round 1 - P(X <= cmin) (or
        // 1 - m / (e^m - 1)) near 1: a few units in the last place of 1 apart where the
        // difference is that small.
        const bool middle = (cmins[i] == 1 || cmins[i] == 2) && means[i] >= 0.69 && means[i] <= 700;
        middles += middle;
        EXPECT_NEAR(out[i], above - none, 16 * kUlp * (std::fabs(above) + std::fabs(none)) + (middle ? 4 * kUlp : 0));
        if (cmins[i] == 1 && means[i] < 0.69) {
            ++direct;
            const double one = LogOneOverZero(means[i], logs[i]);  // four at a time, the same bits
            EXPECT_EQ(std::memcmp(&one, &out[i], sizeof one), 0);
        }
        // Each word alone (one at a time) gives the bits it has among the others.
        double alone;
        PatchedDifferences(&cmins[i], &means[i], &logs[i], 1, w, &alone);
        EXPECT_EQ(std::memcmp(&alone, &out[i], sizeof alone), 0) << alone << " alone, " << out[i] << " among others";
    }
    EXPECT_GT(direct, 200);
    EXPECT_GT(middles, 100);
}

TEST(MarkovNoneSum, MomentsAreThePowerSumsOverEveryWord) {
    // The powered paths against every word's expected count raised one by one, for words as
    // long as the contexts (no step) up to four letters longer, a context's first step and
    // the steps after it.
    std::mt19937 rng(5);
    const double letters[4] = {0.4, 0.1, 0.2, 0.3};
    for (int order = 1; order <= 3; ++order)
        for (int k = order; k <= order + 4; ++k) {
            SCOPED_TRACE("order " + std::to_string(order) + ", k " + std::to_string(k));
            const MarkovModel m = ModelOf(DrawnCounts(rng, order, 500, letters), order, 1);
            const double positions = 500 - k + 1;
            double moment[kMomentTerms];
            std::vector<double> work;
            MarkovMoments(m, k, positions, work, moment);
            for (int n = 0; n < kMomentTerms; ++n) {
                long double plain = 0;
                for (int64_t l = 0; l < ((int64_t)1 << (2 * k)); ++l)
                    plain += std::pow((long double)(positions * ComputeWordProbMarkov(l, m, k)), kMomentPower[n]);
                EXPECT_NEAR(moment[n], (double)plain, 1e-13 * (double)plain) << "power " << kMomentPower[n];
            }
        }
}

}  // namespace
