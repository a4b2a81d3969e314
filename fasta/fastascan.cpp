#include "fasta/fastascan.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "common/batchpipeline.h"
#include "common/fatal.h"
#include "common/fixednumber.h"
#include "fasta/bigwigoutput.h"
#include "fasta/fasta.h"
#include "fasta/hits.h"
#include "fasta/kmercount.h"
#include "fasta/progress.h"
#include "fasta/splittracks.h"
#include "fasta/svgprofile.h"
#include "fasta/targetsizes.h"
#include "fasta/trackoutput.h"

static_assert(std::is_same<int32_t, int>::value, "window counts are handed on as int rows");

void AppendBedGraphLine(std::string& out, const std::string& record, uint64_t start, uint64_t end,
                        bool scored, double score, int digits) {
    char num[24];
    out += record;
    out += '\t';
    out.append(num, std::to_chars(num, num + sizeof num, start).ptr);
    out += '\t';
    out.append(num, std::to_chars(num, num + sizeof num, end).ptr);
    out += '\t';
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
};

constexpr uint8_t kScoredFlag = 1, kMinusFlag = 2;

struct Worker {
    bool prepared = false;
    WindowCounter words, bkg;
    WindowScratch judge;
    std::string err;
    std::vector<double> probs;  // word probabilities of a window, for the zero-probability test
};

// Whether the window background gives some word of positive weight probability 0: then its
// sum of weighted ln P(X > cmin) is -inf and its geometric score is exactly 1.
bool ZeroProbabilityWord(const FastaScanSetup& s, Worker& w) {
    FillWordProbTable(w.judge.bkg, s.k, w.probs);
    for (int word : *s.positiveWords)
        if (w.probs[(size_t)word] == 0.0) return true;
    return false;
}

// The target as a stream of windows. A record is read in pieces and its bases are dropped
// once no window to come needs them, so memory does not grow with the length of a record.
struct TargetReader {
    FastaReader in;
    FastaRecord rec;          // the record being read; rec.seq holds base codes from `offset` on
    bool open = false;        // a record is being read
    bool ended = false;       // all of its bases are in
    uint64_t offset = 0;
    uint64_t next = 0;        // its next window
    uint64_t records = 0;     // records started
    uint64_t basesRead = 0;
    bool keepSizes = false;   // for the sizes file and the bigWig tracks
    TargetSizes sizes;        // every record read to its end
};

constexpr size_t kPiece = size_t(1) << 18;  // bases read at a time

bool OpenRecord(TargetReader& r) {
    if (!StartFastaRecord(r.in, r.rec)) return false;
    r.open = true;
    r.ended = false;
    r.offset = r.next = 0;
    ++r.records;
    return true;
}

void ReadPiece(TargetReader& r) {
    const size_t old = r.rec.seq.size();
    r.ended = !ReadFastaBases(r.in, r.rec.seq, kPiece);
    uint8_t* codes = reinterpret_cast<uint8_t*>(&r.rec.seq[0]);
    EncodeBases(r.rec.seq.data() + old, r.rec.seq.size() - old, codes + old);
    r.basesRead += r.rec.seq.size() - old;
}

bool FillBatch(TargetReader& r, const FastaScanSetup& s, Batch& b, uint64_t maxWindows) {
    b.segs.clear();
    b.windows = 0;
    const uint64_t W = s.window, S = s.shift;
    while (b.windows < maxWindows) {
        if (!r.open && !OpenRecord(r)) break;
        const uint64_t len = r.offset + r.rec.seq.size();
        // Windows certain to exist: while bases may follow, those that end by `len`.
        const uint64_t total = r.ended ? WindowCount(len, W, S) : len >= W ? (len - W) / S + 1 : 0;
        // A record without bases has no interval a bedGraph line could name.
        if (r.ended && (len == 0 || r.next >= total)) {
            if (r.keepSizes) AddTargetRecord(r.sizes, r.rec.name, len);
            r.open = false;
            continue;
        }
        if (r.next >= total) {
            ReadPiece(r);
            continue;
        }
        const uint64_t take = std::min(total - r.next, maxWindows - b.windows);
        Segment seg;
        seg.name = r.rec.name;
        seg.record = r.records;
        seg.start = r.next * S;
        seg.count = take;
        const uint64_t end = (r.next + take - 1) * S + std::min(len, W);
        seg.codes.assign(r.rec.seq, seg.start - r.offset, end - seg.start);
        r.next += take;
        seg.last = r.ended && r.next == total;
        seg.length = len;
        b.windows += take;
        b.segs.push_back(std::move(seg));
        // Drop the bases before the next window, once they are half of what is held.
        const uint64_t drop = std::min<uint64_t>(r.next * S - r.offset, r.rec.seq.size());
        if (drop > 0 && drop >= r.rec.seq.size() / 2) {
            r.rec.seq.erase(0, drop);
            r.offset += drop;
        }
    }
    return b.windows > 0;
}

