/*
 * Turns the command line of the scorer programs into a ScorerOptions, stopping the program with a
 * message when the options do not fit together. Parsing runs in two passes: a loop first collects
 * option values as text, looking names up in a table indexed by ValueSlot, and only then are
 * numbers converted and combinations judged, so that the order of the options does not matter.
 * Three modes come out of it: the table form with positional arguments, the FASTA form chosen by
 * --query or --target, and the calling of hits from spools. The flag `masked` separates the
 * program that takes a weight table from the one that does not, in the parser, the help text and
 * the late-option warnings alike. The checks rely on Fail not returning, since the lines after
 * them use the value just refused.
 */
#include "src/options.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cmdline.h"
#include "common/messages.h"
#include "common/standardstreams.h"
#include "common/wholenumber.h"
#include "src/spacedpresets.h"
#include "src/wordlength.h"

// Counts the processors in this process's affinity mask rather than those of the machine, so a run
// confined to 4 of 64 processors gets 4. If the call fails or the mask comes back empty the answer
// is 1, so the result is at least one thread.
int AvailableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return 1;
}

namespace {

// Stays below 2^31 - 1 = 2147483647, so a window length or shift that passes also fits a signed
// 32-bit integer.
constexpr uint64_t kMaxWindow = 2000000000;  // window counts are 32-bit
constexpr uint64_t kMaxShuffles = 100000;    // each is a query of its own in the scan

// The whole text has to be the number: for "8x" strtol stops at the x, so *end is not the
// terminator, and for an empty text end stays at its start. A number too large for long comes back
// as LONG_MAX, which the upper limit refuses, so errno needs no look and the cast to int loses
// nothing.
int ThreadCount(const char* text) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 1024)
        Fail(std::string("invalid thread count '") + text + "' (expected 1 to 1024)");
    return (int)v;
}

// Both limits are included. Callers that cast the result to int depend on `hi` fitting an int;
// those that keep 64 bits pass up to UINT64_MAX. `what` starts the message, so it names the
// setting and its option.
uint64_t Number(const std::string& text, uint64_t lo, uint64_t hi, const char* what) {
    uint64_t v = 0;
    if (!ParseWholeNumber(text, &v) || v < lo || v > hi)
        Fail(std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi) + ", got '" + text + "'");
    return v;
}

// A finite decimal number, as strtod reads it, taking the whole text; with `nonNegative` at
// least 0.
double RealNumber(const std::string& text, bool nonNegative, const char* what) {
    const char* c = text.c_str();
    char* end = nullptr;
    // strtod would skip leading white space, so a text that starts with it is turned into NaN
    // here, as is an empty one, and the test below refuses both. In that case end stays null,
    // which is why it is compared before it is read. Overflow, as in 1e400, gives infinity and
    // fails the same test.
    const double v = c[0] == '\0' || isspace((unsigned char)c[0]) ? NAN : strtod(c, &end);
    if (!std::isfinite(v) || end == nullptr || *end != '\0' || (nonNegative && !(v >= 0)))
        Fail(std::string(what) + " must be a " + (nonNegative ? "number of at least 0" : "number") +
             ", got '" + text + "'");
    // A -0 passes the test for at least 0, since -0 >= 0 holds; adding +0.0 clears its sign and
    // leaves every other finite value as it is.
    return v + 0.0;  // -0 reads as 0
}

