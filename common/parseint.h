// Numbers in tables and on the command line are read the way atoi reads them: leading white
// space skipped, an optional sign, then decimal digits up to the first other byte; text that
// is no number reads as 0. Values beyond the 32-bit range saturate at INT_MIN / INT_MAX.
#ifndef PARSEINT_H
#define PARSEINT_H

#include <climits>

inline bool IsAtoiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads from [s, end) (end may be null for a NUL-terminated string).
inline int ParseIntRange(const char* s, const char* end) {
    while ((end == nullptr || s < end) && IsAtoiSpace(*s)) ++s;
    bool neg = false;
    if ((end == nullptr || s < end) && (*s == '+' || *s == '-')) {
        neg = (*s == '-');
        ++s;
    }
    long long v = 0;
    while ((end == nullptr || s < end) && *s >= '0' && *s <= '9') {
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (*s - '0');
        ++s;
    }
    if (neg) {
        v = -v;
        return v < INT_MIN ? INT_MIN : (int)v;
    }
    return v > INT_MAX ? INT_MAX : (int)v;
}

inline int ParseInt(const char* s) { return ParseIntRange(s, nullptr); }

#endif
