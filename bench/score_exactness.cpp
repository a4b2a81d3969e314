// Holds the fast window score against the word-by-word one on real sequence: every window of a
// target FASTA against every query, as the FASTA form scores them. Prints how many
// windows were scored (under Markov backgrounds: how many by the closed sum), the largest
// relative difference of the two sums, how many printed scores ("%.4f") differ, and how many
// word-by-word scores lie within the bound of a rounding boundary of four decimals (where a
// difference is allowed); then, for 5 to 11 decimals, how many printed scores differ.
// Weights: all 1, random from 0 to 9, or "masked" (1, and 0 for every 37th word); a
// pseudocount is given as pseudocount=X, and the combiner as geometric (the default), whole
// (wordscan) or mean (wordscan_masked_mean); those two score all queries and their reverse
// strands together, as a scan of many queries does. With PATTERNS (spaced words, a list of 0 and 1 or a preset), every pattern's
// window score against every query, under a Markov background from the window's run tables
// (with `every`, without them: the sum over every word the scan took before the classes).
//   score_exactness TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random|masked [pseudocount=X]
//                   [geometric|whole|mean] [PATTERNS [every]]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fasta/fasta.h"
#include "fasta/fastaquery.h"
#include "fasta/kmercount.h"
#include "fasta/spacedwindows.h"
#include "src/spacedprob.h"
#include "src/windowjudge.h"

