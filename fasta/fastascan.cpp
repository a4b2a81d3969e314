#include "fasta/fastascan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/batchpipeline.h"
#include "common/fatal.h"
#include "common/fixednumber.h"
#include "fasta/bigwigoutput.h"
#include "common/memorybudget.h"
#include "fasta/fasta.h"
#include "fasta/hits.h"
#include "output/report.h"
#include "fasta/kmercount.h"
#include "fasta/printedvalues.h"
#include "fasta/progress.h"
#include "fasta/queryfilenames.h"
#include "fasta/spacedscan.h"
#include "fasta/splittracks.h"
#include "fasta/svgprofile.h"
#include "fasta/targetsizes.h"
#include "fasta/trackoutput.h"
#include "fasta/windowstream.h"
#include "src/options.h"

static_assert(std::is_same<int32_t, int>::value, "window counts are handed on as int rows");

void BedGraphPrefix(std::string& prefix, const std::string& record, uint64_t start, uint64_t end) {
    char num[24];
    prefix.assign(record);
    prefix += '\t';
    prefix.append(num, std::to_chars(num, num + sizeof num, start).ptr);
    prefix += '\t';
    prefix.append(num, std::to_chars(num, num + sizeof num, end).ptr);
    prefix += '\t';
}

void AppendBedGraphScore(std::string& out, const std::string& prefix, bool scored, double score, int digits) {
    // The line in one piece where the number has its fast form (every score but the largest).
    char line[352];
    if (prefix.size() + 26 <= sizeof line) {
        std::memcpy(line, prefix.data(), prefix.size());
        if (char* end = WriteFixedFast(line + prefix.size(), scored ? score : 0.0, digits)) {
            *end++ = '\n';
            out.append(line, (size_t)(end - line));
            return;
        }
    }
    out += prefix;
    AppendFixed(out, scored ? score : 0.0, digits);
    out += '\n';
}

