#include "src/windowscan.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/batchpipeline.h"
#include "common/fixednumber.h"
#include "common/memorybudget.h"
#include "common/messages.h"
#include "common/standardstreams.h"
#include "src/background.h"
#include "src/linereader.h"
#include "src/rowparse.h"

namespace {

struct WindowSlot {
    const char* row = nullptr;  // the window row and its background row: in the mapped file,
    const char* bkg = nullptr;  // or copied into the batch text with a NUL behind them
    size_t rowAt = 0, bkgAt = 0;  // offsets of the copies while the text grows
    bool rowCopied = false, bkgCopied = false;
    bool haveBkg = false;
    long line = 0;         // line number of the window row (and of its background row)
    int64_t j = 0;         // window number
    size_t outEnd = 0, errEnd = 0;  // this window's text ends here in the batch buffers
};

struct Batch {
    std::vector<char> text;
    std::vector<WindowSlot> win;
    std::string out, err;
    int fatalAt = -1;      // the run ends after this window's text and the message below
    std::string fatalMsg;
    bool fatalToStdout = false;
    std::string readFault;  // a table could not be read past the batch's last window: the message
    size_t copiedBytes = 0;  // room taken by the copies of the rows the batch holds
    std::vector<double> startP4;  // a refilled window model as it stands before this batch
    const char* rowsEnd = nullptr;  // where the batch's last lines end in each file
    const char* bkgEnd = nullptr;
};

struct Scratch {
    std::vector<int> counts2, bkgcounts2;
    std::vector<uint64_t> present2;  // words of the window row with a count of at least 1
    WindowScratch window;
};

struct Scan {
    const ScanSetup* setup;
    std::string name2, bkgname2;
    int nvals2 = -1, nvalsBkg = -1;
    int need2 = 0, needBkg = 0;
    int order = 0;
    bool markov = false;
    bool faultGiven = false;  // a batch has taken the fault that ends the tables
};

// Row size of a table: the counts of its first row (-1 when that line is too short; its
// window reports it). With room for no counts the parser reads no byte past the line's end.
int FirstRowSize(const char* row) {
    int len = 0;
    return ParseRow(row, nullptr, 0, &len);
}

// "%lld %.4f\n", or "%lld 0.0000\n" for a window not scored; a score is printed whole
// however many digits it has.
void AppendLine(std::string& out, int64_t windowindex, bool scored, double score) {
    char num[24];
    out.append(num, std::to_chars(num, num + sizeof num, windowindex).ptr);
    out += ' ';
    if (scored)
        AppendFixed(out, score, 4);
    else
        out += "0.0000";
    out += '\n';
}

// Parses one row; on failure sets the batch's fatal message and returns false. With
// `present`, also marks there which of the first `presentCap` counts are at least 1.
bool ParseInto(const Scan& sc, Batch& b, int i, const char* p, int nvals, std::vector<int>& counts,
               int* len, const std::string& file, long line,
               std::vector<uint64_t>* present = nullptr, int presentCap = 0,
               bool* negative = nullptr) {
    int n;
    if (present) {
        if (presentCap > (int)counts.size()) presentCap = (int)counts.size();
        present->assign((size_t)(presentCap + 63) / 64, 0);
        n = ParseRowPresent(p, counts.data(), (int)counts.size(), len, present->data(), presentCap,
                            negative);
    } else {
        n = ParseRow(p, counts.data(), (int)counts.size(), len);
    }
    if (n < 0) {
        b.fatalAt = i;
        b.fatalMsg = MessageAt(file, line, "line has fewer than 3 fields") + "\n";
        return false;
    }
    if (n != nvals) {
        b.fatalAt = i;
        b.fatalMsg = "Error: rows of unequal sizes\n";
        return false;
    }
    (void)sc;
    return true;
}

void ScoreBatch(const Scan& sc, Batch& b, Scratch& t) {
    const ScanSetup& st = *sc.setup;
    if (st.refill && sc.markov) t.window.model.P4 = b.startP4;
    for (size_t i = 0; i < b.win.size(); ++i) {
        WindowSlot& w = b.win[i];
        int len2 = 0, bkglen = 0;
        // The window's words are found while its row is read.
        bool negative2 = false;
        if (!ParseInto(sc, b, (int)i, w.row, sc.nvals2, t.counts2, &len2, sc.name2, w.line,
                       &t.present2, st.score.nvals, &negative2))
            break;
        if (!w.haveBkg) {
            b.fatalAt = (int)i;
            b.fatalMsg = MessageAt(sc.bkgname2, w.line,
                                   "no background row for window row " + std::to_string(w.line) +
                                       " of " + sc.name2) + "\n";
            break;
        }
        if (!ParseInto(sc, b, (int)i, w.bkg, sc.nvalsBkg, t.bkgcounts2, &bkglen, sc.bkgname2,
                       w.line))
            break;
        if (sc.nvals2 < sc.need2) {
            b.fatalAt = (int)i;
            b.fatalMsg = MessageAt(sc.name2, w.line,
                                   "row holds " + std::to_string(sc.nvals2) + " counts; words of length " +
                                       std::to_string(st.score.k) + " need " + std::to_string(sc.need2)) + "\n";
            break;
        }
        if (sc.nvalsBkg < sc.needBkg) {
            b.fatalAt = (int)i;
            b.fatalMsg = MessageAt(sc.bkgname2, w.line,
                                   "row holds " + std::to_string(sc.nvalsBkg) +
                                       " counts; the background needs " + std::to_string(sc.needBkg)) + "\n";
            break;
        }
        WindowVerdict v = BuildWindowBackground(st, t.window, t.bkgcounts2.data(), b.err);
        if (v.kind == WindowVerdict::kUnscored) {
            // The shared words come from intersecting bit sets where only they are visited.
            const bool geometric = st.score.combiner == Combiner::Geometric;
            const uint64_t* present =
                (geometric ? !negative2 : t.window.nonNegative) ? t.present2.data() : nullptr;
            v = ScoreBuiltWindow(st.score, st.queryUsable, t.window, t.counts2.data(), len2, b.err,
                                 present);
        }
        if (v.kind == WindowVerdict::kStop) {
            b.fatalAt = (int)i;
            b.fatalMsg = v.stopMessage;
            b.fatalToStdout = v.stopToStdout;
            break;
        }
        AppendLine(b.out, w.j * (int64_t)st.windowshift, v.kind == WindowVerdict::kScored, v.score);
        w.outEnd = b.out.size();
        w.errEnd = b.err.size();
    }
    if (b.fatalAt < 0 && !b.readFault.empty()) {
        b.fatalAt = (int)b.win.size();
        b.fatalMsg = b.readFault;
    }
}

// A refilled window model depends on every window before it: the reader carries its
// transition rows forward (cheap next to scoring), so that each batch can start from them.
struct ModelCarry {
    MarkovModel model;
    std::vector<int> counts;
};

void CarryModel(const Scan& sc, ModelCarry& c, Batch& b) {
    c.model.valid = false;
    b.startP4 = c.model.P4;
    for (const WindowSlot& w : b.win) {
        if (!w.haveBkg) break;
        int len = 0;
        const int n = ParseRow(w.bkg, c.counts.data(), (int)c.counts.size(), &len);
        if (n != sc.nvalsBkg || n < sc.needBkg) break;  // the window reports it and the run ends
        NormalizeMarkov(c.model, c.counts.data());
    }
}

// Fills a batch with up to maxWindows window rows (or maxBytes of text) and their background
// rows. A table that cannot be read on ends the batch before the row it was reading, which is
// not scored: the message follows the batch's windows, whatever the number of threads. Returns
// false when the window table has no row left.
bool FillBatch(Scan& sc, LineReader& r2, LineReader& rb, Batch& b, int64_t& nextJ,
               size_t maxWindows, size_t maxBytes) {
    // The copies of one long row need not stay with the batch slot once it is scored.
    if (b.text.capacity() > 4 * maxBytes) std::vector<char>().swap(b.text);
    b.text.clear();
    b.win.clear();
    b.out.clear();
    b.err.clear();
    b.fatalAt = -1;
    b.fatalMsg.clear();
    b.fatalToStdout = false;
    b.readFault.clear();
    b.rowsEnd = b.bkgEnd = nullptr;
    TableLine line;
    size_t bytes = 0;
    while (b.win.size() < maxWindows && bytes < maxBytes && NextLine(r2, b.text, &line)) {
        WindowSlot w;
        w.line = r2.lineno;
        w.j = nextJ++;
        bytes += (size_t)(line.e - line.b);
        w.row = line.b;
        w.rowAt = line.at;
        w.rowCopied = line.copied;
        if (!line.copied) b.rowsEnd = line.e;
        const bool haveBkg = NextLine(rb, b.text, &line);
        w.haveBkg = haveBkg;
        if (haveBkg) {
            w.bkg = line.b;
            w.bkgAt = line.at;
            w.bkgCopied = line.copied;
            if (!line.copied) b.bkgEnd = line.e;
        }
        if (!haveBkg && !rb.fault.empty()) {
            --nextJ;
            break;
        }
        b.win.push_back(w);
        if (!haveBkg) break;  // this window ends the run
    }
    if (sc.faultGiven) return false;
    if (!r2.fault.empty() || !rb.fault.empty()) {
        b.readFault = Message(!r2.fault.empty() ? r2.fault : rb.fault) + "\n";
        sc.faultGiven = true;
    }
    b.copiedBytes = b.text.capacity();
    b.text.insert(b.text.end(), kRowPadding, '\0');
    for (WindowSlot& w : b.win) {
        if (w.rowCopied) w.row = b.text.data() + w.rowAt;
        if (w.haveBkg && w.bkgCopied) w.bkg = b.text.data() + w.bkgAt;
    }
    if (!b.win.empty() && b.win[0].line == 1) {
        if (sc.nvals2 == -1) sc.nvals2 = FirstRowSize(b.win[0].row);
        if (sc.nvalsBkg == -1 && b.win[0].haveBkg) sc.nvalsBkg = FirstRowSize(b.win[0].bkg);
    }
    return !b.win.empty() || !b.readFault.empty();
}

void PrepareScratch(const Scan& sc, Scratch& t) {
    t.counts2.assign(sc.nvals2 > 0 ? sc.nvals2 : 1, 0);
    t.bkgcounts2.assign(sc.nvalsBkg > 0 ? sc.nvalsBkg : 1, 0);
    PrepareWindowScratch(*sc.setup, t.window);
}

// Rows a batch takes up to: enough text to outweigh handing it over. A batch holds one row
// at least, however long.
constexpr size_t kBatchBytes = size_t(1) << 21;
// Text of the Markov batches in flight for one thread, where more than two keep it busy.
constexpr size_t kThreadBatchBytes = size_t(16) << 20;

struct BatchPlan {
    int threads = 1;
    size_t perThread = 2;  // batches in flight per thread
};

// The threads and the batches in flight for them, from the first batch: as many threads as
// asked that fit in the memory left, each with its working space and its batches.
BatchPlan PlanBatches(const Scan& sc, const Batch& first, size_t maxWindows) {
    const ScanSetup& st = *sc.setup;
    BatchPlan plan;
    // The batch's copied rows and, for every window, its slot and its line of output.
    const uint64_t batchBytes = first.copiedBytes + first.win.size() * (sizeof(WindowSlot) + 32);
    // Markov batches are a few windows, and a window with a valid model costs many times one
    // without: more of them in flight keep the workers busy, as far as their text allows.
    if (maxWindows <= 64) plan.perThread = std::max<size_t>(2, std::min<uint64_t>(8, kThreadBatchBytes / std::max<uint64_t>(batchBytes, 1)));
    const uint64_t words = (uint64_t)std::max(sc.nvals2, sc.need2), contexts = (uint64_t)std::max(sc.nvalsBkg, sc.needBkg);
    const uint64_t perThread = JudgingBytes(words, contexts, st.score.queryWords.size(),
                                            st.score.combiner == Combiner::Geometric) +
                               plan.perThread * batchBytes;
    plan.threads = FitThreadsToMemory(ProgramName(), std::max(1, st.threads), 0, perThread, 2 * batchBytes);
    return plan;
}

// Writes a scored batch. Returns the exit status when the run ends in this batch, -1 otherwise.
int WriteBatch(Batch& b) {
    if (b.fatalAt < 0) {
        fwrite(b.err.data(), 1, b.err.size(), stderr);
        // Lost score lines end the run at once, while errno still tells why.
        if (fwrite(b.out.data(), 1, b.out.size(), stdout) != b.out.size()) {
            ReportStandardOutputFailure(errno);
            return 1;
        }
        return -1;
    }
    // The failing window's own warnings come before its message.
    fwrite(b.err.data(), 1, b.err.size(), stderr);
    fwrite(b.out.data(), 1, b.out.size(), stdout);
    fflush(stdout);
    fflush(stderr);
    fputs(b.fatalMsg.c_str(), b.fatalToStdout ? stdout : stderr);
    return 1;
}

}  // namespace

