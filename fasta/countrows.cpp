#include "fasta/countrows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include "common/batchpipeline.h"
#include "common/fatal.h"
#include "common/memorybudget.h"
#include "fasta/fasta.h"
#include "fasta/kmercount.h"
#include "fasta/spacedtally.h"
#include "fasta/spacedwindows.h"
#include "fasta/windowstream.h"
#include "src/options.h"

namespace {

// Table text collected in a block and handed on whenever the block is full: written to the
// output, or (a batch's rows) appended to a string.
struct TableWriter {
    OutputFile* out = nullptr;
    std::string* collect = nullptr;
    std::vector<char> block;
    size_t used = 0;
};

constexpr size_t kFlushAt = size_t(1) << 20;
constexpr size_t kChunk = 4096;        // counts written between two checks for room
constexpr size_t kNumberRoom = 21;     // a tab and up to 20 digits
constexpr size_t kBlockSize = kFlushAt + kChunk * kNumberRoom + 64;

void Flush(TableWriter& t) {
    if (t.collect)
        t.collect->append(t.block.data(), t.used);
    else
        WriteOutput(*t.out, t.block.data(), t.used);
    t.used = 0;
}

char* PutNumber(char* p, uint64_t v) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

template <class Count>
void WriteRow(TableWriter& t, const std::string& name, uint64_t start, uint64_t length,
              const Count* counts, size_t m) {
    for (size_t at = 0; at < name.size();) {
        if (t.used >= kFlushAt) Flush(t);
        size_t n = std::min(name.size() - at, kFlushAt - t.used);
        std::memcpy(t.block.data() + t.used, name.data() + at, n);
        t.used += n;
        at += n;
    }
    char* base = t.block.data();
    char* p = base + t.used;
    *p++ = '\t';
    p = PutNumber(p, start);
    *p++ = '\t';
    p = PutNumber(p, length);
    for (size_t i = 0; i < m;) {
        if (p >= base + kFlushAt) {
            t.used = static_cast<size_t>(p - base);
            Flush(t);
            p = base;
        }
        // Counts are mostly single digits: sixteen 16-bit ones, or four of any width (their
        // bits together below 10), with their tabs in stores of 32 or 8 bytes; else a tab and
        // the digit in one store.
        const size_t stop = std::min(m, i + kChunk);
        while (i < stop) {
            if (std::is_same<Count, uint16_t>::value && i + 16 <= stop) {
                const __m128i* c = reinterpret_cast<const __m128i*>(counts + i);
                const __m128i a = _mm_loadu_si128(c), b = _mm_loadu_si128(c + 1);
                const __m128i over = _mm_or_si128(_mm_subs_epu16(a, _mm_set1_epi16(9)), _mm_subs_epu16(b, _mm_set1_epi16(9)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) == 0xFFFF) {
                    // Each count becomes a tab and its digit: the little-endian 16 bits 0x30?? | '\t'.
                    const __m128i tabZero = _mm_set1_epi16(0x3009);
                    __m128i* out = reinterpret_cast<__m128i*>(p);
                    _mm_storeu_si128(out, _mm_or_si128(_mm_slli_epi16(a, 8), tabZero));
                    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_slli_epi16(b, 8), tabZero));
                    p += 32;
                    i += 16;
                    continue;
                }
            }
            if (i + 4 <= stop) {
                const uint64_t a = static_cast<uint64_t>(counts[i]), b = static_cast<uint64_t>(counts[i + 1]),
                               c = static_cast<uint64_t>(counts[i + 2]), d = static_cast<uint64_t>(counts[i + 3]);
                if ((a | b | c | d) < 10) {
                    const uint64_t bytes = 0x3009300930093009ull | a << 8 | b << 24 | c << 40 | d << 56;
                    std::memcpy(p, &bytes, 8);  // little-endian: tab, digit, tab, digit, ...
                    p += 8;
                    i += 4;
                    continue;
                }
            }
            const uint64_t v = static_cast<uint64_t>(counts[i++]);
            if (v < 10) {
                p[0] = '\t';
                p[1] = static_cast<char>('0' + v);
                p += 2;
            } else {
                *p++ = '\t';
                p = PutNumber(p, v);
            }
        }
    }
    *p++ = '\n';
    t.used = static_cast<size_t>(p - base);
}

