// Region files and base codes, shared by overlapfind and regionmerge.
//
// Sequences are held as strings of the code characters '0' to '3' (A, C, G, T). Both tools read
// their region files through ReadRegions, so they number the regions identically: the region
// index is the only identity by which the merge actions name regions.
#ifndef REGIONS_REGIONFILE_H
#define REGIONS_REGIONFILE_H

#include <string>
#include <vector>

// Code character of a base letter (A/a '0', C/c '1', G/g '2', T/t '3'), or 0 for any other byte.
inline char BaseCode(unsigned char byte) {
    switch (byte) {
        case 'A': case 'a': return '0';
        case 'C': case 'c': return '1';
        case 'G': case 'g': return '2';
        case 'T': case 't': return '3';
        default: return 0;
    }
}

// Complement of a code character ('0' <-> '3', '1' <-> '2'), or 0 for any other character.
inline char ComplementCode(char code) {
    switch (code) {
        case '0': return '3';
        case '1': return '2';
        case '2': return '1';
        case '3': return '0';
        default: return 0;
    }
}

// The regions of one run, indexed by region index (0-based, in reading order across all files).
struct RegionTable {
    std::vector<std::string> seqs;   // coded sequences, at most maxlenregion bases each
    std::vector<std::string> names;  // header texts kept whole; filled only when asked for
    // Regions left out for holding a letter other than A, C, G, T (skipInvalid): they take no
    // index. Their names are kept only with the names of the table.
    struct Skipped {
        std::string name;
        std::string file;  // as messages name it
        long line = 0;     // of its header
    };
    std::vector<Skipped> skipped;
    size_t cut = 0;      // regions longer than maxlenregion, cut to it
    size_t longest = 0;  // bases (bytes other than line ends) of the longest region read
};

struct RegionReadOptions {
    bool storeNames = false;
    // A region holding any byte that is no base, before or after maxlenregion, is left out
    // instead of ending the run.
    bool skipInvalid = false;
};

// Outcome of reading: ok, or the message the tools print.
struct RegionReadResult {
    bool ok = true;
    std::string message;  // set when !ok, ends with '\n'
    std::string detail;   // for an invalid byte in a region: where it stands, ends with '\n'
};

// A header is a name: one longer than this (256 MiB) is refused before it fills the memory.
// Sequence lines have no bound: a region keeps at most maxlenregion bases of them.
constexpr size_t kMaxHeaderBytes = size_t(256) << 20;

// Reads the region files in order into table (cleared first). A '>' anywhere starts a header
// that runs to the next '\n' or '\r'; its line end opens the next region, while a header cut off
// by the end of its file opens none. Line ends outside headers are skipped. Bases at the top of
// a later file continue the last region of the file before. A region keeps its first
// maxlenregion bases; later bytes of a full region are dropped without being looked at.
// Files may be gzip, and "-" is standard input (regions/regioninput).
// Failures: a file that can't be opened or read, a header longer than kMaxHeaderBytes
// ("line too long"), an invalid byte in a region that is not full (unless skipInvalid),
// more completed headers than maxnumRegions, and bases before the first header of the run.
// Prints nothing; a compressed file found corrupt or cut ends the process with its message.
RegionReadResult TryReadRegions(const std::vector<std::string>& paths, int maxnumRegions,
                                int maxlenregion, const RegionReadOptions& options,
                                RegionTable& table);
RegionReadResult TryReadRegions(const std::vector<std::string>& paths, int maxnumRegions,
                                int maxlenregion, bool storeNames, RegionTable& table);

// Prints "Will read at most ..." before and the region count after reading with TryReadRegions
// on the console (regions/console), and returns the number of regions. On standard error: the
// regions skipped (their count; with names stored, each by name too) and one warning for the
// regions cut to maxlenregion. A failure prints its message on the console (and the detail of
// an invalid byte on standard error) and ends the process with status 1 before any output file
// exists.
int ReadRegions(const std::vector<std::string>& paths, int maxnumRegions, int maxlenregion,
                const RegionReadOptions& options, RegionTable& table);

// Writes the reverse complement of the coded string source into target (at least
// strlen(source) + 1 bytes), NUL-terminated. A character outside '0' to '3' prints
// "Internal error in reverse...aborting\n" and ends the process with status 1.
void Reverse(const char* source, char* target);

// The reverse complement of a coded string, through Reverse.
std::string ReverseComplement(const std::string& coded);

// Rewrites a coded string in place into the letters A, C, G, T. Any other character prints
// "Internal error: invalid character encountered\n" and ends the process with status 1.
void DecodeSequence(char* coded);
void DecodeSequence(std::string& coded);

// Converts a count argument (maxnumRegions, maxlenregion) like strtol in base 10 without an error
// test: text that is no number reads as 0. Returns false for values below 0 or above INT_MAX.
bool ParseCountArgument(const char* text, int& value);

#endif
