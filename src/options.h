// Options the scorers take before their positional arguments, including the options of the
// FASTA form, in which the scorer counts words itself from a query and a target FASTA.
#ifndef OPTIONS_H
#define OPTIONS_H

#include <cstdint>
#include <string>

struct ScorerOptions {
    int threads = 0;  // 0: every CPU this process may run on
    double pseudocount = 0;  // added to every background count (both forms)

    // FASTA form, chosen by --query and --target; it takes no positional arguments.
    bool fastaMode = false;
    std::string query, target;  // FASTA files; "-" is standard input
    int k = 6;                  // word length
    int markovlen = 1;          // background word length
    uint64_t window = 500;      // window length W
    bool windowGiven = false;   // -w was given
    uint64_t shift = 0;         // window shift S; 0 until parsed: the window length
    std::string weights;        // weight table of the masked scorers
    std::string output = "-";   // bedGraph output
    std::string svg;            // score profile picture; empty: none
    bool bothStrands = false;   // --strand both: the query reverse complemented as well
    std::string hits;           // BED file of the hits; empty: none
    double minZ = 4;            // robust z a window needs to be part of a hit
    int nullShuffles = -1;      // shuffles of each query in the null of the hits; -1: the default
    uint64_t seed = 0x5eed;     // of the shuffles
    bool seedGiven = false;
    std::string zTrack;         // bedGraph of the composition-corrected z; empty: none
    std::string hitSpool;       // the hits' spool written as a file (for a later --hits-from)
    std::string hitsFrom;       // list of spools to call hits from instead of scanning
    std::string targetName;     // with hitsFrom: the target's file name on the report
    std::string best;           // BED of the best query of each region of hits; empty: none
    bool endWindow = false;     // one last window ending at each record's end where bases are left out
    std::string report;         // HTML page of the run and its hits; empty: none
    int digits = 4;             // decimals of the bedGraph scores
    bool digitsGiven = false;
    std::string bigwig;         // prefix of one bigWig file per query; empty: none
    std::string sizes;          // the target's record sizes; empty: none
    std::string splitTracks;    // directory of one bedGraph per query; empty: none
    uint64_t svgRecords = 100;  // the most records the picture draws (highest scores); 0: all
    bool svgSharedScale = false;  // one score axis for all panels of the picture
    bool kGiven = false;        // -k was given
    std::string spaced;         // spaced-word patterns or a preset name; empty: contiguous words
    bool maskQueryRepeats = false;  // leave the words over the query's simple repeats out
};

// Consumes leading options and returns the index of the first positional argument. `usage` is
// the positional form's usage line (a printf format taking argv[0]); `masked` adds --weights.
// -h and --help print the usage, the arguments and the options, then exit 0; an unknown option
// (not a number, -gbkg or -diag) or a faulty one ends the run.
int ParseScorerOptions(int argc, char** argv, const char* usage, bool masked, ScorerOptions& opt);

// Warns on standard error about every argument from argv[from] on that is one of the options:
// after the positional arguments it is not read, and a stored command line may carry such
// trailing arguments, so they are not refused.
void WarnLateScorerOptions(int argc, char** argv, int from, bool masked);

// The CPUs this process may run on.
int AvailableCpus();

#endif
