// Random windows for holding the fast window scores against the word-by-word ones.
#ifndef SCORE_FIXTURE_H
#define SCORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/windowscore.h"

struct RandomWindow {
    int k = 0;
    std::vector<int> counts1, counts2, weights;
    int len1 = 0, len2 = 0;
    double bkg1[4] = {0, 0, 0, 0}, bkg2[4] = {0, 0, 0, 0};
    bool nonNegative = true;
};

inline void Letters(std::mt19937& rng, double* f, bool allowNegative, bool& nonNegative) {
    int c[4];
    double sum = 0;
    do {
        sum = 0;
        for (int i = 0; i < 4; ++i) {
            c[i] = (int)(rng() % 50) - (allowNegative && rng() % 4 == 0 ? 30 : 0);
            if (rng() % 8 == 0) c[i] = 0;  // a letter the background never saw
            sum += c[i];
        }
    } while (sum <= 0);
    for (int i = 0; i < 4; ++i) {
        f[i] = c[i] / sum;
        if (c[i] < 0) nonNegative = false;
    }
}

inline RandomWindow MakeRandomWindow(std::mt19937& rng, int k, bool allowNegative) {
    RandomWindow w;
    w.k = k;
    const int n = 1 << (2 * k);
    w.counts1.resize(n);
    w.counts2.resize(n);
    w.weights.resize(n);
    for (int l = 0; l < n; ++l) {
        w.counts1[l] = rng() % 3 == 0 ? (int)(rng() % 6) : 0;
        w.counts2[l] = rng() % 2 == 0 ? (int)(rng() % 9) : 0;
        w.weights[l] = (int)(rng() % 5);
    }
    if (allowNegative) {
        w.counts2[rng() % n] = -3;
        w.counts1[rng() % n] = -2;
    }
    w.len1 = 200 + (int)(rng() % 400);
    w.len2 = 200 + (int)(rng() % 4000);
    Letters(rng, w.bkg1, false, w.nonNegative);
    w.nonNegative = true;
    Letters(rng, w.bkg2, allowNegative, w.nonNegative);
    return w;
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether a fast geometric sum lies within kGeometricSumBound (relative) of the word-by-word
// sum, or is the same non-finite value.
inline testing::AssertionResult WithinSumBound(double fast, double plain) {
    if (!std::isfinite(plain)) {
        if (SameBits(fast, plain) || (std::isnan(fast) && std::isnan(plain))) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "fast " << fast << ", word by word " << plain;
    }
    const double diff = std::fabs(fast - plain);
    if (diff <= kGeometricSumBound * std::fabs(plain)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "fast " << fast << ", word by word " << plain << ", relative "
                                       << diff / std::fabs(plain);
}

// Whether the word-by-word geometric score 1 - exp(sum / nwords) lies so near a rounding
// boundary of four decimals that a sum within the bound could print otherwise.
inline bool NearRoundingBoundary(double plainSum, long long nwords) {
    if (!std::isfinite(plainSum) || nwords == 0) return false;
    const double a = plainSum / (double)nwords;
    const double score = 1 - std::exp(a);
    // |d score| = exp(a) |d a|, plus the rounding of 1 - exp and of the division.
    const double slack = std::exp(a) * std::fabs(a) * kGeometricSumBound + 1e-15;
    const double scaled = score * 1e4, boundary = std::floor(scaled) + 0.5;
    return std::fabs(scaled - boundary) <= slack * 1e4 || std::fabs(scaled - (boundary - 1)) <= slack * 1e4;
}

inline std::string Printed(double score) {
    char buf[400];
    snprintf(buf, sizeof buf, "%.4f", score);
    return buf;
}

// The bit set of the words a window holds at least once, as the sliding counter keeps it.
inline std::vector<uint64_t> PresentBits(const std::vector<int>& counts) {
    std::vector<uint64_t> bits((counts.size() + 63) / 64, 0);
    for (size_t l = 0; l < counts.size(); ++l)
        if (counts[l] >= 1) bits[l / 64] |= uint64_t(1) << (l % 64);
    return bits;
}

// The scanning core's score of a letter-background window, with its warnings in `err`;
// `present2` as ScoreWindow takes it; `kept`, working space to use instead of a fresh one;
// `sum`, when given, receives the sum the score was finished from.
inline double CoreScore(Combiner c, const RandomWindow& w, bool nonNegative, std::string& err,
                        const uint64_t* present2 = nullptr, ScoreScratch* kept = nullptr,
                        double* sum = nullptr) {
    ScoreSetup s;
    s.combiner = c;
    s.k = w.k;
    s.counts1 = w.counts1.data();
    s.len1 = w.len1;
    s.bkg1.letters = w.bkg1;
    s.weights = w.weights.data();
    PrepareScoreSetup(s);
    Background b2;
    b2.letters = w.bkg2;
    ScoreScratch fresh;
    ScoreScratch& t = kept ? *kept : fresh;
    const double score = ScoreWindow(s, w.counts2.data(), w.len2, b2, nonNegative, t, err, present2);
    if (sum) *sum = t.sum;
    return score;
}

#endif
