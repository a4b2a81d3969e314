#include "fasta/dustmask.h"

#include <vector>

#include "fasta/kmercount.h"

uint64_t MaskLowComplexity(uint8_t* codes, size_t n) {
    std::vector<uint8_t> masked(n, 0);
    int counts[64];
    // triplet[i]: the triplet starting at base i, or -1 when one of its bases is not a base.
    std::vector<int> triplet(n, -1);
    for (size_t i = 0; i + 2 < n; ++i)
        if (codes[i] < 4 && codes[i + 1] < 4 && codes[i + 2] < 4)
            triplet[i] = codes[i] * 16 + codes[i + 1] * 4 + codes[i + 2];
    for (size_t last = 0; last + 2 < n; ++last) {  // the interval's last triplet starts at `last`
        if (triplet[last] < 0) continue;
        for (int& c : counts) c = 0;
        long sum = 0, bestSum = 0, bestL1 = 1;
        size_t bestFirst = n;
        // Intervals of bases [first, last + 3) within the window, longer and longer.
        for (size_t first = last + 1; first-- > 0;) {
            if (last + 3 - first > (size_t)kDustWindow || triplet[first] < 0) break;
            sum += counts[triplet[first]]++;
            const long l1 = (long)(last - first);  // triplets less one
            if (l1 >= 1 && sum * bestL1 >= bestSum * l1) {
                bestSum = sum;
                bestL1 = l1;
                bestFirst = first;
            }
        }
        if (bestFirst == n || 10 * bestSum <= (long)kDustThreshold * bestL1) continue;
        // No part of it that starts where it starts may score higher: a repeat's best interval
        // ending in the sequence after it holds the repeat, which alone scores higher.
        for (int& c : counts) c = 0;
        long prefix = 0;
        bool best = true;
        for (size_t end = bestFirst; end < last && best; ++end) {
            prefix += counts[triplet[end]]++;
            const long l1 = (long)(end - bestFirst);
            best = l1 < 1 || prefix * bestL1 <= bestSum * l1;
        }
        if (!best) continue;
        for (size_t i = bestFirst; i < last + 3; ++i) masked[i] = 1;
    }
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i)
        if (masked[i]) {
            codes[i] = kNotBase;
            ++total;
        }
    return total;
}
