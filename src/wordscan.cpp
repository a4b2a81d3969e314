// wordscan: scores every window of a target against one query profile by the mean, over all
// words, of the Poisson probability that the window's expected count falls below the count
// both share.
#include <cstdio>
#include <unistd.h>

#include "common/messages.h"
#include "common/outofmemory.h"
#include "common/standardstreams.h"
#include "fasta/fastaform.h"
#include "src/background.h"
#include "src/options.h"
#include "src/fastahint.h"
#include "src/tableform.h"
#include "src/windowscan.h"

static const char kUsage[] =
    "usage: %s <file1> <file2> <bkgfile1> <bkgfile2> <maxnumgenes> <wordlength> "
    "<bkgwordlength> <windowshift> [-gbkg]\n";

int main(int argc, char** argv) {
    GuardStandardStreams();
    SetProgramName(argv[0]);
    ExitWhenOutOfMemory(STDERR_FILENO);
    ScorerOptions opt;
    const int first = ParseScorerOptions(argc, argv, kUsage, false, opt);
    if (opt.fastaMode) return RunFastaForm(opt, Combiner::WholeProfile);
    if (argc - first < 8) {
        printf(kUsage, argv[0]);
        fflush(stdout);
        HintFastaForm(argc - first, argv + first);
        return 1;
    }
    WarnLateScorerOptions(argc, argv, first + 8, false);
    const TableArgs args = TakeTableArgs(argv + first);
    LoadedTable q, qb;
    LoadTable(args.file1, q);
    CheckQueryTable(q, args.wordlen);
    LoadTable(args.bkgfile1, qb);
    CheckQueryBackground(qb, args.markovlen);

    ScanSetup st = TableScanSetup(args, q, Combiner::WholeProfile, opt);
    st.refill = true;  // one window model, refilled for every window
    st.zeroTotalIsError = true;
    double bkgarray1[4];
    MarkovModel bkg1;
    if (args.markovlen >= 2) {
        UseQueryModel(st, bkg1, qb);
    } else {
        if (!LetterBackground(qb.counts[0], bkgarray1, st.pseudocount)) StopWith("Error: no background counts\n");
        st.score.bkg1.letters = bkgarray1;
    }
    PrepareScoreSetup(st.score);
    const int status = ScanWindows(st, args.file2, args.bkgfile2);
    if (status == 0) FailIfStandardOutputBroken();  // a lost score line is no success
    return status;
}
