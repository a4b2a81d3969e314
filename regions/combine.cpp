// The join of two overlapping regions into one merged sequence.
#include "regions/combine.h"

#include <cstring>

#include "regions/messages.h"
#include "regions/regionfile.h"

namespace {

// Whether a[0, d) is the reverse complement of b[0, d): a[i] complements b[d - 1 - i]. Code
// characters '0' + '3' and '1' + '2' both sum to 99. Blocks of 64 without a branch, so the
// loop vectorises.
bool ReverseComplementOf(const char* a, const char* b, size_t d) {
    size_t i = 0;
    for (; i + 64 <= d; i += 64) {
        unsigned miss = 0;
        for (size_t k = i; k < i + 64; ++k)
            miss |= static_cast<unsigned>(static_cast<unsigned char>(a[k]) +
                                          static_cast<unsigned char>(b[d - 1 - k])) ^ 99u;
        if (miss) return false;
    }
    for (; i < d; ++i)
        if (static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[d - 1 - i]) != 99)
            return false;
    return true;
}

}  // namespace

bool OverlapHolds(const std::string& left, char leftOrientation, const std::string& right,
                  char rightOrientation, long long overlap) {
    const long long len1 = static_cast<long long>(left.size());
    const long long len2 = static_cast<long long>(right.size());
    if (overlap < 0 || overlap > len1 || overlap > len2) return false;
    const size_t d = static_cast<size_t>(overlap);
    const char* leftEnd = left.data() + left.size() - d;     // the last d bases as read
    const char* rightEnd = right.data() + right.size() - d;
    const bool leftAsRead = leftOrientation == 'f', rightAsRead = rightOrientation == 'f';
    // Turned around, the end of the reverse complement of a region is its start.
    if (leftAsRead && rightAsRead) return std::memcmp(leftEnd, right.data(), d) == 0;
    if (!leftAsRead && !rightAsRead) return std::memcmp(left.data(), rightEnd, d) == 0;
    if (leftAsRead) return ReverseComplementOf(leftEnd, rightEnd, d);
    return ReverseComplementOf(left.data(), right.data(), d);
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
    // The extra byte copies the terminating null.
    std::memcpy(result, joined.c_str(), joined.size() + 1);
}
