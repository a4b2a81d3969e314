#include "fasta/spacedscan.h"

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
    w.toScore.assign(np, {});
    for (size_t p = 0; p < np; ++p) {
        // As the contiguous scan: many queries take the words held twice from the counter.
        w.windows[p].trackTwice = nq > 1;
        PrepareWindowScratch(judge, w.scratch[p]);
        w.scratch[p].score.keepWordValues = nq > 1;
        if (!scan.querySets.empty()) w.scratch[p].score.querySets = &scan.querySets[p];
        for (const auto& q : queries) {
            const FastaQuery& pq = *q->spaced[p];
            w.toScore[p].push_back({&pq.score, pq.usable});
            const FastaQuery* r = pq.reverse.get();
            if (bothStrands) w.toScore[p].push_back(r ? QueryToScore{&r->score, r->usable} : QueryToScore{&pq.score, false});
        }
    }
    w.verdicts.resize(w.toScore.empty() ? 0 : w.toScore[0].size());
    w.prepared = true;
}

void StartSpacedRun(SpacedWorker& w, const SpacedScan& scan, const uint8_t* codes, uint64_t n) {
    for (size_t p = 0; p < w.windows.size(); ++p) StartSpacedWindows(w.windows[p], (*scan.patterns)[p], codes, n);
}

void ScoreSpacedWindow(SpacedWorker& w, const SpacedScan& scan, const ScanSetup& judge, uint64_t start,
                       uint64_t length, const int* bkgcounts, std::string& err, WindowVerdict* verdicts) {
    const size_t n = w.verdicts.size();
    for (size_t i = 0; i < n; ++i) {
        verdicts[i] = WindowVerdict();
        verdicts[i].kind = WindowVerdict::kScored;
    }
    for (size_t p = 0; p < w.windows.size(); ++p) {
        SpacedWindows& sw = w.windows[p];
        MoveSpacedWindow(sw, start, length);
        WindowScratch& t = w.scratch[p];
        const WindowVerdict built = BuildWindowBackground(judge, t, bkgcounts, err);
        if (t.bkg.model) t.bkg.runs = &(*scan.patterns)[p].runs;
        if (built.kind != WindowVerdict::kUnscored) {
            for (size_t i = 0; i < n; ++i) verdicts[i] = built;
            continue;
        }
        ScoreBuiltWindowMany(w.toScore[p].data(), n, t, sw.counts.data(), (int)SpacedLength(length, (*scan.patterns)[p]),
                             err, sw.present.data(), sw.trackTwice ? sw.twice.data() : nullptr, w.verdicts.data());
        for (size_t i = 0; i < n; ++i) {
            if (verdicts[i].kind != WindowVerdict::kScored) continue;
            if (w.verdicts[i].kind != WindowVerdict::kScored)
                verdicts[i] = w.verdicts[i];
            else
                verdicts[i].score += w.verdicts[i].score;
        }
    }
}
