// One table row, read by the in-place parser (ParseRow, and ParseRowBytes where the counts fit
// bytes) and by the token-list reader (ApplyRowRule over Split): both must see the same length
// and counts, or both refuse the row.
// The split tokens must also rejoin into the line with its tab runs collapsed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "src/counttable.h"
#include "src/listop.h"
#include "src/rowparse.h"
#include "src/windowscore.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string Show(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + " ";
    return s;
}

// The line with every run of tabs made one tab and the tabs at its ends dropped.
std::string CollapseTabs(const std::string& line) {
    std::string out;
    bool pendingTab = false;
    for (char c : line) {
        if (c == '\t') {
            pendingTab = !out.empty();
            continue;
        }
        if (pendingTab) out.push_back('\t');
        pendingTab = false;
        out.push_back(c);
    }
    return out;
}

struct FastResult {
    int n = -1;
    int len = 0;
    std::vector<int> counts;  // the first min(n, cap) counts
};

// An exact-size heap copy of the line: NUL and kRowPadding bytes of tabs and digits behind it,
// so that reading too far either trips AddressSanitizer or changes the counts.
std::unique_ptr<char[]> Padded(const std::string& line) {
    const size_t size = line.size() + 1 + kRowPadding;
    std::unique_ptr<char[]> buf(new char[size]);
    std::memcpy(buf.get(), line.data(), line.size());
    buf[line.size()] = '\0';
    for (int i = 0; i < kRowPadding; ++i) buf[line.size() + 1 + i] = (i & 1) ? '\t' : '7';
    return buf;
}

// ParseRow on a padded copy, storing at most cap counts into an array of exactly cap entries.
FastResult Fast(const std::string& line, int cap) {
    const std::unique_ptr<char[]> buf = Padded(line);
    std::unique_ptr<int[]> counts(cap > 0 ? new int[cap] : nullptr);
    FastResult r;
    r.n = ParseRow(buf.get(), counts.get(), cap, &r.len);
    if (r.n > 0) r.counts.assign(counts.get(), counts.get() + std::min(r.n, cap));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProgramName("wordscan");
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Both readers end a row at its first NUL; a line ends at its first newline, where the
    // line reader cuts it.
    std::string line = input.substr(0, input.find('\0'));
    if (line.find('\n') != std::string::npos) line.resize(line.find('\n') + 1);

    // The token-list reader.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    int nvals = -1, len = 0;
    std::vector<int> counts;
    bool refused = false;
    try {
        ApplyRowRule(text.data(), "row", 1, nvals, len, counts);
    } catch (const FatalRefusal& f) {
        refused = true;
        FUZZ_CHECK(f.message == "wordscan: row:1: line has fewer than 3 fields", f.message);
    }

    // The in-place parser, with room for every count and with less room than the row needs.
    const FastResult full = Fast(line, (int)line.size() + 1);
    FUZZ_CHECK((full.n < 0) == refused, "ParseRow " + std::to_string(full.n) + ", token list " +
                                            (refused ? "refused" : "read"));
    if (refused) return 0;
    FUZZ_CHECK(full.n == nvals, std::to_string(full.n) + " vs " + std::to_string(nvals));
    FUZZ_CHECK(full.len == len, std::to_string(full.len) + " vs " + std::to_string(len));
    FUZZ_CHECK(full.counts == counts, Show(full.counts) + "| vs |" + Show(counts));
    // Where the line lies in a block of text, followed by the rest of the input, the row
    // still ends at its newline; the words marked while reading are those with a count >= 1.
    if (!line.empty() && line.back() == '\n') {
        std::string block = input;
        block.append(1 + kRowPadding, '\0');
        std::vector<int> inBlock(line.size() + 1, 0);
        std::vector<uint64_t> bits((inBlock.size() + 63) / 64, 0), want;
        int blen = 0;
        bool negative = false;
        const int n = ParseRowPresent(block.data(), inBlock.data(), (int)inBlock.size(), &blen,
                                      bits.data(), (int)inBlock.size(), &negative);
        FUZZ_CHECK(n == full.n && blen == full.len, "row in a block of text");
        inBlock.resize(n);
        FUZZ_CHECK(inBlock == full.counts, "row in a block of text");
        FUZZ_CHECK(negative == PresentWords(inBlock.data(), n, want), "negative counts seen while reading");
        want.resize(bits.size(), 0);  // no word past the row's counts is marked
        FUZZ_CHECK(bits == want, "words marked while reading");
    }
    for (int cap : {0, 1, 7, 8, 9, nvals / 2, nvals - 1}) {
        if (cap < 0) continue;
        const FastResult part = Fast(line, cap);
        FUZZ_CHECK(part.n == nvals && part.len == len, "cap " + std::to_string(cap));
        FUZZ_CHECK(std::equal(part.counts.begin(), part.counts.end(), counts.begin()),
                   "cap " + std::to_string(cap) + ": " + Show(part.counts));
    }

    // Into bytes, into an array of exactly cap entries: whether every stored count fits a
    // byte, and when they do, the same counts.
    for (int cap : {nvals, 16, 7, nvals - 1}) {
        if (cap < 0) continue;
        const std::unique_ptr<char[]> buf = Padded(line);
        std::unique_ptr<int8_t[]> bytes(cap > 0 ? new int8_t[cap] : nullptr);
        int blen = 0;
        bool fits = false;
        FUZZ_CHECK(ParseRowBytes(buf.get(), bytes.get(), cap, &blen, &fits) == nvals && blen == len, "bytes, cap " + std::to_string(cap));
        const int stored = std::min(cap, nvals);
        const bool small = std::all_of(counts.begin(), counts.begin() + stored, [](int v) { return v >= -128 && v <= 127; });
        FUZZ_CHECK(fits == small, "bytes fit, cap " + std::to_string(cap));
        FUZZ_CHECK(!small || std::equal(counts.begin(), counts.begin() + stored, bytes.get(), [](int v, int8_t b) { return v == b; }),
                   "bytes, cap " + std::to_string(cap));
    }

    // The tokens themselves: every field read as a number, and rejoined into the line.
    std::vector<char> again(line.begin(), line.end());
    again.push_back('\0');
    std::unique_ptr<std::list<char*>> toks(Split("\t", again.data()));
    std::unique_ptr<std::vector<int>> values(StringListToIntVector(toks.get()));
    FUZZ_CHECK(values->size() == counts.size() + 3, "token count");
    FUZZ_CHECK((*values)[2] == len, "length token");
    FUZZ_CHECK(std::equal(counts.begin(), counts.end(), values->begin() + 3), "count tokens");
    std::unique_ptr<char[]> joined(Join("\t", toks.get()));
    FUZZ_CHECK(joined.get() == CollapseTabs(line), std::string(joined.get()));
    return 0;
}