// A whole record's row from its tally, which it completes: from 16-bit counts where they fit.
void WriteTallyRow(TableWriter& table, const std::string& name, WordTally& t) {
    if (FinishNarrowTally(t))
        WriteRow(table, name, 0, t.length, t.narrow.data(), t.narrow.size());
    else
        WriteRow(table, name, 0, t.length, t.counts.data(), t.counts.size());
}

constexpr size_t kPiece = size_t(1) << 18;         // input bytes read at a time
constexpr uint64_t kRunBases = uint64_t(1) << 22;  // bases of a run of windows
constexpr size_t kBatchBytes = size_t(1) << 20;    // text of a batch, threaded

// One row per record, each counted piece by piece as it is read.
uint64_t WriteRecordRows(TableWriter& table, const CountRowsSetup& s) {
    FastaReader in;
    OpenFasta(in, s.program, s.fasta);
    FastaRecord rec;
    WordTally tally;
    uint64_t records = 0;
    SpacedTally spaced;
    std::string bases;
    while (StartFastaRecord(in, rec)) {
        records++;
        if (s.spaced) {
            StartSpacedTally(spaced, *s.spaced);
            for (bool more = true; more;) {
                bases.clear();
                more = ReadFastaBases(in, bases, kPiece);
                TallySpacedText(spaced, bases.data(), bases.size());
            }
            WriteRow(table, rec.name, 0, SpacedLength(spaced.length, *s.spaced), spaced.counts.data(),
                     spaced.counts.size());
            continue;
        }
        StartTally(tally, s.k);
        // The lines are tallied where the reader holds them, their ends passed over.
        const char* text;
        size_t n;
        while (ReadFastaText(in, text, n, kPiece)) TallyLines(tally, text, n);
        WriteTallyRow(table, rec.name, tally);
    }
    if (records == 0) Fatal(s.program, in.shown, 0, "no FASTA record");
    return records;
}

// One row per window, slid over runs of windows that hold a bounded number of bases.
void WriteWindowRows(TableWriter& table, const CountRowsSetup& s) {
    WindowStream ws;
    if (!OpenWindowStream(ws, s.program, s.fasta, s.window, s.shift, true))
        Fatal(s.program, ws.in.shown, 0, "no FASTA record");
    const size_t words = WordCountSize(s.k);
    const uint64_t maxBases = std::max(kRunBases, 2 * s.window);
    WindowCounter windows;
    SpacedWindows spaced;
    WindowRun run;
    while (NextWindowRun(ws, UINT64_MAX, maxBases, run)) {
        if (s.spaced) {
            // The contiguous counter of no letters places the windows; the pattern's counts them.
            StartWindows(windows, run.codes, run.n, 0, s.window, s.shift);
            StartSpacedWindows(spaced, *s.spaced, run.codes, run.n);
            while (NextWindow(windows)) {
                MoveSpacedWindow(spaced, windows.start, windows.length);
                WriteRow(table, *run.name, run.start + windows.start, SpacedLength(windows.length, *s.spaced),
                         spaced.counts.data(), words);
            }
            continue;
        }
        StartWindows(windows, run.codes, run.n, s.k, s.window, s.shift);
        while (NextWindow(windows))
            WriteRow(table, *run.name, run.start + windows.start, windows.length, windows.counts.data(), words);
        EndWindows(windows);
    }
}

// Several threads: batches of input counted and turned into rows side by side, written in
// input order. A record's text: whole, or (a long record) in pieces, each counted with the
// last k - 1 bases before it, whose counts the writer adds up in order.
struct Piece {
    std::string name;
    std::string history;  // up to k - 1 bases before the piece in its record (no word ends there)
    std::string text;     // the piece's sequence text as read, line ends included
    bool first = false, last = false;
    size_t outEnd = 0;    // a whole record: its row ends here in the batch's text
    uint64_t length = 0;  // a piece of a record: its bases and counts
    std::vector<uint64_t> counts;
};

struct RecordBatch {
    std::vector<Piece> pieces;
    size_t used = 0;
    std::string out;
};

struct WindowBatch {
    std::vector<std::string> names;
    std::vector<uint64_t> starts;
    std::vector<std::string> codes;
    size_t used = 0;
    std::string out;
};

