// Region files and base codes.
#include "regions/regionfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regions/console.h"
#include "regions/messages.h"
#include "regions/regioninput.h"

namespace {

// Turns the bytes of the region files into a table of coded sequences, and converts between
// letters, codes and reverse complements. ReadRegions wraps TryReadRegions with console lines,
// warnings and the exit on failure. TryReadRegions feeds each byte to one RegionReader, whose
// header flag and open region decide what the byte means, while a LineCounter beside it supplies
// positions for messages. The reader outlives each file, so a region can span two files, and the
// last region is closed only after the last file.
RegionReadResult Failure(std::string message) {
    RegionReadResult r;
    r.ok = false;
    r.message = std::move(message);
    return r;
}

// The byte itself is printed, whatever it is.
std::string InvalidCharacter(unsigned char byte) {
    std::string msg = "Invalid character ";
    msg.push_back(static_cast<char>(byte));
    msg += " encountered in data file ... Aborting\n";
    return msg;
}

// Counts lines and columns for messages: a line ends at '\n', at '\r' followed by '\n', or at a
// lone '\r'.
struct LineCounter {
    long line = 1;
    long column = 0;  // of the byte last taken
    // Set while the byte last taken was '\r', so that a '\n' right after it isn't counted as a
    // second line end.
    bool afterCR = false;
    void Take(unsigned char byte) {
        if (byte == '\n') {
            if (!afterCR) ++line;
            afterCR = false;
            column = 0;
        } else if (byte == '\r') {
            ++line;
            afterCR = true;
            column = 0;
        } else {
            afterCR = false;
            ++column;
        }
    }
};

// A byte as a message shows it: the letter itself, or its octal code.
std::string ShownByte(unsigned char byte) {
    // A space, a control byte or anything from 127 up would be invisible or garbled in a message:
    // a tab (9) becomes "byte \011".
    if (byte > ' ' && byte < 127) return std::string("'") + static_cast<char>(byte) + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", byte);
    return std::string("byte ") + buf;
}

// A region's name in a message, its length kept within a line.
std::string ShownName(const std::string& name) {
    const size_t most = 120;
    return "\"" + (name.size() <= most ? name : name.substr(0, most) + "...") + "\"";
}

// The reading of one run: the open region and the header being read carry over from one file
// to the next.
struct RegionReader {
    // Unsigned copies of the two arguments for comparing with sizes; maxnumRegions below keeps the
    // value as given, for the message.
    size_t limit = 0, maxRegions = 0;
    int maxnumRegions = 0;
    RegionReadOptions options;
    RegionTable* table = nullptr;
    // Points at the last element of table->seqs. Adding an element can move the strings, so the
    // pointer is cleared by CloseOpen and taken anew after each emplace_back.
    std::string* open = nullptr;  // the open region, none before the first completed header
    bool openInvalid = false;     // it holds a byte that is no base (skipInvalid)
    size_t openLength = 0;        // its bytes other than line ends, dropped ones included
    std::string openName, openFile;
    long openLine = 0;
    bool inHeader = false;
    std::string header;
    RegionReadResult failure;

    // Ends the open region: a skipped one gives its index back.
    void CloseOpen() {
        // The first header of a run and an input without regions both get here with nothing open.
        if (!open) return;
        if (openInvalid) {
            // The record is made before the entries go. Dropping the last sequence and, if stored,
            // the last name keeps both vectors in step, and the next region takes the freed index.
            table->skipped.push_back({options.storeNames ? openName : std::string(), openFile,
                                      openLine});
            table->seqs.pop_back();
            if (options.storeNames) table->names.pop_back();
        } else {
            open->shrink_to_fit();
            // A region of exactly the limit isn't cut: with a limit of 100, 100 bases leave the
            // count alone and 101 raise it.
            if (openLength > limit) ++table->cut;
            if (openLength > table->longest) table->longest = openLength;
        }
        open = nullptr;
    }

