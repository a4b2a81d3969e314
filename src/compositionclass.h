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
    // The class of every word, for words of at most 8 (a table of 4^k would outweigh the
    // rest of a scan of long words): ClassOfWord reads it, or counts the word's letters.
    std::vector<uint32_t> classOf;
    std::vector<uint32_t> cellClass;  // the class of each composition, by CompositionCell
    std::vector<int64_t> first;     // per class, in increasing order: its first word
    std::vector<int64_t> words;     // per class: how many words it holds
    // The first words' products, made letter by letter from the last letter as the word-by-word
    // product makes them, sharing the products of common last letters: product i + 1 is
    // product stepFrom[i] times the frequency of letter stepLetter[i] (product 0 is 1), and
    // class c's probability is product last[c].
    std::vector<uint32_t> stepFrom, last;
    std::vector<uint8_t> stepLetter;
};

// The cell of a composition: its counts of A, C and G (T makes up the rest) in a cube of side k + 1.
// The set bits of x, without the POPCNT instruction (this runs on any x86-64, where the
// builtin would call a library function).
inline size_t CountBitsOf(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (size_t)((x * 0x0101010101010101ull) >> 56);
}

inline size_t CompositionCell(int k, uint64_t word) {
    const uint64_t low = 0x5555555555555555ULL & ((uint64_t(1) << (2 * k)) - 1);
    const uint64_t lo = word & low, hi = (word >> 1) & low;
    const size_t g = CountBitsOf(hi & ~lo), c = CountBitsOf(lo & ~hi), t = CountBitsOf(lo & hi);
    const size_t side = (size_t)k + 1;
    return (((size_t)k - c - g - t) * side + c) * side + g;
}

inline uint32_t ClassOfWord(const CompositionClasses& c, uint64_t word) {
    return c.classOf.empty() ? c.cellClass[CompositionCell(c.k, word)] : c.classOf[word];
}

// Numbers the compositions of words of length k in the order of their first words.
void BuildCompositionClasses(int k, CompositionClasses& c);

// The query-independent values of a window's classes under letter frequencies `letters`:
// each class's expected count (`positions` times the probability of its first word, in the
// multiplication order of the word-by-word product), ln of the count where the closed forms
// took it (NaN elsewhere), and ln P(X > c) for c = 0, 1, 2 (above[c][class]); those of 1 and 2
// are NaN until FillClassAboveOne, ClassAboveOne or ClassAboveTwo take them, as a window of
// long words shares words of few classes with a query. Every value is finite when every
// letter frequency is above 0 and positions >= 1. Each value has the bits the Poisson tails
// give it whichever way it is taken.
struct ClassValues {
    std::vector<double> means, logs, above[3];
    std::vector<double> probs;  // working space: the classes' probabilities
};
void FillClassValues(const CompositionClasses& c, const double* letters, double positions,
                     ClassValues& v);
// The expected counts alone, into means (probs: working space), the same bits.
void FillClassMeans(const CompositionClasses& c, const double* letters, double positions,
                    std::vector<double>& means, std::vector<double>& probs);
// One class's values as FillClassValues makes them, the same bits, for a window that takes
// its classes one by one: `v` sized by StartClassValues first (a class's values are unset
// until made).
void StartClassValues(const CompositionClasses& c, ClassValues& v);
void MakeClassValues(const CompositionClasses& c, const double* letters, double positions, ClassValues& v,
                     uint32_t cls);

// The sum over all 4^k words of ln P(X > 0) at their expected counts (`positions` times the
// word's probability under `letters`), in closed form: ln P(X > 0) = ln m + ln((1 - e^-m) / m),
// whose logarithms total 4^k ln positions + k 4^(k-1) (the sum of ln f), and whose series in
// m totals positions^j (f_A^j + f_C^j + f_G^j + f_T^j)^k for each power j. Within a few units
// of 1e-15 of the word-by-word sum, relative; false (nothing set) unless every word's
// expected count lies where the series holds (the closed forms' range), every value then
// being finite.
bool AllWordsAboveZeroSum(int k, const double* letters, double positions, double& sum);

void FillClassAboveOne(ClassValues& v);
double ClassAboveOne(ClassValues& v, uint32_t c);
double ClassAboveTwo(ClassValues& v, uint32_t c);

// The sum over classes of step[c] times the class's words of cmin 1 (seen[c] of them, all of
// weight `weight`, or total[c], their weight total): lane c % 4 adds class c, and the lanes are
// added as (0 + 1) + (2 + 3). The vector and scalar forms take the same steps (the same bits);
// seen[c] * weight is exact in a double.
double ClassOnceSum(const double* step, const uint32_t* seen, double weight, size_t n);
double ClassTotalSum(const double* step, const int64_t* total, size_t n);

#endif
