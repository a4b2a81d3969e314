// overlapfind: finds the pairs of regions whose ends overlap and writes the merge actions to
// specsfile.
#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/outofmemory.h"
#include "common/outputfile.h"
#include "common/standardstreams.h"
#include "regions/cmdline.h"
#include "regions/console.h"
#include "regions/messages.h"
#include "regions/overlap.h"
#include "regions/overlapindex.h"
#include "regions/regioninput.h"
#include "regions/regionfile.h"

namespace {

// Shares its signature with PrintHelp, as both are handed to TakeCommandLine. The order shown here
// is the one main reads by offset from first: counts at 0 and 1, the factor at 2, region files
// from 3 on.
void PrintUsage(const char* program) {
    std::printf(
        "usage: %s <maxnumRegions> <maxlenregion> <overlapfactor> <Regionfile1> <Regionfile2> "
        "...\n",
        program);
}

void PrintHelp(const char* program) {
    PrintUsage(program);
    // The text is itself the printf format and has no arguments, so a percent sign added to it
    // must be doubled. The threshold is strict: with factor 0.5 and regions of 10 and 20 bases the
    // limit is 5, so 6 bases are reported and 5 are not.
    std::printf(
        "\n"
        "Reads the regions of the region files (FASTA-like: '>' header lines, then bases A, C,\n"
        "G, T) and reports every pair of regions in which the end of one, as read, equals the\n"
        "start of the other, as read or reverse complemented, over more than <overlapfactor>\n"
        "times the shorter region's length. Each such pair is printed and written as a merge\n"
        "action to the file specsfile in the current directory (or FILE of --specs), for\n"
        "regionmerge.\n"
        "\n"
        "Arguments:\n"
        "  <maxnumRegions>  the most regions the files may hold in all (more is an error)\n"
        "  <maxlenregion>   the most bases kept per region; the rest of a region is dropped\n"
        "  <overlapfactor>  a pair is reported when its overlap is longer than this fraction\n"
        "                   of the shorter region (0: any overlap; 1 or more: none)\n"
        "  <Regionfile..>   one or more region files, read in this order; regions are numbered\n"
        "                   0, 1, 2, ... across them\n"
        "\n"
        "Options (before the arguments):\n"
        "  -h, --help      print this text and exit\n"
        "  --version       print the version and exit\n"
        "  --pairwise      compare every pair of regions in turn instead of searching the\n"
        "                  index (the same output, in quadratic time; for checks)\n"
        "  --stats         print counters of the indexed search on standard error\n"
        "  --both-strands  also try the first region reverse complemented, then the\n"
        "                  second as read (written with the left orientation r)\n"
        "  --specs FILE    write the merge actions to FILE (default: specsfile; - for\n"
        "                  standard output, the console lines then go to standard error)\n"
        "  --skip-invalid  leave out every region holding a letter other than A, C, G, T\n"
        "                  (N, IUPAC codes, ...) instead of stopping; the regions after it\n"
        "                  are numbered without it, so give regionmerge --skip-invalid too\n"
        "\n"
        "Region files may be gzip-compressed; - reads one of them from standard input.\n"
        "A region longer than <maxlenregion> keeps its first <maxlenregion> bases (a warning\n"
        "on standard error says how many were cut and the longest length).\n"
        "\n"
        "Exit status: 0 on success, 1 on any error (the merge-action file is then left as it\n"
        "was).\n");
}

}  // namespace

// Settles the streams and checks the paths first, then reads all regions, and opens the output
// only after that. The merge actions take their final name in the last step, so a run that fails
// earlier leaves an existing file as it was.
int main(int argc, char** argv) {
    GuardStandardStreams();
    // Must precede the first message, since Problem puts this name in front of its text.
    SetProgramName("overlapfind");
    ExitWhenOutOfMemory(STDOUT_FILENO);
    std::vector<std::string> options;
    const int first = TakeCommandLine(argc, argv, "overlapfind",
                                      {"--pairwise", "--stats", "--both-strands", "--skip-invalid"}, {"--specs"},
                                      PrintHelp, PrintUsage, options);
    const std::string specsPath = OptionValue(options, "--specs", "specsfile");
    // specsPath stays as the user gave it, for the checks and messages; specsOpened is what gets
    // opened. The console is settled before the first FailOnStandardOutput below, which prints
    // there.
    const std::string specsOpened = MoveConsoleOffStandardOutput(specsPath);  // "-": standard output
    int maxnumRegions = 0, maxlenregion = 0;
    ParseCounts(argv[first], argv[first + 1], maxnumRegions, maxlenregion);
    // Rounding to float decides borderline pairs: 0.7 becomes about 0.69999999, so for 10 bases
    // the limit is just under 7 and an overlap of 7 qualifies. Kept as a double, 0.7 would give
    // exactly 7 and reject it.
    OVERLAPFACTOR = static_cast<float>(std::strtod(argv[first + 2], nullptr));

    const std::vector<std::string> regionFiles(argv + first + 3, argv + argc);
    KeepConsoleOffOutput(specsPath);
    const std::string twice = StandardInputTwice(regionFiles);
    if (!twice.empty()) FailOnStandardOutput(twice);
    // Tested before any reading, because committing the output would put merge actions in place of
    // a region file.
    if (OutputIsAnInput(specsPath, regionFiles))
        FailOnStandardOutput(Problem(specsPath, kOutputOverInput));

    RegionTable table;
    RegionReadOptions reading;
    reading.skipInvalid = HasOption(options, "--skip-invalid");
    // The position of a region in table.seqs is the number printed on the console and written in
    // the merge actions.
    ReadRegions(regionFiles, maxnumRegions, maxlenregion, reading, table);

    OutputFile out;
    if (!TryOpenOutput(out, specsOpened)) FailOnStandardOutput(Problem(specsPath, out.failure));
    // Only borrowed: out owns the stream, and specs is cleared again before the commit.
    specs = out.f;
    OverlapIndexStats stats;
    PairSearchSettings settings;
    // Indexed is a request: with a factor of 0 or less FindOverlappingPairs runs the pairwise loop
    // anyway.
    settings.search = HasOption(options, "--pairwise") ? PairSearch::Pairwise : PairSearch::Indexed;
    settings.bothStrands = HasOption(options, "--both-strands");
    FindOverlappingPairs(table.seqs, OVERLAPFACTOR, settings, Console(), specs, &stats);
    // The pairwise loop counts pairs alone, so the other counters are then 0. In an indexed search
    // compared never exceeds hits: a hit no longer than the best already found, or one where two
    // runs meet, needs no comparison of bases.
    if (HasOption(options, "--stats"))
        std::fprintf(stderr,
                     "levels %llu keys %llu probes %llu hits %llu compared %llu pairs %llu\n",
                     static_cast<unsigned long long>(stats.levels),
                     static_cast<unsigned long long>(stats.keys),
                     static_cast<unsigned long long>(stats.probes),
                     static_cast<unsigned long long>(stats.hits),
                     static_cast<unsigned long long>(stats.compared),
                     static_cast<unsigned long long>(stats.pairs));
    // Written even when no pair qualified, so an empty result is a file holding just this line.
    std::fputs("END\n", specs);
    specs = nullptr;
    FailIfStandardOutputBroken();  // before the output file takes its name
    if (!TryCommitOutput(out))
        FailOnStandardOutput(
            Problem(specsPath, std::string("cannot write: ") + std::strerror(out.error)));
    return 0;
}
