// A whole count table from a file, read the two ways the scorers read tables: the window
// tables through LineReader and the in-place parser, the query tables through getline and the
// token-list reader (ReadFile). Both must cut the same lines and read the same rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/messages.h"
#include "src/counttable.h"
#include "src/linereader.h"
#include "src/rowparse.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Row {
    std::string line;  // as cut from the file, newline included
    int n = -1;        // counts, -1: fewer than three fields
    int len = 0;
    std::vector<int> counts;
};

// The window-table path: lines from LineReader (the file is mapped), each copied with a NUL and
// padding behind it, and parsed where it lies too when the reader says it stays there.
std::vector<Row> ReadFast(const std::string& path) {
    std::vector<Row> rows;
    LineReader r;
    OpenLineReader(r, path.c_str());
    const char *b, *e;
    while (NextLine(r, &b, &e)) {
        Row row;
        row.line.assign(b, e);
        FUZZ_CHECK(r.lineno == (long)rows.size() + 1, "line number");
        std::string padded = row.line;
        padded.append(1 + kRowPadding, '\0');
        row.counts.assign(row.line.size() + 1, 0);
        row.n = ParseRow(padded.c_str(), row.counts.data(), (int)row.counts.size(), &row.len);
        row.counts.resize(row.n < 0 ? 0 : row.n);
        if (LineStays(r, e)) {
            std::vector<int> inPlace(row.line.size() + 1, 0);
            int len = 0;
            const int n = ParseRow(b, inPlace.data(), (int)inPlace.size(), &len);
            FUZZ_CHECK(n == row.n, "in-place row size");
            inPlace.resize(n < 0 ? 0 : n);
            FUZZ_CHECK(n < 0 || (len == row.len && inPlace == row.counts), "in-place row");
        }
        rows.push_back(row);
    }
    CloseLineReader(r);
    return rows;
}

// The query-table path, row by row: getline and the token-list reader.
std::vector<Row> ReadTokens(const std::string& path) {
    std::vector<Row> rows;
    FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, path);
    char* line = nullptr;
    size_t cap = 0;
    ssize_t got;
    while ((got = getline(&line, &cap, f)) != -1) {
        Row row;
        row.line.assign(line, (size_t)got);
        int nvals = -1;
        try {
            ApplyRowRule(line, path, (long)rows.size() + 1, nvals, row.len, row.counts);
            row.n = nvals;
        } catch (const FatalRefusal& refusal) {
            FUZZ_CHECK(refusal.message.find(":" + std::to_string(rows.size() + 1) +
                                            ": line has fewer than 3 fields") != std::string::npos,
                       refusal.message);
            row.len = 0;
            row.counts.clear();
        }
        rows.push_back(row);
    }
    std::free(line);
    std::fclose(f);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProgramName("wordscan");
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath("table");
    WriteScratch(path, std::string(reinterpret_cast<const char*>(data), size));

    const std::vector<Row> fast = ReadFast(path);
    const std::vector<Row> tokens = ReadTokens(path);
    FUZZ_CHECK(fast.size() == tokens.size(),
               std::to_string(fast.size()) + " vs " + std::to_string(tokens.size()) + " lines");
    bool whole = true;  // every row read, all of one size: ReadFile takes the table
    for (size_t i = 0; i < fast.size(); ++i) {
        const Row &a = fast[i], &b = tokens[i];
        const std::string at = "line " + std::to_string(i + 1);
        FUZZ_CHECK(a.line == b.line, at + " cut differently");
        FUZZ_CHECK(a.n == b.n && a.len == b.len && a.counts == b.counts, at + " read differently");
        whole = whole && a.n >= 0 && a.n == fast[0].n;
    }
    if (!whole) return 0;

    std::vector<int*> counts;
    std::vector<int> lens;
    int rows = 0, nvals = 0;
    ReadFile(path.c_str(), counts, lens, rows, nvals, false);
    FUZZ_CHECK(rows == (int)fast.size() && counts.size() == fast.size(), "ReadFile rows");
    FUZZ_CHECK(nvals == (fast.empty() ? -1 : fast[0].n), "ReadFile row size");
    for (size_t i = 0; i < fast.size(); ++i) {
        FUZZ_CHECK(lens[i] == fast[i].len, "ReadFile length of line " + std::to_string(i + 1));
        FUZZ_CHECK(std::equal(fast[i].counts.begin(), fast[i].counts.end(), counts[i]),
                   "ReadFile counts of line " + std::to_string(i + 1));
    }
    for (int* row : counts) delete[] row;
    return 0;
}
