/*
 * Merges ordered hits into regions and writes one line for each, naming the best query and the
 * runner-up. AddBestHit gathers hits in the shared BestRegions until one falls outside the open
 * region; FlushBestRegion then ranks them, writes the line and empties the list. The caller must
 * flush once more after the last hit, or the final region is lost.
 */
#include "fasta/besthits.h"

#include <algorithm>

#include "common/fixednumber.h"
#include "fasta/hits.h"

namespace {

bool Beats(const BestCandidate& a, const BestCandidate& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.zb != b.zb) return a.zb > b.zb;
    return a.query < b.query;
}

// A missing runner-up still fills both fields with '.', so the columns after them keep their
// places.
void AppendZ(std::string& line, const BestRegions& b, const BestCandidate* c) {
    line += '\t';
    if (c) AppendFixed(line, c->z, 2);
    else line += '.';
    line += '\t';
    if (c && b.null) AppendFixed(line, c->zb, 2);
    else line += '.';
}

}  // namespace

void FlushBestRegion(BestRegions& b) {
    if (b.hits.empty()) return;
    // Each query's best hit in the region, then the two best of those.
    std::sort(b.hits.begin(), b.hits.end(), [](const BestCandidate& x, const BestCandidate& y) {
        return x.query != y.query ? x.query < y.query : Beats(x, y);
    });
    std::vector<BestCandidate> per;
    // Hits are now grouped by query, best first, so the first of each group is that query's best.
    for (size_t i = 0; i < b.hits.size(); ++i)
        if (i == 0 || b.hits[i].query != b.hits[i - 1].query) per.push_back(b.hits[i]);
    std::sort(per.begin(), per.end(), Beats);
    const BestCandidate& top = per[0];
    const BestCandidate* second = per.size() > 1 ? &per[1] : nullptr;
    const std::vector<std::string>& names = *b.queries;
    std::string line = b.record + '\t' + std::to_string(b.start) + '\t' + std::to_string(b.end) + '\t' +
                       names[top.query] + '\t' + std::to_string(HitBedScore(b.null ? top.zb : top.z)) + '\t' +
                       (top.minus ? "-" : "+");
    AppendZ(line, b, &top);
    line += '\t' + (second ? names[second->query] : std::string("."));
    AppendZ(line, b, second);
    // The best window after the count, so that a line never has the 12 fields of BED12.
    line += '\t' + std::to_string(per.size()) + '\t' + std::to_string(top.bestStart) + '\t' +
            std::to_string(top.bestEnd) + '\n';
    WriteOutput(*b.out, line.data(), line.size());
    if (b.report) {
        ReportRegion r;
        r.recordIndex = b.recordIndex;
        r.start = b.start;
        r.end = b.end;
        r.winner = top.query;
        r.z = top.z;
        r.queries = per.size();
        b.report->regions.push_back(r);
    }
    // An empty list is what marks that no region is open; the next hit then sets record, start and
    // end anew.
    b.hits.clear();
}

// The column line is joined directly to run, so a non-empty run must end in a newline.
void WriteBestHead(BestRegions& b, const std::string& run) {
    const std::string head = run +
                             "#columns: record\tstart\tend\tquery\tbed_score\tstrand\tz\tz_b\trunner_up\t"
                             "runner_up_z\trunner_up_z_b\tqueries\tbest_start\tbest_end\n";
    WriteOutput(*b.out, head.data(), head.size());
}

void AddBestHit(BestRegions& b, const std::string& record, uint64_t recordIndex, uint64_t start, uint64_t end,
                const BestCandidate& c) {
    // Ends are exclusive: with a region 100 to 200, a hit starting at 199 joins it and one at 200
    // opens the next.
    if (!b.hits.empty() && (record != b.record || start >= b.end)) FlushBestRegion(b);
    if (b.hits.empty()) {
        b.record = record;
        b.recordIndex = recordIndex;
        b.start = start;
        b.end = end;
    }
    // A later hit can end earlier: 150 to 200 inside 100 to 300 must leave the end at 300.
    b.end = std::max(b.end, end);
    b.hits.push_back(c);
}
