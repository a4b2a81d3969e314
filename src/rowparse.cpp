#include "src/rowparse.h"

#include <climits>

// Reads one field from p (its first byte is no tab) like atoi and leaves p on the byte that
// ends the field: a tab, a NUL or e.
static inline int ReadField(const char*& p, const char* e) {
    while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) {
        neg = (*p == '-');
        ++p;
    }
    long long v = 0;
    while (p < e && (unsigned)(*p - '0') < 10u) {
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (*p - '0');
        ++p;
    }
    while (p < e && *p != '\t' && *p != '\0') ++p;
    if (neg) {
        v = -v;
        return v < INT_MIN ? INT_MIN : (int)v;
    }
    return v > INT_MAX ? INT_MAX : (int)v;
}

int ParseRow(const char* p, const char* e, int* counts, int cap, int* len) {
    int field = 0, n = 0;
    for (;;) {
        while (p < e && *p == '\t') ++p;
        if (p >= e || *p == '\0') break;
        if (field < 2) {
            while (p < e && *p != '\t' && *p != '\0') ++p;
        } else if (field == 2) {
            *len = ReadField(p, e);
        } else {
            const int v = ReadField(p, e);
            if (n < cap) counts[n] = v;
            ++n;
        }
        ++field;
        if (p < e && *p == '\0') break;
    }
    return field < 3 ? -1 : n;
}
