// Overlaps of coded regions and the pair comparison of overlapfind.
#ifndef REGIONS_OVERLAP_H
#define REGIONS_OVERLAP_H

#include <cstddef>
#include <cstdio>
#include <string>

// The overlap factor of the run, rounded to single precision once; every threshold test uses
// this rounded value.
extern float OVERLAPFACTOR;
// The output stream of the merge-specification file.
extern FILE* specs;

// Length of the longest suffix of left (left itself included) that is also a prefix of right,
// 0 when there is none. Linear time: a prefix function over right, then left run through it.
int ComputeOverlap(const char* left, size_t leftLength, const char* right, size_t rightLength);
int ComputeOverlap(const std::string& left, const std::string& right);
int ComputeOverlap(const char* left, const char* right);

// The plain form: start positions of left tried in increasing order, the first whose suffix
// starts right wins. Quadratic on long runs of one base; kept to test ComputeOverlap against.
int ComputeOverlapQuadratic(const char* left, size_t leftLength, const char* right,
                            size_t rightLength);
int ComputeOverlapQuadratic(const std::string& left, const std::string& right);

// A pair qualifies when its best overlap is greater than factor * min(len1, len2), the product
// formed in double precision from the single-precision factor (exact for any real length), so
// 0.7 with 10 bases accepts 7.
inline bool OverlapQualifies(long long overlap, float factor, long long len1, long long len2) {
    const long long shorter = len1 < len2 ? len1 : len2;
    return static_cast<double>(overlap) > static_cast<double>(factor) * static_cast<double>(shorter);
}

// What the comparison of one pair decides. The placements, in order (left / right):
//   1 first / second   2 first / reverse complement of second
//   3 second / first   4 second / reverse complement of first
//   5 reverse complement of first / second (only when both strands are asked for)
// The first placement with the strictly greatest overlap is chosen.
struct PairVerdict {
    int overlaps[5] = {0, 0, 0, 0, 0};  // placements 1 to 5 (0 when not computed)
    int placement = 1;                  // chosen placement, 1 to 5
    int overlap = -1;                   // best overlap
    bool qualifies = false;
};

// Picks the placement with the strictly greatest of the overlaps (-1: not tried; a tie stays
// with the earlier placement) and tests it against the factor; the lengths are the two regions'.
void ChoosePlacement(PairVerdict& v, float factor, size_t len1, size_t len2);

// The placements in order with the tie rule, from the regions and their reverse complements.
// Placement 4 always equals placement 2 and so is never chosen; it is computed only when
// computePlacement4 is set. Placement 5 is tried only when bothStrands is set.
PairVerdict ComparePlacements(const std::string& first, const std::string& firstReverse,
                              const std::string& second, const std::string& secondReverse,
                              float factor, bool computePlacement4 = false,
                              bool bothStrands = false);

// The pair comparison in its plain form: Reverse into fresh buffers, the quadratic overlap, all
// four placements (five with bothStrands). The reference that tests hold the fast paths against.
PairVerdict ComparePlacementsPlain(const char* first, const char* second, float factor,
                                   bool bothStrands = false);

// Prints the console line of a qualifying pair on console and writes its merge action on out.
void WritePairAction(FILE* console, FILE* out, int firstIndex, int len1, int secondIndex, int len2,
                     const PairVerdict& verdict);

// Compares one pair against OVERLAPFACTOR and, if it qualifies, prints its console line on
// the console and writes its merge action to specs.
void ComparePairOfRegions(const char* first, const char* second, int firstIndex, int secondIndex);

#endif
