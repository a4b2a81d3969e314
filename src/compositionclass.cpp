#include "src/compositionclass.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <immintrin.h>

#include "common/cpufeatures.h"

#include "src/closedtail.h"
#include "src/fastlog.h"
#include "src/poissontail.h"
#include "src/stats.h"

// The number of words of length k with the letters of `word`: k! / (a! c! g! t!), made as a
// product of binomials (below 2^63 for every k up to 31).
static int64_t WordsOfComposition(int k, uint64_t word) {
    int count[4] = {0, 0, 0, 0};
    for (int i = 0; i < k; ++i) ++count[(word >> (2 * i)) & 3];
    int64_t ways = 1;
    int left = k;
    for (int x = 0; x < 3; ++x) {
        int64_t binomial = 1;
        for (int j = 1; j <= count[x]; ++j) binomial = binomial * (left - count[x] + j) / j;
        ways *= binomial;
        left -= count[x];
    }
    return ways;
}

void BuildCompositionClasses(int k, CompositionClasses& c) {
    c.k = k;
    const size_t n = (size_t)1 << (2 * k);
    const size_t side = (size_t)k + 1;
    // A composition's first word holds its letters in order (A first, in the most significant
    // place), so the classes come from the compositions alone, not from every word.
    c.first.clear();
    c.words.clear();
    for (int a = 0; a <= k; ++a)
        for (int cs = 0; a + cs <= k; ++cs)
            for (int g = 0; a + cs + g <= k; ++g) {
                int64_t w = 0;
                for (int i = 0; i < k; ++i) w = (w << 2) | (i < a ? 0 : i < a + cs ? 1 : i < a + cs + g ? 2 : 3);
                c.first.push_back(w);
            }
    std::sort(c.first.begin(), c.first.end());
    c.cellClass.assign(side * side * side, UINT32_MAX);
    for (size_t id = 0; id < c.first.size(); ++id) {
        c.cellClass[CompositionCell(k, (uint64_t)c.first[id])] = (uint32_t)id;
        c.words.push_back(WordsOfComposition(k, (uint64_t)c.first[id]));
    }
    c.classOf.assign(k <= 8 ? n : 0, 0);
    for (size_t w = 0; w < c.classOf.size(); ++w) c.classOf[w] = c.cellClass[CompositionCell(k, w)];
    c.stepFrom.clear();
    c.stepLetter.clear();
    c.last.clear();
    std::map<std::pair<int, int64_t>, uint32_t> made;  // (letters, the word's last letters) -> product
    for (int64_t w : c.first) {
        uint32_t node = 0;
        for (int j = 1; j <= k; ++j) {
            const int64_t tail = w & ((int64_t(1) << (2 * j)) - 1);
            auto it = made.find({j, tail});
            if (it == made.end()) {
                c.stepFrom.push_back(node);
                c.stepLetter.push_back((uint8_t)((w >> (2 * (j - 1))) & 3));
                it = made.emplace(std::make_pair(j, tail), (uint32_t)c.stepFrom.size()).first;
            }
            node = it->second;
        }
        c.last.push_back(node);
    }
    // The steps put in order of their depth (how many letters the product holds), so that no
    // product waits on the one made just before it: each level reads only earlier levels.
    const size_t steps = c.stepFrom.size();
    std::vector<uint32_t> depth(steps + 1, 0), order(steps);
    for (size_t i = 0; i < steps; ++i) depth[i + 1] = depth[c.stepFrom[i]] + 1;
    for (size_t i = 0; i < steps; ++i) order[i] = (uint32_t)(i + 1);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
    std::vector<uint32_t> renumber(steps + 1, 0);
    for (size_t i = 0; i < steps; ++i) renumber[order[i]] = (uint32_t)(i + 1);
    std::vector<uint32_t> from(steps);
    std::vector<uint8_t> letter(steps);
    for (size_t i = 0; i < steps; ++i) {
        from[i] = renumber[c.stepFrom[order[i] - 1]];
        letter[i] = c.stepLetter[order[i] - 1];
    }
    c.stepFrom.swap(from);
    c.stepLetter.swap(letter);
    for (uint32_t& node : c.last) node = renumber[node];
}

