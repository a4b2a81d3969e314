#include "src/fastascan.h"

#include <charconv>
#include <cstdio>
#include <type_traits>

#include "src/batchpipeline.h"
#include "src/fasta.h"
#include "src/fatal.h"
#include "src/kmercount.h"
#include "src/progress.h"
#include "src/svgprofile.h"
#include "src/trackoutput.h"

static_assert(std::is_same<int32_t, int>::value, "window counts are handed on as int rows");

void AppendBedGraphLine(std::string& out, const std::string& record, uint64_t start, uint64_t end,
                        bool scored, double score) {
    char num[24];
    out += record;
    out += '\t';
    out.append(num, std::to_chars(num, num + sizeof num, start).ptr);
    out += '\t';
    out.append(num, std::to_chars(num, num + sizeof num, end).ptr);
    if (!scored) {
        out += "\t0.0000\n";
        return;
    }
    char text[400];  // room for the digits of any double
    const int n = snprintf(text, sizeof text, "\t%.4f\n", score);
    out.append(text, (size_t)n);
}

namespace {

struct TargetRecord {
    std::string name;
    std::string codes;     // base codes of the sequence
    uint64_t number = 0;   // 0-based, among the records with bases
    uint64_t windows = 0;
};

// A run of consecutive windows of one record.
struct Segment {
    std::shared_ptr<const TargetRecord> rec;
    uint64_t first = 0, count = 0;
};

struct Batch {
    std::vector<Segment> segs;
    uint64_t windows = 0;
    std::vector<std::string> out;  // per query: its window lines
    std::vector<double> scores;    // windows x queries, as printed (0 when not scored)
};

struct Worker {
    bool prepared = false;
    WindowCounter words, bkg;
    WindowScratch judge;
    std::string err;
};

// The target as a stream of windows.
struct TargetReader {
    FastaReader in;
    std::shared_ptr<const TargetRecord> cur;
    uint64_t next = 0;        // next window of cur
    uint64_t records = 0;     // records with bases read
    uint64_t seen = 0;        // records read, empty ones included
    uint64_t basesRead = 0;
};

bool NextRecord(TargetReader& r, const FastaScanSetup& s) {
    FastaRecord rec;
    for (;;) {
        if (!ReadFastaRecord(r.in, rec)) return false;
        ++r.seen;
        // A record without bases has no interval a bedGraph line could name.
        if (!rec.seq.empty()) break;
    }
    auto t = std::make_shared<TargetRecord>();
    t->name.swap(rec.name);
    t->codes.swap(rec.seq);
    uint8_t* codes = reinterpret_cast<uint8_t*>(&t->codes[0]);
    EncodeBases(t->codes.data(), t->codes.size(), codes);
    t->number = r.records++;
    t->windows = WindowCount(t->codes.size(), s.window, s.shift);
    r.basesRead += t->codes.size();
    r.cur = std::move(t);
    r.next = 0;
    return true;
}

bool FillBatch(TargetReader& r, const FastaScanSetup& s, Batch& b, uint64_t maxWindows) {
    b.segs.clear();
    b.windows = 0;
    while (b.windows < maxWindows) {
        if (!r.cur || r.next >= r.cur->windows) {
            r.cur.reset();
            if (!NextRecord(r, s)) break;
        }
        const uint64_t take = std::min(maxWindows - b.windows, r.cur->windows - r.next);
        b.segs.push_back(Segment{r.cur, r.next, take});
        r.next += take;
        b.windows += take;
    }
    return b.windows > 0;
}

void ScoreBatch(const FastaScanSetup& s, Batch& b, Worker& w) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size();
    if (!w.prepared) {
        PrepareWindowScratch(s.judge, w.judge);
        w.words.trackPresent = true;
        w.prepared = true;
    }
    b.out.resize(nq);
    for (auto& o : b.out) o.clear();
    b.scores.resize(b.windows * nq);
    const int m = s.judge.markovlen;
    size_t at = 0;
    for (const Segment& seg : b.segs) {
        const TargetRecord& rec = *seg.rec;
        const uint8_t* codes = reinterpret_cast<const uint8_t*>(rec.codes.data());
        const uint64_t n = rec.codes.size();
        StartWindows(w.words, codes, n, s.k, s.window, s.shift, seg.first);
        StartWindows(w.bkg, codes, n, m, s.window, s.shift, seg.first);
        for (uint64_t i = 0; i < seg.count; ++i, ++at) {
            NextWindow(w.words);
            NextWindow(w.bkg);
            // Warnings of the table form (a context with no counts) are not written: the
            // window's 0.0000 says it.
            w.err.clear();
            const WindowVerdict built = BuildWindowBackground(s.judge, w.judge, w.bkg.counts.data(), w.err);
            const uint64_t start = w.words.start, end = start + w.words.length;
            for (size_t q = 0; q < nq; ++q) {
                WindowVerdict v;
                if (built.kind == WindowVerdict::kUnscored)
                    v = ScoreBuiltWindow(queries[q]->score, queries[q]->usable, w.judge,
                                         w.words.counts.data(), (int)w.words.length, w.err,
                                         w.words.present.data());
                const bool scored = v.kind == WindowVerdict::kScored;
                AppendBedGraphLine(b.out[q], rec.name, start, end, scored, v.score);
                b.scores[at * nq + q] = scored ? v.score : 0.0;
            }
        }
    }
}

