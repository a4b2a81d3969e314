// Overlaps of coded regions and the pair comparison of overlapfind.
#include "regions/overlap.h"

#include <cstring>
#include <vector>

#include "regions/console.h"
#include "regions/regionfile.h"

float OVERLAPFACTOR = 0.0f;
FILE* specs = nullptr;

int ComputeOverlap(const char* left, size_t la, const char* right, size_t lb) {
    if (la == 0 || lb == 0) return 0;
    // Prefix function of right: border[i] is the longest proper border of right[0..i].
    static thread_local std::vector<int> border;
    if (border.size() < lb) border.resize(lb);
    border[0] = 0;
    int k = 0;
    for (size_t i = 1; i < lb; ++i) {
        while (k > 0 && right[i] != right[k]) k = border[k - 1];
        if (right[i] == right[k]) ++k;
        border[i] = k;
    }
    // Run left through the matcher; only its last min(la, lb) characters can take part.
    const size_t start = la > lb ? la - lb : 0;
    size_t q = 0;
    for (size_t i = start; i < la; ++i) {
        const char c = left[i];
        while (q > 0 && (q == lb || right[q] != c)) q = border[q - 1];
        if (q < lb && right[q] == c) ++q;
    }
    return static_cast<int>(q);
}

int ComputeOverlap(const std::string& left, const std::string& right) {
    return ComputeOverlap(left.data(), left.size(), right.data(), right.size());
}

int ComputeOverlap(const char* left, const char* right) {
    return ComputeOverlap(left, std::strlen(left), right, std::strlen(right));
}

int ComputeOverlapQuadratic(const char* left, size_t la, const char* right, size_t lb) {
    for (size_t i = 0; i < la; ++i) {
        const size_t n = la - i;
        if (n <= lb && std::memcmp(left + i, right, n) == 0) return static_cast<int>(n);
    }
    return 0;
}

int ComputeOverlapQuadratic(const std::string& left, const std::string& right) {
    return ComputeOverlapQuadratic(left.data(), left.size(), right.data(), right.size());
}

void ChoosePlacement(PairVerdict& v, float factor, size_t len1, size_t len2) {
    v.placement = 1;
    v.overlap = -1;
    for (int p = 0; p < 5; ++p) {
        if (v.overlaps[p] > v.overlap) {  // a tie stays with the earlier placement
            v.overlap = v.overlaps[p];
            v.placement = p + 1;
        }
    }
    v.qualifies = OverlapQualifies(v.overlap, factor, static_cast<long long>(len1),
                                   static_cast<long long>(len2));
}

PairVerdict ComparePlacements(const std::string& first, const std::string& firstReverse,
                              const std::string& second, const std::string& secondReverse,
                              float factor, bool computePlacement4, bool bothStrands) {
    PairVerdict v;
    v.overlaps[0] = ComputeOverlap(first, second);
    v.overlaps[1] = ComputeOverlap(first, secondReverse);
    v.overlaps[2] = ComputeOverlap(second, first);
    // Placement 4 mirrors placement 2: a suffix of first equal to a prefix of the reverse
    // complement of second is, reverse complemented, a suffix of second equal to a prefix of the
    // reverse complement of first. With an equal overlap it can never win the tie rule.
    v.overlaps[3] = computePlacement4 ? ComputeOverlap(second, firstReverse) : -1;
    v.overlaps[4] = bothStrands ? ComputeOverlap(firstReverse, second) : -1;
    ChoosePlacement(v, factor, first.size(), second.size());
    if (!computePlacement4) v.overlaps[3] = 0;
    if (!bothStrands) v.overlaps[4] = 0;
    return v;
}

PairVerdict ComparePlacementsPlain(const char* first, const char* second, float factor,
                                   bool bothStrands) {
    const size_t len1 = std::strlen(first);
    const size_t len2 = std::strlen(second);
    std::vector<char> firstReverse(len1 + 1), secondReverse(len2 + 1);
    Reverse(first, firstReverse.data());
    Reverse(second, secondReverse.data());
    PairVerdict v;
    v.overlaps[0] = ComputeOverlapQuadratic(first, len1, second, len2);
    v.overlaps[1] = ComputeOverlapQuadratic(first, len1, secondReverse.data(), len2);
    v.overlaps[2] = ComputeOverlapQuadratic(second, len2, first, len1);
    v.overlaps[3] = ComputeOverlapQuadratic(second, len2, firstReverse.data(), len1);
    v.overlaps[4] = bothStrands ? ComputeOverlapQuadratic(firstReverse.data(), len1, second, len2) : -1;
    ChoosePlacement(v, factor, len1, len2);
    if (!bothStrands) v.overlaps[4] = 0;
    return v;
}

namespace {

// Appends the decimal form of v, as "%d" writes it.
char* AppendInt(char* p, long long v) {
    char digits[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (v < 0) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* AppendText(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

}  // namespace

// The lines are put together by hand: with millions of pairs the formatting of fprintf was a
// quarter of the run.
void WritePairAction(FILE* console, FILE* out, int firstIndex, int len1, int secondIndex, int len2,
                     const PairVerdict& v) {
    char line[256], data[128];
    char* c = AppendText(line, "Regions ");
    c = AppendInt(c, firstIndex);
    c = AppendText(c, " (len = ");
    c = AppendInt(c, len1);
    c = AppendText(c, ") and ");
    c = AppendInt(c, secondIndex);
    c = AppendText(c, " (len = ");
    c = AppendInt(c, len2);
    c = AppendText(c, ") have an overlap of ");
    c = AppendInt(c, v.overlap);
    c = AppendText(c, ": ");
    // left index, whether the left is reversed, right index, whether the right is reversed
    const bool swapped = v.placement == 3 || v.placement == 4;
    const int left = swapped ? secondIndex : firstIndex;
    const int right = swapped ? firstIndex : secondIndex;
    const bool leftReversed = v.placement == 5;
    const bool rightReversed = v.placement == 2 || v.placement == 4;
    c = AppendInt(c, left);
    c = AppendText(c, leftReversed ? " reverse on left with " : " on left with ");
    c = AppendInt(c, right);
    c = AppendText(c, rightReversed ? " reverse on right\n" : " on right\n");
    std::fwrite(line, 1, static_cast<size_t>(c - line), console);
    char* d = AppendText(data, "merge\n");
    d = AppendInt(d, left);
    *d++ = ' ';
    d = AppendInt(d, right);
    d = AppendText(d, leftReversed ? " r " : " f ");
    d = AppendText(d, rightReversed ? "r " : "f ");
    d = AppendInt(d, v.overlap);
    *d++ = '\n';
    std::fwrite(data, 1, static_cast<size_t>(d - data), out);
}

void ComparePairOfRegions(const char* first, const char* second, int firstIndex, int secondIndex) {
    const std::string a(first), b(second);
    const PairVerdict v =
        ComparePlacements(a, ReverseComplement(a), b, ReverseComplement(b), OVERLAPFACTOR);
    if (v.qualifies)
        WritePairAction(Console(), specs, firstIndex, static_cast<int>(a.size()), secondIndex,
                        static_cast<int>(b.size()), v);
}