// One table writer per worker, each collecting a batch's rows in the batch.
std::vector<TableWriter> BatchWriters(int threads) {
    std::vector<TableWriter> writers(threads);
    for (TableWriter& w : writers) w.block.resize(kBlockSize);
    return writers;
}

// Worker `worker`'s writer, emptying `out` and collecting into it.
TableWriter& CollectInto(std::vector<TableWriter>& writers, int worker, std::string& out) {
    out.clear();
    writers[worker].collect = &out;
    return writers[worker];
}

// The last `most` bytes of history + text that are not white space.
std::string LastBases(const std::string& history, const std::string& text, size_t most) {
    std::string tail;
    for (size_t i = text.size(); i-- > 0 && tail.size() < most;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != ' ' && (c < 9 || c > 13)) tail += text[i];
    }
    std::reverse(tail.begin(), tail.end());
    if (tail.size() < most) {
        const size_t from = history.size() > most - tail.size() ? history.size() - (most - tail.size()) : 0;
        tail.insert(0, history, from, std::string::npos);
    }
    return tail;
}

// How many threads to count on: the wanted number, up to one per CPU and as many as fit in
// memory (each holds a few tables of 4^k counts), said on standard error when fewer.
int CountingThreads(const CountRowsSetup& s) {
    const int wanted = std::max(1, std::min(s.threads, AvailableCpus()));
    const uint64_t words = WordCountSize(s.k), slots = 4;  // batches in flight per thread
    const uint64_t perThread = words * (8 + 4) + slots * (words * 8 + 3 * kBatchBytes);
    const MemoryBudget budget = AvailableMemory();
    const int fit = std::max(1, ThreadsWithinBudget(wanted, perThread, 0, budget));
    if (fit < wanted) {
        const std::string what = "warning: counting on " + std::to_string(fit) + (fit == 1 ? " thread" : " threads") +
                                 " instead of " + std::to_string(wanted) + ": each needs about " +
                                 std::to_string((perThread >> 20) + 1) + " MB";
        fprintf(stderr, "%s\n", FatalMessage(s.program, "", 0, what).c_str());
    }
    return fit;
}

void WriteRecordRowsThreaded(TableWriter& table, const CountRowsSetup& s, int threads) {
    FastaReader in;
    OpenFasta(in, s.program, s.fasta);
    FastaRecord rec;
    bool open = false;
    std::string history;
    uint64_t records = 0;
    const size_t most = s.k > 0 ? (size_t)s.k - 1 : 0;
    std::vector<RecordBatch> slots(BatchSlots(threads, 2));
    std::vector<WordTally> tallies(threads);
    std::vector<TableWriter> writers = BatchWriters(threads);
    // The record being added up from its pieces.
    std::vector<uint64_t> sum;
    uint64_t sumLength = 0;

    BatchPipeline pipe;
    pipe.threads = threads;
    pipe.fill = [&](size_t slot) {
        RecordBatch& b = slots[slot];
        b.pieces.clear();
        size_t bytes = 0;
        while (bytes < kBatchBytes) {
            Piece p;
            if (!open) {
                if (!StartFastaRecord(in, rec)) break;
                open = true;
                ++records;
                history.clear();
                p.first = true;
            }
            p.name = rec.name;
            p.history = history;
            const char* text;
            size_t n;
            bool more = true;
            while (p.text.size() < kBatchBytes && (more = ReadFastaText(in, text, n, kPiece))) p.text.append(text, n);
            p.last = !more;
            open = more;
            if (more) history = LastBases(history, p.text, most);
            bytes += p.text.size() + p.name.size() + 64;
            b.pieces.push_back(std::move(p));
        }
        return !b.pieces.empty();
    };
    pipe.work = [&](size_t slot, int worker) {
        RecordBatch& b = slots[slot];
        TableWriter& w = CollectInto(writers, worker, b.out);
        WordTally& t = tallies[worker];
        for (Piece& p : b.pieces) {
            StartTally(t, s.k);
            TallyText(t, p.history.data(), p.history.size());
            TallyLines(t, p.text.data(), p.text.size());
            if (p.first && p.last) {
                WriteTallyRow(w, p.name, t);
                Flush(w);
                p.outEnd = b.out.size();
            } else {
                FinishTally(t);
                p.length = t.length - p.history.size();
                p.counts.assign(t.counts.begin(), t.counts.end());
                p.outEnd = b.out.size();
            }
        }
    };
    pipe.write = [&](size_t slot) {
        RecordBatch& b = slots[slot];
        size_t from = 0;
        for (Piece& p : b.pieces) {
            if (p.first && p.last) {
                Flush(table);
                WriteOutput(*table.out, b.out.data() + from, p.outEnd - from);
                from = p.outEnd;
                continue;
            }
            if (p.first) {
                sum.assign(p.counts.size(), 0);
                sumLength = 0;
            }
            for (size_t i = 0; i < p.counts.size(); ++i) sum[i] += p.counts[i];
            sumLength += p.length;
            if (p.last) {
                if (s.k == 0) sum[0] = sumLength + 1;
                WriteRow(table, p.name, 0, sumLength, sum.data(), sum.size());
            }
        }
        return -1;
    };
    RunBatchPipeline(pipe);
    if (records == 0) Fatal(s.program, in.shown, 0, "no FASTA record");
}

