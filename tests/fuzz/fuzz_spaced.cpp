// Spaced-word patterns and counts: the input's first line is a --spaced value, the rest a
// sequence. Good patterns must give, at every position, the word read letter by letter (by
// both gathers); the sliding windows and the tally in pieces must count what a plain count of
// each window and of the whole does; faults must be single lines. The sequence is also masked
// for low complexity, which may only turn bases into non-bases.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "fasta/dustmask.h"
#include "fasta/kmercount.h"
#include "fasta/spacedtally.h"
#include "fasta/spacedwindows.h"
#include "fasta/spacedwords.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint32_t NaiveWord(const std::vector<uint8_t>& codes, size_t at, const std::string& pattern) {
    uint32_t w = 0;
    for (size_t j = 0; j < pattern.size(); ++j) {
        if (codes[at + j] > 3) return kNoSpacedWord;
        if (pattern[j] == '1') w = w * 4 + codes[at + j];
    }
    return w;
}

void CheckPattern(const SpacedPattern& p, const std::string& seq, const std::vector<uint8_t>& codes) {
    std::vector<uint32_t> a, b;
    SpacedWordCodes(codes.data(), codes.size(), p, a, true);
    SpacedWordCodes(codes.data(), codes.size(), p, b, false);
    const size_t L = p.text.size();
    FUZZ_CHECK(a.size() == (codes.size() >= L ? codes.size() - L + 1 : 0), p.text);
    FUZZ_CHECK(a == b, p.text);
    std::vector<uint64_t> whole(WordCountSize(p.weight), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        FUZZ_CHECK(a[i] == NaiveWord(codes, i, p.text), p.text + " at " + std::to_string(i));
        if (a[i] != kNoSpacedWord) whole[a[i]]++;
    }
    // The tally in pieces whose sizes come from the sequence itself.
    SpacedTally t;
    StartSpacedTally(t, p);
    for (size_t at = 0; at < seq.size();) {
        const size_t n = std::min(seq.size() - at, 1 + (size_t)(unsigned char)seq[at] % 23);
        TallySpacedText(t, seq.data() + at, n);
        at += n;
    }
    FUZZ_CHECK(t.counts == whole, p.text);
    // Windows of a length and shift the sequence picks.
    const uint64_t n = codes.size(), W = 1 + n % 61, S = 1 + n % 17;
    SpacedWindows sw;
    sw.trackTwice = true;
    StartSpacedWindows(sw, p, codes.data(), n);
    for (uint64_t w = 0; w < WindowCount(n, W, S); ++w) {
        const uint64_t start = w * S, len = std::min(W, n);
        MoveSpacedWindow(sw, start, len);
        std::vector<int32_t> want(WordCountSize(p.weight), 0);
        for (uint64_t i = start; i + L <= start + len; ++i)
            if (a[i] != kNoSpacedWord) want[a[i]]++;
        FUZZ_CHECK(sw.counts == want, p.text + " window " + std::to_string(w));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProgramName("wordscan");
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string text = input.substr(0, nl);
    const std::string seq = nl == std::string::npos ? std::string() : input.substr(nl + 1, 1000);
    std::vector<uint8_t> codes(seq.size());
    EncodeBases(seq.data(), seq.size(), codes.data());
    std::vector<std::string> faults;
    const auto patterns = ParseSpacedPatterns(text, false, 0, 6, 0, faults);
    for (const std::string& f : faults) FUZZ_CHECK(!f.empty() && f.find('\n') == std::string::npos, f);
    if (faults.empty())
        for (const SpacedPattern& p : patterns) CheckPattern(p, seq, codes);
    std::vector<uint8_t> masked = codes;
    const uint64_t count = MaskLowComplexity(masked.data(), masked.size());
    uint64_t changed = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        FUZZ_CHECK(masked[i] == codes[i] || (codes[i] < 4 && masked[i] == kNotBase), "mask at " + std::to_string(i));
        changed += masked[i] != codes[i];
    }
    FUZZ_CHECK(changed == count, "masked count");
    return 0;
}
