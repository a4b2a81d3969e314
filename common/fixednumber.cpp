#include "common/fixednumber.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// "00" to "99", for writing two digits at a time.
struct DigitPairs {
    char text[200];
};

constexpr DigitPairs MakeDigitPairs() {
    DigitPairs d{};
    for (int i = 0; i < 100; ++i) {
        d.text[2 * i] = (char)('0' + i / 10);
        d.text[2 * i + 1] = (char)('0' + i % 10);
    }
    return d;
}

constexpr DigitPairs kPairs = MakeDigitPairs();

}  // namespace

// The text of v with `decimals` digits from v * 10^decimals rounded to an integer, when that
// integer is the one printf's exact decimal rounding gives: the product is below 2^31, so it
// lies within 2^-23 of the exact one, and a product that far from a half decides alike.
char* WriteFixedFast(char* to, double v, int decimals) {
    if (decimals < 0 || decimals > 9) return nullptr;
    const double x = std::fabs(v) * kPowersOfTen[decimals];
    if (!(x < 2147483648.0)) return nullptr;  // also NaN and infinities
    const uint64_t whole = (uint64_t)x;  // x >= 0: truncation is the floor
    const double frac = x - (double)whole;
    if (std::fabs(frac - 0.5) < 1e-6) return nullptr;
    uint64_t rest = whole + (frac > 0.5 ? 1 : 0);
    // Digits from the last, into a buffer of the longest text: sign, 10 digits, point, 9 decimals.
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    int left = decimals;
    for (; left >= 2; left -= 2, rest /= 100) {
        p -= 2;
        std::memcpy(p, kPairs.text + 2 * (rest % 100), 2);
    }
    if (left) {
        *--p = (char)('0' + rest % 10);
        rest /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {  // the whole part, at least one digit
        if (rest >= 10) {
            p -= 2;
            std::memcpy(p, kPairs.text + 2 * (rest % 100), 2);
            rest /= 100;
        } else {
            *--p = (char)('0' + rest);
            rest = 0;
        }
    } while (rest);
    // printf keeps the sign of a negative value that rounds to 0, and of -0.0.
    if (std::signbit(v)) *--p = '-';
    const size_t n = (size_t)(end - p);
    std::memcpy(to, p, n);
    return to + n;
}

namespace {

bool AppendFixedFast(std::string& out, double v, int decimals) {
    char text[24];
    const char* end = WriteFixedFast(text, v, decimals);
    if (!end) return false;
    out.append(text, (size_t)(end - text));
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
