// wordscan: scores every window of a target against one query profile by the mean, over all
// words, of the Poisson probability that the window's expected count falls below the count
// both share.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/counttable.h"
#include "src/fastaform.h"
#include "src/messages.h"
#include "src/options.h"
#include "src/parseint.h"
#include "src/scorerargs.h"
#include "src/windowscan.h"

static const char kUsage[] =
    "usage: %s <file1> <file2> <bkgfile1> <bkgfile2> <maxnumgenes> <wordlength> "
    "<bkgwordlength> <windowshift> [-gbkg]\n";

static void Stop(const char* message) {
    fputs(message, stderr);
    exit(1);
}

int main(int argc, char** argv) {
    SetProgramName(argv[0]);
    ScorerOptions opt;
    const int first = ParseScorerOptions(argc, argv, kUsage, false, opt);
    if (opt.fastaMode) return RunFastaForm(opt, Combiner::WholeProfile);
    if (argc - first < 8) {
        printf(kUsage, argv[0]);
        return 1;
    }
    char** a = argv + first;
    const char *file1 = a[0], *file2 = a[1], *bkgfile1 = a[2], *bkgfile2 = a[3];
    const int wordlen = ParseInt(a[5]);
    const int markovlen = ParseInt(a[6]);
    const int windowshift = ParseInt(a[7]);
    CheckWordLengths(wordlen, markovlen);

    std::vector<int*> counts1, bkgcounts1;
    std::vector<int> lens1, bkglens1;
    int genec1 = 0, nvals1 = 0, bkggenec1 = 0, bkgnvals1 = 0;
    ReadFile(file1, counts1, lens1, genec1, nvals1);
    if (genec1 != 1) Stop("Error: genec1 not equal 1\n");
    if ((double)nvals1 != std::pow(4.0, wordlen)) Stop("Error: incorrect array dimensions for counts\n");
    ReadFile(bkgfile1, bkgcounts1, bkglens1, bkggenec1, bkgnvals1);
    if ((double)bkgnvals1 != std::pow(4.0, markovlen))
        Stop("Error: incorrect array dimensions for background counts\n");
    CheckLetterRow(markovlen);

    ScanSetup st;
    st.score.combiner = Combiner::WholeProfile;
    st.score.k = wordlen;
    st.score.counts1 = counts1[0];
    st.score.len1 = lens1[0];
    st.markovlen = markovlen;
    st.windowshift = windowshift;
    st.refill = true;
    st.zeroTotalIsError = true;
    st.threads = opt.threads > 0 ? opt.threads : AvailableCpus();

    double bkgarray1[4];
    MarkovModel bkg1;
    if (markovlen >= 2) {
        FillQueryModel(bkg1, markovlen - 1, bkgcounts1[0]);
        st.queryUsable = bkg1.valid;
        st.score.bkg1.model = &bkg1;
    } else {
        if (!LetterBackground(bkgcounts1[0], bkgarray1)) Stop("Error: no background counts\n");
        st.score.bkg1.letters = bkgarray1;
    }
    PrepareScoreSetup(st.score);
    return ScanWindows(st, file2, bkgfile2);
}
