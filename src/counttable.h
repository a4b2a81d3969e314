// Count tables: tab-separated rows of two free fields, a length and the counts.
#ifndef COUNTTABLE_H
#define COUNTTABLE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The row rule on one line (changed in place): fields 1 and 2 skipped, field 3 the length,
// the rest the counts. `nvals` is the table's row size, -1 before its first row. A line with
// fewer than three fields, or with another number of counts than the first row, ends the run.
// Counts go to `counts`, resized to the row's size.
void ApplyRowRule(char* line, const std::string& file, long lineno, int& nvals, int& len,
                  std::vector<int>& counts);

// Loads a whole table through LineReader (a path, "-" for standard input, plain or gzip) and the
// in-place row parser, with the row rule's messages. The caller owns the row arrays (delete[]). With `announce` the
// progress lines "Reading %s" and "Done with reading %s" go to standard error. With `bytes`,
// a row whose counts all fit a byte is kept as bytes there (its entry of `counts` null), the
// others in `counts` (their entry of `bytes` null), so that a long row of small weights is
// never held as ints.
void ReadFile(const char* filename, std::vector<int*>& counts, std::vector<int>& lens, int& gcount,
              int& nvals, bool announce = true, std::vector<int8_t*>* bytes = nullptr);

// Opens a table file for reading or ends the run with a message naming it.
FILE* OpenTable(const char* filename);

// A window table and its window background table, read one row of each at a time.
struct RowPair {
    FILE* file2 = nullptr;
    FILE* bkgfile2 = nullptr;
    std::string name2, bkgname2;
    char* line2 = nullptr;       // line buffers, grown to hold any line whole
    size_t line2cap = 0;
    char* bkgline2 = nullptr;
    size_t bkgline2cap = 0;
    std::vector<int> counts2, bkgcounts2;
    int lens2 = 0, bkglens2 = 0;
    int numvals2 = -1, bkgnumvals2 = -1;
    long lineno = 0;             // lines read from each table so far
};

void OpenRowPair(RowPair& rp, const char* file2, const char* bkgfile2);
bool ReadRowPair(RowPair& rp);
void CloseRowPair(RowPair& rp);

#endif