void ScoreBatch(const FastaScanSetup& s, Batch& b, Worker& w) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size();
    if (!w.prepared) {
        PrepareWindowScratch(s.judge, w.judge);
        w.words.trackPresent = true;
        w.judge.score.keepWordValues = nq > 1;
        w.prepared = true;
    }
    b.out.resize(nq);
    for (auto& o : b.out) o.clear();
    b.scores.resize(b.windows * nq);
    b.flags.resize(b.windows * nq);
    b.zeroProb = 0;
    const int m = s.judge.markovlen;
    size_t at = 0;
    for (const Segment& seg : b.segs) {
        const uint8_t* codes = reinterpret_cast<const uint8_t*>(seg.codes.data());
        const uint64_t n = seg.codes.size();
        StartWindows(w.words, codes, n, s.k, s.window, s.shift);
        StartWindows(w.bkg, codes, n, m, s.window, s.shift);
        for (uint64_t i = 0; i < seg.count; ++i, ++at) {
            NextWindow(w.words);
            NextWindow(w.bkg);
            // Warnings of the table form (a context with no counts) are not written: the
            // window's 0.0000 says it.
            w.err.clear();
            const WindowVerdict built = BuildWindowBackground(s.judge, w.judge, w.bkg.counts.data(), w.err);
            const uint64_t start = seg.start + w.words.start, end = start + w.words.length;
            int zeroWord = -1;  // not yet known
            for (size_t q = 0; q < nq; ++q) {
                WindowVerdict v;
                bool minus = false;
                if (built.kind == WindowVerdict::kUnscored) {
                    v = ScoreBuiltWindow(queries[q]->score, queries[q]->usable, w.judge,
                                         w.words.counts.data(), (int)w.words.length, w.err,
                                         w.words.present.data());
                    const FastaQuery* r = s.bothStrands ? queries[q]->reverse.get() : nullptr;
                    if (r) {
                        // The other strand wins only when it scores strictly higher (or alone).
                        const WindowVerdict rv = ScoreBuiltWindow(r->score, r->usable, w.judge,
                                                                  w.words.counts.data(), (int)w.words.length,
                                                                  w.err, w.words.present.data());
                        if (rv.kind == WindowVerdict::kScored &&
                            (v.kind != WindowVerdict::kScored || rv.score > v.score)) {
                            v = rv;
                            minus = true;
                        }
                    }
                }
                const bool scored = v.kind == WindowVerdict::kScored;
                AppendBedGraphLine(b.out[q], seg.name, start, end, scored, v.score, s.digits);
                b.scores[at * nq + q] = scored ? v.score : 0.0;
                b.flags[at * nq + q] = (uint8_t)((scored ? kScoredFlag : 0) | (minus ? kMinusFlag : 0));
                if (scored && v.score == 1.0 && s.positiveWords) {
                    if (zeroWord < 0) zeroWord = ZeroProbabilityWord(s, w) ? 1 : 0;
                    b.zeroProb += (uint64_t)zeroWord;
                }
            }
        }
    }
}

}  // namespace

