#include "fasta/bigwigoutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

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

[[noreturn]] void FailWrite(const BigWigOutput& b, size_t q, const std::string& why) {
    Fatal(b.program, b.files[q].shown, 0, "cannot write: " + why);
}

// libBigWig reports no error when it closes a file; a file cut short (a full disk) lacks the
// indexes at its end, which reading the header back shows.
void CheckWritten(const BigWigOutput& b, size_t q) {
    const std::string& path = b.files[q].tempPath;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) FailWrite(b, q, std::strerror(errno));
    bigWigFile_t* fp = bwOpen(path.c_str(), nullptr, "r");
    if (!fp) FailWrite(b, q, "the finished file does not read back as a bigWig");
    uint64_t last = fp->hdr->indexOffset;
    for (uint16_t z = 0; fp->hdr->zoomHdrs && z < fp->hdr->nLevels; ++z)
        last = std::max<uint64_t>(last, fp->hdr->zoomHdrs->indexOffset[z]);
    bwClose(fp);
    if ((uint64_t)st.st_size < last + kIndexHeader) FailWrite(b, q, "the finished file is cut short");
}

void ReadValues(const BigWigOutput& b, size_t q, float* out, size_t n) {
    if (std::fread(out, sizeof(float), n, b.values[q]) != n)
        Fatal(b.program, b.files[q].shown, 0, "cannot read back the spooled values");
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
                 const std::vector<std::string>& names, uint64_t W, uint64_t S) {
    const std::vector<std::string> paths = QueryFileNames(program, names, prefix + ".", ".bw");
    b.on = true;
    b.program = program;
    b.window = W;
    b.shift = S;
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
    std::vector<size_t> order(nrec);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return sizes.names[x] < sizes.names[y]; });
    for (size_t i = 1; i < nrec; ++i)
        if (sizes.names[order[i]] == sizes.names[order[i - 1]])
            Fatal(b.program, target, 0,
                  "records " + std::to_string(std::min(order[i], order[i - 1]) + 1) + " and " +
                      std::to_string(std::max(order[i], order[i - 1]) + 1) + " are both named '" +
                      sizes.names[order[i]] + "'; a bigWig needs distinct record names");
    std::vector<const char*> chroms(nrec);
    std::vector<uint32_t> lengths(nrec);
    std::vector<uint64_t> first(nrec + 1, 0);  // first window of each record, target order
    for (size_t r = 0; r < nrec; ++r) {
        if (sizes.lengths[r] > UINT32_MAX)
            Fatal(b.program, target, 0,
                  "record '" + sizes.names[r] + "' has " + std::to_string(sizes.lengths[r]) +
                      " bases; a bigWig holds records of at most 4294967295");
        first[r + 1] = first[r] + (sizes.lengths[r] ? WindowCount(sizes.lengths[r], b.window, b.shift) : 0);
    }
    for (size_t i = 0; i < nrec; ++i) {
        chroms[i] = sizes.names[order[i]].c_str();
        lengths[i] = (uint32_t)sizes.lengths[order[i]];
    }
    uint64_t windows = 0;
    if (bwInit(size_t(1) << 17) != 0) Fatal(b.program, "", 0, "cannot start the bigWig library");
    std::vector<float> value(kChunk);
    std::vector<uint32_t> start(kChunk), end(kChunk);
    std::vector<float> kept(kChunk);
    for (size_t q = 0; q < b.files.size(); ++q) {
        if (b.counts[q] != first[nrec])
            Fatal(b.program, b.files[q].shown, 0, "the track holds " + std::to_string(b.counts[q]) +
                  " windows where the target has " + std::to_string(first[nrec]));
        windows += b.counts[q];
        bigWigFile_t* fp = bwOpen(b.files[q].tempPath.c_str(), nullptr, "w");
        if (!fp) FailWrite(b, q, std::strerror(errno ? errno : EIO));
        if (bwCreateHdr(fp, kZoomLevels) != 0) FailWrite(b, q, "the bigWig header cannot be made");
        fp->cl = bwCreateChromList(chroms.data(), lengths.data(), (int64_t)nrec);
        if (!fp->cl || bwWriteHdr(fp) != 0) FailWrite(b, q, "the bigWig header cannot be written");
        if (std::fflush(b.values[q]) != 0) FailWrite(b, q, "the spooled values cannot be read back");
        for (size_t id = 0; id < nrec; ++id) {
            const size_t r = order[id];
            const uint64_t n = first[r + 1] - first[r];
            if (n == 0) continue;
            if (std::fseek(b.values[q], (long)(first[r] * sizeof(float)), SEEK_SET) != 0)
                FailWrite(b, q, "the spooled values cannot be read back");
            bool added = false;  // a block of this record begun
            for (uint64_t i = 0; i < n;) {
                const size_t take = (size_t)std::min<uint64_t>(kChunk, n - i);
                ReadValues(b, q, value.data(), take);
                size_t m = 0;
                for (size_t j = 0; j < take; ++j, ++i) {
                    if (!std::isfinite(value[j])) {
                        ++b.leftOut;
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
                    std::vector<const char*> names(m, chroms[id]);
                    rc = bwAddIntervals(fp, names.data(), start.data(), end.data(), kept.data(), (uint32_t)m);
                    added = true;
                } else {
                    rc = bwAppendIntervals(fp, start.data(), end.data(), kept.data(), (uint32_t)m);
                }
                if (rc != 0) FailWrite(b, q, "the library refused the intervals");
            }
        }
        bwClose(fp);
        std::fclose(b.values[q]);
        b.values[q] = nullptr;
        CheckWritten(b, q);
    }
    bwCleanup();
    if (b.leftOut > 0)
        std::fprintf(stderr, "%s: warning: %llu of %llu windows left out of the bigWig tracks: their score is NaN or infinite\n",
                     b.program, (unsigned long long)b.leftOut, (unsigned long long)windows);
}

void CommitBigWigs(BigWigOutput& b) {
    for (OutputFile& f : b.files) CommitOutput(f);
}
