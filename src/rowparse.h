// One table row parsed in place: fields are runs of non-tab bytes (tabs at the ends give no
// field), the line's newline belongs to its last field, and each number is read like atoi.
// The row ends at its newline, or at a NUL before it.
#ifndef ROWPARSE_H
#define ROWPARSE_H

#include <cstdint>

// Parses the line, which ends at its newline or at a NUL (a last line without a newline needs
// the NUL): field 3 into *len, the counts into counts[0 .. cap-1] (counts past cap are
// counted, not stored). Returns the number of counts, or -1 when the line has fewer than three
// fields. What follows the line is not read as part of it, but the parser reads ahead in
// blocks of up to 32 bytes: the kRowPadding bytes behind its end must be readable.
constexpr int kRowPadding = 32;
int ParseRow(const char* line, int* counts, int cap, int* len);

// ParseRow into bytes: *fits tells whether every count stored fits one (-128 to 127); the
// stored bytes are then the counts ParseRow gives.
int ParseRowBytes(const char* line, int8_t* counts, int cap, int* len, bool* fits);

// ParseRow that also sets, in `present` ((presentCap + 63) / 64 words the caller has zeroed),
// the bit l % 64 of word l / 64 of every count l < presentCap that is at least 1, and tells in
// *negative whether any of those counts is below 0: the words a window holds, found while it
// is read. presentCap is at most cap.
int ParseRowPresent(const char* line, int* counts, int cap, int* len, uint64_t* present,
                    int presentCap, bool* negative);

#endif
