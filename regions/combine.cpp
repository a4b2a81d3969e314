// The join of two overlapping regions into one merged sequence.
#include "regions/combine.h"

#include <cstring>

#include "regions/messages.h"
#include "regions/regionfile.h"

// Joins two sequences so that their shared bases appear once. The bool form orients copies of both
// and compares the end of the left with the start of the right; the buffer form calls it and ends
// the run on failure. For example, ACGT and GTTA, both 'f', with overlap 2 give ACGTTA.
bool TryCombineOverlappingStrings(const std::string& left, char leftOrientation,
                                  const std::string& right, char rightOrientation,
                                  long long overlap, std::string& result) {
    const std::string l = leftOrientation == 'f' ? left : ReverseComplement(left);
    const std::string r = rightOrientation == 'f' ? right : ReverseComplement(right);
    const long long len1 = static_cast<long long>(l.size());
    const long long len2 = static_cast<long long>(r.size());
    // Must precede compare, which throws when its start position lies beyond the string.
    if (overlap < 0 || overlap > len1 || overlap > len2) return false;
    if (l.compare(len1 - overlap, overlap, r, 0, overlap) != 0) return false;
    result = l;
    result.append(r, overlap, std::string::npos);
    return true;
}

void CombineOverlappingStrings(const char* left, char leftOrientation, const char* right,
                               char rightOrientation, int overlap, char* result) {
    std::string joined;
    if (!TryCombineOverlappingStrings(left, leftOrientation, right, rightOrientation, overlap,
                                      joined))
        FailOnStandardOutput("Found inconsistency between specs file and regions\nAborting...\n");
    // The extra byte copies the terminating null.
    std::memcpy(result, joined.c_str(), joined.size() + 1);
}
