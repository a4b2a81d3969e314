/*
 * Scores windows of a sequence against many queries with several spaced patterns and adds the
 * patterns' scores up. PrepareSpacedScan fills what is shared, PrepareSpacedWorker then sets up a
 * worker that points into it, StartSpacedRun loads a stretch of bases, and ScoreSpacedWindow is
 * called for its windows from left to right. The window background is built once, for pattern 0,
 * and copied to the other patterns.
 */
#include "fasta/spacedscan.h"

#include <algorithm>

// The patterns are kept by pointer and must outlive the scan. Whenever the conditions for the word
// sets fail, querySets stays empty, which PrepareSpacedWorker reads as none.
void PrepareSpacedScan(SpacedScan& scan, const std::vector<SpacedPattern>& patterns,
                       const std::vector<std::unique_ptr<FastaQuery>>& queries, int markovlen) {
    scan.patterns = &patterns;
    scan.querySets.clear();
    const bool geometric = !queries.empty() && queries[0]->score.combiner == Combiner::Geometric;
    if (queries.size() < 2 || !geometric || markovlen > 1) return;
    scan.querySets.resize(patterns.size());
    for (size_t p = 0; p < patterns.size(); ++p) {
        std::vector<const ScoreSetup*> setups;
        for (const auto& q : queries) {
            const FastaQuery& pq = *q->spaced[p];
            setups.push_back(&pq.score);
            if (pq.reverse) setups.push_back(&pq.reverse->score);
        }
        BuildQueryWordSets(setups, scan.querySets[p]);
    }
}

void PrepareSpacedWorker(SpacedWorker& w, const SpacedScan& scan, const ScanSetup& judge,
                         const std::vector<std::unique_ptr<FastaQuery>>& queries, bool bothStrands) {
    const size_t np = scan.patterns->size(), nq = queries.size();
    w.windows.assign(np, SpacedWindows());
    w.scratch.assign(np, WindowScratch());
    w.runTables.assign(np, SpacedRunTables());
    w.geometric = !queries.empty() && queries[0]->score.combiner == Combiner::Geometric;
    w.toScore.assign(np, {});
    for (size_t p = 0; p < np; ++p) {
        // As the contiguous scan: many queries take the words held twice from the counter.
        w.windows[p].trackTwice = nq > 1;
        PrepareWindowScratch(judge, w.scratch[p]);
        w.scratch[p].score.keepWordValues = nq > 1;
        // Points into the shared scan, so the sets must not be rebuilt while a worker uses them.
        if (!scan.querySets.empty()) w.scratch[p].score.querySets = &scan.querySets[p];
        for (const auto& q : queries) {
            const FastaQuery& pq = *q->spaced[p];
            w.toScore[p].push_back({&pq.score, pq.usable});
            const FastaQuery* r = pq.reverse.get();
            // With both strands each query takes two slots, even when it has no reverse: an
            // unusable entry fills the gap. Query q's strands are thus at 2q and 2q + 1 for every
            // pattern, which lets ScoreSpacedWindow add by index.
            if (bothStrands) w.toScore[p].push_back(r ? QueryToScore{&r->score, r->usable} : QueryToScore{&pq.score, false});
        }
    }
    w.verdicts.resize(w.toScore.empty() ? 0 : w.toScore[0].size());
    w.prepared = true;
}

void StartSpacedRun(SpacedWorker& w, const SpacedScan& scan, const uint8_t* codes, uint64_t n) {
    for (size_t p = 0; p < w.windows.size(); ++p) StartSpacedWindows(w.windows[p], (*scan.patterns)[p], codes, n);
}

// The window background of pattern 0's scratch, built from the same counts, into another
// pattern's: its state as BuildWindowBackground would leave it, without the model's
// stationary distribution taken again (most of the work of a build).
static void CopyWindowBackground(const WindowScratch& from, WindowScratch& to) {
    to.nonNegative = from.nonNegative;
    to.usable = from.usable;
    ++to.score.window;  // a new window: nothing kept for the one before applies
    to.model.order = from.model.order;
    to.model.S = from.model.S;
    to.model.valid = from.model.valid;
    to.model.P4.assign(from.model.P4.begin(), from.model.P4.end());
    to.model.p.assign(from.model.p.begin(), from.model.p.end());
    std::copy(from.letters, from.letters + 4, to.letters);
    to.bkg = Background();
    // The pointers are aimed at this scratch's own copies, so its background does not lean on
    // pattern 0's storage.
    if (from.bkg.model) to.bkg.model = &to.model;
    if (from.bkg.letters) to.bkg.letters = to.letters;
}

void ScoreSpacedWindow(SpacedWorker& w, const SpacedScan& scan, const ScanSetup& judge, uint64_t start,
                       uint64_t length, const int* bkgcounts, std::string& err, WindowVerdict* verdicts) {
    const size_t n = w.verdicts.size();
    for (size_t i = 0; i < n; ++i) {
        verdicts[i] = WindowVerdict();
        verdicts[i].kind = WindowVerdict::kScored;
    }
    WindowVerdict built;
    std::string warned;  // what pattern 0's build warned of, once more for every other pattern
    for (size_t p = 0; p < w.windows.size(); ++p) {
        SpacedWindows& sw = w.windows[p];
        MoveSpacedWindow(sw, start, length);
        WindowScratch& t = w.scratch[p];
        if (p == 0) {
            // What the build appends to err is cut out from here on, so that it can be repeated
            // for the other patterns.
            const size_t before = err.size();
            built = BuildWindowBackground(judge, t, bkgcounts, err);
            warned.assign(err, before, std::string::npos);
        } else {
            CopyWindowBackground(w.scratch[0], t);
            err += warned;
        }
        if (t.bkg.model) {
            const std::vector<int>& runs = (*scan.patterns)[p].runs;
            t.bkg.runs = &runs;
            // The runs' probabilities once per window, for every word the scores look up.
            t.bkg.runTables = nullptr;
            // kUnscored means here that the background is built and the scores are still to come.
            // In other cases the tables stay null, so that those of an earlier window are not
            // read.
            if (built.kind == WindowVerdict::kUnscored && t.usable) {
                FillSpacedRunTables(t.model, runs, w.geometric, w.runTables[p]);
                t.bkg.runTables = &w.runTables[p];
            }
        }
        // Any other kind settles the window for all queries. The loop still goes on, moving the
        // other patterns' counts and repeating the warning.
        if (built.kind != WindowVerdict::kUnscored) {
            for (size_t i = 0; i < n; ++i) verdicts[i] = built;
            continue;
        }
        ScoreBuiltWindowMany(w.toScore[p].data(), n, t, sw.counts.data(), (int)SpacedLength(length, (*scan.patterns)[p]),
                             err, sw.present.data(), sw.trackTwice ? sw.twice.data() : nullptr, w.verdicts.data());
        for (size_t i = 0; i < n; ++i) {
            // The first pattern that fails to score decides a query's verdict, and later patterns
            // leave it alone. Otherwise scores add up: 2.5 and 1.5 from two patterns give 4.
            if (verdicts[i].kind != WindowVerdict::kScored) continue;
            if (w.verdicts[i].kind != WindowVerdict::kScored)
                verdicts[i] = w.verdicts[i];
            else
                verdicts[i].score += w.verdicts[i].score;
        }
    }
}