void FillClassMeans(const CompositionClasses& c, const double* letters, double positions,
                    std::vector<double>& means, std::vector<double>& probs) {
    const size_t n = c.first.size();
    means.resize(n);
    // Each class's product in the order of ComputeWordProbIID (from the last letter).
    const size_t steps = c.stepFrom.size();
    probs.resize(steps + 1);
    double* prob = probs.data();
    prob[0] = 1.0;
    for (size_t i = 0; i < steps; ++i) prob[i + 1] = prob[c.stepFrom[i]] * letters[c.stepLetter[i]];
    for (size_t i = 0; i < n; ++i) means[i] = positions * prob[c.last[i]];
}

void FillClassValues(const CompositionClasses& c, const double* letters, double positions,
                     ClassValues& v) {
    const size_t n = c.first.size();
    v.logs.resize(n);
    for (auto& a : v.above) a.resize(n);
    FillClassMeans(c, letters, positions, v.means, v.probs);
    PoissonLogAboveZeroMany(v.means.data(), v.above[0].data(), v.logs.data(), n);
    std::fill(v.above[1].begin(), v.above[1].end(), NAN);
    std::fill(v.above[2].begin(), v.above[2].end(), NAN);
}

void StartClassValues(const CompositionClasses& c, ClassValues& v) {
    const size_t n = c.first.size();
    v.means.resize(n);
    v.logs.resize(n);
    for (auto& a : v.above) a.resize(n);
}

void MakeClassValues(const CompositionClasses& c, const double* letters, double positions, ClassValues& v,
                     uint32_t cls) {
    // The product of ComputeWordProbIID, as the class product takes it; the tails of the many
    // forms, as their tests hold them to these.
    const double m = positions * ComputeWordProbIID(c.first[cls], letters, c.k);
    v.means[cls] = m;
    v.above[0][cls] = PoissonLogExceedance(0, m);
    v.above[1][cls] = v.above[2][cls] = NAN;
    v.logs[cls] = m > 0.0 && m < kClosedTailMean ? FastLog(m) : NAN;
}

// x^n for n >= 0 by squaring.
static double Power(double x, int n) {
    double r = 1.0;
    for (; n > 0; n >>= 1, x *= x)
        if (n & 1) r *= x;
    return r;
}

bool AllWordsAboveZeroSum(int k, const double* letters, double positions, double& sum) {
    double least = letters[0], most = letters[0];
    for (int i = 1; i < 4; ++i) {
        least = std::min(least, letters[i]);
        most = std::max(most, letters[i]);
    }
    const double low = positions * Power(least, k), high = positions * Power(most, k);
    // Margins beyond the rounding of any word's product: every mean normal and below ln 2.
    if (!(low >= 1e-300 && high <= 0.5)) return false;
    double logs = 0.0;
    for (int i = 0; i < 4; ++i) logs += std::log(letters[i]);
    const double total = std::ldexp(std::log(positions), 2 * k) + (double)k * std::ldexp(logs, 2 * (k - 1));
    // ln((1 - e^-m) / m) = -m/2 + the sum over n of kNone[9 - n] m^2n, summed over the words
    // term by term from the smallest; the letters' even powers made one from the last.
    double f2[4], fj[4], p2 = positions * positions, pj = 1.0;
    for (int i = 0; i < 4; ++i) fj[i] = 1.0, f2[i] = letters[i] * letters[i];
    double terms[10];
    for (int n = 1; n <= 9; ++n) {
        double p = 0.0;
        for (int i = 0; i < 4; ++i) p += fj[i] *= f2[i];
        pj *= p2;
        terms[n] = closedtail::kNone[9 - n] * (pj * Power(p, k));
    }
    double series = 0.0;
    for (int n = 9; n >= 1; --n) series += terms[n];
    series += -0.5 * (positions * Power((letters[0] + letters[1]) + (letters[2] + letters[3]), k));
    sum = total + series;
    return std::isfinite(sum);
}

