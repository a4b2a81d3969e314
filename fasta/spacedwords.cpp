/*
 * Reads the pattern list of --spaced and turns bases into spaced words. ParseSpacedPatterns checks
 * each pattern and has FillGather prepare two equivalent ways of picking the match positions out
 * of a packed span: one bit mask for PEXT, and a shift and mask per run of 1s. SpacedWordCodes
 * rolls the span over the bases and takes the PEXT way where the processor has it;
 * CountSpacedWords tallies what it returns.
 */
#include "fasta/spacedwords.h"

#include <immintrin.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/cpufeatures.h"
#include "common/fatal.h"
#include "src/spacedpresets.h"

namespace {

// Empty parts are kept, so '11,,101' gives three and an empty text gives one; the caller reports
// them as faults.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// A pattern begins with a digit, so a leading letter is enough to tell a preset. A text with a
// comma is treated as a list whatever it begins with.
bool IsPresetName(const std::string& text) {
    return !text.empty() && text.find(',') == std::string::npos &&
           ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

// The gather of a good pattern: its bit mask and its runs of match positions.
void FillGather(SpacedPattern& p) {
    const int L = p.length;
    int after = 0;  // match positions after the current one
    for (int t = L - 1; t >= 0;) {
        if (p.text[t] != '1') {
            --t;
            continue;
        }
        int a = t;
        while (a > 0 && p.text[a - 1] == '1') --a;
        const int run = t - a + 1;
        // The run is moved down to lie just above the match positions that follow it. For '1101'
        // the last 1 gets shift 0 and mask 3, the leading pair shift 2 and mask 60, and gather is
        // 0xF3. The bases ACGT, packed as 27, then give 3 | 4 = 7, which is A, C, T.
        p.runShift.push_back(2 * (L - 1 - t) - 2 * after);
        p.runMask.push_back(((uint64_t(1) << (2 * run)) - 1) << (2 * after));
        for (int u = a; u <= t; ++u) p.gather |= uint64_t(3) << (2 * (L - 1 - u));
        p.runs.insert(p.runs.begin(), run);
        after += run;
        t = a - 1;
    }
}

}  // namespace

// A faulty pattern is noted and skipped while the rest are still checked, so one run can report
// several faults. The result may therefore be partial, and the caller has to look at faults before
// using it.
std::vector<SpacedPattern> ParseSpacedPatterns(const std::string& text, bool kGiven, int k, int maxWeight,
                                               uint64_t window, std::vector<std::string>& faults) {
    std::string list = text;
    if (IsPresetName(text)) {
        list.clear();
        for (const SpacedPreset& p : kSpacedPresets)
            if (text == p.name) list = p.patterns;
        if (list.empty()) {
            std::string names;
            for (const SpacedPreset& p : kSpacedPresets) names += std::string(names.empty() ? "" : ", ") + p.name;
            faults.push_back("--spaced: unknown preset '" + text + "' (the presets: " + names + ")");
            return {};
        }
    }
    std::vector<SpacedPattern> patterns;
    std::set<std::string> seen;
    for (const std::string& part : SplitCommas(list)) {
        const std::string shown = "--spaced: pattern '" + part + "'";
        if (part.empty()) {
            faults.push_back("--spaced: an empty pattern in '" + text + "'");
            continue;
        }
        const size_t other = part.find_first_not_of("01");
        if (other != std::string::npos) {
            faults.push_back(shown + " holds '" + part[other] + "': a pattern is made of 0 and 1");
            continue;
        }
        if (part.front() == '0' || part.back() == '0') {
            faults.push_back(shown + (part.front() == '0' ? " begins" : " ends") + " with 0: a pattern begins and ends with 1");
            continue;
        }
        // Texts are remembered before the checks below, so the second copy of a pattern that fails
        // one of them is reported as given twice.
        if (!seen.insert(part).second) {
            faults.push_back(shown + " is given twice");
            continue;
        }
        SpacedPattern p;
        p.text = part;
        p.length = (int)part.size();
        for (char c : part) p.weight += c == '1';
        if (p.length > kMaxSpacedLength) {
            faults.push_back(shown + " spans " + std::to_string(p.length) + " bases, more than the " +
                             std::to_string(kMaxSpacedLength) + " a packed word holds");
            continue;
        }
        // A window of 0 sets no limit.
        if (window > 0 && (uint64_t)p.length > window) {
            faults.push_back(shown + " spans " + std::to_string(p.length) + " bases, more than the window of " +
                             std::to_string(window));
            continue;
        }
        if (p.weight > maxWeight) {
            faults.push_back(shown + " has weight " + std::to_string(p.weight) + ", above the longest word, " +
                             std::to_string(maxWeight));
            continue;
        }
        if (kGiven && p.weight != k) {
            faults.push_back(shown + " has weight " + std::to_string(p.weight) + ", but the word length given is " + std::to_string(k) +
                             " (the weight is the word length)");
            continue;
        }
        // The yardstick is the first pattern accepted, not the first one listed.
        if (!patterns.empty() && p.weight != patterns[0].weight) {
            faults.push_back(shown + " has weight " + std::to_string(p.weight) + ", pattern '" + patterns[0].text +
                             "' " + std::to_string(patterns[0].weight) + ": all patterns need the same weight");
            continue;
        }
        // Comes after the length check because the shifts are built from the length and have to
        // stay within 64 bits.
        FillGather(p);
        patterns.push_back(std::move(p));
    }
    return patterns;
}

// Prints every fault before leaving with status 1; it returns only when there are none.
void RefuseSpacedFaults(const char* program, const std::vector<std::string>& faults) {
    if (faults.empty()) return;
    for (const std::string& f : faults) fprintf(stderr, "%s\n", FatalMessage(program, "", 0, f).c_str());
    exit(1);
}

std::string DescribeSpaced(const std::string& text, const std::vector<SpacedPattern>& patterns) {
    std::string list;
    for (const SpacedPattern& p : patterns) list += (list.empty() ? "" : ",") + p.text;
    return IsPresetName(text) ? text + " (" + list + ")" : list;
}

// Bases sit two bits each with the first one highest. The result holds 32 bits, room for 16 match
// positions.
uint32_t GatherSpacedWord(uint64_t packed, const SpacedPattern& p) {
    uint64_t w = 0;
    for (size_t r = 0; r < p.runShift.size(); ++r) w |= (packed >> p.runShift[r]) & p.runMask[r];
    return (uint32_t)w;
}

namespace {

// Rolls the packed span and its bases that are not A, C, G or T over the codes and calls
// word(i, packed) for every span starting at i whose bases all are.
template <class Word>
inline void Spans(const uint8_t* codes, size_t n, int L, Word word) {
    // A shift by 64 is undefined, so a span of 32 bases takes the full mask directly.
    const uint64_t keep = L >= 32 ? ~uint64_t(0) : (uint64_t(1) << (2 * L)) - 1;
    const uint64_t keepBad = (uint64_t(1) << L) - 1;
    uint64_t packed = 0, bad = 0;
    for (size_t j = 0; j < n; ++j) {
        const uint8_t c = codes[j];
        packed = ((packed << 2) | (c & 3u)) & keep;
        bad = ((bad << 1) | (c > 3)) & keepBad;
        // Called for each full span, good or not, so that CodesByRuns writes every entry. A byte
        // that is no base still puts two bits into packed, and its mark in bad rules out the L
        // spans covering it: with L = 4 and such a byte at 5, those starting at 2 to 5.
        if (j + 1 >= (size_t)L) word(j + 1 - (size_t)L, bad == 0, packed);
    }
}

// The loop of Spans written out: a lambda would not take the function's target, and PEXT
// needs it.
__attribute__((target("bmi2"))) void CodesBySpan(const uint8_t* codes, size_t n, const SpacedPattern& p,
                                                 uint32_t* out) {
    const size_t L = (size_t)p.length;
    const uint64_t keep = L >= 32 ? ~uint64_t(0) : (uint64_t(1) << (2 * L)) - 1;
    const uint64_t keepBad = (uint64_t(1) << L) - 1, gather = p.gather;
    uint64_t packed = 0, bad = 0;
    for (size_t j = 0; j < n; ++j) {
        const uint8_t c = codes[j];
        packed = ((packed << 2) | (c & 3u)) & keep;
        bad = ((bad << 1) | (c > 3)) & keepBad;
        // PEXT closes up the bits under gather towards the low end in their order, which gives the
        // same word as GatherSpacedWord.
        if (j + 1 >= L) out[j + 1 - L] = bad == 0 ? (uint32_t)_pext_u64(packed, gather) : kNoSpacedWord;
    }
}

void CodesByRuns(const uint8_t* codes, size_t n, const SpacedPattern& p, uint32_t* out) {
    Spans(codes, n, p.length, [out, &p](size_t i, bool ok, uint64_t packed) {
        out[i] = ok ? GatherSpacedWord(packed, p) : kNoSpacedWord;
    });
}

}  // namespace

void SpacedWordCodes(const uint8_t* codes, size_t n, const SpacedPattern& p, std::vector<uint32_t>& words,
                     bool bitGather) {
    const size_t L = (size_t)p.length;
    // Entry i belongs to the span starting at i; fewer than L bases give no entries.
    words.resize(n >= L ? n - L + 1 : 0);
    if (words.empty()) return;
    // PEXT is an illegal instruction on a processor without BMI2, hence the check at run time.
    if (bitGather && HaveBmi2())
        CodesBySpan(codes, n, p, words.data());
    else
        CodesByRuns(codes, n, p, words.data());
}

// Adds to counts without clearing them, which lets TallySpacedText add piece after piece; the
// caller zeroes them first.
void CountSpacedWords(const uint8_t* codes, size_t n, const SpacedPattern& p, uint64_t* counts) {
    std::vector<uint32_t> words;
    SpacedWordCodes(codes, n, p, words);
    for (uint32_t w : words)
        if (w != kNoSpacedWord) counts[w]++;
}
