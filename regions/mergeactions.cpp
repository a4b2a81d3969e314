// The merge actions that regionmerge reads.
#include "regions/mergeactions.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "regions/messages.h"

namespace {

// Reads one line without its '\n'. Returns false at the end of the file (nothing read), and
// sets *tooLong (and stops reading) once the line holds more than kMaxActionLineBytes.
bool ReadLine(RegionInput& in, std::string& line, bool* tooLong) {
    line.clear();
    int c;
    // Tells an empty line (true, with line empty) from the end of the file (false). A last line
    // without '\n' is still returned.
    bool any = false;
    while ((c = NextByte(in)) >= 0) {
        any = true;
        if (c == '\n') return true;
        // Tested after the newline and before the byte is stored: a line of exactly
        // kMaxActionLineBytes passes, and one more byte is refused.
        if (line.size() == kMaxActionLineBytes) {
            *tooLong = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    return any;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A blank or empty line gives an empty word, which ReadActions refuses.
std::string FirstWord(const std::string& line) {
    size_t a = 0;
    while (a < line.size() && IsSpace(line[a])) ++a;
    size_t b = a;
    while (b < line.size() && !IsSpace(line[b])) ++b;
    return line.substr(a, b - a);
}

void SkipBlanks(const std::string& s, size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// A decimal integer with an optional sign after any run of blanks or tabs; values beyond the
// range of long long saturate at +-LLONG_MAX (they are refused later as out of range).
bool ReadInteger(const std::string& s, size_t& pos, long long& value) {
    SkipBlanks(s, pos);
    // Parsing moves p, so a failure leaves value untouched and pos no further than the skipped
    // blanks.
    size_t p = pos;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    long long v = 0;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p) {
        const int digit = s[p] - '0';
        // The test comes before the multiplication, which could otherwise overflow. With v =
        // 922337203685477580, a digit 7 gives exactly LLONG_MAX, while a digit 8 lowers the limit
        // to ...579 and saturates. Once there, v exceeds the limit for every further digit and
        // stays put.
        v = v > (LLONG_MAX - digit) / 10 ? LLONG_MAX : v * 10 + digit;
    }
    pos = p;
    // v is at most LLONG_MAX, so its negation fits as well.
    value = negative ? -v : v;
    return true;
}

// The next character that is neither a blank nor a tab.
bool ReadCharacter(const std::string& s, size_t& pos, char& c) {
    // The blanks are optional, so fields may touch: "3 7fr12" reads as 3, 7, f, r and 12.
    SkipBlanks(s, pos);
    if (pos >= s.size()) return false;
    c = s[pos++];
    return true;
}

ActionResult Refuse(std::string message) {
    ActionResult r;
    r.ok = false;
    r.message = std::move(message);
    return r;
}

}  // namespace

ActionResult ReadActions(RegionInput& in, const std::string& path, std::vector<Action>& actions) {
    actions.clear();
    std::string line;
    long lineNo = 0;
    bool tooLong = false;
    // Each pass takes a keyword line and its data line, and lineNo advances with each line read so
    // that messages name the right one. A refusal leaves the actions read so far in the list.
    while (ReadLine(in, line, &tooLong)) {
        ++lineNo;
        // Must come before the text is looked at: line then holds just the first part of the line,
        // and the input stands in the middle of it.
        if (tooLong) return Refuse(Problem(path, lineNo, "line too long"));
        if (line.find("END") != std::string::npos) break;
        const std::string keyword = FirstWord(line);
        if (keyword.empty()) return Refuse(Problem(path, lineNo, "keyword line holds no word"));
        Action a;
        a.kind = keyword.find("merge") != std::string::npos ? ActionKind::Merge
                                                            : ActionKind::Removal;
        // lineNo has not advanced yet, so this message names the keyword line.
        if (!ReadLine(in, line, &tooLong))
            return Refuse(Problem(path, lineNo, "keyword line '" + keyword +
                                                    "' without its data line"));
        a.dataLine = ++lineNo;
        if (tooLong) return Refuse(Problem(path, lineNo, "line too long"));
        size_t pos = 0;
        if (a.kind == ActionKind::Merge) {
            // The || chain runs left to right and stops at the first failure, so pos moves through
            // the fields in file order. Text after the overlap is not looked at.
            if (!ReadInteger(line, pos, a.region1) || !ReadInteger(line, pos, a.region2) ||
                !ReadCharacter(line, pos, a.orientation1) ||
                !ReadCharacter(line, pos, a.orientation2) || !ReadInteger(line, pos, a.overlap))
                return Refuse(Problem(path, lineNo,
                                      "merge data line without all its fields (left index, right "
                                      "index, two orientations, overlap)"));
        } else if (!ReadInteger(line, pos, a.region1)) {
            return Refuse(Problem(path, lineNo, "removal data line without its region index"));
        }
        actions.push_back(a);
    }
    return ActionResult();
}

ActionResult ValidateActions(const std::vector<Action>& actions, const std::string& path,
                             const std::vector<std::string>& seqs, std::vector<char>& outputFlags) {
    const long long count = static_cast<long long>(seqs.size());
    outputFlags.assign(seqs.size(), 1);
    for (const Action& a : actions) {
        // A saturated index is refused here too. This must precede the use of region1 as an index
        // on the flags.
        if (a.region1 < 0 || a.region1 >= count)
            return Refuse("Invalid region in spec file specified\n");
        outputFlags[a.region1] = 0;
        // A removal leaves region2 at its default 0; going on would clear the flag of region 0 for
        // no reason.
        if (a.kind != ActionKind::Merge) continue;
        if (a.region2 < 0 || a.region2 >= count)
            return Refuse("Invalid region in spec file specified\n");
        outputFlags[a.region2] = 0;
        if (a.overlap < 0)
            return Refuse(Problem(path, a.dataLine,
                                  "overlap " + std::to_string(a.overlap) + " is negative"));
        for (long long r : {a.region1, a.region2}) {
            // An overlap equal to the whole region passes: 10 on a region of 10 bases is accepted,
            // 11 is refused. FindChains relies on this bound when it narrows the overlap to 32
            // bits.
            if (a.overlap > static_cast<long long>(seqs[r].size()))
                return Refuse(Problem(path, a.dataLine,
                                      "overlap " + std::to_string(a.overlap) +
                                          " is longer than region " + std::to_string(r) + " (" +
                                          std::to_string(seqs[r].size()) + " bases)"));
        }
    }
    return ActionResult();
}
