#include "fasta/shortwindows.h"

#include <cmath>
#include <cstring>

double ShuffleSquares(const char* u, uint32_t n) {
    // t_i - mean of all = u_i (N - 1) / N.
    const double f = (double)(n - 1) / n;
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, u + 4 * (size_t)i, sizeof v);
        const double d = v * f;
        sum += d * d;
    }
    return sum;
}

double ShuffleSpread(const char* u, uint32_t n) { return std::sqrt(ShuffleSquares(u, n) / (n - 1)); }

double ScaledResidual(double r, double squares, uint32_t n, double sigma) {
    const double sd = std::sqrt(squares / (n - 1));
    return sd > 0 ? r * sigma / sd : r;
}

double ScaledShuffleResidual(double u, double squares, uint32_t n, double sigma) {
    if (n < 3) return ScaledResidual(u, squares, n, sigma);
    // The other N - 1 about their own mean: the squares less d_i's share, d_i = u (N - 1) / N.
    const double d = u * (n - 1) / n;
    const double others = squares - d * d * n / (n - 1);
    const double sd = others > 0 ? std::sqrt(others / (n - 2)) : 0;
    return sd > 0 ? u * sigma / sd : ScaledResidual(u, squares, n, sigma);
}
