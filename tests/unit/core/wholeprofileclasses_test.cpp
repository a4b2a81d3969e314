#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "src/carriedqueries.h"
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

std::string Printed(double v, int digits) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Many queries and their reverse strands scored together from states carried along the
// windows, against each query alone word by word: within the sum bound, and printed alike at
// 4 and at 11 digits. Both combiners that sum P(X < cmin), windows sliding along two records
// with runs of N, letters with a pseudocount, the short windows at a record's end (down to one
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
    for (Combiner combiner : {Combiner::WholeProfile, Combiner::Arithmetic}) {
        std::vector<int> weights(1024);
        for (int& x : weights) x = (int)(rng() % 6);
        // Queries from pieces of the records (with a few changes), each with its other strand.
        const size_t nq = 9;
        std::vector<std::vector<int>> counts1;
        std::vector<ScoreSetup> setups(2 * nq);
        for (size_t q = 0; q < nq; ++q) {
            std::string piece = records[q % 2].substr(100 + 230 * q, 600);
            for (int m = 0; m < 30; ++m) piece[rng() % piece.size()] = kBases[rng() % 4];
            counts1.push_back(WordCounts(piece, k));
            counts1.push_back(WordCounts(ReverseComplement(piece), k));
        }
        std::vector<const ScoreSetup*> all;
        for (size_t i = 0; i < setups.size(); ++i) {
            ScoreSetup& s = setups[i];
            s.combiner = combiner;
            s.k = k;
            s.counts1 = counts1[i].data();
            s.len1 = 600;
            s.weights = combiner == Combiner::Arithmetic ? weights.data() : nullptr;
            s.slot = (int)i;
            PrepareScoreSetup(s);
            all.push_back(&s);
        }
        QueryWordSets sets;
        BuildQueryWordSets(all, sets);
        ScoreScratch many;
        many.querySets = &sets;
        many.keepWordValues = true;
        uint64_t number = 0;
        size_t served = 0, full = 0;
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
                const std::vector<uint64_t> present = PresentBits(counts2), twice = PresentBits(counts2, 2);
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
                    const std::string where = std::to_string((int)combiner) + " window " + std::to_string(number) +
                                              " setup " + std::to_string(scoring[j]->slot);
                    ASSERT_TRUE(WithinSumBound(scores[j], one)) << where;
                    ASSERT_EQ(Printed(scores[j], 4), Printed(one, 4)) << where;
                    ASSERT_EQ(Printed(scores[j], 11), Printed(one, 11)) << where;
                }
            }
        }
        // Every window of at least one word took the class sums.
        EXPECT_EQ(served, full);
        EXPECT_GT(full, 150u);
    }
}

}  // namespace
