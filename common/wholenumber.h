// Whole numbers on the command line: decimal digits only, no sign, no blanks, at most 19
// digits (so that the value fits 64 bits).
#ifndef WHOLENUMBER_H
#define WHOLENUMBER_H

#include <cstdint>
#include <string>

inline bool ParseWholeNumber(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

#endif
