#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "src/carriedqueries.h"
#include "src/compositionclass.h"
#include "src/slotclasscounts.h"
#include "src/windowscore.h"
#include "src/windowsums.h"
#include "tests/unit/core/score_fixture.h"

namespace {

const std::string kBases = "ACGT";

// Word counts of a sequence (words with an N are not counted).
std::vector<int> WordCounts(const std::string& seq, int k) {
    std::vector<int> counts((size_t)1 << (2 * k), 0);
    for (size_t i = 0; i + (size_t)k <= seq.size(); ++i) {
        int word = 0;
        bool ok = true;
        for (int j = 0; j < k && ok; ++j) {
            const size_t c = kBases.find(seq[i + (size_t)j]);
            ok = c != std::string::npos;
            word = word * 4 + (int)c;
        }
        if (ok) ++counts[(size_t)word];
    }
    return counts;
}

std::string ReverseComplement(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
    return r;
}

std::string PrintedAt(double v, int digits) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::vector<uint64_t> TwiceBits(const std::vector<int>& counts) {
    std::vector<int> twice(counts);
    for (int& x : twice) x = x >= 2;
    return PresentBits(twice);
}

// The setups of queries with counts `counts1` (slot i for query i), the query sets of a scan
// over them, and a scratch that uses the sets.
struct ManyQueries {
    std::vector<ScoreSetup> setups;
    std::vector<const ScoreSetup*> all;
    QueryWordSets sets;
    ScoreScratch scratch;
    ManyQueries(const std::vector<std::vector<int>>& counts1, int k, int len1, Combiner combiner,
                const int* weights)
        : setups(counts1.size()) {
        for (size_t i = 0; i < setups.size(); ++i) {
            ScoreSetup& s = setups[i];
            s.combiner = combiner;
            s.k = k;
            s.counts1 = counts1[i].data();
            s.len1 = len1;
            s.weights = weights;
            s.slot = (int)i;
            PrepareScoreSetup(s);
            all.push_back(&s);
        }
        BuildQueryWordSets(all, sets);
        scratch.querySets = &sets;
        scratch.keepWordValues = true;
    }
};

// The guard's least margin: 64 roundings of the sum, and the classes' fused multiply-adds
// (56 classes of words of 5), doubled.
const double kLeastMargin = 0x1p-53 * (64 + 2 * 56);

// Many queries and their reverse strands scored together by classes from counts carried along
// the windows, against each query alone word by word: within the sum bound, and printed alike
// at 4 and at 11 digits. Both combiners that sum P(X < cmin), the arithmetic one with small
// weights (counts in bytes) and large ones (in 32 bits), windows sliding along two records with
// runs of N, letters with a pseudocount, the short windows at a record's end (down to one
// shorter than a word, which another path scores) and queries left out of some windows.
TEST(SumsByClasses, ScoreEveryWindowAsEachQueryAlone) {
    std::mt19937 rng(41);
    const int k = 5, W = 300, S = 23;
    std::vector<std::string> records(2);
    for (std::string& r : records) {
        for (int i = 0; i < 2600; ++i) r += i % 700 < 200 ? kBases[(size_t)(i * i / 5) % 3] : kBases[rng() % 4];
        r.replace(900, 40, std::string(40, 'N'));
    }
    records[1].resize(2471);  // its last windows are shorter than W
    struct Case {
        Combiner combiner;
        int largestWeight;
        bool narrow;
    };
    for (const Case& cs : {Case{Combiner::WholeProfile, 1, true}, Case{Combiner::Arithmetic, 5, true},
                           Case{Combiner::Arithmetic, 200, false}}) {
        std::vector<int> weights(1024);
        for (int& x : weights) x = (int)(rng() % (unsigned)(cs.largestWeight + 1));
        // Queries from pieces of the records (with a few changes), each with its other strand.
        const size_t nq = 9;
        std::vector<std::vector<int>> counts1;
        for (size_t q = 0; q < nq; ++q) {
            std::string piece = records[q % 2].substr(100 + 230 * q, 600);
            for (int m = 0; m < 30; ++m) piece[rng() % piece.size()] = kBases[rng() % 4];
            counts1.push_back(WordCounts(piece, k));
            counts1.push_back(WordCounts(ReverseComplement(piece), k));
        }
        ManyQueries mq(counts1, k, 600, cs.combiner, cs.combiner == Combiner::Arithmetic ? weights.data() : nullptr);
        std::vector<ScoreSetup>& setups = mq.setups;
        ScoreScratch& many = mq.scratch;
        uint64_t number = 0;
        size_t served = 0, full = 0, otherBits = 0, near = 0;
        for (const std::string& seq : records) {
            for (size_t start = 0; start < seq.size(); start += S) {
                const std::string window = seq.substr(start, W);
                const int len2 = (int)window.size();
                std::vector<int> counts2 = WordCounts(window, k);
                double letters[4] = {0.5, 0.5, 0.5, 0.5};  // the pseudocount
                for (char c : window)
                    if (kBases.find(c) != std::string::npos) letters[kBases.find(c)] += 1;
                const double total = letters[0] + letters[1] + letters[2] + letters[3];
                for (double& f : letters) f /= total;
                const std::vector<uint64_t> present = PresentBits(counts2), twice = TwiceBits(counts2);
                Background b2;
                b2.letters = letters;
                many.window = ++number;
                std::vector<const ScoreSetup*> scoring;
                for (size_t i = 0; i < setups.size(); ++i)
                    if ((number + i) % 7 != 0) scoring.push_back(&setups[i]);
                const double positions = (double)(len2 - k + 1);
                full += positions >= 1;
                served += ClassesServe(scoring.data(), scoring.size(), true, many, b2, positions, present.data(),
                                       twice.data());
                std::vector<double> scores(scoring.size());
                std::string err;
                ScoreWindowMany(scoring.data(), scoring.size(), counts2.data(), len2, b2, true, many, err,
                                present.data(), twice.data(), scores.data());
                for (size_t j = 0; j < scoring.size(); ++j) {
                    ScoreScratch alone;
                    const double one =
                        ScoreWindow(*scoring[j], counts2.data(), len2, b2, true, alone, err, present.data());
                    const std::string where = std::to_string(cs.largestWeight) + " window " +
                                              std::to_string(number) + " setup " + std::to_string(scoring[j]->slot);
                    ASSERT_TRUE(WithinSumBound(scores[j], one)) << where;
                    ASSERT_EQ(PrintedAt(scores[j], 4), PrintedAt(one, 4)) << where;
                    ASSERT_EQ(PrintedAt(scores[j], 11), PrintedAt(one, 11)) << where;
                    // Near a rounding boundary (by the least margin the guard takes) the score
                    // has the word-by-word bits.
                    const bool nearBoundary = NearPrintBoundary(one, kLeastMargin);
                    near += nearBoundary;
                    if (nearBoundary) {
                        ASSERT_TRUE(SameBits(scores[j], one)) << where;
                    }
                    otherBits += !SameBits(scores[j], one);
                }
            }
        }
        // Every window of at least one word took the class sums, in the lanes the totals need,
        // and their order of terms shows in some last bits.
        EXPECT_EQ(served, full);
        EXPECT_GT(full, 150u);
        EXPECT_EQ(many.classCounts.narrow, cs.narrow);
        EXPECT_GT(otherBits, 0u);
        EXPECT_GT(near, 0u);
    }
}

// The counts carried from window to window are those made anew for each window, by their
// definition: per slot and class, the weight total of the words both hold and not both twice.
// 120 slots, a third of them with no setup: 80 lanes (two blocks of lane bits, rows of 96), windows
// that jump (a new record) and slide, in bytes and in 32 bits. The sums over the classes take
// the steps of a plain loop of fused multiply-adds over the classes in order: the same bits.
TEST(SlotClassCounts, CarriedCountsAreTheCountsOfTheWindow) {
    std::mt19937 rng(7);
    const int k = 4;
    const size_t words = 256, slots = 120;
    for (int largestWeight : {1, 90}) {
        std::vector<int> weights(words);
        for (int& x : weights) x = largestWeight == 1 ? 1 : (int)(rng() % 91);
        std::vector<std::vector<int>> counts1(slots, std::vector<int>(words, 0));
        std::vector<ScoreSetup> setups(slots);
        std::vector<const ScoreSetup*> inSets;
        for (size_t q = 0; q < slots; ++q) {
            for (int& x : counts1[q]) x = rng() % 4 == 0 ? 1 + (int)(rng() % 3) : 0;
            ScoreSetup& s = setups[q];
            s.combiner = largestWeight == 1 ? Combiner::WholeProfile : Combiner::Arithmetic;
            s.k = k;
            s.counts1 = counts1[q].data();
            s.weights = largestWeight == 1 ? nullptr : weights.data();
            s.slot = (int)q;
            PrepareScoreSetup(s);
            inSets.push_back(q % 3 == 2 ? nullptr : &s);
        }
        QueryWordSets sets;
        BuildQueryWordSets(inSets, sets);
        const SlotLanes& lanes = sets.lanes;
        const CompositionClasses& classes = lanes.classes;
        const size_t nclasses = classes.first.size();
        ASSERT_EQ(nclasses, 35u);
        ASSERT_EQ(lanes.lanes, 80u);
        const WeightRow w = largestWeight == 1 ? WeightRow() : WeightRow(weights.data());
        SlotClassCounts carried;
        std::vector<int> counts2(words, 0);
        for (uint64_t window = 1; window <= 60; ++window) {
            // Mostly a few words change; every tenth window is another record altogether.
            const size_t changes = window % 10 == 1 ? words : 12;
            for (size_t i = 0; i < changes; ++i) {
                int& x = counts2[rng() % words];
                x = rng() % 3 == 0 ? 0 : (int)(rng() % 4);
            }
            const std::vector<uint64_t> present = PresentBits(counts2), twice = TwiceBits(counts2);
            CarrySlotClassCounts(lanes, w, window, present.data(), twice.data(), present.size(), carried);
            ASSERT_EQ(carried.narrow, largestWeight == 1);
            std::vector<double> value(nclasses);
            std::uniform_real_distribution<double> unit(0.01, 1.0);
            for (double& v : value) v = unit(rng);
            std::vector<double> sums(carried.row);
            SlotClassSums(carried, nclasses, value.data(), sums.data());
            for (size_t q = 0; q < slots; ++q) {
                if (!inSets[q]) {
                    // Past the last slot with a setup, no slot at all.
                    ASSERT_TRUE(q >= lanes.laneOf.size() || lanes.laneOf[q] == UINT32_MAX);
                    continue;
                }
                const size_t lane = lanes.laneOf[q];
                std::vector<int64_t> want(nclasses, 0);
                for (size_t l = 0; l < words; ++l)
                    if (counts1[q][l] >= 1 && counts2[l] >= 1 && !(counts1[q][l] >= 2 && counts2[l] >= 2))
                        want[ClassOfWord(classes, l)] += w ? w[l] : 1;
                double plain = 0.0;
                for (size_t c = 0; c < nclasses; ++c) {
                    const int64_t got = carried.narrow ? carried.once8[c * carried.row + lane]
                                                       : carried.once32[c * carried.row + lane];
                    ASSERT_EQ(got, want[c]) << "window " << window << " slot " << q << " class " << c;
                    plain = std::fma(value[c], (double)want[c], plain);
                }
                ASSERT_TRUE(SameBits(sums[lane], plain)) << "window " << window << " slot " << q;
            }
        }
    }
}

// A window sharing so many words with its queries that the bound of the class sums reaches the
// stated one (thousands of terms) takes the word-by-word sums, bit for bit.
TEST(SumsByClasses, SumsOfVeryManyTermsTakeTheWordByWordBits) {
    std::mt19937 rng(5);
    const int k = 8;
    const size_t nq = 4;
    auto randomBases = [&](size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i) r += kBases[rng() % 4];
        return r;
    };
    std::vector<std::vector<int>> counts1;
    for (size_t i = 0; i < nq; ++i) counts1.push_back(WordCounts(randomBases(30000), k));
    ManyQueries mq(counts1, k, 30000, Combiner::WholeProfile, nullptr);
    const std::vector<const ScoreSetup*>& all = mq.all;
    ScoreScratch& many = mq.scratch;
    const std::string window = randomBases(40000);
    const std::vector<int> counts2 = WordCounts(window, k);
    const std::vector<uint64_t> present = PresentBits(counts2), twice = TwiceBits(counts2);
    double letters[4] = {0.25, 0.25, 0.25, 0.25};
    Background b2;
    b2.letters = letters;
    many.window = 1;
    const int len2 = (int)window.size();
    ASSERT_TRUE(ClassesServe(all.data(), nq, true, many, b2, (double)(len2 - k + 1), present.data(), twice.data()));
    std::vector<double> scores(nq);
    std::string err;
    ScoreWindowMany(all.data(), nq, counts2.data(), len2, b2, true, many, err, present.data(), twice.data(),
                    scores.data());
    for (size_t i = 0; i < nq; ++i) {
        ScoreScratch alone;
        const double one = ScoreWindow(mq.setups[i], counts2.data(), len2, b2, true, alone, err, present.data());
        EXPECT_TRUE(SameBits(scores[i], one)) << i << " " << scores[i] << " " << one;
    }
}

// A score near a rounding boundary of some number of decimals up to 11 (a multiple of 5e-12)
// is near; one halfway between two such boundaries is not, nor one whose margin ends short of
// the boundary.
TEST(NearPrintBoundary, FindsTheBoundariesOfUpToElevenDecimals) {
    struct Case {
        double v, relative;
        bool near;
    };
    const Case cases[] = {
        {0.12345, 1e-13, true},                 // a boundary of four decimals
        {0.12345 + 2e-15, 1e-13, true},         // just above it, within the margin
        {0.12345 - 2e-15, 1e-13, true},         // just below it
        {0.12345 + 2.5e-12, 1e-13, false},      // halfway to the next boundary of 11 decimals
        {0.012345678905, 1e-13, true},        // a boundary of 11 decimals only
        {0.012345678905 + 1e-14, 1e-13, false},  // past the margin of 2 * 1e-13 * v
        {0.012345678905 + 1e-16, 1e-13, true},
        {3.0, 1e-13, true},                     // a whole number
        {0.7 + 2.5e-12, 1e-15, false},
    };
    for (const Case& c : cases) EXPECT_EQ(NearPrintBoundary(c.v, c.relative), c.near) << c.v << " " << c.relative;
}

}  // namespace
