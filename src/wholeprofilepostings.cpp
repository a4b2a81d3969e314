// The whole-profile and arithmetic sums of many queries from lists of the queries that hold
// each word: the window's words are visited once, in word order, and each adds its value to
// the sums of its queries, so that every query's sum takes its terms in the order one query
// alone adds them.
#include <algorithm>

#include "src/poissontail.h"
#include "src/stats.h"
#include "src/windowsums.h"

bool PostingsServe(const ScoreSetup* const* setups, size_t n, bool nonNegative, const ScoreScratch& t,
                   const uint64_t* present2, const uint64_t* twice2) {
    if (n < 2 || !nonNegative || !present2 || !twice2 || t.window == 0 || !t.keepWordValues) return false;
    const ScoreSetup& first = *setups[0];
    if (first.combiner == Combiner::Geometric || first.nvals > 65536) return false;
    for (size_t q = 1; q < n; ++q)
        if (setups[q]->combiner != first.combiner || setups[q]->weights != first.weights || setups[q]->k != first.k)
            return false;
    return true;
}

// Makes the lists for these queries unless they are made already.
static void MakePostings(const ScoreSetup* const* setups, size_t n, QueryPostings& p) {
    bool same = p.setups.size() == n;
    for (size_t q = 0; same && q < n; ++q) same = p.setups[q] == setups[q]->id;
    if (same) return;
    p.setups.resize(n);
    for (size_t q = 0; q < n; ++q) p.setups[q] = setups[q]->id;
    const size_t words = (size_t)setups[0]->nvals;
    p.start.assign(words + 1, 0);
    for (size_t q = 0; q < n; ++q)
        for (int l : setups[q]->queryWords) ++p.start[(size_t)l + 1];
    for (size_t l = 0; l < words; ++l) p.start[l + 1] += p.start[l];
    p.query.resize(p.start[words]);
    p.small.resize(p.start[words]);
    std::vector<uint32_t> next(p.start.begin(), p.start.end() - 1);
    for (size_t q = 0; q < n; ++q)
        for (int l : setups[q]->queryWords) {
            const uint32_t at = next[(size_t)l]++;
            p.query[at] = (uint32_t)q;
            p.small[at] = setups[q]->counts1Small[(size_t)l];
        }
}

void SumsByPostings(const ScoreSetup* const* setups, size_t n, const int* counts2, double positions,
                    const Background& bkg2, ScoreScratch& t, const uint64_t* present2, const uint64_t* twice2,
                    double* sums) {
    const ScoreSetup& first = *setups[0];
    QueryPostings& p = t.postings;
    MakePostings(setups, n, p);
    RankWindowWords(first, positions, bkg2, t, present2);
    const KeptWindowValues& k = t.kept;
    const bool weighted = first.combiner == Combiner::Arithmetic;
    std::fill(sums, sums + n, 0.0);
    const uint32_t* start = p.start.data();
    const uint32_t* query = p.query.data();
    const uint8_t* small = p.small.data();
    const size_t words = k.rankWord.size();
    for (size_t r = 0; r < words; ++r) {
        const uint32_t l = k.rankWord[r];
        const double v = k.rankValue[r];
        const uint32_t from = start[l], to = start[l + 1];
        if (((twice2[l / 64] >> (l % 64)) & 1) == 0) {
            // Held once by the window: cmin 1 for every query that holds the word.
            for (uint32_t e = from; e < to; ++e) sums[query[e]] += v;
            continue;
        }
        const int c2 = counts2[l];
        for (uint32_t e = from; e < to; ++e) {
            const int c1 = small[e] < 255 ? small[e] : setups[query[e]]->counts1[l];
            const int cmin = c1 < c2 ? c1 : c2;
            if (cmin == 1) {
                sums[query[e]] += v;
            } else {
                const double below = PoissonBelow(cmin, k.rankMean[r]);
                sums[query[e]] += weighted ? (double)first.weights[l] * below : below;
            }
        }
    }
}
