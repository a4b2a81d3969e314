#include "common/fixednumber.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The text of v with `decimals` digits from v * 10^decimals rounded to an integer, when that
// integer is the one printf's exact decimal rounding gives: the product is below 2^31, so it
// lies within 2^-23 of the exact one, and a product that far from a half decides alike.
// Returns false (nothing appended) elsewhere: NaN, infinities, large values, near halves.
bool AppendFixedFast(std::string& out, double v, int decimals) {
    if (decimals < 0 || decimals > 9) return false;
    const double x = std::fabs(v) * kPowersOfTen[decimals];
    if (!(x < 2147483648.0)) return false;  // also NaN and infinities
    const double whole = std::floor(x), frac = x - whole;
    if (std::fabs(frac - 0.5) < 1e-6) return false;
    const uint64_t n = (uint64_t)whole + (frac > 0.5 ? 1 : 0);
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    uint64_t rest = n;
    for (int i = 0; i < decimals; ++i) {
        *--p = (char)('0' + rest % 10);
        rest /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
        *--p = (char)('0' + rest % 10);
        rest /= 10;
    } while (rest);
    // printf keeps the sign of a negative value that rounds to 0, and of -0.0.
    if (std::signbit(v)) *--p = '-';
    out.append(p, (size_t)(end - p));
    return true;
}

}  // namespace

void AppendFixed(std::string& out, double v, int decimals) {
    if (AppendFixedFast(out, v, decimals)) return;
    char small[32];  // room for every score that is not astronomically large
    const int n = std::snprintf(small, sizeof small, "%.*f", decimals, v);
    if (n < 0) return;
    if ((size_t)n < sizeof small) {
        out.append(small, (size_t)n);
        return;
    }
    // Longer text is written straight into the string, with room for snprintf's NUL.
    const size_t at = out.size();
    out.resize(at + (size_t)n + 1);
    std::snprintf(&out[at], (size_t)n + 1, "%.*f", decimals, v);
    out.resize(at + (size_t)n);
}

std::string ShortNumber(double v) {
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}
