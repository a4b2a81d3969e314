/*
 * Numbers the classes of a spaced pattern's words by going through every word in increasing order
 * and giving each a name that reordering equal-length runs cannot change. The class numbers then
 * index both the per-class letters kept here and the weight totals summed from a row of word
 * weights, so the classes must be built before any weights are totalled.
 */
#include "src/spacedclasses.h"

#include <algorithm>

#include "src/spacedprob.h"

void BuildSpacedClasses(const std::vector<int>& runs, SpacedClasses& c) {
    c.runs = runs;
    int k = 0;
    for (int r : runs) k += r;
    const size_t n = (size_t)1 << (2 * k);
    // A word's class is named by its canonical word: the letters of its runs of each length
    // sorted among those runs' places, so that every reordering gives the same name.
    std::vector<int> shift(runs.size());
    // Runs 2,1,1,2 get shifts 8, 6, 4 and 0.
    int after = k;
    for (size_t j = 0; j < runs.size(); ++j) shift[j] = 2 * (after -= runs[j]);
    std::vector<std::vector<size_t>> byLength;  // the runs of each length, in run order
    for (size_t j = 0; j < runs.size(); ++j) {
        if ((size_t)runs[j] >= byLength.size()) byLength.resize((size_t)runs[j] + 1);
        byLength[(size_t)runs[j]].push_back(j);
    }
    std::vector<int32_t> named(n, -1);
    c.classOf.resize(n);
    c.first.clear();
    std::vector<uint32_t> letters;
    for (size_t w = 0; w < n; ++w) {
        uint64_t canonical = 0;
        for (size_t r = 1; r < byLength.size(); ++r) {
            const uint32_t mask = (uint32_t(1) << (2 * r)) - 1;
            letters.clear();
            for (size_t j : byLength[r]) letters.push_back((uint32_t)(w >> shift[j]) & mask);
            std::sort(letters.begin(), letters.end());
            // With runs 1,1, words 1 and 4 both sort to letters 0,1 and so share the name 1.
            for (size_t i = 0; i < letters.size(); ++i) canonical |= (uint64_t)letters[i] << shift[byLength[r][i]];
        }
        int32_t& id = named[canonical];
        // Words come in increasing order, so first[id] is the class's smallest word.
        if (id < 0) {
            id = (int32_t)c.first.size();
            c.first.push_back((uint32_t)w);
        }
        c.classOf[w] = (uint32_t)id;
    }
    c.runLetters.clear();
    // One longer run leaves runLetters empty for all runs; up to 4 letters, a value fits a byte.
    for (int r : runs)
        if (r > kMaxTabledRun) return;
    c.runLetters.resize(runs.size());
    for (size_t j = 0; j < runs.size(); ++j) {
        const uint32_t mask = (uint32_t(1) << (2 * runs[j])) - 1;
        for (uint32_t w : c.first) c.runLetters[j].push_back((uint8_t)((w >> shift[j]) & mask));
    }
}

void SpacedClassWeights(const SpacedClasses& c, const WeightRow& weights, std::vector<double>& totals) {
    std::vector<long long> sums(c.first.size(), 0);
    for (size_t w = 0; w < c.classOf.size(); ++w) sums[c.classOf[w]] += weights[w];
    totals.assign(sums.begin(), sums.end());
}
