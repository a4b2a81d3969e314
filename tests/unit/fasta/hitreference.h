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

// The hits of a hit file without its head ('#' lines of the settings, ending with the columns);
// "no head" when the file does not begin with one.
inline std::string HitLines(const std::string& text) {
    if (text.compare(0, 7, "#scan: ") != 0) return "no head: " + text;
    const size_t columns = text.find("\n#columns: ");
    if (columns == std::string::npos) return "no columns: " + text;
    const size_t end = text.find('\n', columns + 1);
    return end == std::string::npos ? text : text.substr(end + 1);
}

#endif