void FillClassAboveOne(ClassValues& v) {
    PoissonLogAboveOneGivenLogs(v.means.data(), v.logs.data(), v.above[1].data(), v.means.size());
}

double ClassAboveOne(ClassValues& v, uint32_t c) {
    double& one = v.above[1][c];
    if (std::isnan(one)) one = PoissonLogExceedanceGivenLog(1, v.means[c], v.logs[c]);
    return one;
}

double ClassAboveTwo(ClassValues& v, uint32_t c) {
    double& two = v.above[2][c];
    if (std::isnan(two)) two = PoissonLogExceedanceGivenLog(2, v.means[c], v.logs[c]);
    return two;
}

namespace {

__attribute__((target("avx2"))) double ClassOnceSumAvx2(const double* step, const uint32_t* seen, double weight,
                                                        size_t n) {
    __m256d lanes = _mm256_setzero_pd();
    const __m256d wv = _mm256_set1_pd(weight);
    size_t c = 0;
    for (; c + 4 <= n; c += 4) {
        const __m256d x = _mm256_mul_pd(
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + c))), wv);
        lanes = _mm256_add_pd(lanes, _mm256_mul_pd(_mm256_loadu_pd(step + c), x));
    }
    double lane[4];
    _mm256_storeu_pd(lane, lanes);
    for (; c < n; ++c) lane[0] += step[c] * ((double)seen[c] * weight);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

}  // namespace

double ClassOnceSum(const double* step, const uint32_t* seen, double weight, size_t n) {
    // seen[c] is at most 2^31 here (a count of words), so the vector's signed conversion holds.
    if (HaveAvx2()) return ClassOnceSumAvx2(step, seen, weight, n);
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    size_t c = 0;
    for (; c + 4 <= n; c += 4)
        for (int j = 0; j < 4; ++j) lane[j] += step[c + j] * ((double)seen[c + j] * weight);
    for (; c < n; ++c) lane[0] += step[c] * ((double)seen[c] * weight);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

namespace {

// Totals from -2^51 to 2^51 become doubles exactly by way of 1.5 * 2^52: its bits plus the total
// are the bits of 1.5 * 2^52 + total. Returns false, having added nothing, when a total is
// outside that range.
__attribute__((target("avx2"))) bool ClassTotalSumAvx2(const double* step, const int64_t* total, size_t n,
                                                       double& sum) {
    const __m256i magicBits = _mm256_set1_epi64x(0x4338000000000000LL), half = _mm256_set1_epi64x(1LL << 51);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    __m256d lanes = _mm256_setzero_pd();
    __m256i range = _mm256_setzero_si256();
    size_t c = 0;
    for (; c + 4 <= n; c += 4) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + c));
        range = _mm256_or_si256(range, _mm256_add_epi64(t, half));
        const __m256d x = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(t, magicBits)), magic);
        lanes = _mm256_add_pd(lanes, _mm256_mul_pd(_mm256_loadu_pd(step + c), x));
    }
    // Every total plus 2^51 below 2^52 (and not negative): no bit from 52 up in any of them.
    alignas(32) uint64_t r[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), range);
    if ((r[0] | r[1] | r[2] | r[3]) >> 52) return false;
    double lane[4];
    _mm256_storeu_pd(lane, lanes);
    for (; c < n; ++c) lane[0] += step[c] * (double)total[c];
    sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    return true;
}

}  // namespace

double ClassTotalSum(const double* step, const int64_t* total, size_t n) {
    double sum;
    if (HaveAvx2() && ClassTotalSumAvx2(step, total, n, sum)) return sum;
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    size_t c = 0;
    for (; c + 4 <= n; c += 4)
        for (int j = 0; j < 4; ++j) lane[j] += step[c + j] * (double)total[c + j];
    for (; c < n; ++c) lane[0] += step[c] * (double)total[c];
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}
