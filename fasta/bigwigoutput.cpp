#include "fasta/bigwigoutput.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "common/fatal.h"
#include "fasta/kmercount.h"
#include "fasta/queryfilenames.h"
#include "fasta/spoolfile.h"
#include "fasta/windowstream.h"
#include "output/bigwigfile.h"

namespace {

constexpr size_t kChunk = size_t(1) << 16;  // values read from a spool at a time
constexpr uint64_t kFirstZoom = 10;          // the first zoom level's bins: spans of 10 windows

// The target's records as every file lists them.
struct ChromLayout {
    std::vector<size_t> order;         // record numbers in name order: the files' numbering
    std::vector<const char*> names;    // in that order
    std::vector<uint32_t> lengths;     // in that order
    std::vector<uint64_t> first;       // first window of each record, target order; then the total
};

// A query's spooled values, read in the files' record order: record by record, reading ahead
// (twice as far each time, up to kChunk) while the records follow each other in the spool.
struct ValueReader {
    int fd = -1;
    uint64_t total = 0, at = 0;  // values in the spool; first value held
    std::vector<float> held;
};

// Values [from, from + n) of the spool (n <= kChunk), or nullptr when they cannot be read.
const float* ReadValues(ValueReader& r, uint64_t from, size_t n) {
    if (from >= r.at && from + n <= r.at + r.held.size()) return r.held.data() + (from - r.at);
    const bool next = from == r.at + r.held.size();
    const size_t ahead = next ? std::min(kChunk, 2 * r.held.size()) : 0;
    const size_t take = (size_t)std::min<uint64_t>(r.total - from, std::max(n, ahead));
    r.held.resize(take);
    r.at = from;
    const size_t bytes = take * sizeof(float);
    size_t got = 0;
    while (got < bytes) {
        const ssize_t k = pread(r.fd, reinterpret_cast<char*>(r.held.data()) + got, bytes - got,
                                (off_t)(from * sizeof(float) + got));
        if (k <= 0) return nullptr;
        got += (size_t)k;
    }
    return r.held.data();
}

// Writes query q's file; returns the fault ("" when none) and counts the windows left out.
std::string WriteBigWig(const BigWigOutput& b, size_t q, const TargetSizes& sizes, const ChromLayout& l,
                        const std::vector<uint32_t>& zooms, int zoomSpool, uint64_t& leftOut) {
    const std::string spool = "the spooled values cannot be read back";
    if (std::fflush(b.values[q]) != 0) return spool;
    ValueReader in;
    in.fd = fileno(b.values[q]);
    in.total = l.first.back();
    BigWigFile w;
    StartBigWigFile(w, b.files[q].f, zoomSpool, l.names, l.lengths, zooms);
    for (size_t id = 0; id < l.order.size(); ++id) {
        const size_t r = l.order[id];
        const uint64_t n = l.first[r + 1] - l.first[r];
        for (uint64_t i = 0; i < n;) {
            const size_t take = (size_t)std::min<uint64_t>(kChunk, n - i);
            const float* value = ReadValues(in, l.first[r] + i, take);
            if (!value) {
                EndBigWigFile(w);
                return spool;
            }
            for (size_t j = 0; j < take; ++j, ++i) {
                if (!std::isfinite(value[j])) {
                    ++leftOut;
                    continue;
                }
                const TrackSpanBases s = TrackSpan(i, n, sizes.lengths[r], b.window, b.shift, b.endWindow);
                AddBigWigInterval(w, (uint32_t)id, (uint32_t)s.start, (uint32_t)s.end, value[j]);
            }
        }
    }
    return EndBigWigFile(w);
}

}  // namespace

TrackSpanBases TrackSpan(uint64_t i, uint64_t n, uint64_t length, uint64_t W, uint64_t S, bool endWindow) {
    TrackSpanBases s;
    if (endWindow && i > 0 && i + 1 == n && HasEndWindow(length, W, S)) {
        s.start = TrackSpan(i - 1, n, length, W, S).end;
        if (S >= W) s.start = std::max(s.start, length - W);
        s.end = length;
        return s;
    }
    if (S >= W) {
        s.start = i * S;
        s.end = s.start + std::min(W, length);
        return s;
    }
    const uint64_t centre = i * S + (W - S) / 2;
    s.start = i == 0 ? 0 : centre;
    s.end = i + 1 == n ? length : centre + S;
    return s;
}

void OpenBigWigs(BigWigOutput& b, const char* program, const std::string& prefix,
                 const std::vector<std::string>& names, uint64_t W, uint64_t S, int threads,
                 const std::string& suffix) {
    const std::vector<std::string> paths = BigWigFileNames(program, prefix, names, suffix);
    b.on = true;
    b.program = program;
    b.window = W;
    b.shift = S;
    b.threads = std::max(1, threads);
    b.files.resize(paths.size());
    b.values.assign(paths.size(), nullptr);
    b.counts.assign(paths.size(), 0);
    for (size_t q = 0; q < paths.size(); ++q) {
        OpenOutput(b.files[q], program, paths[q]);
        // The header is filled in last, by seeking back: a bigWig needs a file of its own.
        if (b.files[q].tempPath.empty())
            Fatal(program, paths[q], 0, "cannot write a bigWig here: not a regular file");
        b.values[q] = OpenSpool(program);
    }
}

