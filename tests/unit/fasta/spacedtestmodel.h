// What the tests of spaced words under a Markov background share: a pattern parsed, and a
// window model from random counts.
#ifndef SPACEDTESTMODEL_H
#define SPACEDTESTMODEL_H

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fasta/spacedwords.h"
#include "src/background.h"
#include "src/markovmodel.h"

inline SpacedPattern Pattern(const std::string& text) {
    std::vector<std::string> faults;
    auto p = ParseSpacedPatterns(text, false, 0, 12, 0, faults);
    EXPECT_TRUE(faults.empty()) << text;
    return p.at(0);
}

// A model of the order from random counts of 1 to 40; with `zeros`, one transition count in
// `zeros` is 0 instead (no row all 0), so that some words have probability 0.
inline MarkovModel RandomModel(std::mt19937& rng, int order, unsigned zeros = 0) {
    MarkovModel m;
    std::vector<int> counts(1u << (2 * (order + 1)));
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = zeros && i % 4 != 0 && rng() % zeros == 0 ? 0 : (int)(rng() % 40) + 1;
    bool zeroRow = false;
    EXPECT_TRUE(FillFreshModel(m, order, counts.data(), &zeroRow));
    return m;
}

#endif
