#include "common/fixednumber.h"

#include <cstdio>

void AppendFixed(std::string& out, double v, int decimals) {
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
