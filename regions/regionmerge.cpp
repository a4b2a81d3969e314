// regionmerge: applies merge actions to a set of regions and writes filteredOutput.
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
#include "regions/chainoutput.h"
#include "regions/chains.h"
#include "regions/cmdline.h"
#include "regions/combine.h"
#include "regions/console.h"
#include "regions/mergeactions.h"
#include "regions/messages.h"
#include "regions/regionfile.h"
#include "regions/regioninput.h"

namespace {

// Applies a list of merge and removal actions to the regions of some files and writes the
// resulting records to one output. main takes the command line, reads the actions, then the
// regions, checks the one against the other, and only then opens the output, which is committed
// last. ValidateActions fills the flags by which WriteMerges picks the regions to copy as read;
// with --chains, FindChains and WriteChains work from the actions instead. Sequences stay coded in
// the table and are decoded only for writing.
void PrintUsage(const char* program) {
    std::printf(
        "usage: %s <maxnumRegions> <maxlenregion> <specsfile> <Regionfile1> <Regionfile2> ...\n",
        program);
}

// The long text is itself the format string of printf, so a percent sign added to it has to be
// doubled.
void PrintHelp(const char* program) {
    PrintUsage(program);
    std::printf(
        "\n"
        "Applies the merge and removal actions of <specsfile> (as written by overlapfind) to the\n"
        "regions of the region files, which must be the files, in the same order and with the\n"
        "same <maxlenregion>, that overlapfind read. Writes the file filteredOutput in the\n"
        "current directory (or FILE of --output): every region that no action names, with its\n"
        "header, then one merged sequence per merge action.\n"
        "\n"
        "Arguments:\n"
        "  <maxnumRegions>  the most regions the files may hold in all (more is an error)\n"
        "  <maxlenregion>   the most bases kept per region, as given to overlapfind\n"
        "  <specsfile>      the merge actions, such as the specsfile overlapfind wrote\n"
        "  <Regionfile..>   the region files overlapfind read, in the same order\n"
        "\n"
        "Options (before the arguments):\n"
        "  -h, --help     print this text and exit\n"
        "  --version      print the version and exit\n"
        "  --output FILE  write the regions to FILE (default: filteredOutput; - for standard\n"
        "                 output, the console lines then go to standard error)\n"
        "  --skip-invalid leave out every region holding a letter other than A, C, G, T, as\n"
        "                 overlapfind --skip-invalid does (each is named on standard error);\n"
        "                 needed whenever overlapfind was given it, for the same numbering\n"
        "  --chains       follow chains of overlaps into one merged sequence per chain, each\n"
        "                 region in at most one chain, joined at most once at each end (the\n"
        "                 longest overlap first, ties in file order; a cycle is cut at its\n"
        "                 weakest overlap); writes a record per chain, with the header\n"
        "                 > Chain of NAME (f) and NAME (r) with overlap D and ...\n"
        "                 (f as read, r reverse complemented, D the bases shared with the\n"
        "                 region before), oriented as its lowest-indexed region is read,\n"
        "                 then every region no junction joined, as read. A region lying\n"
        "                 wholly inside another has no end-to-end overlap: it stays alone.\n"
        "\n"
        "The region files and <specsfile> may be gzip-compressed; - reads one of them from\n"
        "standard input.\n"
        "\n"
        "Exit status: 0 on success, 1 on any error (the output file is then left as it was).\n");
}

// Names are kept as the input held them and may contain a NUL or a percent sign, so they are
// written by length and never as a format.
void WriteBytes(FILE* out, const std::string& s) { std::fwrite(s.data(), 1, s.size(), out); }

// Every region that no action names, as read, then one merged sequence per merge action.
void WriteMerges(FILE* out, const std::vector<Action>& actions,
                 const std::vector<char>& outputFlags, const RegionTable& table) {
    // Names are read by the same index as the sequences, so the table must have been read with
    // storeNames.
    for (size_t i = 0; i < table.seqs.size(); ++i)
        if (outputFlags[i]) WriteRegionRecord(out, table.names[i], table.seqs[i]);
    std::string merged;
    for (const Action& a : actions) {
        // An action of another kind writes no record of its own; it affects this output only
        // through outputFlags.
        if (a.kind != ActionKind::Merge) continue;
        std::fputs("> Merge of ", out);
        WriteBytes(out, table.names[a.region1]);
        std::fprintf(out, " (%c) and ", a.orientation1);
        WriteBytes(out, table.names[a.region2]);
        std::fprintf(out, " (%c) with overlap %lld\n", a.orientation2, a.overlap);
        // An inconsistent merge ends the run; the temporary file is then removed at exit.
        if (!TryCombineOverlappingStrings(table.seqs[a.region1], a.orientation1,
                                          table.seqs[a.region2], a.orientation2, a.overlap,
                                          merged))
            FailOnStandardOutput(
                "Found inconsistency between specs file and regions\nAborting...\n");
        // Only the merged copy is decoded. The table keeps its codes, so a later action can use
        // the same region again, and merged is refilled for each action.
        DecodeSequence(merged);
        WriteBytes(out, merged);
        std::fputc('\n', out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    GuardStandardStreams();
    SetProgramName("regionmerge");
    ExitWhenOutOfMemory(STDOUT_FILENO);
    std::vector<std::string> options;
    // first is the index in argv where the plain arguments begin: the two counts, the actions
    // file, then the region files.
    const int first = TakeCommandLine(argc, argv, "regionmerge", {"--skip-invalid", "--chains"},
                                      {"--output"}, PrintHelp, PrintUsage, options);
    // outputPath is the name as the user gave it, used in messages and checks; outputOpened below
    // is what is opened at the end.
    const std::string outputPath = OptionValue(options, "--output", "filteredOutput");
    const std::string outputOpened = MoveConsoleOffStandardOutput(outputPath);  // "-": standard output
    int maxnumRegions = 0, maxlenregion = 0;
    ParseCounts(argv[first], argv[first + 1], maxnumRegions, maxlenregion);

    // All actions are read before any region.
    const std::string actionsPath = argv[first + 2];
    const std::vector<std::string> regionFiles(argv + first + 3, argv + argc);
    // The checks below must cover the actions file as well: "-" for it and again for a region file
    // makes two uses of standard input. regionFiles stays separate because its order sets the
    // region indexes.
    std::vector<std::string> inputs = regionFiles;
    inputs.push_back(actionsPath);
    KeepConsoleOffOutput(outputPath);
    const std::string twice = StandardInputTwice(inputs);
    if (!twice.empty()) FailOnStandardOutput(twice);
    // Tested before any input is read, so a run that would write over its own input ends early.
    if (OutputIsAnInput(outputPath, inputs))
        FailOnStandardOutput(Problem(outputPath, kOutputOverInput));
    RegionInput actionsFile;
    // A directory can be opened but not read, so EISDIR gets its own wording.
    if (const int err = OpenRegionInput(actionsFile, actionsPath))
        FailOnStandardOutput(Problem(actionsPath, std::string(err == EISDIR ? "cannot read: "
                                                                            : "cannot open: ") +
                                                      std::strerror(err)));
    std::vector<Action> actions;
    const ActionResult read = ReadActions(actionsFile, InputName(actionsPath), actions);
    // Closed before the result is looked at, so both outcomes release the input.
    CloseRegionInput(actionsFile);
    if (!read.ok) FailOnStandardOutput(read.message);
    std::fprintf(Console(), "%d actions read\n", static_cast<int>(actions.size()));

    RegionTable table;
    RegionReadOptions reading;
    // Both ways of writing are handed this table, and WriteMerges looks up names without testing
    // that they were stored.
    reading.storeNames = true;
    // Skipping shifts the indexes: if region 1 of 0, 1, 2 is left out, the old region 2 becomes 1.
    // Actions made with a different setting would then name other regions.
    reading.skipInvalid = HasOption(options, "--skip-invalid");
    // The count it returns isn't needed, and a failed read ends the process inside the call.
    ReadRegions(regionFiles, maxnumRegions, maxlenregion, reading, table);

    std::vector<char> outputFlags;
    // Needs the regions as well as the actions, so it can't run while the actions are read. It
    // also comes before FindChains and WriteMerges, which use action indexes to reach into the
    // table.
    const ActionResult valid = ValidateActions(actions, actionsPath, table.seqs, outputFlags);
    if (!valid.ok) FailOnStandardOutput(valid.message);
    std::vector<Chain> chains;
    const bool chained = HasOption(options, "--chains");
    if (chained) {
        ChainCounts counts;
        const ActionResult found = FindChains(actions, table.seqs, chains, counts);
        if (!found.ok) FailOnStandardOutput(found.message);
        // Goes to standard error, which keeps it out of the records even when they are written to
        // standard output.
        std::fputs(ChainSummary(chains, counts).c_str(), stderr);
    }

    OutputFile pending;
    // Opened only now, so bad arguments, actions or regions end the run before there is any output
    // to undo.
    if (!TryOpenOutput(pending, outputOpened))
        FailOnStandardOutput(Problem(outputPath, pending.failure));
    FILE* out = pending.f;
    // WriteChains gets no outputFlags: with --chains, which regions are written as read depends on
    // the chains, not on the actions naming them.
    if (chained) WriteChains(out, chains, actions, table);
    else WriteMerges(out, actions, outputFlags, table);
    FailIfStandardOutputBroken();  // before the output file takes its name
    // WriteMerges tests none of its writes, so a failure such as a full disk is left to be
    // reported here, and status 0 is returned only after the commit succeeds.
    if (!TryCommitOutput(pending))
        FailOnStandardOutput(Problem(outputPath,
                                     std::string("cannot write: ") + std::strerror(pending.error)));
    return 0;
}