// `usage` is itself the printf format and gets argv0 as its one argument, so it may hold a single
// %s, and any literal percent sign in it must be doubled. The text is printed in pieces because
// the masked program has lines of its own in the middle.
void PrintHelp(const char* argv0, const char* usage, bool masked) {
    printf(usage, argv0);
    printf("   or: %s --query QUERY.fa --target TARGET.fa [options]%s\n", argv0,
           masked ? " --weights WEIGHTS" : "");
    printf("\n"
           "Scores every window of a target against one query: for every word the smaller of\n"
           "the query's and the window's count is set against a Poisson count whose mean the\n"
           "window's background predicts, and the words' probabilities are combined into the\n"
           "window's score. Each window prints \"offset score\" (four decimals), or \"offset\n"
           "0.0000\" when the query or the window is shorter than 200 bases or its Markov model\n"
           "is invalid.\n"
           "\n"
           "positional arguments (count tables as wordcount writes them):\n"
           "  file1                  query word counts: one row of 4^wordlength counts\n"
           "  file2                  window word counts: one row per window, in window order\n"
           "  bkgfile1               query background counts: its first row, 4^bkgwordlength counts\n"
           "  bkgfile2               window background counts: one row per window, paired with\n"
           "                         file2 line by line\n"
           "  maxnumgenes            read, not used (any number will do)\n"
           "  wordlength             word length k of file1 and file2\n"
           "  bkgwordlength          1: letter backgrounds; 2 to 6: Markov backgrounds of order\n"
           "                         bkgwordlength - 1\n"
           "  windowshift            a window's printed offset is its row number (from 0) times this\n");
    // The two programs differ in their last positional arguments: the masked one reads a ninth,
    // the weight table, which moves its accepted but idle flag to the tenth place.
    if (masked)
        printf("  file3                  weight table: one row of 4^wordlength integer weights\n"
               "  -diag                  (tenth argument) accepted; changes nothing\n");
    else
        printf("  -gbkg                  (ninth argument) accepted; changes nothing\n");
    // This piece is a format with two %d, filled in order by AvailableCpus() and kMaxWordLength at
    // its end. A new number in the text needs its argument at the matching place in that list.
    printf("\n"
           "options (before the positional arguments):\n"
           "  -t, --threads N        score windows on N threads (default: every CPU this\n"
           "                         process may run on, here %d); the output is the same\n"
           "  --pseudocount C        add C (a number, 0 or more; default 0) to every background\n"
           "                         count, query's and windows', before the background is built,\n"
           "                         so that no word has probability 0\n"
           "  -h, --help             print this text\n"
           "  --version              print the version\n"
           "\n"
           "FASTA form, chosen by --query and --target (no positional arguments then): the\n"
           "words of the query and of every target window are counted here, and one bedGraph\n"
           "track per query record is written, one line per window: target record, window\n"
           "start, end (0-based, end excluded), score. A window without a usable background\n"
           "(no A, C, G or T, a Markov context never seen) scores 0.0000; the scan goes on.\n"
           "  --query FILE           query FASTA; every record is a query with a track of its own\n"
           "  --target FILE          target FASTA, plain or gzip-compressed; - reads standard input\n"
           "  -k, --word-length K    word length, 0 to %d (default 6)\n"
           "  -m, --background-length M\n"
           "                         background word length: 1 for letter frequencies, 2 to 6\n"
           "                         for a Markov chain of order M - 1 (default 1)\n"
           "  -w, --window W         window length in bases (default 500); a record shorter\n"
           "                         than W has one window covering all of it\n"
           "  -s, --shift S          start each window S bases after the one before (default: W)\n"
           "  --end-window           add one last window ending at a record's end where the\n"
           "                         windows every S bases leave its last bases out\n",
           AvailableCpus(), kMaxWordLength);
    if (masked)
        printf("  --weights FILE         weight table: a count table of one row of 4^K integer\n"
               "                         weights in word-index order (required)\n");
    printf("  -o, --output FILE      write the bedGraph to FILE, which appears only when complete\n"
           "                         (default: standard output; FASTA form: not made for /dev/null)\n"
           "  --svg FILE             also draw every target record's score profile, one line per\n"
           "                         query, as an SVG picture in FILE\n"
           "  --strand forward|both  both: score every query as read and reverse complemented;\n"
           "                         a window's score is the larger (default: forward)\n"
           "  --hits FILE            write the hits to FILE (BED6+7): runs of overlapping or\n"
           "                         touching windows whose calibrated z against the null of\n"
           "                         shuffled queries (--null) is at least --min-z; a summary\n"
           "                         per query on standard error\n"
           "  --best FILE            with --hits: write, for every region where hits overlap,\n"
           "                         the query of highest calibrated z there and the runner-up\n"
           "  --min-z Z              the z a window of a hit needs (default 4)\n"
           "  --null N               score N shuffles of each query that keep its dinucleotide\n"
           "                         counts beside it and call hits by the calibrated z against\n"
           "                         them (BED6+7; default with --hits: 20, raised where the\n"
           "                         target is too small for --min-z; 0: the robust z, BED6+5)\n"
           "  --seed S               seed of the shuffles (default 24301); a run repeats exactly\n"
           "  --z-track FILE         write the composition-corrected z of every window, a track\n"
           "                         per query, to FILE (bedGraph); with --bigwig also\n"
           "                         PREFIX.<query>.z.bw\n"
           "  --hit-spool FILE       also write what --hits-from needs of every window to FILE\n"
           "                         (the default null stays at 20 shuffles: give every part of\n"
           "                         a split target the same --null; --null 0 for browser files)\n"
           "  --report FILE          write a page of the run to FILE (HTML, self-contained): its\n"
           "                         settings, each query's summary, profile and best hits in a\n"
           "                         table sorted by z, p or place (calls the hits as --hits does)\n"
           "  --hits-from LIST       no scan: call the hits of one target from the spools named in\n"
           "                         LIST (one a line, in target order), with --hits, --z-track,\n"
           "                         --best, --min-z, --digits, and the whole target's\n"
           "                         --bigwig, --svg, --report and --sizes\n"
           "  --target-name NAME     with --hits-from: the target's file name on the report\n"
           "                         (default: that of the spools' scans, when all agree)\n"
           "  --digits N             decimals of the bedGraph scores and of the hits' scores, 1\n"
           "                         to 17 (default 4)\n"
           "  --bigwig PREFIX        also write one bigWig per query, PREFIX.<query>.bw (bytes of\n"
           "                         the name other than A-Z a-z 0-9 . _ - become _); with S < W\n"
           "                         each window stands for its central S bases\n"
           "  --sizes FILE           also write the target's record names and lengths to FILE\n"
           "  --split-tracks DIR     also write one bedGraph per query, DIR/<query>.bedGraph\n"
           "  --svg-records N        draw at most N records, those with the highest scores, and\n"
           "                         say how many are left out (default 100; 0: every record)\n"
           "  --svg-shared-scale     one score axis for all panels (default: each its own)\n"
           "  --spaced PATTERNS      spaced words: comma-separated patterns of 0 and 1 that begin\n"
           "                         and end with 1, all of one weight (number of 1s), which is\n"
           "                         the word length; a word is the letters at the 1 positions.\n"
           "                         A window's score is the sum of its scores by each pattern.\n"
           "                         With -m above 1 each run of adjacent 1s is taken by the\n"
           "                         chain, the runs independent of each other. Or a preset,\n"
           "                         the patterns listed here joined by commas:\n");
    // Two patterns a line, so that the longest preset fits the width.
    for (const SpacedPreset& p : kSpacedPresets) {
        // `list` holds the patterns still to print and `line` the row being built; n counts
        // patterns from 0.
        std::string list = p.patterns, line;
        for (int n = 0; !list.empty(); ++n) {
            const size_t comma = list.find(',');
            line += (line.empty() ? "" : " ") + list.substr(0, comma);
            // At the last pattern there is no comma: substr(0, npos) above took the whole rest,
            // and the list becomes empty, which ends the loop.
            list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
            // A row goes out after every second pattern or when none is left. With five patterns
            // rows are printed at n = 1, 3 and 4, the last holding one pattern; the preset's name
            // stands only on the first row, where n < 2.
            if (n % 2 == 1 || list.empty()) {
                printf("                           %-6s%s\n", n < 2 ? p.name : "", line.c_str());
                line.clear();
            }
        }
    }
    printf("  --mask-query-repeats   leave the query's words over low-complexity stretches (symmetric\n"
           "                         DUST, windows of 64, threshold 20) out of its counts\n"
           "Progress (bases done, rate, time left) goes to standard error when it is a terminal.\n");
}

}  // namespace

