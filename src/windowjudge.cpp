/*
 * Judges a window in two steps that share a WindowScratch. The first turns the background row into
 * letter frequencies or a Markov model and leaves it in the scratch with flags for usability and
 * negative counts. The second reads these, applies the length limits and calls the window scorer,
 * for one query or for many at once. The build must therefore come first, and its result serves
 * any number of queries until the next build replaces it.
 */
#include "src/windowjudge.h"

#include <algorithm>

#include "src/background.h"

// Lengths below 2 are settled before the order is looked at. Length 4 is order 3 and gives 256,
// length 5 gives 64, and 6 or more gives 16.
size_t WindowsPerBatch(int markovlen) {
    const int order = markovlen - 1;
    return markovlen < 2 ? 1024 : order <= 3 ? 256 : order == 4 ? 64 : 16;
}

// With 65536 words, 4 contexts and the geometric combiner: 262144 + 8192 + 2621440 + 256 = 2892032
// bytes.
uint64_t JudgingBytes(uint64_t words, uint64_t contexts, uint64_t queryWords, bool geometric) {
    const uint64_t scoreBytes = geometric ? words * 40 : queryWords * 20;
    return words * 4 + words / 8 + scoreBytes + contexts * 64;
}

// Must run before the first Markov build, which normalises into t.model; letter mode leaves the
// model alone.
void PrepareWindowScratch(const ScanSetup& setup, WindowScratch& t) {
    if (setup.markovlen >= 2) InitMarkovModel(t.model, setup.markovlen - 1);
}

WindowVerdict BuildWindowBackground(const ScanSetup& st, WindowScratch& t, const int* bkgcounts2,
                                    std::string& err) {
    WindowVerdict v;
    const bool markov = st.markovlen >= 2;
    // One count per word of markovlen letters: length 3 reads 64 counts, so the row must hold at
    // least that many.
    const int needBkg = markov ? 1 << (2 * st.markovlen) : 4;
    bool nonNegative = true;
    // The counts the background is built from are the row's plus the pseudocount.
    if (st.pseudocount == 0)
        for (int c = 0; c < needBkg; ++c) nonNegative &= bkgcounts2[c] >= 0;
    else
        for (int c = 0; c < needBkg; ++c) nonNegative &= (double)bkgcounts2[c] + st.pseudocount >= 0;
    // A false value makes ScoreWindow take the word-by-word sum ahead of all others.
    t.nonNegative = nonNegative;
    // Stays false on every early return below, so a background left half built is not scored.
    t.usable = false;
    ++t.score.window;  // a new window: nothing kept for the one before applies
    t.bkg = Background();
    if (markov) {
        const int zero = NormalizeMarkov(t.model, bkgcounts2, st.pseudocount);
        // `zero` is the first context row to clear: 5 clears P4 from entry 20 to the end.
        if (zero >= 0) {
            err += kZeroRowWarning;
            if (!st.judgeInvalidModels) return v;
            // A refilled model keeps the rows it did not reach; a fresh one has zeros there.
            if (!st.refill) std::fill(t.model.P4.begin() + (size_t)zero * 4, t.model.P4.end(), 0.0);
        }
        StationaryMarkov(t.model);
        if (MarkovSingular(t.model)) {
            v.kind = WindowVerdict::kStop;
            v.stopMessage = kSingular;
            v.stopToStdout = true;
            return v;
        }
        t.usable = t.model.valid;
        // Points into the scratch itself, so `t` must stay in place until its scoring is done.
        t.bkg.model = &t.model;
    } else {
        t.usable = LetterBackground(bkgcounts2, t.letters, st.pseudocount);
        if (!t.usable && st.zeroTotalIsError) {
            v.kind = WindowVerdict::kStop;
            v.stopMessage = "Error: no background counts\n";
            return v;
        }
        t.bkg.letters = t.letters;
    }
    return v;
}

// Whether a window with the background built into t is scored against the query: the
// window's part and the query's.
static bool WindowScores(const WindowScratch& t, int len2) { return t.usable && len2 >= 200; }
static bool QueryScores(const ScoreSetup& score, bool queryUsable) { return queryUsable && score.len1 >= 200; }
static bool Scores(const ScoreSetup& score, bool queryUsable, const WindowScratch& t, int len2) {
    return WindowScores(t, len2) && QueryScores(score, queryUsable);
}

// Setups are compared by address, not by content.
static bool SameQueries(const QueryToScore& a, const QueryToScore& b) {
    return a.score == b.score && a.usable == b.usable;
}

WindowVerdict ScoreBuiltWindow(const ScoreSetup& score, bool queryUsable, WindowScratch& t,
                               const int* counts2, int len2, std::string& err,
                               const uint64_t* present2, const uint64_t* twice2) {
    WindowVerdict v;
    if (Scores(score, queryUsable, t, len2)) {
        v.kind = WindowVerdict::kScored;
        v.score = ScoreWindow(score, counts2, len2, t.bkg, t.nonNegative, t.score, err, present2, twice2);
    }
    return v;
}

void ScoreBuiltWindowMany(const QueryToScore* queries, size_t n, WindowScratch& t, const int* counts2, int len2,
                          std::string& err, const uint64_t* present2, const uint64_t* twice2,
                          WindowVerdict* verdicts) {
    if (!WindowScores(t, len2)) {
        std::fill(verdicts, verdicts + n, WindowVerdict());
        return;
    }
    // The queries of the window before, most often: their setups are not read again.
    if (t.scoringOf.size() != n || !std::equal(queries, queries + n, t.scoringOf.begin(), SameQueries)) {
        t.scoringOf.assign(queries, queries + n);
        t.scoring.clear();
        t.scoringAt.clear();
        for (size_t q = 0; q < n; ++q) {
            if (!QueryScores(*queries[q].score, queries[q].usable)) continue;
            t.scoring.push_back(queries[q].score);
            t.scoringAt.push_back(q);
        }
    }
    // Where every query scores (most scans), each verdict is written once.
    if (t.scoring.size() != n) std::fill(verdicts, verdicts + n, WindowVerdict());
    // ScoreWindowMany reads the first setup and the last sum, so it needs at least one query.
    if (t.scoring.empty()) return;
    t.scores.resize(t.scoring.size());
    ScoreWindowMany(t.scoring.data(), t.scoring.size(), counts2, len2, t.bkg, t.nonNegative, t.score, err, present2,
                    twice2, t.scores.data());
    WindowVerdict scored;
    scored.kind = WindowVerdict::kScored;
    for (size_t i = 0; i < t.scoring.size(); ++i) {
        scored.score = t.scores[i];
        // If the second of three queries is too short, scoringAt is {0, 2} and scores[1] goes to
        // verdicts[2].
        verdicts[t.scoringAt[i]] = scored;
    }
}

WindowVerdict EvaluateWindow(const ScanSetup& st, WindowScratch& t, const int* counts2, int len2,
                             const int* bkgcounts2, std::string& err) {
    const WindowVerdict v = BuildWindowBackground(st, t, bkgcounts2, err);
    // The build gives only kUnscored or kStop, so this passes on just the stops.
    if (v.kind != WindowVerdict::kUnscored) return v;
    return ScoreBuiltWindow(st.score, st.queryUsable, t, counts2, len2, err);
}
