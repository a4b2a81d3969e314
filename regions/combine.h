// The join of two overlapping regions into one merged sequence.
#ifndef REGIONS_COMBINE_H
#define REGIONS_COMBINE_H

#include <string>

// The oriented left sequence followed by the oriented right sequence less its first `overlap`
// bases ('f' as read, any other orientation character reverse complement), after testing that
// the last `overlap` bases of the left equal the first `overlap` bases of the right. Returns
// false (result unspecified) when they differ, or when the overlap is negative or longer than
// either sequence. The inputs are not changed.
bool TryCombineOverlappingStrings(const std::string& left, char leftOrientation,
                                  const std::string& right, char rightOrientation,
                                  long long overlap, std::string& result);

// Whether the last `overlap` bases of the oriented left sequence equal the first `overlap` bases
// of the oriented right sequence (false for an overlap that is negative or longer than either),
// tested in place, without orienting copies.
bool OverlapHolds(const std::string& left, char leftOrientation, const std::string& right,
                  char rightOrientation, long long overlap);

// The same join into result (strlen(left) + strlen(right) + 1 bytes). A difference prints
// "Found inconsistency between specs file and regions\nAborting...\n" and ends the process with
// status 1.
void CombineOverlappingStrings(const char* left, char leftOrientation, const char* right,
                               char rightOrientation, int overlap, char* result);

#endif
