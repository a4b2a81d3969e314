// Holds the fast geometric window score against the word-by-word one on real sequence: every
// window of a target FASTA against every query, as the FASTA form scores them. Prints how many
// windows were scored (under Markov backgrounds: how many by the closed sum), the largest
// relative difference of the two sums, how many printed scores ("%.4f") differ, and how many
// word-by-word scores lie within the bound of a rounding boundary of four decimals (where a
// difference is allowed); then, for 5 to 11 decimals, how many printed scores differ.
// Weights: all 1, random from 0 to 9, or "masked" (1, and 0 for every 37th word).
//   score_exactness TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random|masked [PSEUDOCOUNT]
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
        fprintf(stderr, "usage: %s TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random|masked [PSEUDOCOUNT]\n", argv[0]);
        return 2;
    }
    const int k = atoi(argv[3]), markovlen = atoi(argv[4]);
    const uint64_t W = strtoull(argv[5], nullptr, 10), S = strtoull(argv[6], nullptr, 10);
    const bool randomWeights = std::string(argv[7]) == "random";
    std::vector<int> weights(WordCountSize(k), 1);
    std::mt19937 rng(11);
    if (randomWeights)
        for (int& w : weights) w = (int)(rng() % 10);  // 0 to 9: words of weight 0 too
    if (std::string(argv[7]) == "masked")
        for (size_t l = 0; l < weights.size(); l += 37) weights[l] = 0;
    QuerySettings qs;
    qs.program = "score_exactness";
    qs.combiner = Combiner::Geometric;
    qs.k = k;
    qs.markovlen = markovlen;
    qs.weights = weights.data();
    const auto queries = LoadQueries(argv[2], qs);
    long long nwords = 0;
    for (int w : weights) nwords += w;

    ScanSetup st;
    st.markovlen = markovlen;
    st.pseudocount = argc == 9 ? atof(argv[8]) : 0;
    WindowScratch t;
    PrepareWindowScratch(st, t);
    FastaReader in;
    OpenFasta(in, "score_exactness", argv[1]);
    FastaRecord rec;
    WindowCounter words, bkg;
    words.trackPresent = true;
    long long closed = 0, moreDigitsDiffer[12] = {0};
    long long scored = 0, printedDiffer = 0, nearBoundary = 0, nearAndDiffer = 0, nonFinite = 0,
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
            for (const auto& q : queries) {
                const WindowVerdict fast = ScoreBuiltWindow(q->score, q->usable, t, words.counts.data(),
                                                            (int)words.length, err, words.present.data());
                if (fast.kind != WindowVerdict::kScored) continue;
                const double fastSum = t.score.sum;
                closed += markovlen >= 2 && t.score.markovNone.served;
                ScoreScratch plainScratch;
                const double plain = ScoreWindow(q->score, words.counts.data(), (int)words.length, t.bkg,
                                                 false, plainScratch, err);
                const double plainSum = plainScratch.sum;
                ++scored;
                char a[64], b[64];
                snprintf(a, sizeof a, "%.4f", fast.score);
                snprintf(b, sizeof b, "%.4f", plain);
                const bool differ = std::string(a) != b;
                for (int digits = 5; digits <= 11; ++digits) {
                    snprintf(a, sizeof a, "%.*f", digits, fast.score);
                    snprintf(b, sizeof b, "%.*f", digits, plain);
                    moreDigitsDiffer[digits] += std::string(a) != b;
                }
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
                const double slack = (std::exp(x) * std::fabs(x) * kGeometricSumBound + 1e-15) * 1e4;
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
    if (markovlen >= 2) printf("by the closed Markov sum %lld\n", closed);
    printf("largest relative difference of the sums %.3g (bound %.0e)\n", worst, kGeometricSumBound);
    printf("printed scores that differ %lld; word-by-word scores within the bound of a rounding boundary %lld, "
           "of which printed otherwise %lld\n",
           printedDiffer, nearBoundary, nearAndDiffer);
    printf("printed scores that differ at 5 to 11 decimals:");
    for (int digits = 5; digits <= 11; ++digits) printf(" %lld", moreDigitsDiffer[digits]);
    printf("\n");
    return printedDiffer > nearAndDiffer || nonFiniteDiffer > 0 ? 1 : 0;
}