void WriteWindowRowsThreaded(TableWriter& table, const CountRowsSetup& s, int threads) {
    WindowStream ws;
    if (!OpenWindowStream(ws, s.program, s.fasta, s.window, s.shift, true))
        Fatal(s.program, ws.in.shown, 0, "no FASTA record");
    const size_t words = WordCountSize(s.k);
    // Runs of at least two windows' bases, so that the first window of a run, counted afresh,
    // is little work beside its sliding.
    const uint64_t maxBases = std::max<uint64_t>(kBatchBytes, 2 * s.window);
    // And rows of at most about 16 MB of text a batch (two bytes or more a count).
    const uint64_t maxWindows = std::max<uint64_t>(1, (uint64_t(16) << 20) / (2 * words + 64));
    std::vector<WindowBatch> slots(BatchSlots(threads, 2));
    std::vector<WindowCounter> counters(threads);
    std::vector<TableWriter> writers = BatchWriters(threads);
    BatchPipeline pipe;
    pipe.threads = threads;
    pipe.fill = [&](size_t slot) {
        WindowBatch& b = slots[slot];
        b.used = 0;
        uint64_t bases = 0, windows = 0;
        WindowRun run;
        while (bases < maxBases && windows < maxWindows &&
               NextWindowRun(ws, maxWindows - windows, maxBases - bases, run)) {
            windows += run.count;
            if (b.used == b.codes.size()) {
                b.names.emplace_back();
                b.starts.emplace_back();
                b.codes.emplace_back();
            }
            b.names[b.used] = *run.name;
            b.starts[b.used] = run.start;
            b.codes[b.used].assign(reinterpret_cast<const char*>(run.codes), run.n);
            ++b.used;
            bases += run.n;
        }
        return b.used > 0;
    };
    pipe.work = [&](size_t slot, int worker) {
        WindowBatch& b = slots[slot];
        TableWriter& w = CollectInto(writers, worker, b.out);
        WindowCounter& wc = counters[worker];
        for (size_t r = 0; r < b.used; ++r) {
            const std::string& codes = b.codes[r];
            StartWindows(wc, reinterpret_cast<const uint8_t*>(codes.data()), codes.size(), s.k, s.window, s.shift);
            while (NextWindow(wc)) WriteRow(w, b.names[r], b.starts[r] + wc.start, wc.length, wc.counts.data(), words);
            EndWindows(wc);
        }
        Flush(w);
    };
    pipe.write = [&](size_t slot) {
        WriteOutput(*table.out, slots[slot].out.data(), slots[slot].out.size());
        return -1;
    };
    RunBatchPipeline(pipe);
}

}  // namespace

void WriteCountRows(const CountRowsSetup& s, OutputFile& out) {
    TableWriter table;
    table.out = &out;
    table.block.resize(kBlockSize);
    const int threads = s.threads > 1 && !s.spaced ? CountingThreads(s) : 1;
    if (threads > 1 && s.window == 0)
        WriteRecordRowsThreaded(table, s, threads);
    else if (threads > 1)
        WriteWindowRowsThreaded(table, s, threads);
    else if (s.window == 0)
        WriteRecordRows(table, s);
    else
        WriteWindowRows(table, s);
    Flush(table);
}
