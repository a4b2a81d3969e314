// One window judged: its background built from its background row, then its score against a
// query. The table scan and the FASTA scan both judge windows this way.
#ifndef WINDOWJUDGE_H
#define WINDOWJUDGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/markovmodel.h"
#include "src/windowscore.h"

struct ScanSetup {
    ScoreSetup score;            // combiner, query row, weights
    int markovlen = 1;           // 1 or less: letter backgrounds; 2 or more: Markov of order markovlen-1
    long long windowshift = 0;
    bool refill = false;         // one window model refilled for every window, else a fresh one per window
    bool zeroTotalIsError = false;  // letter mode: a window background total <= 0 ends the run
    bool queryUsable = true;     // the query background can score (valid model, or letter mode)
    // False: a window model that meets a context without counts is left unscored at once,
    // without the stationary distribution or the inversion test (which could only stop the run).
    bool judgeInvalidModels = true;
    double pseudocount = 0;      // added to every window background count before normalising
    int threads = 1;
};

// Windows per batch of the threaded scans: enough work to outweigh handing it over, few enough
// to share it out evenly and to bound memory. Markov fills grow with the cube of the contexts.
size_t WindowsPerBatch(int markovlen);

// About the working memory of one thread judging windows: the window's counts of `words`
// words and their bit set, its background counts of `contexts` words and the model built from
// them, and the score's working arrays (the geometric combiner keeps four values for every word,
// the others three for every one of the `queryWords` words a query holds).
uint64_t JudgingBytes(uint64_t words, uint64_t contexts, uint64_t queryWords, bool geometric);

// A query to score a window against: its score setup and whether its background can score.
struct QueryToScore {
    const ScoreSetup* score = nullptr;
    bool usable = false;
};

// Per-thread working space for judging windows.
struct WindowScratch {
    MarkovModel model;           // the window model, refilled or rebuilt for every window
    ScoreScratch score;          // working space of the window score
    // The window background as BuildWindowBackground left it.
    double letters[4] = {0, 0, 0, 0};
    Background bkg;
    bool usable = false;         // the background can score
    bool nonNegative = true;     // every count it was built from is at least 0
    // ScoreBuiltWindowMany: the queries that score in a window that scores, found for the
    // queries in scoringOf (a query's setup does not change while it is scored), and their scores.
    std::vector<const ScoreSetup*> scoring;
    std::vector<size_t> scoringAt;
    std::vector<QueryToScore> scoringOf;
    std::vector<double> scores;
};
void PrepareWindowScratch(const ScanSetup& setup, WindowScratch& t);

// What one window comes to.
struct WindowVerdict {
    enum Kind { kUnscored, kScored, kStop } kind = kUnscored;
    double score = 0;                  // kScored
    const char* stopMessage = nullptr; // kStop: the fixed message that ends the run
    bool stopToStdout = false;
};

// Builds a window's background from its background row (4^markovlen counts, or 4 in letter
// mode) and scores the window: scored, unscored (too short, or no usable background), or the
// end of the run. Warnings are appended to `err`. With `refill`, t.model must hold the model of
// the window before (a fill that meets a context without counts keeps the later rows).
// It is BuildWindowBackground followed, when that gives kUnscored, by ScoreBuiltWindow.
WindowVerdict EvaluateWindow(const ScanSetup& setup, WindowScratch& t, const int* counts2, int len2,
                             const int* bkgcounts2, std::string& err);

// The first half: builds the window background into `t`. kUnscored means built (t.usable
// tells whether it can score); kStop as for EvaluateWindow.
WindowVerdict BuildWindowBackground(const ScanSetup& setup, WindowScratch& t, const int* bkgcounts2,
                                    std::string& err);

// The second half, once per query: scores the window against the query whose score setup and
// background usability are given, with the background built into `t`. `present2`, `twice2`:
// as for ScoreWindow.
WindowVerdict ScoreBuiltWindow(const ScoreSetup& score, bool queryUsable, WindowScratch& t,
                               const int* counts2, int len2, std::string& err,
                               const uint64_t* present2 = nullptr, const uint64_t* twice2 = nullptr);

// ScoreBuiltWindow for n queries in turn, verdicts[i] for queries[i], with the same verdicts
// and warnings; the queries that score are scored together (ScoreWindowMany).
void ScoreBuiltWindowMany(const QueryToScore* queries, size_t n, WindowScratch& t, const int* counts2, int len2,
                          std::string& err, const uint64_t* present2, const uint64_t* twice2,
                          WindowVerdict* verdicts);

#endif
