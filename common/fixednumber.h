// Numbers as printf's "%.Nf" writes them, whole whatever their size: a double's "%.4f" text
// runs to more than 300 characters for the largest magnitudes.
#ifndef FIXEDNUMBER_H
#define FIXEDNUMBER_H

#include <string>

// Appends v with `decimals` digits after the point, exactly as printf("%.*f") prints it.
void AppendFixed(std::string& out, double v, int decimals);

// Writes v as AppendFixed does into `to` (room for 24 characters) and returns the end, for
// values below 2^31 after scaling that are not near a half; returns null (nothing written)
// for the others, which take printf's own text.
char* WriteFixedFast(char* to, double v, int decimals);

// v in the fewest significant digits that read back as v ("0.5", "4", "1e-05").
std::string ShortNumber(double v);

#endif
