// What the report page of a scan shows, gathered while the hits are called: the run's
// settings, each query's summary, a profile of its z along the whole target (downsampled to a
// fixed number of points, so the page stays small for any target) with every hit marked, and
// its best hits (the rest are counted, and stay in the hit file).
#ifndef OUTPUT_REPORTDATA_H
#define OUTPUT_REPORTDATA_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ReportHit {
    std::string record;
    uint64_t recordIndex = 0;  // in target order
    uint64_t start = 0, end = 0;
    bool minus = false;
    double score = 0, z = 0, p = 0, zb = 0;  // z: calibrated (robust without a null); zb: z (b)
    uint64_t bestStart = 0, bestEnd = 0;     // its best window
    uint64_t windows = 0;                    // its windows at or above --min-z
};

// A region of overlapping hits (of any query) and the query that wins it, as --best says.
struct ReportRegion {
    uint64_t recordIndex = 0;
    uint64_t start = 0, end = 0;
    size_t winner = 0;   // query index
    double z = 0;        // the winner's z
    size_t queries = 0;  // with a hit in the region
};

struct ReportQuery {
    std::string name;
    uint64_t windows = 0;        // windows the statistics were taken on
    double median = 0, mad = 0;  // of the residuals (of the scores without a null)
    bool called = false;         // hits could be called
    std::string note;            // why not
    uint64_t hits = 0;
    double smallestP = 0;        // the smallest p the run can give; 0: no p (no null)
    std::vector<float> profile;  // per point the highest z of its windows; NaN: none
    std::vector<uint8_t> marked; // per point: a hit covers one of its windows
    std::vector<ReportHit> best; // the best hits by z, at most `keep` once finished
};

struct ReportRecord {
    std::string name;
    uint64_t firstWindow = 0;  // across the whole target
};

struct ReportData {
    std::string program, version, queryFile, targetFile;  // file names without their folders
    std::vector<std::pair<std::string, std::string>> settings;  // shown as they are, in order
    uint32_t shuffles = 0;
    double minZ = 4;
    size_t keep = 200;          // hits shown per query
    size_t points = 1000;       // the most points of a profile
    uint64_t windows = 0;       // of the whole target
    std::vector<ReportRecord> records;
    std::vector<ReportQuery> queries;
    bool regionsKnown = false;         // --best: every hit's region is in regions
    std::vector<ReportRegion> regions; // in target order
};

// The region that holds hit h, or null (regions unknown).
const ReportRegion* RegionOf(const ReportData& r, const ReportHit& h);

// Sizes every query's profile for `windows` windows of the target.
void StartReportProfiles(ReportData& r, uint64_t windows);

// The point of the profile that window `at` (across the whole target) falls in.
size_t ReportPoint(const ReportData& r, uint64_t at);

// Window `at` of query q has z: the point keeps the highest.
void AddReportZ(ReportData& r, size_t q, uint64_t at, double z);

// A hit of query q over windows first .. last (across the whole target).
void AddReportHit(ReportData& r, size_t q, const ReportHit& hit, uint64_t first, uint64_t last);

// Cuts each query's hits to the best `keep` (by z, then z (b), then place) in target order.
void FinishReportHits(ReportData& r);

// The file name without its folders.
std::string BaseName(const std::string& path);

#endif
