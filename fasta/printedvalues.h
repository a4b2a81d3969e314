// How many distinct values a track's scores print as: with long words most scores of the mean
// scorers are tiny and a few decimals print them as a handful of values, whatever they are.
// Counted at the run's decimals and at every larger number up to 17, each count stopping at a
// bound, so memory does not grow with the windows; nothing is counted once the run's decimals
// already tell enough values apart.
#ifndef PRINTEDVALUES_H
#define PRINTEDVALUES_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct PrintedValues {
    int digits = 4;
    uint64_t windows = 0;                           // scored windows with a finite score
    std::unordered_map<int64_t, uint64_t> printed;  // at `digits`: value (in units of the last digit), windows
    std::vector<std::unordered_set<int64_t>> more;  // at digits + 1 + i
    bool enough = false;                            // `digits` tells enough apart: nothing to say
};

void StartPrintedValues(PrintedValues& p, int digits);
void AddPrintedValue(PrintedValues& p, double score);

// The warning for query `name` when its printed values are few against what more decimals
// tell apart (with the --digits that would), or "".
std::string PrintedValuesWarning(const PrintedValues& p, const std::string& name);

#endif
