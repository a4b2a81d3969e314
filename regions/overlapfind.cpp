// overlapfind: finds the pairs of regions whose ends overlap and writes the merge actions to
// specsfile.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "regions/cmdline.h"
#include "regions/messages.h"
#include "regions/overlap.h"
#include "regions/pendingfile.h"
#include "regions/regionfile.h"

#ifndef SUITE_VERSION
#define SUITE_VERSION "unknown"
#endif

namespace {

void PrintUsage(const char* program) {
    std::printf(
        "usage: %s <maxnumRegions> <maxlenregion> <overlapfactor> <Regionfile1> <Regionfile2> "
        "...\n",
        program);
}

void PrintHelp(const char* program) {
    PrintUsage(program);
    std::printf(
        "\n"
        "Reads the regions of the region files (FASTA-like: '>' header lines, then bases A, C,\n"
        "G, T) and reports every pair of regions in which the end of one, as read, equals the\n"
        "start of the other, as read or reverse complemented, over more than <overlapfactor>\n"
        "times the shorter region's length. Each such pair is printed and written as a merge\n"
        "action to the file specsfile in the current directory, for regionmerge.\n"
        "\n"
        "Options (before the arguments):\n"
        "  --help      print this text and exit\n"
        "  --version   print the version and exit\n"
        "\n"
        "Exit status: 0 on success, 1 on any error (specsfile is then left as it was).\n");
}

}  // namespace

int main(int argc, char** argv) {
    SetProgramName("overlapfind");
    std::vector<std::string> options;
    const int first = TakeOptions(argc, argv, {"--help", "--version"}, options);
    if (HasOption(options, "--help")) {
        PrintHelp(argv[0]);
        return 0;
    }
    if (HasOption(options, "--version")) {
        std::printf("overlapfind (wordscan suite) %s\n", SUITE_VERSION);
        return 0;
    }
    if (argc - first < 4) {
        PrintUsage(argv[0]);
        return 1;
    }
    int maxnumRegions = 0, maxlenregion = 0;
    ParseCounts(argv[first], argv[first + 1], maxnumRegions, maxlenregion);
    OVERLAPFACTOR = static_cast<float>(std::strtod(argv[first + 2], nullptr));

    RegionTable table;
    ReadRegions(std::vector<std::string>(argv + first + 3, argv + argc), maxnumRegions,
                maxlenregion, false, table);

    PendingFile out;
    if (!CreatePendingFile("specsfile", out))
        Fail(Problem("specsfile", std::string("cannot create: ") + std::strerror(out.error)));
    specs = out.stream;
    const int count = static_cast<int>(table.seqs.size());
    for (int l = 0; l < count; ++l)
        for (int m = l + 1; m < count; ++m)
            ComparePairOfRegions(table.seqs[l].c_str(), table.seqs[m].c_str(), l, m);
    std::fputs("END\n", specs);
    specs = nullptr;
    if (!CommitPendingFile(out))
        Fail(Problem("specsfile", std::string("cannot write: ") + std::strerror(out.error)));
    return 0;
}