int ScanWindows(const ScanSetup& setup, const char* file2, const char* bkgfile2) {
    Scan sc;
    sc.setup = &setup;
    sc.name2 = TableName(file2);
    sc.bkgname2 = TableName(bkgfile2);
    sc.markov = setup.markovlen >= 2;
    sc.order = setup.markovlen - 1;
    sc.need2 = setup.score.nvals;
    sc.needBkg = sc.markov ? (1 << (2 * setup.markovlen)) : 4;

    // A fault of either table ends the run after the windows before it (FillBatch).
    LineReader r2, rb;
    r2.keepFault = rb.keepFault = true;
    OpenLineReader(r2, file2);
    OpenLineReader(rb, bkgfile2);
    fprintf(stderr, "Reading %s\n", sc.name2.c_str());
    fprintf(stderr, "Reading %s\n", sc.bkgname2.c_str());

    ModelCarry carry;
    const bool carried = setup.refill && sc.markov;
    if (carried) InitMarkovModel(carry.model, sc.order);

    const size_t maxWindows = WindowsPerBatch(setup.markovlen);
    int64_t nextJ = 0;
    // The first batch is read before the threads are chosen: it tells the row sizes.
    Batch first;
    bool firstWaiting = FillBatch(sc, r2, rb, first, nextJ, maxWindows, kBatchBytes);
    const BatchPlan plan = PlanBatches(sc, first, maxWindows);
    const int threads = plan.threads;
    std::vector<Batch> slots(BatchSlots(threads, plan.perThread));
    slots[0] = std::move(first);  // its rows' copies move with their buffer
    std::vector<Scratch> scratch(threads);
    std::vector<char> prepared(threads, 0);
    bool started = false;

    BatchPipeline pipe;
    pipe.threads = threads;
    pipe.slotsPerThread = plan.perThread;
    pipe.fill = [&](size_t slot) {
        Batch& b = slots[slot];
        // The first fill is slot 0, which holds the first batch already.
        if (firstWaiting) {
            firstWaiting = false;
        } else if (!FillBatch(sc, r2, rb, b, nextJ, maxWindows, kBatchBytes)) {
            return false;
        }
        if (!started) {
            started = true;
            carry.counts.assign(sc.nvalsBkg > 0 ? sc.nvalsBkg : 1, 0);
        }
        if (carried) CarryModel(sc, carry, b);
        return true;
    };
    pipe.work = [&](size_t slot, int worker) {
        if (!prepared[worker]) {
            PrepareScratch(sc, scratch[worker]);
            prepared[worker] = 1;
        }
        ScoreBatch(sc, slots[slot], scratch[worker]);
    };
    pipe.write = [&](size_t slot) {
        const int status = WriteBatch(slots[slot]);
        // Every line up to this batch's last is done with.
        if (slots[slot].rowsEnd) ReleaseLinesBefore(r2, slots[slot].rowsEnd);
        if (slots[slot].bkgEnd) ReleaseLinesBefore(rb, slots[slot].bkgEnd);
        return status;
    };
    const int status = RunBatchPipeline(pipe);
    CloseLineReader(r2);
    CloseLineReader(rb);
    if (status >= 0) {
        fflush(stdout);
        fflush(stderr);
        return status;
    }
    fprintf(stderr, "Done with reading %s\n", sc.name2.c_str());
    fprintf(stderr, "Done with reading %s\n", sc.bkgname2.c_str());
    return 0;
}
