// The join of two overlapping regions into one merged sequence.
#include "regions/combine.h"

#include <cstring>

#include "regions/messages.h"
#include "regions/regionfile.h"

namespace {

// Base i of s oriented: as read for 'f', else of its reverse complement.
char OrientedBase(const std::string& s, bool asRead, size_t i) {
    return asRead ? s[i] : ComplementCode(s[s.size() - 1 - i]);
}

}  // namespace

bool OverlapHolds(const std::string& left, char leftOrientation, const std::string& right,
                  char rightOrientation, long long overlap) {
    const long long len1 = static_cast<long long>(left.size());
    const long long len2 = static_cast<long long>(right.size());
    if (overlap < 0 || overlap > len1 || overlap > len2) return false;
    const size_t d = static_cast<size_t>(overlap), from = left.size() - d;
    const bool leftAsRead = leftOrientation == 'f', rightAsRead = rightOrientation == 'f';
    if (leftAsRead && rightAsRead) return left.compare(from, d, right, 0, d) == 0;
    for (size_t i = 0; i < d; ++i)
        if (OrientedBase(left, leftAsRead, from + i) != OrientedBase(right, rightAsRead, i))
            return false;
    return true;
}

bool TryCombineOverlappingStrings(const std::string& left, char leftOrientation,
                                  const std::string& right, char rightOrientation,
                                  long long overlap, std::string& result) {
    if (!OverlapHolds(left, leftOrientation, right, rightOrientation, overlap)) return false;
    const std::string l = leftOrientation == 'f' ? left : ReverseComplement(left);
    const std::string r = rightOrientation == 'f' ? right : ReverseComplement(right);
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
    std::memcpy(result, joined.c_str(), joined.size() + 1);
}