namespace {

// The value options; fastaOnly: an option of the FASTA form alone.
struct ValueOption {
    // Together with longName this is what MatchValueOption compares an argument with.
    const char* shortName;  // nullptr: long form only
    // A null name leaves the slot in place but unmatched, so that the numbering of the slots is
    // the same in both programs.
    const char* longName;   // nullptr: not an option of this program
    // Set for options that the table form must refuse. It is false for --query, --target and
    // --hits-from, which choose the mode themselves, and for --pseudocount, which the table form
    // takes too.
    bool fastaOnly;
};

// The order of the values in ScorerTexts.
enum ValueSlot { kQuery, kTarget, kK, kMarkov, kWindow, kShift, kWeights, kOutput, kSvg, kPseudo,
                 // Three lists share this order: the enumerators, the rows of the table in
                 // ValueOptions and the pointers in ParseScorerOptions. An option inserted in one
                 // must go to the same place in the others, or values land in the wrong field
                 // without an error. The place matters too: slots from kSpaced on refuse an empty
                 // value.
                 kStrand, kHits, kMinZ, kDigits, kBigwig, kSizes, kSplit, kSvgRecords, kSpaced, kNull, kSeed,
                 kZTrack, kHitSpool, kHitsFrom, kReport, kBest, kTargetName, kSlots };

// Returns a table of kSlots rows indexed by ValueSlot. Both tables are static, so the pointer
// stays valid until the program ends and the masked one is built once, at the first call.
const ValueOption* ValueOptions(bool masked) {
    static const ValueOption plain[kSlots] = {
        {nullptr, "--query", false},      {nullptr, "--target", false},
        {"-k", "--word-length", true},    {"-m", "--background-length", true},
        {"-w", "--window", true},         {"-s", "--shift", true},
        {nullptr, nullptr, true},         {"-o", "--output", true},
        {nullptr, "--svg", true},         {nullptr, "--pseudocount", false},
        {nullptr, "--strand", true},      {nullptr, "--hits", true},
        {nullptr, "--min-z", true},       {nullptr, "--digits", true},
        {nullptr, "--bigwig", true},      {nullptr, "--sizes", true},
        {nullptr, "--split-tracks", true}, {nullptr, "--svg-records", true},
        {nullptr, "--spaced", true},
        {nullptr, "--null", true},        {nullptr, "--seed", true},
        {nullptr, "--z-track", true},     {nullptr, "--hit-spool", true},
        {nullptr, "--hits-from", false},  {nullptr, "--report", true},
        {nullptr, "--best", true},        {nullptr, "--target-name", true},
    };
    // The masked table is a copy of the plain one with the row of kWeights filled in, so the other
    // rows are written down once. In the plain program that row has no name, and --weights is then
    // not found as an option.
    static const std::array<ValueOption, kSlots> withWeights = [] {
        std::array<ValueOption, kSlots> t;
        std::copy(plain, plain + kSlots, t.begin());
        t[kWeights] = {nullptr, "--weights", true};
        return t;
    }();
    return masked ? withWeights.data() : plain;
}

// The slot of the value option arg names, or kSlots; value and joined as MatchValueOption sets them.
int FindValueOption(const char* arg, bool masked, std::string& value, bool& joined) {
    // Rows are tried in slot order and the first match wins. kSlots, one past the last row, means
    // that no row matched, so callers must test for it before they index the table.
    const ValueOption* table = ValueOptions(masked);
    for (int s = 0; s < kSlots; ++s)
        if (table[s].longName && MatchValueOption(arg, table[s].shortName, table[s].longName, value, joined))
            return s;
    return kSlots;
}

// Names the options that ParseScorerOptions handles outside the value table; an option added to
// its loop by hand belongs here too. Despite the name it includes -t and --threads, which take a
// value.
bool IsFlagOption(const char* a) {
    return strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0 || strcmp(a, "--version") == 0 ||
           strcmp(a, "-t") == 0 || strcmp(a, "--threads") == 0 || strncmp(a, "--threads=", 10) == 0 ||
           strcmp(a, "--svg-shared-scale") == 0 || strcmp(a, "--mask-query-repeats") == 0 ||
           strcmp(a, "--end-window") == 0;
}

}  // namespace