int main(int argc, char** argv) {
    double pseudocount = 0;
    Combiner combiner = Combiner::Geometric;
    // The settings words come out of argv, leaving the patterns.
    for (int i = 8; i < argc;) {
        const std::string a = argv[i];
        if (a.rfind("pseudocount=", 0) == 0) pseudocount = atof(argv[i] + 12);
        else if (a == "whole") combiner = Combiner::WholeProfile;
        else if (a == "mean") combiner = Combiner::Arithmetic;
        else if (a != "geometric") { ++i; continue; }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    if (argc < 8 || argc > 10 || (argc == 10 && std::string(argv[9]) != "every") ||
        (argc >= 9 && combiner != Combiner::Geometric)) {
        fprintf(stderr, "usage: %s TARGET.fa QUERIES.fa K MARKOVLEN W S ones|random|masked [pseudocount=X] "
                "[geometric|whole|mean] [PATTERNS [every]]  (patterns with the geometric combiner only)\n", argv[0]);
        return 2;
    }
    const bool runTablesToo = argc != 10;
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
    qs.combiner = combiner;
    qs.k = k;
    qs.markovlen = markovlen;
    qs.weights = combiner == Combiner::WholeProfile ? nullptr : weights.data();
    qs.bothStrands = combiner != Combiner::Geometric;
    std::vector<SpacedPattern> patterns;
    if (argc >= 9) {
        std::vector<std::string> faults;
        patterns = ParseSpacedPatterns(argv[8], true, k, k, W, faults);
        RefuseSpacedFaults("score_exactness", faults);
        qs.spaced = &patterns;
    }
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
    st.pseudocount = pseudocount;
    WindowScratch t;
    PrepareWindowScratch(st, t);
    const bool many = combiner != Combiner::Geometric && together.size() > 1;
    t.score.keepWordValues = many;
    // Which strands hold each word, as a scan of many queries under letters makes them: the
    // sums then go by composition class.
    QueryWordSets querySets;
    if (many && markovlen <= 1) {
        std::vector<const ScoreSetup*> setups;
        for (const QueryToScore& q : together) setups.push_back(q.score);
        BuildQueryWordSets(setups, querySets);
        t.score.querySets = &querySets;
    }
    FastaReader in;
    OpenFasta(in, "score_exactness", argv[1]);
    FastaRecord rec;
    WindowCounter words, bkg;
    words.trackPresent = true;
    words.trackTwice = many;
    std::vector<SpacedWindows> spaced(patterns.size());
    std::vector<SpacedRunTables> runTables(patterns.size());
    long long closed = 0, moreDigitsDiffer[12] = {0};
    long long scored = 0, printedDiffer = 0, nearBoundary = 0, nearAndDiffer = 0, nonFinite = 0,
              nonFiniteDiffer = 0;
    double worst = 0;
    std::string err;
    // The fast score of a window against a query (in `t`, its background built) against the
    // word-by-word one under the plain background.
    auto compare = [&](const ScoreSetup& q, const WindowVerdict& fast, double fastSum, const Background& plainBkg,
                       const int* counts, int length) {
        if (fast.kind != WindowVerdict::kScored) return;
        ScoreScratch plainScratch;
        const double plain = ScoreWindow(q, counts, length, plainBkg, false, plainScratch, err);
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
            return;
        }
        const double rel = std::fabs(fastSum - plainSum) / std::fabs(plainSum);
        if (rel > worst) worst = rel;
        // The score's slack from the sum's bound, as the unit tests take it.
        const double x = plainSum / (double)nwords;
        const double slack = ((combiner == Combiner::Geometric ? std::exp(x) * std::fabs(x) : std::fabs(x)) *
                                  kGeometricSumBound + 1e-15) * 1e4;
        const double scaled = plain * 1e4, boundary = std::floor(scaled) + 0.5;
        const bool near = std::fabs(scaled - boundary) <= slack || std::fabs(scaled - (boundary - 1)) <= slack;
        nearBoundary += near;
        printedDiffer += differ;
        nearAndDiffer += near && differ;
    };
    // Spaced words: a scratch per pattern, as the scan keeps them.
    std::vector<WindowScratch> patternScratch(patterns.size());
    for (WindowScratch& ps : patternScratch) PrepareWindowScratch(st, ps);
    while (ReadFastaRecord(in, rec)) {
        uint8_t* codes = reinterpret_cast<uint8_t*>(&rec.seq[0]);
        EncodeBases(rec.seq.data(), rec.seq.size(), codes);
        StartWindows(words, codes, rec.seq.size(), k, W, S);
        StartWindows(bkg, codes, rec.seq.size(), markovlen, W, S);
        for (size_t p = 0; p < patterns.size(); ++p) StartSpacedWindows(spaced[p], patterns[p], codes, rec.seq.size());
        while (NextWindow(words) && NextWindow(bkg)) {
            err.clear();
            if (patterns.empty()) {
                if (BuildWindowBackground(st, t, bkg.counts.data(), err).kind != WindowVerdict::kUnscored) continue;
                if (many)
                    ScoreBuiltWindowMany(together.data(), together.size(), t, words.counts.data(), (int)words.length,
                                         err, words.present.data(), words.twice.data(), verdicts.data());
                for (size_t i = 0; i < together.size(); ++i) {
                    const ScoreSetup& q = *together[i].score;
                    const WindowVerdict fast = many ? verdicts[i]
                                                    : ScoreBuiltWindow(q, together[i].usable, t, words.counts.data(),
                                                                       (int)words.length, err, words.present.data());
                    closed += markovlen >= 2 && fast.kind == WindowVerdict::kScored && t.score.markovNone.served;
                    // The sums of many queries are not kept one by one: the fast sum from the score.
                    compare(q, fast, many ? fast.score * (double)nwords : t.score.sum, t.bkg, words.counts.data(),
                            (int)words.length);
                }
                continue;
            }
            for (size_t p = 0; p < patterns.size(); ++p) {
                SpacedWindows& sw = spaced[p];
                MoveSpacedWindow(sw, words.start, words.length);
                WindowScratch& ps = patternScratch[p];
                if (BuildWindowBackground(st, ps, bkg.counts.data(), err).kind != WindowVerdict::kUnscored) continue;
                Background plainBkg = ps.bkg;
                if (ps.bkg.model && ps.usable) {
                    plainBkg.runs = ps.bkg.runs = &patterns[p].runs;
                    FillSpacedRunTables(ps.model, patterns[p].runs, true, runTables[p]);
                    if (runTablesToo) ps.bkg.runTables = &runTables[p];
                }
                const int length = (int)SpacedLength(words.length, patterns[p]);
                for (const auto& q : queries) {
                    const FastaQuery& pq = *q->spaced[p];
                    const WindowVerdict fast =
                        ScoreBuiltWindow(pq.score, pq.usable, ps, sw.counts.data(), length, err, sw.present.data());
                    compare(pq.score, fast, ps.score.sum, plainBkg, sw.counts.data(), length);
                }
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
