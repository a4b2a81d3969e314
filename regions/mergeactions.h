// The merge actions that regionmerge reads: a list of two-line actions (a keyword line, then a
// data line) ended by a line "END".
#ifndef REGIONS_MERGEACTIONS_H
#define REGIONS_MERGEACTIONS_H

#include <string>
#include <vector>

#include "regions/regioninput.h"

// An action line holds a word or five short fields; a line beyond this (1 MiB) is no action
// file, and is refused before it fills the memory.
constexpr size_t kMaxActionLineBytes = size_t(1) << 20;

enum class ActionKind : unsigned char { Merge, Removal };

struct Action {
    long long region1 = 0;    // merge: left region index; removal: the region index
    long long region2 = 0;    // merge: right region index
    long long overlap = 0;    // merge: number of overlapping bases
    long dataLine = 0;        // line number of the data line, for messages
    ActionKind kind = ActionKind::Removal;
    char orientation1 = 'f';  // merge: 'f' as read, any other character reverse complement
    char orientation2 = 'f';
};

// Outcome of a step that can refuse its input: ok, or the message to print.
struct ActionResult {
    bool ok = true;
    std::string message;  // ends with '\n' when set
};

// Reads the actions. A line holding "END" anywhere ends the list, as does the end of the file;
// a data line is never tested for it. The first blank-delimited word of a keyword line makes a
// merge action if it holds "merge" anywhere, a removal otherwise. In a data line fields are
// separated by runs of blanks or tabs: a merge reads left index, right index, two orientation
// characters and the overlap; a removal reads one index. Lines of up to kMaxActionLineBytes
// (newline not counted) are read whole.
// Refused, with a message naming the input (name) and line: a keyword line with no word, a
// keyword line that ends the file without its data line, a data line without all its fields, a
// longer line ("line too long"). A read error ends the run with the reader's message.
ActionResult ReadActions(RegionInput& in, const std::string& name, std::vector<Action>& actions);

// Checks the actions in file order against the regions read, before anything is written: every
// index at least 0 and below the number of regions ("Invalid region in spec file specified\n"),
// and every merge overlap at least 0 and at most the length of each of its two regions.
// outputFlags gets one flag per region, cleared for every region that an action names.
ActionResult ValidateActions(const std::vector<Action>& actions, const std::string& path,
                             const std::vector<std::string>& seqs, std::vector<char>& outputFlags);

#endif
