#include "fasta/bigwigoutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>

extern "C" {
#include <bigWig.h>
}

#include "common/fatal.h"
#include "fasta/kmercount.h"
#include "fasta/queryfilenames.h"
#include "fasta/spoolfile.h"

namespace {

constexpr size_t kChunk = size_t(1) << 16;  // intervals handed to the library at a time
constexpr int kZoomLevels = 10;             // summaries browsers draw a wide view from
constexpr uint64_t kIndexHeader = 48;       // bytes of an R-tree index's header

// The target's records as every file lists them.
struct ChromLayout {
    std::vector<size_t> order;         // record numbers in name order: the files' numbering
    std::vector<const char*> names;    // in that order
    std::vector<uint32_t> lengths;     // in that order
    std::vector<uint64_t> first;       // first window of each record, target order; then the total
};

// libBigWig reports no error when it closes a file; a file cut short (a full disk) lacks the
// indexes at its end, which reading the header back shows. Returns the fault, or "".
std::string CheckWritten(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    bigWigFile_t* fp = bwOpen(path.c_str(), nullptr, "r");
    if (!fp) return "the finished file does not read back as a bigWig";
    uint64_t last = fp->hdr->indexOffset;
    for (uint16_t z = 0; fp->hdr->zoomHdrs && z < fp->hdr->nLevels; ++z)
        last = std::max<uint64_t>(last, fp->hdr->zoomHdrs->indexOffset[z]);
    bwClose(fp);
    if ((uint64_t)st.st_size < last + kIndexHeader) return "the finished file is cut short";
    return "";
}

// Writes query q's file; returns the fault ("" when none) and counts the windows left out.
std::string WriteBigWig(const BigWigOutput& b, size_t q, const TargetSizes& sizes,
                        const ChromLayout& l, uint64_t& leftOut) {
    const std::string& path = b.files[q].tempPath;
    std::FILE* in = b.values[q];
    const std::string spool = "the spooled values cannot be read back";
    if (std::fflush(in) != 0) return spool;
    bigWigFile_t* fp = bwOpen(path.c_str(), nullptr, "w");
    if (!fp) return std::strerror(errno ? errno : EIO);
    std::string fault;
    if (bwCreateHdr(fp, kZoomLevels) != 0) fault = "the bigWig header cannot be made";
    if (fault.empty()) {
        fp->cl = bwCreateChromList(l.names.data(), l.lengths.data(), (int64_t)l.names.size());
        if (!fp->cl || bwWriteHdr(fp) != 0) fault = "the bigWig header cannot be written";
    }
    std::vector<float> value(kChunk), kept(kChunk);
    std::vector<uint32_t> start(kChunk), end(kChunk);
    for (size_t id = 0; fault.empty() && id < l.order.size(); ++id) {
        const size_t r = l.order[id];
        const uint64_t n = l.first[r + 1] - l.first[r];
        if (n == 0) continue;
        if (std::fseek(in, (long)(l.first[r] * sizeof(float)), SEEK_SET) != 0) fault = spool;
        bool added = false;  // a block of this record begun
        for (uint64_t i = 0; fault.empty() && i < n;) {
            const size_t take = (size_t)std::min<uint64_t>(kChunk, n - i);
            if (std::fread(value.data(), sizeof(float), take, in) != take) {
                fault = spool;
                break;
            }
            size_t m = 0;
            for (size_t j = 0; j < take; ++j, ++i) {
                if (!std::isfinite(value[j])) {
                    ++leftOut;
                    continue;
                }
                const TrackSpanBases s = TrackSpan(i, n, sizes.lengths[r], b.window, b.shift);
                start[m] = (uint32_t)s.start;
                end[m] = (uint32_t)s.end;
                kept[m++] = value[j];
            }
            if (m == 0) continue;
            int rc;
            if (!added) {
                std::vector<const char*> chrom(m, l.names[id]);
                rc = bwAddIntervals(fp, chrom.data(), start.data(), end.data(), kept.data(), (uint32_t)m);
                added = true;
            } else {
                rc = bwAppendIntervals(fp, start.data(), end.data(), kept.data(), (uint32_t)m);
            }
            if (rc != 0) fault = "the library refused the intervals";
        }
    }
    bwClose(fp);
    return fault.empty() ? CheckWritten(path) : fault;
}

}  // namespace

TrackSpanBases TrackSpan(uint64_t i, uint64_t n, uint64_t length, uint64_t W, uint64_t S) {
    TrackSpanBases s;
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
                 const std::vector<std::string>& names, uint64_t W, uint64_t S, int threads) {
    const std::vector<std::string> paths = BigWigFileNames(program, prefix, names);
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
        // The library seeks back to fill in its header: it needs a file of its own.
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
    WriteSpool(b.program, b.values[q], reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
    b.counts[q] += v.size();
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
        l.first[r + 1] = l.first[r] + (sizes.lengths[r] ? WindowCount(sizes.lengths[r], b.window, b.shift) : 0);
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
    if (bwInit(size_t(1) << 17) != 0) Fatal(b.program, "", 0, "cannot start the bigWig library");
    // The files are independent: written side by side, the faults reported in query order.
    std::vector<std::string> faults(nq);
    std::vector<uint64_t> left(nq, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t q; (q = next++) < nq;) faults[q] = WriteBigWig(b, q, sizes, l, left[q]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min<int>(b.threads, (int)nq); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    bwCleanup();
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
