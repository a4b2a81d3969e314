/*
 * Turns the positional arguments and the loaded tables into the setup a scan starts from. The
 * arguments are taken first, then the tables are loaded and tested, since TableScanSetup reads row
 * 0 of the query table without looking at the row count. The setup borrows the query's row and the
 * model's address, so both must outlive the scan.
 */
#include "src/tableform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "common/parseint.h"
#include "src/background.h"
#include "src/counttable.h"
#include "src/scorerargs.h"

TableArgs TakeTableArgs(char** a, const char* weights) {
    TableArgs t;
    t.file1 = a[0];
    t.file2 = a[1];
    t.bkgfile1 = a[2];
    t.bkgfile2 = a[3];
    t.file3 = weights;
    int fromStdin = 0;
    for (const char* path : {t.file1, t.file2, t.bkgfile1, t.bkgfile2, t.file3})
        fromStdin += path != nullptr && strcmp(path, "-") == 0;
    if (fromStdin > 1)
        Fail("standard input ('-') can stand for one table only, not " + std::to_string(fromStdin));
    t.wordlen = ParseInt(a[5]);
    t.markovlen = ParseInt(a[6]);
    t.windowshift = ParseInt(a[7]);
    CheckWordLengths(t.wordlen, t.markovlen);
    return t;
}

void LoadTable(const char* path, LoadedTable& t) { ReadFile(path, t.counts, t.lens, t.rows, t.nvals); }

void StopWith(const char* message) {
    fflush(stdout);
    fputs(message, stderr);
    exit(1);
}

void CheckQueryTable(const LoadedTable& q, int wordlen) {
    if (q.rows != 1) StopWith("Error: genec1 not equal 1\n");
    // The power is compared as a double because 4^16 is already beyond a 32-bit int.
    if ((double)q.nvals != std::pow(4.0, wordlen)) StopWith("Error: incorrect array dimensions for counts\n");
}

void CheckQueryBackground(const LoadedTable& qb, int markovlen) {
    if ((double)qb.nvals != std::pow(4.0, markovlen))
        StopWith("Error: incorrect array dimensions for background counts\n");
    // Length 0 passes the size test with a single count, 4^0 = 1, so it is refused separately.
    CheckLetterRow(markovlen);
}

ScanSetup TableScanSetup(const TableArgs& args, const LoadedTable& q, Combiner combiner,
                         const ScorerOptions& opt) {
    ScanSetup st;
    st.score.combiner = combiner;
    st.score.k = args.wordlen;
    st.score.counts1 = q.counts[0];
    st.score.len1 = q.lens[0];
    st.markovlen = args.markovlen;
    st.windowshift = args.windowshift;
    st.pseudocount = opt.pseudocount;
    st.threads = opt.threads > 0 ? opt.threads : AvailableCpus();
    return st;
}

void UseQueryModel(ScanSetup& st, MarkovModel& bkg1, const LoadedTable& qb) {
    FillQueryModel(bkg1, st.markovlen - 1, qb.counts[0], st.pseudocount);
    // An invalid query model leaves queryUsable false, and the windows then go unscored.
    st.queryUsable = bkg1.valid;
    st.score.bkg1.model = &bkg1;
}