    // Takes one byte; false once the reading has failed (failure holds why).
    // line is the line the byte stands in, column its column.
    bool Take(unsigned char byte, const std::string& file, long line, long column) {
        // Inside a header only a line end has a meaning; a further '>' is part of the text.
        if (inHeader) {
            if (byte != '\n' && byte != '\r') {
                // Tested before the byte is added, so a header of exactly kMaxHeaderBytes still
                // passes.
                if (header.size() == kMaxHeaderBytes) return Fail(Problem(file, line, "line too long"));
                header.push_back(static_cast<char>(byte));
                return true;
            }
            // The header's line end opens the next region and is then skipped.
            inHeader = false;
            // Closing comes before the count test because a skipped region gives its place back:
            // with a maximum of 2, one kept and one skipped region leave room for another.
            CloseOpen();
            if (table->seqs.size() >= maxRegions)
                return Fail(Problem(file, line,
                                    "more than " + std::to_string(maxnumRegions) +
                                        " regions (maxnumRegions)"));
            table->seqs.emplace_back();
            open = &table->seqs.back();
            // The name is copied before the swap below, which moves the text into openName and
            // leaves the old buffer to be cleared at the next '>'.
            if (options.storeNames) table->names.push_back(header);
            openName.swap(header);
            openFile = file;
            openLine = line;
            openInvalid = false;
            openLength = 0;
            return true;
        }
        // The open region stays open until the header's line end. If the file ends before that,
        // bases at the top of the next file still go to this region.
        if (byte == '>') {
            inHeader = true;
            header.clear();
            return true;
        }
        if (byte == '\n' || byte == '\r') return true;
        // Nothing can hold the byte yet. A base letter is reported by its position, any other
        // byte, even a space, as an invalid character.
        if (!open)
            return Fail(BaseCode(byte) ? Problem(file, line, "bases before the first header")
                                       : InvalidCharacter(byte));
        // Counted before the tests that drop bytes, so that table->longest gives the real length
        // and not the cut one.
        ++openLength;
        if (openInvalid) return true;
        const bool full = open->size() >= limit;
        // With a limit of 4, the N of "ACGTN" is ignored here; under skipInvalid it goes on to
        // BaseCode and the whole region is left out.
        if (full && !options.skipInvalid) return true;  // a full region drops bytes unseen
        const char code = BaseCode(byte);
        if (!code) {
            if (options.skipInvalid) {
                openInvalid = true;
                return true;
            }
            failure.detail = Problem(file, line,
                                     "column " + std::to_string(column) + ": " +
                                         ShownByte(byte) + " in region " + ShownName(openName) +
                                         " is no base (A, C, G, T); --skip-invalid, given to "
                                         "both overlapfind and regionmerge, skips such regions");
            return Fail(InvalidCharacter(byte));
        }
        // Under skipInvalid a full region gets this far too; its base was only checked and isn't
        // kept.
        if (!full) open->push_back(code);
        return true;
    }

    // Returns false so that Take can record the failure and stop in one statement.
    bool Fail(std::string message) {
        failure.ok = false;
        failure.message = std::move(message);
        return false;
    }
};

}  // namespace

RegionReadResult TryReadRegions(const std::vector<std::string>& paths, int maxnumRegions,
                                int maxlenregion, const RegionReadOptions& options,
                                RegionTable& table) {
    table = RegionTable();
    RegionReader reader;
    // A negative count becomes 0 instead of wrapping to a huge size. A limit of 0 keeps regions
    // empty, and a maximum of 0 refuses the first completed header.
    reader.limit = maxlenregion < 0 ? 0 : static_cast<size_t>(maxlenregion);
    reader.maxRegions = maxnumRegions < 0 ? 0 : static_cast<size_t>(maxnumRegions);
    reader.maxnumRegions = maxnumRegions;
    reader.options = options;
    reader.table = &table;
    for (const std::string& path : paths) {
        RegionInput in;
        if (const int err = OpenRegionInput(in, path)) {
            if (err == EISDIR)
                return Failure(Problem(path, std::string("cannot read: ") + std::strerror(err)));
            return Failure("Error opening sequence data file " + path + " ... Aborting\n");
        }
        const std::string file = InputName(path);
        // A header cut off by the end of its file opens no region.
        reader.inHeader = false;
        LineCounter lines;
        const char* block = nullptr;
        size_t size = 0;
        bool going = true;
        while (going && NextRegionBlock(in, &block, &size)) {
            for (const char* p = block; p < block + size; ++p) {
                const unsigned char byte = static_cast<unsigned char>(*p);
                const long line = lines.line;
                lines.Take(byte);
                if (!reader.Take(byte, file, line, lines.column)) {
                    going = false;
                    break;
                }
            }
        }
        // Reached after a failed byte too, so the input is closed before the failure is returned.
        CloseRegionInput(in);
        if (!going) return reader.failure;
    }
    // No header follows the last region, so without this call it would never be skipped, counted
    // as cut or measured for longest.
    reader.CloseOpen();
    return RegionReadResult();
}

