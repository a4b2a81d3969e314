// Region files and base codes.
#include "regions/regionfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regions/messages.h"

namespace {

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

// Counts lines for messages: a line ends at '\n', at '\r' followed by '\n', or at a lone '\r'.
struct LineCounter {
    long line = 1;
    bool afterCR = false;
    void Take(unsigned char byte) {
        // "\r\n" counts once: the '\r' raises line and the '\n' after it only clears afterCR. The
        // flag outlives a buffer, so a pair split between two reads also counts once.
        if (byte == '\n') {
            if (!afterCR) ++line;
            afterCR = false;
        } else if (byte == '\r') {
            ++line;
            afterCR = true;
        } else {
            afterCR = false;
        }
    }
};

}  // namespace

RegionReadResult TryReadRegions(const std::vector<std::string>& paths, int maxnumRegions,
                                int maxlenregion, bool storeNames, RegionTable& table) {
    table.seqs.clear();
    table.names.clear();
    // Negative limits become 0 before the conversion to size_t, where they would turn into huge
    // values.
    const size_t limit = maxlenregion < 0 ? 0 : static_cast<size_t>(maxlenregion);
    const size_t maxRegions = maxnumRegions < 0 ? 0 : static_cast<size_t>(maxnumRegions);
    // The open region carries over from one file to the next.
    std::string* open = nullptr;
    std::string header;
    std::vector<unsigned char> buffer(1 << 16);

    for (const std::string& path : paths) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return Failure("Error opening sequence data file " + path + " ... Aborting\n");
        bool inHeader = false;
        LineCounter lines;
        // Starts as ok. A failure inside the byte loop breaks out of it and ends the read loop
        // through its condition, so the file is still closed before the function returns.
        RegionReadResult failure;
        size_t got;
        while (failure.ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
            for (size_t k = 0; k < got; ++k) {
                const unsigned char byte = buffer[k];
                // Taken before the byte is counted, so a problem found at a header's line end is
                // reported on the header's own line and not on the next one.
                const long line = lines.line;
                lines.Take(byte);
                if (inHeader) {
                    if (byte != '\n' && byte != '\r') {
                        if (header.size() == kMaxHeaderBytes) {
                            failure = Failure(Problem(path, line, "line too long"));
                            break;
                        }
                        header.push_back(static_cast<char>(byte));
                        continue;
                    }
                    // The header's line end opens the next region and is then skipped.
                    if (table.seqs.size() >= maxRegions) {
                        // With maxnumRegions 2, the line end of the third header arrives here
                        // while seqs already holds two regions.
                        failure = Failure(Problem(path, line,
                                                  "more than " + std::to_string(maxnumRegions) +
                                                      " regions (maxnumRegions)"));
                        break;
                    }
                    // The previous region is complete, so its spare capacity is given back. This
                    // must come before emplace_back, which may move the strings and leave open
                    // dangling; open is then set anew.
                    if (open) open->shrink_to_fit();
                    table.seqs.emplace_back();
                    open = &table.seqs.back();
                    // Pushed together with the sequence, so names[i] belongs to seqs[i].
                    if (storeNames) table.names.push_back(header);
                    inHeader = false;
                    continue;
                }
                // Tested ahead of the full-region skip below, so a region that has reached its
                // limit still ends at the next header.
                if (byte == '>') {
                    inHeader = true;
                    header.clear();
                    continue;
                }
                if (byte == '\n' || byte == '\r') continue;
                // Without an open region there is nowhere to store a base. A byte that is no base
                // gets the invalid character message instead, even here.
                if (!open) {
                    failure = Failure(BaseCode(byte)
                                          ? Problem(path, line, "bases before the first header")
                                          : InvalidCharacter(byte));
                    break;
                }
                // With maxlenregion 3, the line ACGTN keeps "012", and the N is not reported
                // because BaseCode never sees it.
                if (open->size() >= limit) continue;  // a full region drops bytes unseen
                const char code = BaseCode(byte);
                if (!code) {
                    failure = Failure(InvalidCharacter(byte));
                    break;
                }
                open->push_back(code);
            }
        }
        // fread returns 0 both at the end of the file and on an error; ferror tells them apart,
        // and errno is used before fclose can change it.
        if (failure.ok && std::ferror(in))
            failure = Failure(Problem(path, std::string("cannot read: ") + std::strerror(errno)));
        std::fclose(in);
        if (!failure.ok) return failure;
        // A header still open here was cut off by the end of the file: it opens no region.
    }
    if (open) open->shrink_to_fit();
    return RegionReadResult();
}

int ReadRegions(const std::vector<std::string>& paths, int maxnumRegions, int maxlenregion,
                bool storeNames, RegionTable& table) {
    std::printf("Will read at most %d regions of length at most %d each\n", maxnumRegions,
                maxlenregion);
    const RegionReadResult r =
        TryReadRegions(paths, maxnumRegions, maxlenregion, storeNames, table);
    if (!r.ok) FailOnStandardOutput(r.message);
    const int count = static_cast<int>(table.seqs.size());
    std::printf("%d valid input regions have been read in\n", count);
    std::printf("\n\n");
    return count;
}

// Each complement goes to the mirrored position: "0012" (AACG) becomes "1233" (CGTT). The buffers
// must not overlap, as the writes from the end would destroy characters not yet read.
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
    // The extra byte takes the NUL that Reverse writes; the explicit length below leaves it out of
    // the result.
    std::vector<char> out(coded.size() + 1);
    Reverse(coded.c_str(), out.data());
    return std::string(out.data(), coded.size());
}

void DecodeSequence(char* coded) {
    for (char* p = coded; *p; ++p) {
        // The letters written here are not code characters themselves, so decoding the same string
        // twice ends the process.
        switch (*p) {
            case '0': *p = 'A'; break;
            case '1': *p = 'C'; break;
            case '2': *p = 'G'; break;
            case '3': *p = 'T'; break;
            default: FailOnStandardOutput("Internal error: invalid character encountered\n");
        }
    }
}

// For an empty string, &coded[0] is the terminating NUL, so the loop ends at once.
void DecodeSequence(std::string& coded) { DecodeSequence(&coded[0]); }

bool ParseCountArgument(const char* text, int& value) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    // On a 64-bit long, 3000000000 is caught by the INT_MAX test; where long has 32 bits, only
    // ERANGE shows the overflow. On false, value keeps what it held.
    if (v < 0 || v > INT_MAX || errno == ERANGE) return false;
    value = static_cast<int>(v);
    return true;
}
