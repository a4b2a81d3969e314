#include "fasta/windowstream.h"

#include <algorithm>

#include "fasta/kmercount.h"

bool HasEndWindow(uint64_t n, uint64_t W, uint64_t S) { return n > W && (n - W) % S != 0; }

uint64_t RecordWindows(uint64_t n, uint64_t W, uint64_t S, bool endWindow) {
    return WindowCount(n, W, S) + (endWindow && HasEndWindow(n, W, S) ? 1 : 0);
}

uint64_t UncoveredBases(uint64_t n, uint64_t W, uint64_t S, bool endWindow) {
    if (n <= W) return 0;
    const uint64_t windows = WindowCount(n, W, S), lastEnd = (windows - 1) * S + W;
    uint64_t covered = S <= W ? lastEnd : windows * W;
    if (endWindow && HasEndWindow(n, W, S)) covered += std::min(n - lastEnd, W);
    return n - covered;
}

namespace {

// Input bytes read at a time. The reader sizes the sequence for a whole piece before it takes
// the bases (clearing the bytes), so a short record costs a piece: small pieces keep that low.
constexpr size_t kPiece = size_t(1) << 14;

bool OpenRecord(WindowStream& ws) {
    if (!StartFastaRecord(ws.in, ws.rec)) return false;
    ws.open = true;
    ws.ended = false;
    ws.offset = ws.next = 0;
    ++ws.records;
    return true;
}

void ReadPiece(WindowStream& ws) {
    std::string& seq = ws.rec.seq;
    const size_t old = seq.size();
    ws.ended = !ReadFastaBases(ws.in, seq, kPiece);
    uint8_t* codes = reinterpret_cast<uint8_t*>(&seq[0]);
    EncodeBases(seq.data() + old, seq.size() - old, codes + old);
    ws.basesRead += seq.size() - old;
}

// Drops the bases before the next window, once they are half of what is held. A record's end
// window starts after the start of the window before it: from there on bases are kept.
void DropPassed(WindowStream& ws) {
    std::string& seq = ws.rec.seq;
    const uint64_t keepFrom = (ws.endWindow && ws.next > 0 ? ws.next - 1 : ws.next) * ws.S;
    const uint64_t drop = std::min<uint64_t>(keepFrom - ws.offset, seq.size());
    if (drop > 0 && drop >= seq.size() / 2) {
        seq.erase(0, drop);
        ws.offset += drop;
    }
}

}  // namespace

bool OpenWindowStream(WindowStream& ws, const char* program, const std::string& path, uint64_t W,
                      uint64_t S, bool emptyRecordRun, bool endWindow) {
    ws.W = W;
    ws.S = S;
    ws.emptyRecordRun = emptyRecordRun;
    ws.endWindow = endWindow;
    ws.open = false;
    ws.records = ws.basesRead = ws.uncovered = 0;
    OpenFasta(ws.in, program, path);
    return OpenRecord(ws);
}

bool NextWindowRun(WindowStream& ws, uint64_t maxWindows, uint64_t maxBases, WindowRun& run) {
    const uint64_t W = ws.W, S = ws.S;
    maxWindows = std::max<uint64_t>(maxWindows, 1);
    for (;;) {
        if (!ws.open && !OpenRecord(ws)) return false;
        DropPassed(ws);
        // Read on until the bases held from the next window on fill a run, or the record ends.
        const uint64_t from = ws.next * S;
        while (!ws.ended && ws.offset + ws.rec.seq.size() < from + std::max(maxBases, W)) ReadPiece(ws);
        const uint64_t len = ws.offset + ws.rec.seq.size();
        // Windows certain to exist: while bases may follow, those that end by `len`.
        const uint64_t total = ws.ended ? WindowCount(len, W, S) : len >= W ? (len - W) / S + 1 : 0;
        const bool endRun = ws.ended && ws.endWindow && ws.next == total && HasEndWindow(len, W, S);
        if (ws.ended && !endRun && (ws.next >= total || (len == 0 && !ws.emptyRecordRun))) {
            if (ws.sizes) AddTargetRecord(*ws.sizes, ws.rec.name, len);
            ws.uncovered += UncoveredBases(len, W, S, ws.endWindow);
            ws.open = false;
            continue;
        }
        if (endRun) {
            // The end window: a run of its own, after the record's other windows.
            run.name = &ws.rec.name;
            run.record = ws.records;
            run.start = len - W;
            run.count = 1;
            run.n = W;
            run.codes = reinterpret_cast<const uint8_t*>(ws.rec.seq.data()) + (run.start - ws.offset);
            ++ws.next;
            run.last = true;
            run.length = len;
            return true;
        }
        // (Not ended: the read above holds at least one whole window.)
        const uint64_t fit = maxBases > W ? (maxBases - W) / S + 1 : 1;
        const uint64_t take = std::min({total - ws.next, maxWindows, fit});
        run.name = &ws.rec.name;
        run.record = ws.records;
        run.start = from;
        run.count = take;
        run.n = (take - 1) * S + std::min(len, W);
        run.codes = reinterpret_cast<const uint8_t*>(ws.rec.seq.data()) + (from - ws.offset);
        ws.next += take;
        run.last = ws.ended && ws.next == total && !(ws.endWindow && HasEndWindow(len, W, S));
        run.length = len;
        return true;
    }
}