int RunFastaScan(const FastaScanSetup& s) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size();
    TargetReader reader;
    reader.keepSizes = !s.sizes.empty() || !s.bigwig.empty();
    OpenFasta(reader.in, s.program, s.target);
    // The first header is read before any output is made: a target without one makes none.
    if (!OpenRecord(reader)) Fatal(s.program, reader.in.shown, 0, "no FASTA record");

    std::vector<std::string> headers, names;
    for (const auto& q : queries) {
        headers.push_back(TrackLine(q->name, q->name + ": " + s.description));
        names.push_back(q->name);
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
    TrackOutput tracks;
    OpenTracks(tracks, s.program, s.output, headers);
    HitCollector hits;
    if (!s.hits.empty()) OpenHits(hits, s.program, s.hits, nq);
    uint64_t zeroProb = 0, lines = 0;
    Progress progress;
    StartProgress(progress, s.program, s.target);

    const int threads = std::max(1, s.judge.threads);
    const uint64_t maxWindows = WindowsPerBatch(s.judge.markovlen);
    std::vector<Batch> slots(BatchSlots(threads));
    std::vector<Worker> workers(threads);
    uint64_t basesDone = 0;

    BatchPipeline pipe;
    pipe.threads = threads;
    pipe.fill = [&](size_t slot) { return FillBatch(reader, s, slots[slot], maxWindows); };
    pipe.work = [&](size_t slot, int worker) { ScoreBatch(s, slots[slot], workers[worker]); };
    pipe.write = [&](size_t slot) {
        Batch& b = slots[slot];
        for (size_t q = 0; q < nq; ++q) {
            WriteTrack(tracks, q, b.out[q]);
            WriteSplitTrack(split, q, b.out[q]);
            AddBigWigLines(bigwig, q, b.out[q]);
        }
        zeroProb += b.zeroProb;
        lines += b.windows * nq;
        size_t at = 0;
        for (const Segment& seg : b.segs) {
            const uint64_t span = std::min<uint64_t>(seg.codes.size(), s.window);
            for (uint64_t i = 0; i < seg.count; ++i, ++at) {
                const uint64_t start = seg.start + i * s.shift;
                AddSvgWindow(svg, seg.record, seg.name, start, start + span, &b.scores[at * nq]);
                if (hits.on)
                    for (size_t q = 0; q < nq; ++q) {
                        const uint8_t f = b.flags[at * nq + q];
                        const double v = b.scores[at * nq + q];
                        AddHitWindow(hits, q, (f & kScoredFlag) && !std::isnan(v), (f & kMinusFlag) != 0, v);
                    }
            }
            if (hits.on && seg.last) AddHitRecord(hits, seg.name, seg.length);
            // Bases passed: up to the next run's first window, or to the record's end.
            basesDone += seg.last ? seg.length - seg.start : seg.count * s.shift;
            if (seg.last) EndSvgRecord(svg, seg.length);
        }
        ShowProgress(progress, basesDone, reader.basesRead, FastaBytesRead(reader.in), reader.in.eof);
        return -1;
    };
    RunBatchPipeline(pipe);

    EndProgress(progress, basesDone);
    if (zeroProb > 0)
        fprintf(stderr, "%s: warning: %llu of %llu windows scored 1.0000 only because their background gives "
                        "some word probability 0 (use --pseudocount)\n",
                s.program, (unsigned long long)zeroProb, (unsigned long long)lines);
    // Every file is written whole before any takes its name.
    if (hits.on) {
        HitSettings hs;
        hs.window = s.window;
        hs.shift = s.shift;
        hs.minZ = s.minZ;
        hs.queries = names;
        FinishHits(hits, hs);
    }
    FinishSvgProfile(svg);
    if (!s.sizes.empty()) {
        const std::string text = SizesText(reader.sizes);
        WriteOutput(sizes, text.data(), text.size());
        FlushOutput(sizes);
    }
    FinishSplitTracks(split);
    FinishBigWigs(bigwig, reader.sizes, reader.in.shown);
    FinishTracks(tracks);
    CommitSvgProfile(svg);
    if (hits.on) CommitHits(hits);
    if (!s.sizes.empty()) CommitOutput(sizes);
    CommitSplitTracks(split);
    CommitBigWigs(bigwig);
    return 0;
}
