// The spool of the hits: what calling the hits, the bigWig tracks, the picture and the report
// need of every window of every query, at full precision, in one file. The file holds a header (a version and the run's settings), then
// runs of consecutive windows, each with the record starts and ends that fall in it (a record
// without bases has a start and an end and no window) and one
// block of entries per query, then an end mark. The entries of one window are as wide for
// every query: a kind byte (which also carries the strand), the score and, with a null of N
// shuffles, the residual r (double) and the N shuffle residuals u (float); 9 + 8 + 4N bytes.
// The spools of consecutive parts of a target, read in order, are the target's spool.
#ifndef HITSPOOL_H
#define HITSPOOL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// What an entry's kind byte says of the window (the low bits), and its strand bit.
enum HitKind : uint8_t {
    kHitUnscored = 0,   // no score (0.0000 in the track)
    kHitNonFinite = 1,  // a score that is NaN or infinite
    kHitSaturated = 2,  // the query and every shuffle score 1
    kHitNoSpread = 3,   // the shuffles' scores are all (nearly) the same
    kHitNoNull = 4,     // a shuffle has no finite score here
    kHitKept = 5,       // part of the statistics
};
constexpr uint8_t kHitKindMask = 0x0f, kHitMinusBit = 0x80;

struct HitSpoolLayout {
    uint64_t queries = 0;
    uint32_t shuffles = 0;
    std::string settings;  // the options the statistics depend on; spools of one target agree
    uint64_t window = 0, shift = 0, seed = 0;
    std::vector<std::string> names;  // of the queries (empty: not recorded)
    std::vector<bool> selfShuffles;  // per query: every shuffle is the query itself
    bool endWindow = false;          // records end with a window ending at their end
    // What the report page shows of the scan: its query and target files (names without
    // folders) and its table of settings. The target differs between parts of one target.
    std::string queryFile, targetFile;
    std::vector<std::pair<std::string, std::string>> reportSettings;
};

// Whether spools of two layouts can be read as one target's (the report's target and its
// settings are taken from the first).
bool SameHitLayout(const HitSpoolLayout& a, const HitSpoolLayout& b);

size_t HitEntryBytes(uint32_t shuffles);

struct HitSpoolWriter {
    const char* program = "";
    std::FILE* f = nullptr;
    std::string shown;                 // for messages: the file's name, or empty when anonymous
    HitSpoolLayout layout;
    size_t entryBytes = 0;
    size_t runBytes = 0;               // a run is written when its entries reach this
    std::vector<std::string> pending;  // per query: entries of the run being gathered
    std::string events;                // record starts and ends of that run
    uint64_t runWindows = 0;
    bool full = false;                 // the run is written before anything more is added
    // The spool is held in memory up to heldLimit bytes, and goes to the file f past that.
    char* held = nullptr;
    uint64_t heldBytes = 0, heldLimit = 0, heldPopulated = 0;
};

// Starts a spool, held in memory while it takes at most `memoryBytes`, then in an anonymous
// temporary file.
void OpenHitSpool(HitSpoolWriter& w, const char* program, const HitSpoolLayout& layout, const std::string& path,
                  uint64_t memoryBytes = 0);

// Frees the memory and closes the file of a spool.
void CloseHitSpool(HitSpoolWriter& w);

// Room for query q's entry of the next window (entries are added query by query, window by
// window; EndSpoolWindow closes the window).
char* SpoolEntry(HitSpoolWriter& w, size_t q);
void EndSpoolWindow(HitSpoolWriter& w);

// Windows [from, from + count) of a block of entries made query by query (query q's entry of
// window i at entries + (q * windows + i) * entry bytes): the same spool as adding them one by one.
void SpoolEntries(HitSpoolWriter& w, const char* entries, uint64_t windows, uint64_t from, uint64_t count);

// A record begins (before its first window) or ends (after its last).
void SpoolRecordStart(HitSpoolWriter& w, const std::string& name);
void SpoolRecordEnd(HitSpoolWriter& w, uint64_t length);

// Writes what is pending and the end mark; the file stays open for reading.
void FinishHitSpool(HitSpoolWriter& w);

// A spool to read: its file, its layout, where its runs begin.
struct HitSpoolReader {
    const char* program = "";
    std::FILE* f = nullptr;
    std::string shown;
    HitSpoolLayout layout;
    uint64_t firstRun = 0;
    uint64_t size = 0;   // of the file, when opened
    bool owned = false;  // opened here, closed by CloseHitSpoolReader
    const char* map = nullptr;  // the whole spool in the writer's memory, or null: read by offset
};

// Reads the header of a spool (from a writer's file, or a named file). Fatal when the file is
// not a spool of this version or is cut short.
void OpenHitSpoolReader(HitSpoolReader& r, const char* program, std::FILE* f, const std::string& shown);
void OpenHitSpoolFile(HitSpoolReader& r, const char* program, const std::string& path);
// A finished spool of this run, where the writer holds it (in memory or in its file); it stays
// the writer's.
void OpenWrittenHitSpool(HitSpoolReader& r, const HitSpoolWriter& w);
void CloseHitSpoolReader(HitSpoolReader& r);
// Ends the run: the spool cannot be read, and why.
[[noreturn]] void UnreadableSpool(const HitSpoolReader& r, const std::string& why);


struct SpoolEvent {
    uint64_t at = 0;      // window of the run it falls before
    bool start = false;   // a record starts (name) or ends (length)
    std::string name;
    uint64_t length = 0;
};

// One run: where it lies and what it holds.
struct SpoolRun {
    uint64_t offset = 0, windows = 0, eventBytes = 0, data = 0, next = 0;
};

// The run at `offset` (firstRun for the first); false at the end mark.
bool ReadSpoolRun(const HitSpoolReader& r, uint64_t offset, SpoolRun& run);
void ReadSpoolEvents(const HitSpoolReader& r, const SpoolRun& run, std::vector<SpoolEvent>& events);
// Query q's entries of the run (windows x entry bytes), or every query's (q = SIZE_MAX).
void ReadSpoolEntries(const HitSpoolReader& r, const SpoolRun& run, size_t q, std::vector<char>& out);
// The same in place when the spool is held in memory, or read into `scratch`.
const char* SpoolEntriesOf(const HitSpoolReader& r, const SpoolRun& run, size_t q, std::vector<char>& scratch);

#endif
