// wordscan_masked / wordscan_masked_mean: scores every window of a target against one query
// profile with per-word weights. Built without ARITHMETIC_MEAN it reports one minus the
// weighted geometric mean of the probabilities that the window's expected count exceeds the
// shared count; with it, the weighted arithmetic mean of the probabilities that it falls below.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/counttable.h"
#include "src/fastaform.h"
#include "src/messages.h"
#include "src/options.h"
#include "src/parseint.h"
#include "src/scorerargs.h"
#include "src/windowscan.h"

#ifdef ARITHMETIC_MEAN
static const Combiner kCombiner = Combiner::Arithmetic;
#else
static const Combiner kCombiner = Combiner::Geometric;
#endif

static const char kUsage[] =
    "usage: %s <file1> <file2> <bkgfile1> <bkgfile2> <maxnumgenes> <wordlength> "
    "<bkgwordlength> <windowshift> <file3>[-diag]\n";

static void Stop(const char* message) {
    fputs(message, stderr);
    exit(1);
}

int main(int argc, char** argv) {
    SetProgramName(argv[0]);
    ScorerOptions opt;
    const int first = ParseScorerOptions(argc, argv, kUsage, true, opt);
    if (opt.fastaMode) return RunFastaForm(opt, kCombiner);
    if (argc - first < 9) {
        printf(kUsage, argv[0]);
        return 1;
    }
    char** a = argv + first;
    const char *file1 = a[0], *file2 = a[1], *bkgfile1 = a[2], *bkgfile2 = a[3], *file3 = a[8];
    const int wordlen = ParseInt(a[5]);
    const int markovlen = ParseInt(a[6]);
    const int windowshift = ParseInt(a[7]);
    // "-diag" sets a flag that nothing in the scoring reads.
    const bool diagonal_only = argc - first >= 10 && strcmp(a[9], "-diag") == 0;
    (void)diagonal_only;
    CheckWordLengths(wordlen, markovlen);

    std::vector<int*> counts1, counts3, bkgcounts1;
    std::vector<int> lens1, lens3, bkglens1;
    int genec1 = 0, nvals1 = 0, genec3 = 0, nvals3 = 0, bkggenec1 = 0, bkgnvals1 = 0;
    ReadFile(file1, counts1, lens1, genec1, nvals1);
    ReadFile(file3, counts3, lens3, genec3, nvals3);
    if (genec1 != 1) Stop("Error: genec1 not equal 1\n");
    if ((double)nvals1 != std::pow(4.0, wordlen)) Stop("Error: incorrect array dimensions for counts\n");
    if (genec3 != 1 || nvals3 != nvals1) Stop("Error: incorrect array dimensions for counts in file3\n");
    ReadFile(bkgfile1, bkgcounts1, bkglens1, bkggenec1, bkgnvals1);
    if ((double)bkgnvals1 != std::pow(4.0, markovlen))
        Stop("Error: incorrect array dimensions for background counts\n");
    CheckLetterRow(markovlen);

    ScanSetup st;
    st.score.combiner = kCombiner;
    st.score.k = wordlen;
    st.score.counts1 = counts1[0];
    st.score.len1 = lens1[0];
    st.score.weights = counts3[0];
    st.markovlen = markovlen;
    st.windowshift = windowshift;
    st.refill = false;
    st.zeroTotalIsError = false;
    st.threads = opt.threads > 0 ? opt.threads : AvailableCpus();

    MarkovModel bkg1;
    if (markovlen >= 2) {
        FillQueryModel(bkg1, markovlen - 1, bkgcounts1[0]);
        st.queryUsable = bkg1.valid;
        st.score.bkg1.model = &bkg1;
    }
    PrepareScoreSetup(st.score);
    return ScanWindows(st, file2, bkgfile2);
}