// Bases of the record that a run of its windows moves the scan over: up to the next run's
// first start, or to the record's end after its last window.
uint64_t SegmentBases(const Segment& seg, uint64_t shift) {
    const uint64_t n = seg.rec->codes.size();
    const uint64_t from = seg.first * shift;
    const uint64_t to = seg.first + seg.count >= seg.rec->windows ? n : (seg.first + seg.count) * shift;
    return to > from ? to - from : 0;
}

}  // namespace

int RunFastaScan(const FastaScanSetup& s) {
    const auto& queries = *s.queries;
    const size_t nq = queries.size();
    TargetReader reader;
    OpenFasta(reader.in, s.program, s.target);
    // The first record is read before any output is made: a target without one makes none.
    if (!NextRecord(reader, s) && reader.seen == 0) Fatal(s.program, reader.in.shown, 0, "no FASTA record");

    std::vector<std::string> headers, names;
    for (const auto& q : queries) {
        headers.push_back(TrackLine(q->name, q->name + ": " + s.description));
        names.push_back(q->name);
    }
    TrackOutput tracks;
    OpenTracks(tracks, s.program, s.output, headers);
    SvgProfile svg;
    if (!s.svg.empty()) OpenSvgProfile(svg, s.program, s.svg, names, s.description);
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
        for (size_t q = 0; q < nq; ++q) WriteTrack(tracks, q, b.out[q]);
        size_t at = 0;
        for (const Segment& seg : b.segs) {
            const TargetRecord& rec = *seg.rec;
            const uint64_t n = rec.codes.size();
            if (svg.on) {
                for (uint64_t i = 0; i < seg.count; ++i) {
                    const uint64_t j = seg.first + i, start = j * s.shift;
                    const uint64_t end = start + std::min<uint64_t>(n, s.window);
                    AddSvgWindow(svg, rec.number, rec.name, n, rec.windows, j, start, end,
                                 &b.scores[(at + i) * nq]);
                }
            }
            at += seg.count;
            basesDone += SegmentBases(seg, s.shift);
        }
        // Free the records this batch holds as soon as it is written.
        b.segs.clear();
        ShowProgress(progress, basesDone, reader.basesRead, FastaBytesRead(reader.in), reader.in.eof);
        return -1;
    };
    RunBatchPipeline(pipe);

    FinishSvgProfile(svg);
    FinishTracks(tracks);
    EndProgress(progress, basesDone);
    return 0;
}
