#include "src/windowjudge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/unit/core/score_fixture.h"

namespace {

// The queries of one array scored together, window after window, against each alone: the same
// verdicts and bits while the array's entries change in place (a query no longer usable, another
// query in a slot), a query too short to score, and windows that do not score (too short, no
// usable background) between them.
TEST(ScoreBuiltWindowMany, JudgesAsEachQueryAloneAsTheQueriesChange) {
    std::mt19937 rng(7);
    const int k = 4;
    std::vector<RandomWindow> made;
    for (int i = 0; i < 7; ++i) made.push_back(MakeRandomWindow(rng, k, false));
    std::vector<ScoreSetup> setups(made.size());
    for (size_t i = 0; i < setups.size(); ++i) {
        ScoreSetup& s = setups[i];
        s.combiner = i % 2 ? Combiner::Arithmetic : Combiner::WholeProfile;
        s.k = k;
        s.counts1 = made[i].counts1.data();
        s.weights = made[i].weights.data();
        s.len1 = i == 3 ? 150 : made[i].len1;  // too short to score
        PrepareScoreSetup(s);
    }
    std::vector<QueryToScore> queries;
    for (size_t i = 0; i < 6; ++i) queries.push_back({&setups[i], true});
    struct Round {
        size_t changed;       // the entry changed in place before the window
        QueryToScore to;
        int len2;
        bool usable;          // the window's background
    };
    const Round rounds[] = {
        {0, {&setups[0], true}, 400, true},    // as built
        {2, {&setups[2], false}, 400, true},   // query 2 no longer usable
        {2, {&setups[2], false}, 150, true},   // a window too short
        {4, {&setups[6], true}, 400, true},    // another query in slot 4
        {4, {&setups[6], true}, 400, false},   // no usable background
        {2, {&setups[2], true}, 900, true},    // query 2 back
    };
    WindowScratch many;
    uint64_t window = 0;
    for (const Round& r : rounds) {
        queries[r.changed] = r.to;
        const RandomWindow& w = made[window % made.size()];
        const std::vector<uint64_t> present = PresentBits(w.counts2);
        std::vector<double> letters(w.bkg2, w.bkg2 + 4);
        many.usable = r.usable;
        many.nonNegative = true;
        many.bkg = Background();
        many.bkg.letters = letters.data();
        many.score.window = ++window;
        std::vector<WindowVerdict> verdicts(queries.size());
        std::string err;
        ScoreBuiltWindowMany(queries.data(), queries.size(), many, w.counts2.data(), r.len2, err, present.data(),
                             nullptr, verdicts.data());
        for (size_t q = 0; q < queries.size(); ++q) {
            WindowScratch alone;
            alone.usable = r.usable;
            alone.nonNegative = true;
            alone.bkg.letters = letters.data();
            const WindowVerdict one = ScoreBuiltWindow(*queries[q].score, queries[q].usable, alone,
                                                       w.counts2.data(), r.len2, err, present.data());
            const std::string where = "window " + std::to_string(window) + " query " + std::to_string(q);
            ASSERT_EQ(verdicts[q].kind, one.kind) << where;
            EXPECT_TRUE(SameBits(verdicts[q].score, one.score)) << where;
        }
    }
}

}  // namespace
