// Words grouped by base composition. Under letter backgrounds every word of one composition
// has one probability (the same letters multiplied in another order), so the geometric sum
// can weigh one value per class instead of one per word: 84 classes for words of 6.
#ifndef COMPOSITIONCLASS_H
#define COMPOSITIONCLASS_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct CompositionClasses {
    int k = -1;
    std::vector<uint32_t> classOf;  // 4^k: the class of every word
    std::vector<int64_t> first;     // per class, in increasing order: its first word
    // The first words' products, made letter by letter from the last letter as the word-by-word
    // product makes them, sharing the products of common last letters: product i + 1 is
    // product stepFrom[i] times the frequency of letter stepLetter[i] (product 0 is 1), and
    // class c's probability is product last[c].
    std::vector<uint32_t> stepFrom, last;
    std::vector<uint8_t> stepLetter;
};

// Numbers the compositions of words of length k in the order of their first words.
void BuildCompositionClasses(int k, CompositionClasses& c);

// The query-independent values of a window's classes under letter frequencies `letters`:
// each class's expected count (`positions` times the probability of its first word, in the
// multiplication order of the word-by-word product), ln of the count where the closed forms
// took it (NaN elsewhere), and ln P(X > c) for c = 0, 1, 2 (above[c][class]); those of 2 are
// NaN until ClassAboveTwo takes them, as few windows need more than a few. Every value is
// finite when every letter frequency is above 0 and positions >= 1.
struct ClassValues {
    std::vector<double> means, logs, above[3];
    std::vector<double> probs;  // working space: the classes' probabilities
};
void FillClassValues(const CompositionClasses& c, const double* letters, double positions,
                     ClassValues& v);
double ClassAboveTwo(ClassValues& v, uint32_t c);

// The sum over classes of step[c] times the class's words of cmin 1 (seen[c] of them, all of
// weight `weight`, or total[c], their weight total): lane c % 4 adds class c, and the lanes are
// added as (0 + 1) + (2 + 3). The vector and scalar forms take the same steps (the same bits);
// seen[c] * weight is exact in a double.
double ClassOnceSum(const double* step, const uint32_t* seen, double weight, size_t n);
double ClassTotalSum(const double* step, const int64_t* total, size_t n);

#endif