void AddBigWigLines(BigWigOutput& b, size_t q, const std::string& lines) {
    if (!b.on) return;
    std::vector<float> v;
    size_t at = 0;
    while (at < lines.size()) {
        size_t eol = lines.find('\n', at);
        if (eol == std::string::npos) eol = lines.size();
        const size_t tab = lines.rfind('\t', eol);
        // The printed digits, read as the nearest float: what a reader of the bedGraph gets.
        v.push_back(std::strtof(lines.c_str() + tab + 1, nullptr));
        at = eol + 1;
    }
    AddBigWigValues(b, q, v.data(), v.size());
}

void AddBigWigValues(BigWigOutput& b, size_t q, const float* values, size_t n) {
    if (!b.on) return;
    WriteSpool(b.program, b.values[q], reinterpret_cast<const char*>(values), n * sizeof(float));
    b.counts[q] += n;
}

void FinishBigWigs(BigWigOutput& b, const TargetSizes& sizes, const std::string& target) {
    if (!b.on) return;
    const size_t nrec = sizes.names.size();
    // The format looks chromosomes up by name in a sorted tree and wants the data in the
    // tree's order: records are numbered by name, and their windows written in that order.
    ChromLayout l;
    l.order.resize(nrec);
    std::iota(l.order.begin(), l.order.end(), size_t(0));
    std::sort(l.order.begin(), l.order.end(),
              [&](size_t x, size_t y) { return sizes.names[x] < sizes.names[y]; });
    for (size_t i = 1; i < nrec; ++i)
        if (sizes.names[l.order[i]] == sizes.names[l.order[i - 1]])
            Fatal(b.program, target, 0,
                  "records " + std::to_string(std::min(l.order[i], l.order[i - 1]) + 1) + " and " +
                      std::to_string(std::max(l.order[i], l.order[i - 1]) + 1) + " are both named '" +
                      sizes.names[l.order[i]] + "'; a bigWig needs distinct record names");
    l.first.assign(nrec + 1, 0);
    for (size_t r = 0; r < nrec; ++r) {
        if (sizes.lengths[r] > UINT32_MAX)
            Fatal(b.program, target, 0,
                  "record '" + sizes.names[r] + "' has " + std::to_string(sizes.lengths[r]) +
                      " bases; a bigWig holds records of at most 4294967295");
        l.first[r + 1] = l.first[r] + (sizes.lengths[r] ? RecordWindows(sizes.lengths[r], b.window, b.shift, b.endWindow) : 0);
    }
    for (size_t r : l.order) {
        l.names.push_back(sizes.names[r].c_str());
        l.lengths.push_back((uint32_t)sizes.lengths[r]);
    }
    const size_t nq = b.files.size();
    for (size_t q = 0; q < nq; ++q)
        if (b.counts[q] != l.first[nrec])
            Fatal(b.program, b.files[q].shown, 0, "the track holds " + std::to_string(b.counts[q]) +
                  " windows where the target has " + std::to_string(l.first[nrec]));
    // The files are independent: written side by side, the faults reported in query order;
    // each writer reuses one spool for the zoom levels of its files.
    const uint64_t span = b.shift < b.window ? b.shift : b.window;
    const std::vector<uint32_t> zooms = ChooseZoomLevels(
        l.lengths, l.first[nrec], (uint32_t)std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(1, kFirstZoom * span)));
    const int writers = std::max(1, std::min<int>(b.threads, (int)nq));
    std::vector<std::FILE*> zoomSpools;
    for (int t = 0; t < writers; ++t) zoomSpools.push_back(OpenSpool(b.program));
    std::vector<std::string> faults(nq);
    std::vector<uint64_t> left(nq, 0);
    std::atomic<size_t> next{0};
    auto work = [&](int t) {
        for (size_t q; (q = next++) < nq;)
            faults[q] = WriteBigWig(b, q, sizes, l, zooms, fileno(zoomSpools[t]), left[q]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < writers; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool) t.join();
    for (std::FILE* f : zoomSpools) std::fclose(f);
    for (size_t q = 0; q < nq; ++q) {
        if (!faults[q].empty()) Fatal(b.program, b.files[q].shown, 0, "cannot write: " + faults[q]);
        std::fclose(b.values[q]);
        b.values[q] = nullptr;
        b.leftOut += left[q];
    }
    if (b.leftOut > 0)
        std::fprintf(stderr, "%s: warning: %llu of %llu windows left out of the bigWig tracks: their score is NaN or infinite\n",
                     b.program, (unsigned long long)b.leftOut, (unsigned long long)(l.first[nrec] * nq));
}

void CommitBigWigs(BigWigOutput& b) {
    for (OutputFile& f : b.files) CommitOutput(f);
}
