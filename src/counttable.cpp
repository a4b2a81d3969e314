/*
 * Turns tab-separated rows of counts into integer arrays, by two routes. ReadFile loads a whole
 * table, parsing each row once to count its values and again to fill its array. The pair functions
 * stream two tables in step: OpenRowPair comes first, ReadRowPair is called until it returns
 * false, and CloseRowPair releases the files and line buffers. Both routes hold the rows of a
 * table to the width of its first row and end the run on a mismatch.
 */
#include "src/counttable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>

#include "common/messages.h"
#include "common/parseint.h"
#include "src/linereader.h"
#include "src/fastahint.h"
#include "src/listop.h"
#include "src/rowparse.h"

void ApplyRowRule(char* line, const std::string& file, long lineno, int& nvals, int& len,
                  std::vector<int>& counts) {
    std::list<char*>* toks = Split("\t", line);
    if (toks->size() < 3) {
        delete toks;
        FailAt(file, lineno, "line has fewer than 3 fields");
    }
    Shift(toks);
    Shift(toks);
    len = ParseInt(Shift(toks));
    const int n = (int)toks->size();
    // A first row with only three fields sets the width to 0, so -1, not 0, has to mark a width
    // not yet known. For fields x, y, 12, 3, 0 the length is 12, n is 2 and counts becomes {3, 0}.
    if (nvals == -1) {
        nvals = n;
    } else if (n != nvals) {
        delete toks;
        fflush(stdout);
        fprintf(stderr, "Error: rows of unequal sizes\n");
        exit(1);
    }
    counts.resize(n);
    for (int i = 0; i < n; ++i) counts[i] = ParseInt(Shift(toks));
    delete toks;
}

FILE* OpenTable(const char* filename) {
    FILE* f = fopen(filename, "r");
    if (f == nullptr) Fail(std::string(filename) + ": cannot open: " + strerror(errno));
    return f;
}

void ReadFile(const char* filename, std::vector<int*>& counts, std::vector<int>& lens, int& gcount,
              int& nvals, bool announce, std::vector<int8_t*>* bytes) {
    LineReader r;
    OpenLineReader(r, filename);
    if (announce) fprintf(stderr, "Reading %s\n", r.name.c_str());
    int rows = 0, state = -1;
    std::vector<char> copy;
    TableLine line;
    while (NextLine(r, copy, &line)) {
        if (line.copied) {
            copy.insert(copy.end(), kRowPadding, '\0');
            // The insert can move the buffer, so the line's start is taken again from its offset.
            line.b = copy.data() + line.at;
        }
        int len = 0;
        // The first row is counted before it is read; every later one must match it.
        const int n = ParseRow(line.b, nullptr, 0, &len);
        if (n < 0)
            FailAt(r.name, r.lineno,
                   std::string("line has fewer than 3 fields") + (rows == 0 && line.e > line.b && line.b[0] == '>' ? kFastaTableHint : ""));
        if (state == -1) state = n;
        if (n != state) {
            fflush(stdout);
            fprintf(stderr, "Error: rows of unequal sizes\n");
            exit(1);
        }
        // Stays false without `bytes`, which sends the row to the int array below. With `bytes`,
        // one of the row's two entries is null and the other owns the array, so index i names the
        // same row in all the vectors.
        bool fits = false;
        if (bytes) {
            int8_t* narrow = new int8_t[(size_t)n + 1];
            ParseRowBytes(line.b, narrow, n, &len, &fits);
            if (!fits) delete[] narrow;
            bytes->push_back(fits ? narrow : nullptr);
        }
        int* arr = nullptr;
        if (!fits) {
            arr = new int[(size_t)n + 1];  // +1: a row of no counts still owns an array
            ParseRow(line.b, arr, n, &len);
        }
        counts.push_back(arr);
        lens.push_back(len);
        ++rows;
        copy.clear();
    }
    gcount = rows;
    // An empty table gives gcount 0 and nvals -1.
    nvals = state;
    CloseLineReader(r);
    if (announce) fprintf(stderr, "Done with reading %s\n", r.name.c_str());
}

void OpenRowPair(RowPair& rp, const char* file2, const char* bkgfile2) {
    rp.file2 = OpenTable(file2);
    rp.bkgfile2 = OpenTable(bkgfile2);
    rp.name2 = file2;
    rp.bkgname2 = bkgfile2;
    fprintf(stderr, "Reading %s\n", file2);
    fprintf(stderr, "Reading %s\n", bkgfile2);
    rp.numvals2 = -1;
    rp.bkgnumvals2 = -1;
    rp.lineno = 0;
}

bool ReadRowPair(RowPair& rp) {
    // The window table decides where the pair ends; a background table that runs out sooner is an
    // error.
    if (getline(&rp.line2, &rp.line2cap, rp.file2) == -1) return false;
    ++rp.lineno;
    ApplyRowRule(rp.line2, rp.name2, rp.lineno, rp.numvals2, rp.lens2, rp.counts2);
    if (getline(&rp.bkgline2, &rp.bkgline2cap, rp.bkgfile2) == -1)
        FailAt(rp.bkgname2, rp.lineno, "no background row for window row " +
                                           std::to_string(rp.lineno) + " of " + rp.name2);
    // The background row is checked against its own table's width, so the two tables may differ in
    // width.
    ApplyRowRule(rp.bkgline2, rp.bkgname2, rp.lineno, rp.bkgnumvals2, rp.bkglens2, rp.bkgcounts2);
    return true;
}

void CloseRowPair(RowPair& rp) {
    fclose(rp.file2);
    fclose(rp.bkgfile2);
    // getline allocates these buffers with malloc, hence free and not delete.
    free(rp.line2);
    free(rp.bkgline2);
    rp.line2 = rp.bkgline2 = nullptr;
    fprintf(stderr, "Done with reading %s\n", rp.name2.c_str());
    fprintf(stderr, "Done with reading %s\n", rp.bkgname2.c_str());
}
