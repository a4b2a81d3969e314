// Both builds' word-by-word masked scores, for tests that compare all combiners.
#ifndef MASKED_BOTH_H
#define MASKED_BOTH_H

#include "src/masked_compare.h"
#undef MASKED_COMPARE_H
#define ARITHMETIC_MEAN
#include "src/masked_compare.h"
#undef ARITHMETIC_MEAN

#endif
