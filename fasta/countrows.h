// The rows of wordcount's table: one per record or per sliding window, counted on one thread
// or on several, with the same text either way.
#ifndef COUNTROWS_H
#define COUNTROWS_H

#include <cstdint>
#include <string>

#include "common/outputfile.h"
#include "fasta/spacedwords.h"

struct CountRowsSetup {
    const char* program = "wordcount";
    int k = 0;
    uint64_t window = 0;  // 0: one row per record
    uint64_t shift = 0;
    std::string fasta;    // "-": standard input
    int threads = 1;
    const SpacedPattern* spaced = nullptr;  // spaced words (counted on one thread), else null
};

// Writes every row to `out`; ends the run when the input holds no record.
void WriteCountRows(const CountRowsSetup& s, OutputFile& out);

#endif
