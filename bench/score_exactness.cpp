// Holds the fast window score against the word-by-word one on real sequence: every window of a
// target FASTA against every query, as the FASTA form scores them. Prints how many windows were
// scored, the largest relative difference of the two sums, how many printed scores ("%.4f",
// and "%.11f") differ, and how many word-by-word scores lie within the bound of a rounding
// boundary of four decimals (where a difference is allowed). The combiner is the geometric one
// unless the last argument names another: "whole" (wordscan) or "mean" (wordscan_masked_mean);
// those score all queries and their reverse strands together, as a scan of many queries does.
//   score_exactness TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random [geometric|whole|mean]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fasta/fasta.h"
#include "fasta/fastaquery.h"
#include "fasta/kmercount.h"
#include "src/windowjudge.h"

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        fprintf(stderr, "usage: %s TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random [geometric|whole|mean]\n",
                argv[0]);
        return 2;
    }
    const std::string combinerName = argc == 9 ? argv[8] : "geometric";
    const Combiner combiner = combinerName == "whole"  ? Combiner::WholeProfile
                              : combinerName == "mean" ? Combiner::Arithmetic
                                                       : Combiner::Geometric;
    const int k = atoi(argv[3]), markovlen = atoi(argv[4]);
    const uint64_t W = strtoull(argv[5], nullptr, 10), S = strtoull(argv[6], nullptr, 10);
    const bool randomWeights = std::string(argv[7]) == "random";
    std::vector<int> weights(WordCountSize(k), 1);
    std::mt19937 rng(11);
    if (randomWeights)
        for (int& w : weights) w = (int)(rng() % 10);  // 0 to 9: words of weight 0 too
    QuerySettings qs;
    qs.program = "score_exactness";
    qs.combiner = combiner;
    qs.k = k;
    qs.markovlen = markovlen;
    qs.weights = combiner == Combiner::WholeProfile ? nullptr : weights.data();
    qs.bothStrands = combiner != Combiner::Geometric;
    const auto queries = LoadQueries(argv[2], qs);
    long long nwords = 0;
    for (int w : weights) nwords += w;
    if (combiner == Combiner::WholeProfile) nwords = (long long)WordCountSize(k);
    // Many queries together: every strand of every query, with the values a scan keeps.
    std::vector<QueryToScore> together;
    for (const auto& q : queries) {
        together.push_back({&q->score, q->usable});
        if (q->reverse) together.push_back({&q->reverse->score, q->reverse->usable});
    }
    std::vector<WindowVerdict> verdicts(together.size());

    ScanSetup st;
    st.markovlen = markovlen;
    WindowScratch t;
    PrepareWindowScratch(st, t);
    const bool many = combiner != Combiner::Geometric && together.size() > 1;
    t.score.keepWordValues = many;
    FastaReader in;
    OpenFasta(in, "score_exactness", argv[1]);
    FastaRecord rec;
    WindowCounter words, bkg;
    words.trackPresent = true;
    words.trackTwice = many;
    long long scored = 0, printedDiffer = 0, printed11Differ = 0, nearBoundary = 0, nearAndDiffer = 0, nonFinite = 0,
              nonFiniteDiffer = 0;
    double worst = 0;
    std::string err;
    while (ReadFastaRecord(in, rec)) {
        uint8_t* codes = reinterpret_cast<uint8_t*>(&rec.seq[0]);
        EncodeBases(rec.seq.data(), rec.seq.size(), codes);
        StartWindows(words, codes, rec.seq.size(), k, W, S);
        StartWindows(bkg, codes, rec.seq.size(), markovlen, W, S);
        while (NextWindow(words) && NextWindow(bkg)) {
            err.clear();
            if (BuildWindowBackground(st, t, bkg.counts.data(), err).kind != WindowVerdict::kUnscored) continue;
            if (many)
                ScoreBuiltWindowMany(together.data(), together.size(), t, words.counts.data(), (int)words.length,
                                     err, words.present.data(), words.twice.data(), verdicts.data());
            for (size_t i = 0; i < together.size(); ++i) {
                const ScoreSetup& q = *together[i].score;
                const WindowVerdict fast = many ? verdicts[i]
                                                : ScoreBuiltWindow(q, together[i].usable, t, words.counts.data(),
                                                                   (int)words.length, err, words.present.data());
                if (fast.kind != WindowVerdict::kScored) continue;
                ScoreScratch plainScratch;
                const double plain =
                    ScoreWindow(q, words.counts.data(), (int)words.length, t.bkg, false, plainScratch, err);
                const double plainSum = plainScratch.sum;
                // The fast sum, from the score (the sums of many queries are not kept one by one).
                const double fastSum = many ? fast.score * (double)nwords : t.score.sum;
                ++scored;
                char a[64], b[64];
                snprintf(a, sizeof a, "%.4f", fast.score);
                snprintf(b, sizeof b, "%.4f", plain);
                const bool differ = std::string(a) != b;
                snprintf(a, sizeof a, "%.11f", fast.score);
                snprintf(b, sizeof b, "%.11f", plain);
                printed11Differ += std::string(a) != b;
                if (!std::isfinite(plainSum)) {
                    ++nonFinite;
                    nonFiniteDiffer += !(fastSum == plainSum || (std::isnan(fastSum) && std::isnan(plainSum)));
                    printedDiffer += differ;
                    continue;
                }
                const double rel = std::fabs(fastSum - plainSum) / std::fabs(plainSum);
                if (rel > worst) worst = rel;
                // The score's slack from the sum's bound, as the unit tests take it.
                const double x = plainSum / (double)nwords;
                const double slack = (combiner == Combiner::Geometric ? std::exp(x) * std::fabs(x) : std::fabs(x)) *
                                         kGeometricSumBound * 1e4 + 1e-11;
                const double scaled = plain * 1e4, boundary = std::floor(scaled) + 0.5;
                const bool near = std::fabs(scaled - boundary) <= slack || std::fabs(scaled - (boundary - 1)) <= slack;
                nearBoundary += near;
                printedDiffer += differ;
                nearAndDiffer += near && differ;
            }
        }
    }
    printf("windows x queries scored %lld (%lld with a sum of -inf or NaN, %lld of them not the same)\n", scored,
           nonFinite, nonFiniteDiffer);
    printf("largest relative difference of the sums %.3g (bound %.0e)\n", worst, kGeometricSumBound);
    printf("printed scores that differ %lld (at 11 digits %lld); word-by-word scores within the bound of a "
           "rounding boundary %lld, of which printed otherwise %lld\n",
           printedDiffer, printed11Differ, nearBoundary, nearAndDiffer);
    return printedDiffer > nearAndDiffer || nonFiniteDiffer > 0 ? 1 : 0;
}
