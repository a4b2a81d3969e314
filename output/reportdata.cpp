/*
 * Gathers the report's data in bounded memory. StartReportProfiles comes first, as it sizes the
 * arrays that AddReportZ and AddReportHit fill; FinishReportHits comes last and leaves the lists
 * as the page shows them. Both fillers map windows to points through ReportPoint, so curve and
 * marks line up.
 */
#include "output/reportdata.h"

#include <algorithm>
#include <cmath>

namespace {

// Better first: the higher z, then the higher z (b), then the earlier place.
bool Better(const ReportHit& a, const ReportHit& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.zb != b.zb) return a.zb > b.zb;
    if (a.recordIndex != b.recordIndex) return a.recordIndex < b.recordIndex;
    return a.start < b.start;
}

// Moves the best `keep` hits to the front in no particular order, which is cheaper than a full
// sort.
void Cut(std::vector<ReportHit>& hits, size_t keep) {
    if (hits.size() <= keep) return;
    std::nth_element(hits.begin(), hits.begin() + (long)keep, hits.end(), Better);
    hits.resize(keep);
}

}  // namespace

void StartReportProfiles(ReportData& r, uint64_t windows) {
    r.windows = windows;
    // No more points than windows, so each point stands for at least one window.
    const size_t points = (size_t)std::min<uint64_t>(windows, r.points);
    for (ReportQuery& q : r.queries) {
        q.profile.assign(points, NAN);
        q.marked.assign(points, 0);
    }
}

size_t ReportPoint(const ReportData& r, uint64_t at) {
    const size_t points = r.queries.empty() ? 0 : r.queries[0].profile.size();
    if (points == 0) return 0;
    // The product is taken in 128 bits, as it could overflow 64. With 2,500 windows and 1,000
    // points, window 1234 falls in point 493.
    return (size_t)std::min<uint64_t>(points - 1, (uint64_t)((unsigned __int128)at * points / r.windows));
}

void AddReportZ(ReportData& r, size_t q, uint64_t at, double z) {
    std::vector<float>& p = r.queries[q].profile;
    if (p.empty() || !std::isfinite(z)) return;
    float& v = p[ReportPoint(r, at)];
    // The NaN test comes first, since any comparison with NaN is false and an unset point would
    // never fill.
    if (std::isnan(v) || (float)z > v) v = (float)z;
}

void AddReportHit(ReportData& r, size_t q, const ReportHit& hit, uint64_t first, uint64_t last) {
    ReportQuery& rq = r.queries[q];
    ++rq.hits;
    // With no points ReportPoint returns 0, which would index an empty array.
    if (!rq.marked.empty())
        for (size_t i = ReportPoint(r, first), e = ReportPoint(r, last); i <= e; ++i) rq.marked[i] = 1;
    rq.best.push_back(hit);
    // Held to twice the cut between cuts, so memory stays bounded however many hits there are.
    if (rq.best.size() >= 2 * r.keep + 64) Cut(rq.best, r.keep);
}

void FinishReportHits(ReportData& r) {
    for (ReportQuery& q : r.queries) {
        Cut(q.best, r.keep);
        std::sort(q.best.begin(), q.best.end(), [](const ReportHit& a, const ReportHit& b) {
            return a.recordIndex != b.recordIndex ? a.recordIndex < b.recordIndex : a.start < b.start;
        });
    }
}

const ReportRegion* RegionOf(const ReportData& r, const ReportHit& h) {
    // The last region that starts at or before the hit: regions do not overlap and each hit lies in one.
    auto after = std::upper_bound(r.regions.begin(), r.regions.end(), h, [](const ReportHit& x, const ReportRegion& g) {
        return x.recordIndex != g.recordIndex ? x.recordIndex < g.recordIndex : x.start < g.start;
    });
    // No region starts at or before the hit, which includes an empty list.
    if (after == r.regions.begin()) return nullptr;
    const ReportRegion& g = *(after - 1);
    return g.recordIndex == h.recordIndex && g.start <= h.start && h.end <= g.end ? &g : nullptr;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