namespace {

// A run of consecutive windows of one record, with its own copy of the bases they cover.
struct Segment {
    std::string name;
    uint64_t record = 0;   // number of the record in the target
    uint64_t start = 0;    // start of the first window in the record
    uint64_t count = 0;    // windows
    std::string codes;     // base codes from `start` to the end of the last window
    bool last = false;     // holds the record's last window
    uint64_t length = 0;   // the record's length, when `last`
};

struct Batch {
    std::vector<Segment> segs;
    uint64_t windows = 0;
    std::vector<std::string> out;  // per query: its window lines
    std::vector<double> scores;    // windows x queries, as printed (0 when not scored)
    std::vector<uint8_t> flags;    // windows x queries: kScoredFlag, kMinusFlag
    uint64_t zeroProb = 0;         // window lines set to 1 by a word of probability 0
    std::vector<char> hitEntries;  // the windows' entries of the hits' spool, query by query
};

constexpr uint8_t kScoredFlag = kHitScored, kMinusFlag = kHitMinus;

// Words of 9 bases or more: 4^k is far more than a window's words, so nothing is made or read
// for every word per window (the counter keeps block bits for them).
bool LongWords(int k) { return k >= 9; }

struct Worker {
    bool prepared = false;
    std::string linePrefix;  // the window's bedGraph line up to its score, shared by the queries
    const QueryWordSets* querySets = nullptr;
    WindowCounter words, bkg;
    WindowScratch judge;
    std::string err;
    std::vector<double> probs;  // word probabilities of a window, for the zero-probability test
    // Every window is scored against each query and then, with both strands, its reverse
    // complement: toScore[q * strands + strand], and their verdicts.
    std::vector<QueryToScore> toScore;
    std::vector<WindowVerdict> verdicts;
    const SpacedScan* spacedScan = nullptr;  // spaced words: the patterns, else null
    SpacedWorker spaced;
    bool lines = true;  // the bedGraph lines are wanted (not when every track goes to the null device)
};

// Whether the window background gives some word of positive weight probability 0: then its
// sum of weighted ln P(X > cmin) is -inf and its geometric score is exactly 1.
// A word's probability is a product of factors (letter frequencies, or a start context's
// probability and transitions): when the product of the smallest factors is above 0 so is
// every word's (rounding is monotone), and a factor of 0 lies on some word, so that with every
// word weighted some word of positive weight has probability 0; otherwise every word is looked at.
bool ZeroProbabilityWord(const FastaScanSetup& s, Worker& w) {
    const Background& bkg = w.judge.bkg;
    const MarkovModel* m = bkg.model;
    auto someZero = [&](const Background& b) {
        FillWordProbTable(b, s.k, w.probs);
        for (size_t word = 0; word < WordCountSize(s.k); ++word)
            if (s.weights[word] > 0 && w.probs[word] == 0.0) return true;
        return false;
    };
    // Spaced words under a Markov background: the words of each pattern, looked at one by one
    // (under letters a spaced word's probability is a contiguous word's).
    if (w.spacedScan && m) {
        for (const SpacedPattern& p : *w.spacedScan->patterns) {
            Background b = bkg;
            b.runs = &p.runs;
            if (someZero(b)) return true;
        }
        return false;
    }
    if (!m || s.k > m->order) {
        double least = 1.0, zeros = 0;
        if (m) {
            double start = 1.0, step = 1.0;
            for (double p : m->p) start = std::min(start, p);
            for (double p : m->P4) step = std::min(step, p);
            for (int i = m->order; i < s.k; ++i) least *= step;
            least *= start;
            zeros = start == 0.0 || step == 0.0;
        } else {
            const double f = std::min(std::min(bkg.letters[0], bkg.letters[1]), std::min(bkg.letters[2], bkg.letters[3]));
            for (int i = 0; i < s.k; ++i) least *= f;
            zeros = f == 0.0;
        }
        if (least > 0.0) return false;
        if (zeros && s.positiveWords == WordCountSize(s.k)) return true;
    }
    return someZero(bkg);
}

// Limits of a batch: its windows by their bedGraph lines (windows x queries), so that the
// text a batch holds does not grow with the number of queries, and its bases, so that long
// windows side by side do not hold a copy of the record. A batch spans at least two windows'
// length, so that the first window it counts afresh is little work beside its sliding.
constexpr uint64_t kLinesPerBatch = uint64_t(1) << 16;
constexpr uint64_t kBasesPerBatch = uint64_t(1) << 20;

uint64_t BatchWindows(int markovlen, size_t queries) {
    const uint64_t byLines = kLinesPerBatch / std::max<size_t>(queries, 1);
    return std::max<uint64_t>(1, std::min<uint64_t>(WindowsPerBatch(markovlen), byLines));
}

uint64_t BatchBases(uint64_t window) { return std::max(kBasesPerBatch, 2 * window); }

// Working memory of one scoring thread: what judging a window takes, and the two batches in
// flight for it.
uint64_t BytesPerThread(const FastaScanSetup& s, uint64_t batchBytes) {
    uint64_t queryWords = 0;
    bool geometric = false;
    for (const auto& q : *s.queries) {
        queryWords = std::max<uint64_t>(queryWords, q->score.queryWords.size());
        geometric = geometric || q->score.combiner == Combiner::Geometric;
    }
    const uint64_t judging = JudgingBytes(WordCountSize(s.k), WordCountSize(s.judge.markovlen), queryWords, geometric);
    // Spaced words: every pattern judges with its own counts, and keeps a word code per base.
    const uint64_t spaced = s.spaced ? s.spaced->size() * (judging + 4 * batchBytes) : 0;
    return judging + 2 * batchBytes + spaced;
}

// Uses at most one thread per CPU, and no more than fit in the memory left once the queries
// are in; ends the run before any output if not even one fits.
int ThreadsToUse(const FastaScanSetup& s, uint64_t batchBytes) {
    return FitThreadsToMemory(s.program, s.judge.threads, AvailableCpus(), BytesPerThread(s, batchBytes), 2 * batchBytes);
}

bool FillBatch(WindowStream& ws, Batch& b, uint64_t maxWindows, uint64_t maxBases) {
    b.segs.clear();
    b.windows = 0;
    uint64_t bases = 0;
    WindowRun run;
    while (b.windows < maxWindows && bases < maxBases &&
           NextWindowRun(ws, maxWindows - b.windows, maxBases - bases, run)) {
        Segment seg;
        seg.name = *run.name;
        seg.record = run.record;
        seg.start = run.start;
        seg.count = run.count;
        seg.codes.assign(reinterpret_cast<const char*>(run.codes), run.n);
        seg.last = run.last;
        seg.length = run.length;
        b.windows += run.count;
        bases += run.n;
        b.segs.push_back(std::move(seg));
    }
    return b.windows > 0;
}

void ScoreBatch(const FastaScanSetup& s, Batch& b, Worker& w) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size();
    if (!w.prepared) {
        PrepareWindowScratch(s.judge, w.judge);
        w.words.trackPresent = true;
        // Scans of many queries take the words held twice from the counter (the geometric letter
        // sums carry what each query shares with the window from one window to the next); the
        // geometric Markov sums do not read them.
        // Long words keep nothing per word for the other queries (4^k values a thread): each
        // query sums the few words it shares with the window, found from the block bits.
        const bool geometric = nq > 0 && queries[0]->score.combiner == Combiner::Geometric;
        w.words.trackTwice = nq > 1 && !LongWords(s.k) && !(geometric && s.judge.markovlen >= 2);
        w.judge.score.keepWordValues = nq > 1 && !LongWords(s.k);
        w.judge.score.querySets = w.querySets;
        for (const auto& q : queries) {
            w.toScore.push_back({&q->score, q->usable});
            const FastaQuery* r = q->reverse.get();
            // A missing other strand never scores.
            if (s.bothStrands)
                w.toScore.push_back(r ? QueryToScore{&r->score, r->usable} : QueryToScore{&q->score, false});
        }
        // Long words: the counter marks only the blocks some query holds words in.
        w.words.watch.clear();
        for (const QueryToScore& q : w.toScore) {
            const std::vector<uint64_t>& b = q.score->queryBlocks;
            if (w.words.watch.size() < b.size()) w.words.watch.resize(b.size(), 0);
            for (size_t j = 0; j < b.size(); ++j) w.words.watch[j] |= b[j];
        }
        w.verdicts.resize(w.toScore.size());
        if (w.spacedScan) PrepareSpacedWorker(w.spaced, *w.spacedScan, s.judge, queries, s.bothStrands);
        w.prepared = true;
    }
    // The null's shuffled queries (after the first `tracks`) are scored, never printed.
    const size_t nt = s.tracks ? s.tracks : nq;
    b.out.resize(nt);
    for (auto& o : b.out) o.clear();
    b.scores.resize(b.windows * nq);
    b.flags.resize(b.windows * nq);
    b.zeroProb = 0;
    const int m = s.judge.markovlen;
    const size_t strands = s.bothStrands ? 2 : 1;
    size_t at = 0;
    for (const Segment& seg : b.segs) {
        const uint8_t* codes = reinterpret_cast<const uint8_t*>(seg.codes.data());
        const uint64_t n = seg.codes.size();
        // Spaced words are counted by their own windows; the words' counter then only places them.
        StartWindows(w.words, codes, n, w.spacedScan ? 0 : s.k, s.window, s.shift);
        StartWindows(w.bkg, codes, n, m, s.window, s.shift);
        if (w.spacedScan) StartSpacedRun(w.spaced, *w.spacedScan, codes, n);
        for (uint64_t i = 0; i < seg.count; ++i, ++at) {
            NextWindow(w.words);
            NextWindow(w.bkg);
            // Warnings of the table form (a context with no counts) are not written: the
            // window's 0.0000 says it.
            w.err.clear();
            const WindowVerdict built = BuildWindowBackground(s.judge, w.judge, w.bkg.counts.data(), w.err);
            const uint64_t* twice = w.words.trackTwice ? w.words.twice.data() : nullptr;
            w.judge.score.windowBlocks = w.words.blocks.empty() ? nullptr : w.words.blocks.data();
            const uint64_t start = seg.start + w.words.start, end = start + w.words.length;
            int zeroWord = -1;  // not yet known
            if (w.lines) BedGraphPrefix(w.linePrefix, seg.name, start, end);
            if (w.spacedScan && built.kind == WindowVerdict::kUnscored)
                ScoreSpacedWindow(w.spaced, *w.spacedScan, s.judge, w.words.start, w.words.length,
                                  w.bkg.counts.data(), w.err, w.verdicts.data());
            else if (built.kind == WindowVerdict::kUnscored)
                ScoreBuiltWindowMany(w.toScore.data(), w.toScore.size(), w.judge, w.words.counts.data(),
                                     (int)w.words.length, w.err, w.words.present.data(), twice, w.verdicts.data());
            for (size_t q = 0; q < nq; ++q) {
                WindowVerdict v;
                bool minus = false;
                if (built.kind == WindowVerdict::kUnscored) {
                    v = w.verdicts[q * strands];
                    if (strands == 2) {
                        // The other strand wins only when it scores strictly higher (or alone).
                        const WindowVerdict rv = w.verdicts[q * strands + 1];
                        if (rv.kind == WindowVerdict::kScored &&
                            (v.kind != WindowVerdict::kScored || rv.score > v.score)) {
                            v = rv;
                            minus = true;
                        }
                    }
                }
                const bool scored = v.kind == WindowVerdict::kScored;
                if (q < nt && w.lines) AppendBedGraphScore(b.out[q], w.linePrefix, scored, v.score, s.digits);
                b.scores[at * nq + q] = scored ? v.score : 0.0;
                b.flags[at * nq + q] = (uint8_t)((scored ? kScoredFlag : 0) | (minus ? kMinusFlag : 0));
                if (scored && v.score == 1.0 && s.weights && q < nt) {
                    if (zeroWord < 0) zeroWord = ZeroProbabilityWord(s, w) ? 1 : 0;
                    b.zeroProb += (uint64_t)zeroWord;
                }
            }
        }
        EndWindows(w.words);
    }
}

