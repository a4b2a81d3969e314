#include "common/fixednumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Printf(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Counts the values whose text differs from printf's, reporting the first few.
int Mismatches(const std::vector<double>& values, int decimals) {
    int bad = 0;
    std::string got;
    for (double v : values) {
        got.clear();
        AppendFixed(got, v, decimals);
        const std::string want = Printf(v, decimals);
        if (got != want && ++bad <= 5)
            ADD_FAILURE() << "value " << std::hexfloat << v << " decimals " << decimals << ": got " << got
                          << ", printf gives " << want;
    }
    return bad;
}

// Values around every kind of boundary of d decimals: exact halves of the last digit and their
// neighbours, values that round to zero from either side, and the ends of the fast range.
std::vector<double> EdgeValues(int d) {
    const double scale = std::pow(10.0, d);
    std::vector<double> v = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                             std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                             1e-300, -1e-300, 0.5 / scale, -0.5 / scale, 1.0, -1.0, 0.99995, 1e15, 123456789.5};
    for (double top : {2147483648.0, 2147483647.5, 2147483647.0, 4294967296.0}) {
        const double x = top / scale;
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL)}) {
            v.push_back(y);
            v.push_back(-y);
        }
    }
    std::mt19937_64 r(7 + d);
    for (int i = 0; i < 20000; ++i) {
        const double n = (double)(r() % 3000000) + 0.5;
        const double half = n / scale;
        double below = half, above = half;
        for (int j = 0; j < 3; ++j) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
        }
        for (double y : {half, below, above, std::nextafter(half, 0.0), std::nextafter(half, HUGE_VAL)}) {
            v.push_back(y);
            v.push_back(-y);
        }
    }
    return v;
}

TEST(FixedNumber, SameTextAsPrintfAtEdges) {
    for (int d = 0; d <= 10; ++d) EXPECT_EQ(Mismatches(EdgeValues(d), d), 0) << "decimals " << d;
}

TEST(FixedNumber, SameTextAsPrintfOnRandomValues) {
    std::mt19937_64 r(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), wide(-3e5, 3e5);
    std::vector<double> v;
    for (int i = 0; i < 1000000; ++i) {
        v.push_back(unit(r));                         // scores
        v.push_back(wide(r));                         // across the fast range's end for 4 decimals
        if (i % 20 == 0) {  // any double at all (the long texts are slow to make)
            uint64_t bits = r();
            double any;
            std::memcpy(&any, &bits, sizeof any);
            v.push_back(any);
        }
        v.push_back(std::ldexp(unit(r), -(int)(r() % 40)));  // small magnitudes
    }
    EXPECT_EQ(Mismatches(v, 4), 0);
    v.resize(200000);
    for (int d : {0, 1, 2, 6, 9}) EXPECT_EQ(Mismatches(v, d), 0) << "decimals " << d;
}

TEST(FixedNumber, AppendsToWhatIsThere) {
    std::string s = "x\t";
    AppendFixed(s, -0.00004, 4);
    AppendFixed(s, 1e20, 4);
    EXPECT_EQ(s, "x\t-0.0000" + Printf(1e20, 4));
}

}  // namespace
