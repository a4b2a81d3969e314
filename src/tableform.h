// The steps the scorers share in their table form: the positional arguments, the query-side
// tables with their tests, and the scan's setup.
#ifndef TABLEFORM_H
#define TABLEFORM_H

#include <vector>

#include "src/options.h"
#include "src/windowscan.h"

// Positions 1 to 8 of the command line, and the weight table of the masked scorers (nullptr
// for wordscan). Standard input ("-") may stand for one of the tables only.
struct TableArgs {
    const char *file1, *file2, *bkgfile1, *bkgfile2, *file3;
    int wordlen, markovlen, windowshift;
};
TableArgs TakeTableArgs(char** positional, const char* weights = nullptr);

// A whole count table; it owns its row arrays.
struct LoadedTable {
    std::vector<int*> counts;
    std::vector<int> lens;
    int rows = 0, nvals = 0;
    LoadedTable() = default;
    LoadedTable(const LoadedTable&) = delete;
    LoadedTable& operator=(const LoadedTable&) = delete;
    ~LoadedTable() {
        for (int* row : counts) delete[] row;
    }
};
void LoadTable(const char* path, LoadedTable& t);

// Writes a fixed message on standard error and ends the run with status 1.
[[noreturn]] void StopWith(const char* message);

// The query table holds one row of 4^wordlen counts.
void CheckQueryTable(const LoadedTable& q, int wordlen);
// The query background table's rows hold 4^markovlen counts.
void CheckQueryBackground(const LoadedTable& qb, int markovlen);

// The setup every table scan starts from: the query row, the word lengths, the shift, the
// threads.
ScanSetup TableScanSetup(const TableArgs& args, const LoadedTable& q, Combiner combiner,
                         const ScorerOptions& opt);

// Markov mode: fills the query model from the first background row and lets it gate the scan.
void UseQueryModel(ScanSetup& st, MarkovModel& bkg1, const LoadedTable& qb);

#endif