// Queries whose scores print as a handful of values: the first few, then how many more.
void WarnAboutPrintedValues(const char* program, const std::vector<PrintedValues>& printed,
                            const std::vector<std::string>& names) {
    constexpr size_t kShown = 5;
    size_t said = 0;
    for (size_t q = 0; q < printed.size(); ++q) {
        const std::string w = PrintedValuesWarning(printed[q], names[q]);
        if (w.empty()) continue;
        if (said++ < kShown) fprintf(stderr, "%s\n", FatalMessage(program, "", 0, "warning: " + w).c_str());
    }
    if (said > kShown)
        fprintf(stderr, "%s\n",
                FatalMessage(program, "", 0, "warning: and " + std::to_string(said - kShown) + " more queries alike")
                    .c_str());
}

// Bases in no window, when more than a thousandth of the target: said with what covers them.
void WarnAboutUncoveredBases(const FastaScanSetup& s, const WindowStream& reader) {
    const uint64_t left = reader.uncovered, all = reader.basesRead;
    if (left == 0 || left * 1000 <= all) return;
    char share[32];
    snprintf(share, sizeof share, "%.2f%%", 100.0 * (double)left / (double)all);
    std::string what = std::to_string(left) + " of " + std::to_string(all) + " target bases (" + share +
                       ") lie in no window";
    if (s.shift > s.window) what += ": the shift (" + std::to_string(s.shift) + ") is longer than the window";
    if (!s.endWindow)
        what += std::string(s.shift > s.window ? ", and " : ": ") + "the last " + (s.shift > 1 ? "up to " : "") +
                std::to_string(s.shift - 1) +
                " bases of each record fall after its last window (--end-window adds a window ending at the record's end)";
    fprintf(stderr, "%s\n", FatalMessage(s.program, "", 0, "warning: " + what).c_str());
}

