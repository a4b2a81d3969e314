// wordcount: word-count tables from FASTA, one row per record or per sliding window.
#include <algorithm>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "common/outofmemory.h"
#include "common/outputfile.h"
#include "common/standardstreams.h"
#include "common/wholenumber.h"
#include "fasta/countrows.h"
#include "fasta/kmercount.h"

namespace {

// Turns a command line into a word-count table. ParseArgs first gathers option values as text and
// positional arguments in a list, and only then converts and cross-checks them, so the order in
// which options are given does not matter. Its result, an Options, is copied by main into a
// CountRowsSetup, and WriteCountRows produces the rows from that. Bad usage goes through
// UsageError, which does not return, so the code after a check can rely on it. The output is
// opened only once the arguments have passed, and committed last.
const char* const kProgram = "wordcount";
// Also the upper bound of the shift. It lies below 2^31 - 1 (2147483647), so a count of this size
// fits a signed 32-bit integer too.
constexpr uint64_t kMaxWindow = 2000000000;  // window counts are 32-bit

const char* const kUsage =
    "usage: wordcount [options] <k> <fasta>\n"
    "   or: wordcount [options] -k K <fasta>\n"
    "\n"
    "Counts the overlapping words of length k on the forward strand of every FASTA record and\n"
    "writes one tab-separated row per record, or per sliding window: the record's name, the\n"
    "window's 0-based start (0 for a whole record), its length in bases, then the 4^k counts in\n"
    "word-index order (AA..A, AA..C, ..., TT..T). A word holding any byte other than A, C, G, T\n"
    "(either case), such as N, is not counted; every base counts towards the length.\n"
    "\n"
    "arguments:\n"
    "  <k>                 word length, 0 to 12\n"
    "  <fasta>             FASTA file, plain or gzip-compressed; - reads standard input\n"
    "\n"
    "options:\n"
    "  -k, --word-length K the word length, in place of <k>; given both, they must be equal\n"
    "  -w, --window W      rows for windows of W bases (default: one row per record); windows\n"
    "                      start at 0, S, 2S, ... while start + W <= record length; a record\n"
    "                      shorter than W gets one row covering the whole record\n"
    "  -s, --shift S       start each window S bases after the one before (default: W)\n"
    "  -o, --output FILE   write the table to FILE, which appears only when complete\n"
    "                      (default: -, standard output)\n"
    "  -t, --threads N     count on N threads (1 to 1024, at most one per CPU; default 1);\n"
    "                      the table is the same\n"
    "      --spaced PATTERN  count spaced words: the letters at the 1 positions of PATTERN\n"
    "                      (0 and 1, beginning and ending with 1; its weight, the number of\n"
    "                      1s, is the word length) or of the one-pattern preset w6x1; a word\n"
    "                      is counted when every base it spans is A, C, G or T. The length\n"
    "                      field is then the bases less those a word skips (L - k), so that\n"
    "                      the scorers' table form sees the L - k fewer word positions\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n";

// spacedText stays beside the parsed pattern because ReadSpacedPattern may parse it twice: once to
// learn the word length, and again when the window is known.
struct Options {
    int k = 0;
    uint64_t window = 0;  // 0: one row per record
    uint64_t shift = 0;   // 0: the window length
    std::string fasta;
    std::string output = "-";
    int threads = 1;
    std::string spacedText;               // --spaced as given
    std::vector<SpacedPattern> spaced;    // its one pattern; empty: contiguous words
};

[[noreturn]] void UsageError(const std::string& what) {
    Fatal(kProgram, "", 0, what + " (see wordcount --help)");
}

// Both bounds are inclusive. With -t 0 the message reads "thread count (-t) must be a whole number
// from 1 to 1024, got '0'". Callers cast the result to int where hi is small enough for that.
uint64_t ParseNumber(const std::string& text, uint64_t lo, uint64_t hi, const char* what) {
    uint64_t v = 0;
    if (!ParseWholeNumber(text, &v) || v < lo || v > hi) {
        UsageError(std::string(what) + " must be a whole number from " + std::to_string(lo) +
                   " to " + std::to_string(hi) + ", got '" + text + "'");
    }
    return v;
}

// The option of wordcount that arg names, or nullptr.
std::string* FindOption(const char* arg, Options& o, std::string& k, std::string& window, std::string& shift,
                        std::string& threads, std::string& value, bool& joined) {
    // Has no short form, hence the nullptr, and so stands apart from the table below.
    if (MatchValueOption(arg, nullptr, "--spaced", value, joined)) return &o.spacedText;
    // Built on every call because the targets are the caller's own strings. All but the output
    // name are numbers kept as text until every option has been seen.
    const struct {
        const char* shortName;
        const char* longName;
        std::string* target;
    } valueOptions[] = {{"-k", "--word-length", &k},
                        {"-w", "--window", &window},
                        {"-s", "--shift", &shift},
                        {"-o", "--output", &o.output},
                        {"-t", "--threads", &threads}};
    for (const auto& v : valueOptions)
        if (MatchValueOption(arg, v.shortName, v.longName, value, joined)) return v.target;
    return nullptr;
}

// The one pattern of --spaced, its faults said one line each; kGiven: the word length k was
// given as well and must be the weight. A pattern longer than the windows (once read) is refused.
void ReadSpacedPattern(Options& o, bool kGiven, int k) {
    std::vector<std::string> faults;
    o.spaced = ParseSpacedPatterns(o.spacedText, kGiven, k, kMaxWordLength, o.window, faults);
    // The count of patterns is judged only when parsing found no fault, so a malformed pattern is
    // not also reported as a wrong number of patterns.
    if (faults.empty() && o.spaced.size() != 1)
        faults.push_back("--spaced: a table holds the words of one pattern, not " + std::to_string(o.spaced.size()) +
                         "; count each pattern into a table of its own");
    RefuseSpacedFaults(kProgram, faults);
}

// The weight of --spaced's pattern, as a word length to read.
std::string SpacedWeight(Options& o) {
    // The window has not been converted yet at this point, so o.window is still 0 and no word
    // length is compared. ParseArgs reads the pattern again later with both. For --spaced 1101 the
    // weight is 3, and "3" then passes through the same checks as a typed -k 3.
    ReadSpacedPattern(o, false, 0);
    return std::to_string(o.spaced[0].weight);
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    std::string window, shift, k, threads;
    int i = 1;
    bool endedByDashes = false;
    for (; i < argc && LooksLikeOption(argv[i]); i++) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            endedByDashes = true;
            break;
        }
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            FailIfStandardOutputBroken();
            std::exit(0);
        }
        if (a == "--version") PrintVersionAndExit(kProgram);
        // Value options: -wVALUE, -w VALUE, --window=VALUE, --window VALUE.
        std::string value;
        bool joined = false;
        // The target is found before the value is known to be complete: joined says whether the
        // value stood in the same argument, as in -w100.
        std::string* target = FindOption(argv[i], o, k, window, shift, threads, value, joined);
        if (!target) FailUnknownOption(kProgram, argv[i]);
        // The next argument is taken as the value whatever it looks like, so "-o -" works. When an
        // option is repeated, the last value replaces the earlier ones.
        if (!joined) {
            if (i + 1 >= argc) UsageError("option " + a + " needs a value");
            value = argv[++i];
        }
        *target = value;
    }
    // Options end at the first positional argument; one given after them is refused by name
    // rather than read as a third positional argument.
    for (; i < argc; i++) {
        std::string value;
        bool joined = false;
        // FindOption serves only as a test here; its target is dropped and nothing is stored. In
        // "wordcount 3 x.fa -o t" the -o is therefore named in the error. After "--" the test is
        // skipped, so a file may bear an option's name.
        if (!endedByDashes && !positional.empty() && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
                                       std::strcmp(argv[i], "--version") == 0 ||
                                       FindOption(argv[i], o, k, window, shift, threads, value, joined)))
            UsageError(std::string("option '") + argv[i] + "' after the positional arguments; options come before them");
        positional.push_back(argv[i]);
    }
    // With --spaced the word length is the pattern's weight: <k> and -k may say it as well.
    if (!o.spacedText.empty() && k.empty() && positional.size() == 1) k = SpacedWeight(o);
    // By now k also holds the weight of a --spaced pattern given with a single positional
    // argument, so that form needs no <k>.
    if (k.empty() && positional.size() != 2) {
        UsageError("expected 2 arguments, <k> and <fasta>, got " + std::to_string(positional.size()));
    }
    if (!k.empty() && positional.size() != 1 && positional.size() != 2) {
        UsageError("expected <fasta> (and at most a <k> equal to -k) after -k, got " +
                   std::to_string(positional.size()) + " arguments");
    }
    if (k.empty()) {
        o.k = static_cast<int>(ParseNumber(positional[0], 0, kMaxWordLength, "word length <k>"));
    } else {
        // A length from -k or from the pattern wins, and a positional one is only compared with
        // it, as a number.
        o.k = static_cast<int>(ParseNumber(k, 0, kMaxWordLength, "word length (-k)"));
        // A positional k as well is accepted when it says the same.
        if (positional.size() == 2 &&
            static_cast<int>(ParseNumber(positional[0], 0, kMaxWordLength, "word length <k>")) != o.k)
            UsageError("word length given twice and not the same: -k " + k + " and <k> " + positional[0]);
    }
    // The FASTA is last in both accepted forms, and the counts checked above ensure the list is
    // not empty.
    o.fasta = positional.back();
    if (!window.empty()) o.window = ParseNumber(window, 1, kMaxWindow, "window length");
    if (!shift.empty()) {
        if (window.empty()) UsageError("--shift needs --window");
        o.shift = ParseNumber(shift, 1, kMaxWindow, "window shift");
    }
    // Without --shift the windows lie end to end: -w 100 starts them at 0, 100, 200. With no
    // window both stay 0, which means whole records.
    if (o.window > 0 && o.shift == 0) o.shift = o.window;
    if (!threads.empty()) o.threads = static_cast<int>(ParseNumber(threads, 1, 1024, "thread count (-t)"));
    // Must follow the conversion of the window and of k, since the pattern is checked against
    // both. This replaces any pattern read earlier for its weight.
    if (!o.spacedText.empty()) ReadSpacedPattern(o, true, o.k);
    if (o.output.empty()) UsageError("empty output file name");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    GuardStandardStreams();
    SetProgramName(kProgram);
    ExitWhenOutOfMemory(STDERR_FILENO);
    Options opt = ParseArgs(argc, argv);
    // Comes before OpenOutput, so that an output naming the input is refused before anything is
    // opened for writing.
    RefuseOutputsOverInputs(kProgram, {opt.output}, {opt.fasta});

    OutputFile out;
    OpenOutput(out, kProgram, opt.output);
    CountRowsSetup setup;
    setup.program = kProgram;
    setup.k = opt.k;
    setup.window = opt.window;
    setup.shift = opt.shift;
    setup.fasta = opt.fasta;
    setup.threads = opt.threads;
    // Points into opt, which must stay alive and unchanged until WriteCountRows returns. A null
    // pointer selects contiguous words.
    setup.spaced = opt.spaced.empty() ? nullptr : &opt.spaced[0];
    WriteCountRows(setup, out);
    // Reached only after WriteCountRows has returned; committing earlier could give the file its
    // name while rows are still to come.
    CommitOutput(out);
    return 0;
}