RegionReadResult TryReadRegions(const std::vector<std::string>& paths, int maxnumRegions,
                                int maxlenregion, bool storeNames, RegionTable& table) {
    RegionReadOptions options;
    options.storeNames = storeNames;
    return TryReadRegions(paths, maxnumRegions, maxlenregion, options, table);
}

int ReadRegions(const std::vector<std::string>& paths, int maxnumRegions, int maxlenregion,
                const RegionReadOptions& options, RegionTable& table) {
    std::fprintf(Console(), "Will read at most %d regions of length at most %d each\n",
                 maxnumRegions, maxlenregion);
    const RegionReadResult r = TryReadRegions(paths, maxnumRegions, maxlenregion, options, table);
    if (!r.ok) {
        // Written by length because the message can contain any byte of the input, a NUL included.
        // The flush puts it ahead of the detail on standard error.
        std::fwrite(r.message.data(), 1, r.message.size(), Console());
        std::fflush(Console());
        std::fputs(r.detail.c_str(), stderr);
        std::exit(1);
    }
    for (const RegionTable::Skipped& s : table.skipped)
        if (options.storeNames)
            std::fputs(Problem(s.file, s.line,
                               "skipped region " + ShownName(s.name) +
                                   ": it holds letters other than A, C, G, T")
                           .c_str(),
                       stderr);
    if (!table.skipped.empty())
        std::fputs(Problem("skipped " + CountOf(table.skipped.size(), "region", "regions") +
                           " holding letters other than A, C, G, T (--skip-invalid); "
                           "skipped regions take no region index")
                       .c_str(),
                   stderr);
    if (table.cut > 0)
        std::fputs(Problem("warning: " + CountOf(table.cut, "region was", "regions were") +
                           " cut to maxlenregion (" +
                           std::to_string(maxlenregion) + " bases); the longest holds " +
                           std::to_string(table.longest) +
                           " bases: give both tools a maxlenregion of at least that to keep "
                           "regions whole")
                       .c_str(),
                   stderr);
    // The size fits an int, since the reader never lets the table grow past maxnumRegions.
    const int count = static_cast<int>(table.seqs.size());
    std::fprintf(Console(), "%d valid input regions have been read in\n", count);
    std::fprintf(Console(), "\n\n");
    return count;
}

// Reads source forwards while filling target backwards, so the two must not overlap. "0012" (AACG)
// becomes "1233" (CGTT).
void Reverse(const char* source, char* target) {
    const size_t n = std::strlen(source);
    for (size_t i = 0; i < n; ++i) {
        const char c = ComplementCode(source[i]);
        if (!c) FailOnStandardOutput("Internal error in reverse...aborting\n");
        target[n - 1 - i] = c;
    }
    target[n] = '\0';
}

std::string ReverseComplement(const std::string& coded) {
    // One byte more than the sequence for the NUL that Reverse writes, which also gives an empty
    // sequence a valid buffer.
    std::vector<char> out(coded.size() + 1);
    Reverse(coded.c_str(), out.data());
    return std::string(out.data(), coded.size());
}

void DecodeSequence(char* coded) {
    for (char* p = coded; *p; ++p) {
        switch (*p) {
            case '0': *p = 'A'; break;
            case '1': *p = 'C'; break;
            case '2': *p = 'G'; break;
            case '3': *p = 'T'; break;
            default: FailOnStandardOutput("Internal error: invalid character encountered\n");
        }
    }
}

// A std::string is followed by a NUL in its own storage, so the loop over characters ends there,
// at once for an empty string.
void DecodeSequence(std::string& coded) { DecodeSequence(&coded[0]); }

bool ParseCountArgument(const char* text, int& value) {
    // strtol sets errno on overflow but doesn't clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    // ERANGE matters where long is no wider than int: an overflow then returns INT_MAX, which
    // passes the range test. On false, value keeps what it held.
    if (v < 0 || v > INT_MAX || errno == ERANGE) return false;
    value = static_cast<int>(v);
    return true;
}
