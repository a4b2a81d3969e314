// Plain pieces of the hits' reference implementations in the tests.
#ifndef TESTS_UNIT_FASTA_HITREFERENCE_H
#define TESTS_UNIT_FASTA_HITREFERENCE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The middle value of a sorted copy, or the mean of the two middle values.
inline double SortedMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string FixedText(double v, int digits) {
    char t[64];
    snprintf(t, sizeof t, "%.*f", digits, v);
    return t;
}

#endif