// The records before record number `upTo` (0-based) that the spool has not met: records
// without bases, which have no window; each goes to the spool as a start and an end.
void SpoolRecordsWithoutBases(HitCollector& hits, const TargetSizes& sizes, uint64_t upTo, uint64_t& spooled) {
    for (; spooled < upTo; ++spooled) {
        AddHitRecordStart(hits, sizes.names[spooled]);
        AddHitRecordEnd(hits, sizes.lengths[spooled]);
    }
}

}  // namespace

int RunFastaScan(const FastaScanSetup& s) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size(), nt = s.tracks ? s.tracks : nq;
    WindowStream reader;
    TargetSizes targetSizes;  // for the sizes file and the bigWig tracks
    // The spool also names the records without bases (from the sizes).
    const bool spooled = !s.hits.empty() || !s.zTrack.empty() || !s.hitSpool.empty() || !s.report.empty();
    if (!s.sizes.empty() || !s.bigwig.empty() || spooled) reader.sizes = &targetSizes;
    reader.in.longestName = kLongestTrackName;
    // The first header is read before any output is made: a target without one makes none.
    if (!OpenWindowStream(reader, s.program, s.target, s.window, s.shift, false, s.endWindow))
        Fatal(s.program, reader.in.shown, 0, "no FASTA record");

    const uint64_t maxWindows = BatchWindows(s.judge.markovlen, nq);
    const uint64_t maxBases = BatchBases(s.window);
    // A batch: its bases, its bedGraph lines (about 40 bytes) and scores, per window and query,
    // and the hits' spool entries of the printed queries.
    const uint64_t batchBytes =
        maxBases + s.window + maxWindows * nq * 48 + (spooled ? maxWindows * nt * HitEntryBytes(s.shuffles) : 0);
    const int threads = ThreadsToUse(s, batchBytes);

    std::vector<std::string> headers, names;
    for (size_t q = 0; q < nt; ++q) {
        headers.push_back(TrackLine(queries[q]->name, queries[q]->name + ": " + s.description));
        names.push_back(queries[q]->name);
    }
    // The picture's file is made first: if it cannot be, no track line has been written yet.
    SvgProfile svg;
    if (!s.svg.empty())
        OpenSvgProfile(svg, s.program, s.svg, names, s.description, s.svgRecords, s.svgSharedScale);
    OutputFile sizes;
    if (!s.sizes.empty()) OpenOutput(sizes, s.program, s.sizes);
    SplitTracks split;
    if (!s.splitTracks.empty()) OpenSplitTracks(split, s.program, s.splitTracks, names, headers);
    BigWigOutput bigwig;
    if (!s.bigwig.empty()) OpenBigWigs(bigwig, s.program, s.bigwig, names, s.window, s.shift, s.judge.threads);
    bigwig.endWindow = s.endWindow;
    TrackOutput tracks;
    OpenTracks(tracks, s.program, s.output, headers);
    BigWigOutput zBigwig;
    if (!s.bigwig.empty() && !s.zTrack.empty())
        OpenBigWigs(zBigwig, s.program, s.bigwig, ZBigWigNames(names), s.window, s.shift, s.judge.threads);
    zBigwig.endWindow = s.endWindow;
    OutputFile reportOut;
    if (!s.report.empty()) OpenOutput(reportOut, s.program, s.report);
    HitCollector hits;
    if (spooled) {
        HitSpoolLayout layout;
        layout.queries = nt;
        layout.shuffles = s.shuffles;
        layout.settings = s.spoolSettings;
        layout.window = s.window;
        layout.shift = s.shift;
        layout.seed = s.seed;
        layout.names = names;
        layout.selfShuffles = s.selfShuffles;
        layout.endWindow = s.endWindow;
        layout.queryFile = s.reportData.queryFile;
        layout.targetFile = s.reportData.targetFile;
        layout.reportSettings = s.reportData.settings;
        OpenHits(hits, s.program, s.hits, s.zTrack, s.hitSpool, layout, s.best, s.target);
    }
    uint64_t zeroProb = 0, lines = 0;
    Progress progress;
    StartProgress(progress, s.program, s.target);

    std::vector<Batch> slots(BatchSlots(threads));
    std::vector<Worker> workers(threads);
    for (Worker& w : workers) w.lines = !tracks.discard || split.on || bigwig.on;
    // Many queries under letters: which queries hold each word, shared by the workers, so that
    // each window changes only the states of the queries that hold its changes. The whole
    // profile and the arithmetic mean then sum over classes, which prints alike up to 11
    // decimals only: more decimals keep the sums in word order.
    QueryWordSets querySets;
    const bool geometric = nq > 0 && queries[0]->score.combiner == Combiner::Geometric;
    if (nq > 1 && s.judge.markovlen <= 1 && !LongWords(s.k) && !s.spaced && (geometric || s.digits <= 11)) {
        std::vector<const ScoreSetup*> setups;
        for (const auto& q : queries) {
            setups.push_back(&q->score);
            if (q->reverse) setups.push_back(&q->reverse->score);
        }
        BuildQueryWordSets(setups, querySets);
        for (Worker& w : workers) w.querySets = &querySets;
    }
    // Scores that the decimals print as a handful of values are said after the scan.
    std::vector<PrintedValues> printed(nt);
    for (PrintedValues& p : printed) StartPrintedValues(p, s.digits);
    SpacedScan spacedScan;
    if (s.spaced) {
        PrepareSpacedScan(spacedScan, *s.spaced, queries, s.judge.markovlen);
        for (Worker& w : workers) w.spacedScan = &spacedScan;
    }
    uint64_t spooledRecords = 0;  // records the hits' spool has met
    uint64_t basesDone = 0, recordDone = 0;  // bases passed: of the target, of its record being written

    BatchPipeline pipe;
    pipe.threads = threads;
    pipe.fill = [&](size_t slot) { return FillBatch(reader, slots[slot], maxWindows, maxBases); };
    pipe.work = [&](size_t slot, int worker) {
        Batch& b = slots[slot];
        ScoreBatch(s, b, workers[worker]);
        if (hits.on) MakeHitEntries(hits.spool.layout, b.scores.data(), b.flags.data(), nq, b.windows, b.hitEntries);
    };
    pipe.write = [&](size_t slot) {
        Batch& b = slots[slot];
        for (size_t q = 0; q < nt; ++q) {
            WriteTrack(tracks, q, b.out[q]);
            WriteSplitTrack(split, q, b.out[q]);
            AddBigWigLines(bigwig, q, b.out[q]);
        }
        zeroProb += b.zeroProb;
        lines += b.windows * nt;
        size_t at = 0;
        for (const Segment& seg : b.segs) {
            const uint64_t span = std::min<uint64_t>(seg.codes.size(), s.window);
            if (hits.on && seg.start == 0) {
                SpoolRecordsWithoutBases(hits, targetSizes, seg.record - 1, spooledRecords);
                AddHitRecordStart(hits, seg.name);
                spooledRecords = seg.record;
            }
            if (hits.on) AddHitEntries(hits, b.hitEntries.data(), b.windows, at, seg.count);
            for (uint64_t i = 0; i < seg.count; ++i, ++at) {
                const uint64_t start = seg.start + i * s.shift;
                AddSvgWindow(svg, seg.record, seg.name, start, start + span, &b.scores[at * nq]);
                for (size_t q = 0; q < nt; ++q)
                    if (b.flags[at * nq + q] & kScoredFlag) AddPrintedValue(printed[q], b.scores[at * nq + q]);
            }
            if (hits.on && seg.last) AddHitRecordEnd(hits, seg.length);
            // Bases passed: up to the next run's first window, or to the record's end.
            const uint64_t passed = seg.last ? seg.length : seg.start + seg.count * s.shift;
            basesDone += passed > recordDone ? passed - recordDone : 0;
            recordDone = seg.last ? 0 : std::max(recordDone, passed);
            if (seg.last) EndSvgRecord(svg, seg.length);
        }
        ShowProgress(progress, basesDone, reader.basesRead, FastaBytesRead(reader.in), reader.in.eof);
        return -1;
    };
    RunBatchPipeline(pipe);
    if (hits.on) SpoolRecordsWithoutBases(hits, targetSizes, targetSizes.names.size(), spooledRecords);

    EndProgress(progress, basesDone);
    if (zeroProb > 0)
        fprintf(stderr, "%s: warning: %llu of %llu windows scored 1.0000 only because their background gives "
                        "some word probability 0 (use --pseudocount)\n",
                s.program, (unsigned long long)zeroProb, (unsigned long long)lines);
    WarnAboutUncoveredBases(s, reader);
    WarnAboutPrintedValues(s.program, printed, names);
    // Every file is written whole before any takes its name.
    if (hits.on) {
        HitSettings hs = SettingsOfSpool(hits.spool.layout, s.minZ);
        hs.digits = s.digits;
        hs.threads = threads;
        if (zBigwig.on) hs.zLines = [&](size_t q, const std::string& lines) { AddBigWigLines(zBigwig, q, lines); };
        ReportData report = s.reportData;
        if (!s.report.empty()) hs.report = &report;
        FinishHits(hits, hs);
        if (!s.report.empty()) {
            const std::string page = ReportPage(report);
            WriteOutput(reportOut, page.data(), page.size());
            FlushOutput(reportOut);
        }
    }
    FinishSvgProfile(svg);
    if (!s.sizes.empty()) {
        const std::string text = SizesText(targetSizes);
        WriteOutput(sizes, text.data(), text.size());
        FlushOutput(sizes);
    }
    FinishSplitTracks(split);
    FinishBigWigs(bigwig, targetSizes, reader.in.shown);
    FinishBigWigs(zBigwig, targetSizes, reader.in.shown);
    FinishTracks(tracks);
    CommitSvgProfile(svg);
    if (hits.on) CommitHits(hits);
    if (!s.report.empty()) CommitOutput(reportOut);
    if (!s.sizes.empty()) CommitOutput(sizes);
    CommitSplitTracks(split);
    CommitBigWigs(bigwig);
    CommitBigWigs(zBigwig);
    return 0;
}
