#include "src/closedtail.h"

#include "src/fastlog.h"

using namespace closedtail;

namespace {

// m (c[0] + c[1] m + ... + c[15] m^15), the polynomial evaluated in pairs.
double SeriesTimesM(const double* c, double m) {
    const double m2 = m * m, m4 = m2 * m2, m8 = m4 * m4;
    double q[8];
    for (int j = 0; j < 8; ++j) q[j] = c[2 * j] + c[2 * j + 1] * m;
    const double r0 = q[0] + q[1] * m2, r1 = q[2] + q[3] * m2;
    const double r2 = q[4] + q[5] * m2, r3 = q[6] + q[7] * m2;
    return m * ((r0 + r1 * m4) + (r2 + r3 * m4) * m8);
}

}  // namespace

double LogAboveZeroGivenLog(double m, double logm) {
    // ln m plus the log of the ratio; the polynomial in s = m^2 evaluated in pairs.
    const double s = m * m, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double e0 = kNone[8] + kNone[7] * s, e1 = kNone[6] + kNone[5] * s;
    const double e2 = kNone[4] + kNone[3] * s, e3 = kNone[2] + kNone[1] * s;
    const double t = ((e0 + e1 * s2) + (e2 + e3 * s2) * s4) + kNone[0] * s8;
    return logm + (t * s - 0.5 * m);
}

double LogAboveOneGivenLog(double m, double logm) {
    // ln(m^2 / 2) - m + ln S.
    return 2.0 * logm - m - kLn2 + SeriesTimesM(kOne, m);
}

double LogAboveTwoGivenLog(double m, double logm) {
    // ln(m^3 / 6) - m + ln S2.
    return 3.0 * logm - m - kLn6 + SeriesTimesM(kTwo, m);
}

double LogAboveZero(double m) { return LogAboveZeroGivenLog(m, FastLog(m)); }
double LogAboveOne(double m) { return LogAboveOneGivenLog(m, FastLog(m)); }
double LogAboveTwo(double m) { return LogAboveTwoGivenLog(m, FastLog(m)); }

