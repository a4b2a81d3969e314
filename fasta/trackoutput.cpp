#include "fasta/trackoutput.h"

#include <algorithm>

#include "fasta/spoolfile.h"

namespace {

constexpr size_t kRunBytesPerTrack = 4096;
// Up to 64 KB a track while a run stays within 64 MB, so that copying a track out takes
// pieces of that size.
constexpr size_t kLargeRunBytesPerTrack = size_t(64) << 10, kLargeRunBytes = size_t(64) << 20;

std::string Quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? '\'' : c;
    return q + "\"";
}

// Writes the pending text of tracks 2, 3, ... as one run: the texts one after the other, then
// the spool offset at which each of them ends.
void SpoolRun(TrackOutput& t) {
    std::vector<uint64_t> ends;
    ends.reserve(t.pending.size());
    for (size_t q = 1; q < t.pending.size(); ++q) {
        std::string& text = t.pending[q];
        WriteSpool(t.program, t.spool, text.data(), text.size());
        t.spoolSize += text.size();
        ends.push_back(t.spoolSize);
        text.clear();
    }
    t.runEnds.push_back(t.spoolSize);
    WriteSpool(t.program, t.spool, reinterpret_cast<const char*>(ends.data()), ends.size() * sizeof(uint64_t));
    t.spoolSize += ends.size() * sizeof(uint64_t);
    t.pendingBytes = 0;
}

// Copies track q's text of every spooled run to the output.
void CopySpooledTrack(TrackOutput& t, size_t q) {
    const size_t tracks = t.pending.size() - 1;
    uint64_t runStart = 0;
    for (uint64_t table : t.runEnds) {
        // Track q ends at entry q - 1 of the run's table and starts where track q - 1 ends.
        uint64_t bounds[2] = {runStart, 0};
        if (q == 1)
            ReadSpoolAt(t.program, t.spool, table, reinterpret_cast<char*>(&bounds[1]), sizeof(uint64_t));
        else
            ReadSpoolAt(t.program, t.spool, table + (q - 2) * sizeof(uint64_t), reinterpret_cast<char*>(bounds),
                        2 * sizeof(uint64_t));
        CopySpoolRange(t.program, t.spool, bounds[0], bounds[1] - bounds[0], t.out);
        runStart = table + tracks * sizeof(uint64_t);
    }
}

}  // namespace

std::string TrackLine(const std::string& name, const std::string& description) {
    return "track type=bedGraph name=" + Quoted(name) + " description=" + Quoted(description) + "\n";
}

void OpenTracks(TrackOutput& t, const char* program, const std::string& path,
                const std::vector<std::string>& headers) {
    t.program = program;
    t.headers = headers;
    OpenOutput(t.out, program, path);
    t.discard = WritesToNullDevice(t.out);
    if (t.discard) return;
    WriteOutput(t.out, headers[0].data(), headers[0].size());
    t.pending.assign(headers.size(), std::string());
    t.pendingBytes = 0;
    // Runs hold some kilobytes of every track, so that reading them back takes few reads.
    t.runBytes = std::max({t.runBytes, headers.size() * kRunBytesPerTrack,
                           std::min(headers.size() * kLargeRunBytesPerTrack, kLargeRunBytes)});
    // Made at once, so that a spool that cannot be made ends the run before any scanning.
    if (headers.size() > 1) t.spool = OpenSpool(program);
}

void WriteTrack(TrackOutput& t, size_t q, const std::string& text) {
    if (t.discard) return;
    if (q == 0) {
        WriteOutput(t.out, text.data(), text.size());
        return;
    }
    t.pending[q] += text;
    t.pendingBytes += text.size();
    if (t.pendingBytes >= t.runBytes) SpoolRun(t);
}

void FinishTracks(TrackOutput& t) {
    for (size_t q = 1; q < t.pending.size() && !t.discard; ++q) {
        WriteOutput(t.out, t.headers[q].data(), t.headers[q].size());
        CopySpooledTrack(t, q);
        WriteOutput(t.out, t.pending[q].data(), t.pending[q].size());
        std::string().swap(t.pending[q]);
    }
    if (t.spool) std::fclose(t.spool);
    t.spool = nullptr;
    CommitOutput(t.out);
}