// Looks for options from argument `from` on, where the parser has already stopped reading them,
// and warns about each. Nothing is applied: the value and the joined flag that the lookup fills in
// are dropped.
void WarnLateScorerOptions(int argc, char** argv, int from, bool masked) {
    for (int j = from; j < argc; ++j) {
        std::string value;
        bool joined = false;
        if (argv[j][0] == '-' && (IsFlagOption(argv[j]) || FindValueOption(argv[j], masked, value, joined) != kSlots))
            WarnLateOption(ProgramName(), argv[j]);
    }
}

// Returns the index of the first argument left for the caller, which is argc when there is none.
// Names go straight into `opt`, while numbers and the strand wait in local strings, where an empty
// string means that the option was not given and the field of `opt` keeps what it had. An option
// given twice takes its last value.
int ParseScorerOptions(int argc, char** argv, const char* usage, bool masked, ScorerOptions& opt) {
    std::string k, markovlen, window, shift, pseudocount, strand, minZ, digits, svgRecords, nullShuffles, seed;
    // Only the first such option is remembered, because the message names one. It can be judged
    // only after the loop, as --query may come after it.
    std::string firstFastaOption;  // a FASTA-form option other than --query and --target
    std::string firstScanOption;   // one that --hits-from has no use for
    std::string* const values[kSlots] = {&opt.query, &opt.target, &k, &markovlen, &window, &shift,
                                         &opt.weights, &opt.output, &opt.svg, &pseudocount, &strand,
                                         &opt.hits, &minZ, &digits, &opt.bigwig, &opt.sizes,
                                         &opt.splitTracks, &svgRecords, &opt.spaced, &nullShuffles, &seed,
                                         &opt.zTrack, &opt.hitSpool, &opt.hitsFrom, &opt.report, &opt.best,
                                         &opt.targetName};
    const ValueOption* table = ValueOptions(masked);
    // Kept apart from the values, so that --query with an empty name still chooses the FASTA form
    // and is refused there as an empty file name, rather than falling back to the table form.
    bool sawQuery = false, sawTarget = false;
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        // A bare -- ends the options and is skipped itself, so the next argument is positional
        // even if it begins with a dash.
        if (strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        // Acts at once, so arguments after it are not looked at, while a bad option before it has
        // already stopped the program.
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            PrintHelp(argv[0], usage, masked);
            // Checked before the exit with status 0, so that help text which could not be written
            // does not count as success.
            FailIfStandardOutputBroken();
            exit(0);
        }
        if (strcmp(a, "--version") == 0) PrintVersionAndExit(ProgramName());
        // Threads apply to all three modes, so neither of the two "first option" notes is taken
        // here.
        if (strcmp(a, "-t") == 0 || strcmp(a, "--threads") == 0) {
            if (i + 1 >= argc) Fail(std::string(a) + " needs a thread count");
            opt.threads = ThreadCount(argv[i + 1]);
            i += 2;
            continue;
        }
        // The two names differ in their third character, a[2]: 's' for --svg-shared-scale and 'e'
        // for --end-window. The conditional expression picks the field to set by it.
        if (strcmp(a, "--svg-shared-scale") == 0 || strcmp(a, "--end-window") == 0) {
            (a[2] == 's' ? opt.svgSharedScale : opt.endWindow) = true;
            if (firstFastaOption.empty()) firstFastaOption = a;
            // Only --end-window is noted, since it changes which windows a scan makes; the shared
            // scale shapes the picture, which --hits-from can draw as well.
            if (firstScanOption.empty() && a[2] == 'e') firstScanOption = a;
            ++i;
            continue;
        }
        if (strcmp(a, "--mask-query-repeats") == 0) {
            opt.maskQueryRepeats = true;
            if (firstFastaOption.empty()) firstFastaOption = a;
            ++i;
            continue;
        }
        if (strncmp(a, "--threads=", 10) == 0) {
            opt.threads = ThreadCount(a + 10);
            ++i;
            continue;
        }
        // Value options: -k VALUE, -kVALUE, --word-length VALUE, --word-length=VALUE.
        std::string value;
        bool joined = false;
        const int slot = FindValueOption(a, masked, value, joined);
        // Not a known option: an argument that looks like one is an error, except the two idle
        // flags of the table form. Whatever remains ends the option part, and i stays on it for
        // the caller.
        if (slot == kSlots) {
            // The table form's own tokens and numbers are positional arguments.
            if (LooksLikeOption(a) && strcmp(a, "-gbkg") != 0 && strcmp(a, "-diag") != 0)
                FailUnknownOption(ProgramName(), a);
            break;  // the first positional argument
        }
        // From here the slot is a real row, so the table and `values` may be indexed.
        const ValueOption& hit = table[slot];
        // The value is the next argument, whatever it begins with, so "--min-z -1" and "--query -"
        // work. Here i moves onto the value, and the increment at the end of the loop moves past
        // it.
        if (!joined) {
            if (i + 1 >= argc) Fail(std::string("option ") + a + " needs a value");
            value = argv[++i];
        }
        // The options added later refuse an empty value instead of taking their default.
        if (value.empty() && (slot == kHits || slot == kPseudo || slot == kStrand || slot == kMinZ || slot == kDigits ||
                              slot >= kSpaced))
            Fail(std::string("option ") + hit.longName + " needs a value");
        *values[slot] = value;
        if (slot == kQuery) sawQuery = true;
        if (slot == kTarget) sawTarget = true;
        // Keeps the name in the form the user typed, long or short, without a joined value:
        // "-w300" is reported as -w and "--window=300" as --window.
        if (hit.fastaOnly && firstFastaOption.empty())
            firstFastaOption = strncmp(a, "--", 2) == 0 || !hit.shortName ? hit.longName : hit.shortName;
        // Calling hits from spools takes the scan's settings from them: only the outputs made
        // from the spools, the threshold and the decimals apply.
        const bool fromSpools = slot == kHits || slot == kZTrack || slot == kMinZ || slot == kBest || slot == kDigits ||
                                slot == kBigwig || slot == kSvg || slot == kSvgRecords || slot == kReport ||
                                slot == kSizes || slot == kTargetName;
        // --pseudocount, --query and --target are not marked fastaOnly and so are not caught here;
        // the branch for --hits-from tests them separately.
        if (hit.fastaOnly && !fromSpools && firstScanOption.empty())
            firstScanOption = hit.longName;
        ++i;
    }

    // Converted before the modes part, since the table form returns early and needs it as well.
    if (!pseudocount.empty()) opt.pseudocount = RealNumber(pseudocount, true, "pseudocount (--pseudocount)");
    // This mode checks everything it needs and returns from here, so a check added further down
    // for the FASTA form does not apply to it.
    if (!opt.hitsFrom.empty()) {
        if (sawQuery || sawTarget) Fail("--hits-from calls hits from spools instead of a scan: no --query or --target");
        if (!firstScanOption.empty() || !pseudocount.empty())
            Fail("option " + (firstScanOption.empty() ? std::string("--pseudocount") : firstScanOption) +
                 " does not apply to --hits-from: the spools hold the scan's settings");
        // --best, --target-name and the options that shape an output are absent from this list
        // because each needs one of these outputs to be given.
        if (opt.hits.empty() && opt.zTrack.empty() && opt.bigwig.empty() && opt.svg.empty() && opt.report.empty() &&
            opt.sizes.empty())
            Fail("--hits-from needs an output: --hits, --z-track, --bigwig, --svg, --report or --sizes");
        if (i < argc) Fail(std::string("--hits-from takes no positional arguments, got '") + argv[i] + "'");
        if (!minZ.empty()) opt.minZ = RealNumber(minZ, false, "robust z (--min-z)");
        if (!opt.best.empty() && opt.hits.empty()) Fail("option --best needs --hits");
        if (!digits.empty()) opt.digits = (int)Number(digits, 1, 17, "digits (--digits)");
        if ((!svgRecords.empty() || opt.svgSharedScale) && opt.svg.empty())
            Fail("--svg-records and --svg-shared-scale shape the picture, which needs --svg");
        if (!svgRecords.empty())
            opt.svgRecords = Number(svgRecords, 0, UINT64_MAX, "the number of records drawn (--svg-records)");
        if (!opt.targetName.empty() && opt.report.empty()) Fail("option --target-name needs --report");
        if (opt.bigwig == "-") Fail("--bigwig takes a prefix of file names (one file per query): '-' (standard output) cannot be one");
        // The mode counts as a FASTA form although no query or target was named; opt.hitsFrom,
        // which is not empty, tells the two apart. At this point i equals argc.
        opt.fastaMode = true;
        return i;
    }
    // Reached only without --hits-from, so the name has no report to go to.
    if (!opt.targetName.empty()) Fail("option --target-name names the target of --hits-from's report");
    // Either option alone is enough to choose the form, so that a missing partner gets its own
    // message below instead of being read as a table-form call.
    opt.fastaMode = sawQuery || sawTarget;
    if (!opt.fastaMode) {
        if (!firstFastaOption.empty())
            Fail("option " + firstFastaOption + " belongs to the FASTA form, which needs --query and --target");
        // The table form's positional arguments start at i; checking them is left to the caller.
        return i;
    }
    if (!sawQuery) Fail("the FASTA form needs --query as well as --target");
    if (!sawTarget) Fail("the FASTA form needs --target as well as --query");
    // Catches the tokens the loop let through with a dash, such as -gbkg, which mean nothing in
    // this form. A lone "-" and anything after a bare -- are reported as positional arguments
    // instead.
    if (i < argc && argv[i][0] == '-' && argv[i][1] != '\0' && strcmp(argv[i - 1], "--") != 0)
        Fail(std::string("unknown option '") + argv[i] + "'");
    if (i < argc)
        Fail(std::string("the FASTA form takes no positional arguments, got '") + argv[i] + "'");
    if (opt.query.empty() || opt.target.empty()) Fail("empty FASTA file name");
    // Standard input can be read through once, so at most one of the query, the target and the
    // weight table may be "-".
    if (opt.query == "-" && opt.target == "-") Fail("the query and the target cannot both be standard input");
    if (opt.weights == "-" && (opt.query == "-" || opt.target == "-"))
        Fail("the weight table and a FASTA file cannot both be standard input");
    if (!k.empty()) opt.k = (int)Number(k, 0, kMaxWordLength, "word length (-k)");
    // Lets the caller tell an explicit -k 6 from the default of the same value.
    opt.kGiven = !k.empty();
    if (!markovlen.empty()) opt.markovlen = (int)Number(markovlen, 1, 6, "background word length (-m)");
    if (!window.empty()) {
        opt.window = Number(window, 1, kMaxWindow, "window length (-w)");
        opt.windowGiven = true;
    }
    // Must follow the reading of -w, because the default shift is the window length just set: "-w
    // 300" alone gives a shift of 300, windows side by side without overlap.
    opt.shift = shift.empty() ? opt.window : Number(shift, 1, kMaxWindow, "window shift (-s)");
    // The test applies to the masked program alone; in the other one --weights was already refused
    // as unknown.
    if (masked && opt.weights.empty()) Fail("the FASTA form of this program needs --weights");
    if ((!svgRecords.empty() || opt.svgSharedScale) && opt.svg.empty())
        Fail("--svg-records and --svg-shared-scale shape the picture, which needs --svg");
    if (!svgRecords.empty())
        opt.svgRecords = Number(svgRecords, 0, UINT64_MAX, "the number of records drawn (--svg-records)");
    // The loop does not refuse an empty value for -o, so it is caught here.
    if (opt.output.empty()) Fail("empty output file name");
    if (!strand.empty()) {
        if (strand != "forward" && strand != "both")
            Fail("strand (--strand) must be 'forward' or 'both', got '" + strand + "'");
        opt.bothStrands = strand == "both";
    }
    // A null is used by the calling of hits, the z track, the spool and the report, so asking for
    // one without any of them is an error rather than a setting without effect.
    if (!nullShuffles.empty()) {
        if (opt.hits.empty() && opt.zTrack.empty() && opt.hitSpool.empty() && opt.report.empty())
            Fail("option --null needs --hits, --z-track, --hit-spool or --report");
        opt.nullShuffles = (int)Number(nullShuffles, 0, kMaxShuffles, "shuffles of the null (--null)");
        // Zero turns the null off. A single shuffle is refused, since one value gives no spread to
        // measure a z against.
        if (opt.nullShuffles == 1) Fail("the null (--null) needs 0 shuffles (none) or at least 2");
        // The z track is made from the null's scores, so it cannot go with a null that was turned
        // off.
        if (opt.nullShuffles == 0 && !opt.zTrack.empty()) Fail("--z-track needs a null (--null of 2 or more)");
    }
    // Comes after --null has been stored, because a seed is refused when that left no shuffles to
    // draw. The seed may be any 64-bit value, 0 included, so seedGiven and not the value records
    // that one was chosen.
    if (!seed.empty()) {
        if (opt.hits.empty() && opt.zTrack.empty() && opt.hitSpool.empty() && opt.report.empty())
            Fail("option --seed needs --hits, --z-track, --hit-spool or --report");
        if (opt.nullShuffles == 0) Fail("option --seed needs a null (--null of 2 or more)");
        opt.seed = Number(seed, 0, UINT64_MAX, "seed of the shuffles (--seed)");
        opt.seedGiven = true;
    }
    if (!opt.best.empty() && opt.hits.empty()) Fail("option --best needs --hits");
    // A report calls hits too, so it is enough for the threshold to have a use. Negative
    // thresholds are allowed.
    if (!minZ.empty()) {
        if (opt.hits.empty() && opt.report.empty()) Fail("option --min-z needs --hits or --report");
        opt.minZ = RealNumber(minZ, false, "robust z (--min-z)");
    }
    // The limits are those of the --hits-from branch and must be changed in both places;
    // digitsGiven separates an explicit 4 from the default.
    if (!digits.empty()) {
        opt.digits = (int)Number(digits, 1, 17, "digits (--digits)");
        opt.digitsGiven = true;
    }
    // Positional arguments were refused above, so this is argc.
    return i;
}
