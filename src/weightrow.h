// The weight row of the masked scorers, read through one accessor: a byte a word when every
// weight fits one (a quarter of the memory of 4^k ints; at words of 12, 16 MB instead of 64),
// else an int a word.
#ifndef WEIGHTROW_H
#define WEIGHTROW_H

#include <cstddef>
#include <cstdint>

struct WeightRow {
    const int8_t* narrow = nullptr;
    const int* wide = nullptr;

    WeightRow() = default;
    WeightRow(const int* w) : wide(w) {}  // an int row converts as it stands
    explicit WeightRow(const int8_t* w) : narrow(w) {}
    int operator[](size_t l) const { return narrow ? narrow[l] : wide[l]; }
    explicit operator bool() const { return narrow != nullptr || wide != nullptr; }
    // The same row, not the same weights.
    bool operator==(const WeightRow& o) const { return narrow == o.narrow && wide == o.wide; }
    bool operator!=(const WeightRow& o) const { return !(*this == o); }
};

// Calls f(l, weight) for l = 0 .. n-1 in order, the row's form chosen once: the loops over all
// 4^k weights would otherwise test it for every weight.
template <class F>
void ForEachWeight(const WeightRow& w, size_t n, F f) {
    if (w.narrow)
        for (size_t l = 0; l < n; ++l) f(l, (int)w.narrow[l]);
    else
        for (size_t l = 0; l < n; ++l) f(l, w.wide[l]);
}

#endif
