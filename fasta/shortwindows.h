// Windows shorter than the window length (a record shorter than W has one window of its own
// length) spread more than full windows, query and shuffles alike: judged on the full windows'
// scale their residuals would make false hits on short records and keep true ones from
// standing out. With a null each such window is put on the full windows' scale by the spread
// of its own shuffles: its residual r is multiplied by sigma / sd, sd being the standard
// deviation of the N shuffles' scores there and sigma the median of that deviation over the
// query's full windows; each shuffle's residual u_i likewise, by the deviation of the other
// N - 1 shuffles (so that no value is measured by a spread it is part of).
#ifndef SHORTWINDOWS_H
#define SHORTWINDOWS_H

#include <cstdint>

// The standard deviation of the shuffles' scores at a window, from their residuals
// u_i = t_i - mean of the others (N floats as the spool holds them, N >= 2).
double ShuffleSpread(const char* u, uint32_t n);

// The sum of squares of t_i - mean of all, from the same residuals: what the two below need.
double ShuffleSquares(const char* u, uint32_t n);

// u_i on the full windows' scale: u_i sigma / (the deviation of the other N - 1 shuffles),
// from the squares above; with N = 2 (no such deviation) the deviation of all N.
double ScaledShuffleResidual(double u, double squares, uint32_t n, double sigma);

// r on the full windows' scale: r sigma / (the deviation of all N).
double ScaledResidual(double r, double squares, uint32_t n, double sigma);

#endif
