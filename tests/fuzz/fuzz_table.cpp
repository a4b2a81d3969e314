// A whole count table from a file, read through LineReader and the in-place parser (as every
// table is: mapped, and again gzip-compressed, which is read in blocks and copied) and through
// getline and the token-list reader. All must cut the same lines and read the same rows, and
// ReadFile must load what they read.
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

// LineReader's lines, each parsed where the reader hands it out and as a copy of its own with
// a NUL and padding behind it.
std::vector<Row> ReadFast(const std::string& path, bool wantMapped) {
    std::vector<Row> rows;
    LineReader r;
    OpenLineReader(r, path.c_str());
    FUZZ_CHECK((r.map != nullptr) == wantMapped, "mapped or read in blocks");
    std::vector<char> copies;
    TableLine line;
    while (NextLine(r, copies, &line)) {
        FUZZ_CHECK(line.copied == !wantMapped, "a line copied or left in place");
        if (line.copied) {
            const size_t bytes = (size_t)(line.e - line.b);
            copies.insert(copies.end(), kRowPadding, '\0');
            line.b = copies.data() + line.at;
            line.e = line.b + bytes;
            FUZZ_CHECK(*line.e == '\0', "a copied line ends in a NUL");
        }
        Row row;
        row.line.assign(line.b, line.e);
        FUZZ_CHECK(r.lineno == (long)rows.size() + 1, "line number");
        std::string padded = row.line;
        padded.append(1 + kRowPadding, '\0');
        row.counts.assign(row.line.size() + 1, 0);
        row.n = ParseRow(padded.c_str(), row.counts.data(), (int)row.counts.size(), &row.len);
        row.counts.resize(row.n < 0 ? 0 : row.n);
        std::vector<int> inPlace(row.line.size() + 1, 0);
        int len = 0;
        const int n = ParseRow(line.b, inPlace.data(), (int)inPlace.size(), &len);
        FUZZ_CHECK(n == row.n, "in-place row size");
        inPlace.resize(n < 0 ? 0 : n);
        FUZZ_CHECK(n < 0 || (len == row.len && inPlace == row.counts), "in-place row");
        rows.push_back(row);
        copies.clear();
    }
    CloseLineReader(r);
    return rows;
}

void WriteGzip(const std::string& path, const std::string& bytes) {
    gzFile g = gzopen(path.c_str(), "wb1");
    FUZZ_CHECK(g != nullptr, "cannot create " + path);
    FUZZ_CHECK(bytes.empty() || gzwrite(g, bytes.data(), (unsigned)bytes.size()) == (int)bytes.size(),
               "short write " + path);
    FUZZ_CHECK(gzclose(g) == Z_OK, "cannot close " + path);
}

bool SameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].n != b[i].n || a[i].len != b[i].len ||
            a[i].counts != b[i].counts)
            return false;
    return true;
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
    static const std::string gzPath = ScratchPath("table_gz");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteScratch(path, bytes);
    WriteGzip(gzPath, bytes);

    // An empty file is not mapped; neither is one that starts like gzip (or is its first byte).
    const bool mappable = size > 0 && !(data[0] == 0x1f && (size == 1 || data[1] == 0x8b));
    if (size > 0 && !mappable) {
        // Read as gzip: whatever it holds, it is read or refused with a message.
        try {
            ReadFast(path, false);
        } catch (const FatalRefusal&) {
        }
        return 0;
    }
    const std::vector<Row> fast = ReadFast(path, mappable);
    FUZZ_CHECK(SameRows(fast, ReadFast(gzPath, false)), "gzip-compressed table read differently");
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
