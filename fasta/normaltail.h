// The upper tail of the standard normal distribution and its inverse, for turning empirical
// p-values into z-scores and back.
#ifndef NORMALTAIL_H
#define NORMALTAIL_H

// P(Z >= z) for a standard normal Z.
double UpperTailP(double z);

// The z with P(Z >= z) = p, for 0 < p < 1 (accurate to about 1e-14 relative).
double UpperTailZ(double p);

#endif
