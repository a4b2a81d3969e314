#include "fasta/normaltail.h"

#include <cmath>

double UpperTailP(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

double UpperTailZ(double p) {
    // Acklam's rational approximation of the lower quantile at p (the upper tail's z is its
    // negative), then two Halley steps on erfc, which is exact far into either tail.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01,  -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double lowP = 0.02425;
    const double q = p < 0.5 ? p : 1 - p;  // the smaller tail
    double x;
    if (q < lowP) {
        const double t = std::sqrt(-2 * std::log(q));
        x = (((((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]) * t + c[5]) /
            ((((d[0] * t + d[1]) * t + d[2]) * t + d[3]) * t + 1);
    } else {
        const double u = q - 0.5, r = u * u;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * u /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    // x is the lower quantile of q (negative); the upper tail's z of p is -x when p < 0.5.
    double z = p < 0.5 ? -x : x;
    for (int step = 0; step < 2; ++step) {
        const double e = UpperTailP(z) - p;
        const double density = std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI);
        if (!(density > 0)) break;
        const double u = e / density;  // the Newton step on -(P(Z >= z) - p)
        z = z + u / (1 - 0.5 * z * u);
    }
    return z;
}
