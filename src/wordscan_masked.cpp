// wordscan_masked / wordscan_masked_mean: scores every window of a target against one query
// profile with per-word weights. Built without ARITHMETIC_MEAN it reports one minus the
// weighted geometric mean of the probabilities that the window's expected count exceeds the
// shared count; with it, the weighted arithmetic mean of the probabilities that it falls below.
#include <cstdio>
#include <unistd.h>
#include <cstring>

#include "common/messages.h"
#include "common/outofmemory.h"
#include "common/standardstreams.h"
#include "fasta/fastaform.h"
#include "src/options.h"
#include "src/fastahint.h"
#include "src/tableform.h"
#include "src/windowscan.h"

#ifdef ARITHMETIC_MEAN
static const Combiner kCombiner = Combiner::Arithmetic;
#else
static const Combiner kCombiner = Combiner::Geometric;
#endif

static const char kUsage[] =
    "usage: %s <file1> <file2> <bkgfile1> <bkgfile2> <maxnumgenes> <wordlength> "
    "<bkgwordlength> <windowshift> <file3>[-diag]\n";

int main(int argc, char** argv) {
    GuardStandardStreams();
    SetProgramName(argv[0]);
    ExitWhenOutOfMemory(STDERR_FILENO);
    ScorerOptions opt;
    const int first = ParseScorerOptions(argc, argv, kUsage, true, opt);
    if (opt.fastaMode) return RunFastaForm(opt, kCombiner);
    if (argc - first < 9) {
        printf(kUsage, argv[0]);
        fflush(stdout);
        HintFastaForm(argc - first, argv + first);
        return 1;
    }
    WarnLateScorerOptions(argc, argv, first + 9, true);
    const TableArgs args = TakeTableArgs(argv + first, argv[first + 8]);
    const char* file3 = args.file3;
    // "-diag" sets a flag that nothing in the scoring reads.
    const bool diagonal_only = argc - first >= 10 && strcmp(argv[first + 9], "-diag") == 0;
    (void)diagonal_only;

    // The weight table is read before the query table is tested.
    LoadedTable q, w, qb;
    LoadTable(args.file1, q);
    LoadTable(file3, w);
    CheckQueryTable(q, args.wordlen);
    if (w.rows != 1 || w.nvals != q.nvals) StopWith("Error: incorrect array dimensions for counts in file3\n");
    LoadTable(args.bkgfile1, qb);
    CheckQueryBackground(qb, args.markovlen);

    ScanSetup st = TableScanSetup(args, q, kCombiner, opt);
    st.score.weights = WeightRow(w.counts[0]);
    st.refill = false;  // a fresh window model for every window
    st.zeroTotalIsError = false;
    // Letter mode builds no query background: the score does not read it.
    MarkovModel bkg1;
    if (args.markovlen >= 2) UseQueryModel(st, bkg1, qb);
    PrepareScoreSetup(st.score);
    const int status = ScanWindows(st, args.file2, args.bkgfile2);
    if (status == 0) FailIfStandardOutputBroken();  // a lost score line is no success
    return status;
}
