// One table row parsed in place: fields are runs of non-tab bytes (tabs at the ends give no
// field), the line's newline belongs to its last field, and each number is read like atoi.
// Bytes after a NUL are not part of the row.
#ifndef ROWPARSE_H
#define ROWPARSE_H

// Parses the line [b, e): field 3 into *len, the counts into counts[0 .. cap-1] (counts past
// cap are counted, not stored). Returns the number of counts, or -1 when the line has fewer
// than three fields.
int ParseRow(const char* b, const char* e, int* counts, int cap, int* len);

#endif
