/*
 * Writes and reads the binary spool that carries every window's entries from the scan to the code
 * that calls the hits. The writer gathers entries per query and record events in memory, and
 * WriteRun puts them out as one run once enough windows are in. All bytes go through Emit, which
 * fills a memory mapping and changes over to a temporary file when that is full. The reader takes
 * the header first, then walks from run to run by the offsets ReadSpoolRun works out, with ReadAt
 * hiding whether the bytes are in memory or in a file. Writer and reader must agree on the order
 * and width of each field, so a change to one needs the same change in the other and a new
 * kVersion.
 */
#include "fasta/hitspool.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "fasta/spoolfile.h"

namespace {

constexpr char kMagic[8] = {'W', 'S', 'H', 'I', 'T', 'S', 'P', 'L'};
// 2: the records without bases, the end window, the report's settings.
constexpr uint32_t kVersion = 2;
constexpr char kRunMark = 'R', kEndMark = 'E';
constexpr uint8_t kStartEvent = 1, kEndEvent = 2;
constexpr uint32_t kMostShuffles = 100000;  // as --null takes

// Values are stored in the machine's own byte order and without padding.
template <typename T>
void Put(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Copies by memcpy because the fields lie at unaligned addresses, and moves p past the value. It
// checks no bounds: the caller must know that enough bytes are left.
template <typename T>
T Take(const char*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

void PutText(std::string& s, const std::string& text) {
    Put<uint64_t>(s, text.size());
    s += text;
}

// A text of the header at `at`, within `end`; false when the header is cut.
bool TakeText(const char*& at, const char* end, std::string& text) {
    if (end - at < 8) return false;
    const uint64_t len = Take<uint64_t>(at);
    if ((uint64_t)(end - at) < len) return false;
    text.assign(at, len);
    at += len;
    return true;
}

// Appends to the memory while it holds the spool, or to the file; past the memory's limit
// what it holds goes to the file first.
void Emit(HitSpoolWriter& w, const char* data, size_t n) {
    // heldBytes never exceeds heldLimit, so the subtraction cannot wrap. After the move held stays
    // null, and all later data is appended to the file behind what was moved.
    if (w.held && n > w.heldLimit - w.heldBytes) {
        WriteSpool(w.program, w.f, w.held, w.heldBytes);
        munmap(w.held, w.heldLimit);
        w.held = nullptr;
    }
    if (!w.held) {
        WriteSpool(w.program, w.f, data, n);
        return;
    }
    // Pages are taken 16 MB ahead in one call rather than one fault each.
    constexpr uint64_t kAhead = uint64_t(16) << 20;
    if (w.heldBytes + n > w.heldPopulated && w.heldPopulated < w.heldLimit) {
        // Rounds to the next 16 MB boundary past the data: 20 MB needed gives 36 MB, cut down to
        // 32 MB. The start of the next range is thus page-aligned, as madvise requires.
        const uint64_t to = std::min(w.heldLimit, (w.heldBytes + n + kAhead) & ~(kAhead - 1));
        // The result is not checked because this only saves time: where the kernel refuses the
        // advice, the memcpy below faults the pages in one by one.
        madvise(w.held + w.heldPopulated, (size_t)(to - w.heldPopulated), MADV_POPULATE_WRITE);
        w.heldPopulated = to;
    }
    if (n > 0) std::memcpy(w.held + w.heldBytes, data, n);
    w.heldBytes += n;
}

// A run without windows is still written if it has events, since a record without bases leaves
// nothing else. Event positions count from the run's start, so events and runWindows are reset
// together.
void WriteRun(HitSpoolWriter& w) {
    if (w.runWindows == 0 && w.events.empty()) return;
    std::string head;
    head += kRunMark;
    Put<uint64_t>(head, w.runWindows);
    Put<uint64_t>(head, w.events.size());
    Emit(w, head.data(), head.size());
    Emit(w, w.events.data(), w.events.size());
    for (std::string& p : w.pending) {
        Emit(w, p.data(), p.size());
        p.clear();
    }
    w.events.clear();
    w.runWindows = 0;
    w.full = false;
}


void ReadAt(const HitSpoolReader& r, uint64_t offset, char* data, size_t n) {
    if (r.map) {
        // Compared by subtraction, because offset + n could wrap around for a damaged offset.
        if (offset > r.size || n > r.size - offset) UnreadableSpool(r, "it is cut short");
        if (n > 0) std::memcpy(data, r.map + offset, n);
        return;
    }
    while (n > 0) {
        // pread may return fewer bytes than asked, hence the loop. It leaves the file position
        // alone but does not see data still in the stdio buffer, so the stream must be flushed
        // before reading.
        const ssize_t got = pread(fileno(r.f), data, n, (off_t)offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) UnreadableSpool(r, std::strerror(errno));
        if (got == 0) UnreadableSpool(r, "it is cut short");
        data += got;
        offset += (uint64_t)got;
        n -= (size_t)got;
    }
}

constexpr size_t kRunHead = 1 + 2 * sizeof(uint64_t);

void ReadHeader(HitSpoolReader& r);

}  // namespace

[[noreturn]] void UnreadableSpool(const HitSpoolReader& r, const std::string& why) {
    Fatal(r.program, r.shown, 0,
          (r.shown.empty() ? "cannot read back the spool of the hits (a temporary file): "
                           : "not a hit spool this program can read: ") + why);
}

// Names are compared in order, since entries are found by a query's index and not by its name.
bool SameHitLayout(const HitSpoolLayout& a, const HitSpoolLayout& b) {
    return a.queries == b.queries && a.shuffles == b.shuffles && a.settings == b.settings && a.window == b.window &&
           a.shift == b.shift && a.seed == b.seed && a.names == b.names && a.selfShuffles == b.selfShuffles &&
           a.endWindow == b.endWindow && a.queryFile == b.queryFile;
}

// Without shuffles an entry is 9 bytes; with 100 it is 9 + 8 + 400 = 417.
size_t HitEntryBytes(uint32_t shuffles) { return 9 + (shuffles > 0 ? 8 + 4 * (size_t)shuffles : 0); }

void OpenHitSpool(HitSpoolWriter& w, const char* program, const HitSpoolLayout& layout, const std::string& path,
                  uint64_t memoryBytes) {
    w.program = program;
    // Address space is reserved for the limit; pages are taken as the spool grows.
    memoryBytes = std::min<uint64_t>(memoryBytes, uint64_t(1) << 40);
    if (memoryBytes > 0) {
        void* m = mmap(nullptr, (size_t)memoryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        // A failed mapping is not an error: held stays null and Emit writes to the file from the
        // first byte.
        if (m != MAP_FAILED) {
            w.held = static_cast<char*>(m);
            w.heldLimit = memoryBytes;
        }
    }
    w.layout = layout;
    w.entryBytes = HitEntryBytes(layout.shuffles);
    // Opened even when the spool is held in memory, so that Emit has somewhere to move it.
    w.f = OpenSpool(program);
    w.shown = path;
    // Runs of 1 MB at least and 4 KB a query, so that each query's block reads in one piece.
    w.runBytes = std::max<size_t>(size_t(1) << 20, (size_t)layout.queries * 4096);
    w.pending.assign(layout.queries, std::string());
    std::string head(kMagic, sizeof kMagic);
    Put<uint32_t>(head, kVersion);
    Put<uint64_t>(head, layout.queries);
    Put<uint32_t>(head, layout.shuffles);
    // Built apart from head because its length must be written before it. The settings end at the
    // first zero byte, so they must not contain one themselves.
    std::string rest = layout.settings;
    rest += '\0';
    Put<uint64_t>(rest, layout.window);
    Put<uint64_t>(rest, layout.shift);
    Put<uint64_t>(rest, layout.seed);
    Put<uint64_t>(rest, layout.names.size());
    for (size_t q = 0; q < layout.names.size(); ++q) {
        Put<uint64_t>(rest, layout.names[q].size());
        rest += layout.names[q];
        rest += (char)(q < layout.selfShuffles.size() && layout.selfShuffles[q]);
    }
    rest += (char)layout.endWindow;
    PutText(rest, layout.queryFile);
    PutText(rest, layout.targetFile);
    Put<uint64_t>(rest, layout.reportSettings.size());
    for (const auto& kv : layout.reportSettings) {
        PutText(rest, kv.first);
        PutText(rest, kv.second);
    }
    Put<uint64_t>(head, rest.size());
    head += rest;
    Emit(w, head.data(), head.size());
}

// The pointer holds only until this query's next entry or the next WriteRun. Every query needs its
// entry before EndSpoolWindow, as the reader computes block sizes from the window count alone.
char* SpoolEntry(HitSpoolWriter& w, size_t q) {
    if (w.full) WriteRun(w);
    std::string& p = w.pending[q];
    p.resize(p.size() + w.entryBytes);
    return &p[p.size() - w.entryBytes];
}

void EndSpoolWindow(HitSpoolWriter& w) {
    ++w.runWindows;
    // The run is written when the next window or record begins, so that a record's end
    // always lies in the run of its last window.
    w.full = w.runWindows * w.entryBytes * w.layout.queries >= w.runBytes;
}

void SpoolEntries(HitSpoolWriter& w, const char* entries, uint64_t windows, uint64_t from, uint64_t count) {
    const size_t nq = w.pending.size();
    const uint64_t perWindow = w.entryBytes * nq;
    // The windows a run takes before it is full, as EndSpoolWindow finds it window by window.
    const uint64_t fill = perWindow ? (w.runBytes + perWindow - 1) / perWindow : UINT64_MAX;
    while (count > 0) {
        if (w.full) WriteRun(w);
        // Takes as many windows as the run still has room for: with fill at 11,651 and 11,000
        // windows gathered, 651 of them, and the rest go to the next run. The 1 keeps the loop
        // moving in any case.
        const uint64_t m = std::min(count, fill > w.runWindows ? fill - w.runWindows : 1);
        for (size_t q = 0; q < nq; ++q)
            w.pending[q].append(entries + (q * windows + from) * w.entryBytes, m * w.entryBytes);
        w.runWindows += m;
        w.full = w.runWindows * perWindow >= w.runBytes;
        from += m;
        count -= m;
    }
}

void SpoolRecordStart(HitSpoolWriter& w, const std::string& name) {
    // A full run goes out first, so that the start falls in the same run as the record's first
    // window, at position 0.
    if (w.full) WriteRun(w);
    Put<uint64_t>(w.events, w.runWindows);
    w.events += (char)kStartEvent;
    Put<uint64_t>(w.events, name.size());
    w.events += name;
}

// Unlike a start, an end does not write out a full run. Its position may therefore equal the run's
// window count, meaning after the last window.
void SpoolRecordEnd(HitSpoolWriter& w, uint64_t length) {
    Put<uint64_t>(w.events, w.runWindows);
    w.events += (char)kEndEvent;
    Put<uint64_t>(w.events, length);
}

void FinishHitSpool(HitSpoolWriter& w) {
    WriteRun(w);
    const char end = kEndMark;
    Emit(w, &end, 1);
    // Readers use the descriptor and not the stream, so buffered bytes must reach the file here.
    if (std::fflush(w.f) != 0) Fatal(w.program, "", 0, "cannot write a temporary file");
}

// The pointers are cleared, so a second call does nothing.
void CloseHitSpool(HitSpoolWriter& w) {
    if (w.held) munmap(w.held, w.heldLimit);
    w.held = nullptr;
    if (w.f) std::fclose(w.f);
    w.f = nullptr;
}

void OpenHitSpoolReader(HitSpoolReader& r, const char* program, std::FILE* f, const std::string& shown) {
    r.program = program;
    r.f = f;
    r.shown = shown;
    std::fflush(f);
    struct stat st;
    if (fstat(fileno(f), &st) != 0) UnreadableSpool(r, std::strerror(errno));
    r.size = (uint64_t)st.st_size;
    ReadHeader(r);
}

namespace {

void ReadHeader(HitSpoolReader& r) {
    char fixed[sizeof kMagic + 4 + 8 + 4 + 8];
    ReadAt(r, 0, fixed, sizeof fixed);
    if (std::memcmp(fixed, kMagic, sizeof kMagic) != 0) UnreadableSpool(r, "it does not begin as one");
    const char* p = fixed + sizeof kMagic;
    const uint32_t version = Take<uint32_t>(p);
    if (version != kVersion)
        UnreadableSpool(r, "it is of version " + std::to_string(version) + ", this program reads version " +
                          std::to_string(kVersion));
    r.layout.queries = Take<uint64_t>(p);
    r.layout.shuffles = Take<uint32_t>(p);
    const uint64_t n = Take<uint64_t>(p);
    // The length comes from the file, so it is checked against the file's size before that much
    // memory is asked for.
    if (n > r.size) UnreadableSpool(r, "it is cut short");
    if (r.layout.shuffles > kMostShuffles || r.layout.queries > r.size) UnreadableSpool(r, "its header is damaged");
    std::vector<char> rest(n);
    if (n > 0) ReadAt(r, sizeof fixed, rest.data(), n);
    const char* at = rest.data();
    const char* end = at + n;
    const char* zero = static_cast<const char*>(std::memchr(at, 0, n));
    // After the zero byte there must be room for the four 8-byte numbers taken below without
    // further checks.
    if (!zero || end - zero < 1 + 32) UnreadableSpool(r, "its header is damaged");
    r.layout.settings.assign(at, zero);
    at = zero + 1;
    r.layout.window = Take<uint64_t>(at);
    r.layout.shift = Take<uint64_t>(at);
    r.layout.seed = Take<uint64_t>(at);
    const uint64_t names = Take<uint64_t>(at);
    if (names != 0 && names != r.layout.queries) UnreadableSpool(r, "its header is damaged");
    for (uint64_t q = 0; q < names; ++q) {
        std::string name;
        // A name must be followed by its self-shuffle byte, hence the test that the header does
        // not end right after it.
        if (!TakeText(at, end, name) || at == end) UnreadableSpool(r, "its header is damaged");
        r.layout.names.push_back(std::move(name));
        r.layout.selfShuffles.push_back(*at++ != 0);
    }
    if (end - at < 1 + 8) UnreadableSpool(r, "its header is damaged");
    r.layout.endWindow = *at++ != 0;
    if (!TakeText(at, end, r.layout.queryFile) || !TakeText(at, end, r.layout.targetFile) || end - at < 8)
        UnreadableSpool(r, "its header is damaged");
    const uint64_t settings = Take<uint64_t>(at);
    // Each pair takes at least two 8-byte lengths, so more than a sixteenth of the remaining bytes
    // cannot be right; this bounds the resize.
    if (settings > (uint64_t)(end - at) / 16) UnreadableSpool(r, "its header is damaged");
    r.layout.reportSettings.resize(settings);
    for (auto& kv : r.layout.reportSettings)
        if (!TakeText(at, end, kv.first) || !TakeText(at, end, kv.second)) UnreadableSpool(r, "its header is damaged");
    r.firstRun = sizeof fixed + n;
}

}  // namespace

void OpenHitSpoolFile(HitSpoolReader& r, const char* program, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fatal(program, path, 0, std::string("cannot open: ") + std::strerror(errno));
    OpenHitSpoolReader(r, program, f, path);
    r.owned = true;
}

void OpenWrittenHitSpool(HitSpoolReader& r, const HitSpoolWriter& w) {
    // A spool past the memory's share is read by offset: mapped whole it would be resident whole.
    if (!w.held) {
        OpenHitSpoolReader(r, w.program, w.f, "");
        return;
    }
    r.program = w.program;
    r.f = w.f;
    r.shown = "";
    r.map = w.held;
    r.size = w.heldBytes;
    ReadHeader(r);
}

void CloseHitSpoolReader(HitSpoolReader& r) {
    // The mapping belongs to the writer and is only let go of here; CloseHitSpool unmaps it.
    r.map = nullptr;
    if (r.owned && r.f) std::fclose(r.f);
    r.f = nullptr;
}

bool ReadSpoolRun(const HitSpoolReader& r, uint64_t offset, SpoolRun& run) {
    char mark;
    // The mark is read alone first: the end mark is the last byte written, and reading a whole run
    // head there would go past the end.
    ReadAt(r, offset, &mark, 1);
    if (mark == kEndMark) return false;
    if (mark != kRunMark) UnreadableSpool(r, "it is damaged");
    char head[kRunHead];
    ReadAt(r, offset, head, sizeof head);
    const char* p = head + 1;
    run.offset = offset;
    run.windows = Take<uint64_t>(p);
    run.eventBytes = Take<uint64_t>(p);
    // A damaged or cut file must not ask for more than it holds.
    const uint64_t perWindow = HitEntryBytes(r.layout.shuffles) * std::max<uint64_t>(r.layout.queries, 1);
    const uint64_t room = r.size > offset + kRunHead ? r.size - offset - kRunHead : 0;
    // Dividing the room avoids the overflow that multiplying a damaged window count could cause.
    if (run.eventBytes > room || run.windows > (room - run.eventBytes) / perWindow) UnreadableSpool(r, "it is cut short");
    // For a run at 1000 with 30 event bytes and 100 windows of 2 queries without shuffles, data is
    // 1000 + 17 + 30 = 1047 and next is 1047 + 100 * 9 * 2 = 2847.
    run.data = offset + kRunHead + run.eventBytes;
    run.next = run.data + run.windows * HitEntryBytes(r.layout.shuffles) * r.layout.queries;
    return true;
}

void ReadSpoolEvents(const HitSpoolReader& r, const SpoolRun& run, std::vector<SpoolEvent>& events) {
    events.clear();
    std::vector<char> raw(run.eventBytes);
    if (!raw.empty()) ReadAt(r, run.offset + kRunHead, raw.data(), raw.size());
    const char* p = raw.data();
    const char* end = p + raw.size();
    while (p < end) {
        // The smallest event is 17 bytes: position, kind byte, and a name's or record's length.
        if (end - p < 17) UnreadableSpool(r, "it is damaged");
        SpoolEvent e;
        e.at = Take<uint64_t>(p);
        const char kind = *p++;
        e.start = kind == (char)kStartEvent;
        const uint64_t v = Take<uint64_t>(p);
        if (e.start) {
            if ((uint64_t)(end - p) < v) UnreadableSpool(r, "it is damaged");
            e.name.assign(p, v);
            p += v;
        } else {
            e.length = v;
        }
        events.push_back(std::move(e));
    }
}

const char* SpoolEntriesOf(const HitSpoolReader& r, const SpoolRun& run, size_t q, std::vector<char>& scratch) {
    // ReadSpoolRun has checked that the run's entries lie within the file.
    if (r.map) return r.map + run.data + (q == SIZE_MAX ? 0 : q * run.windows * HitEntryBytes(r.layout.shuffles));
    ReadSpoolEntries(r, run, q, scratch);
    return scratch.data();
}

void ReadSpoolEntries(const HitSpoolReader& r, const SpoolRun& run, size_t q, std::vector<char>& out) {
    // One query's entries lie together, so a single query costs one read at q * block, and all of
    // them one read of the whole run.
    const uint64_t block = run.windows * HitEntryBytes(r.layout.shuffles);
    const bool all = q == SIZE_MAX;
    out.resize(all ? block * r.layout.queries : block);
    if (!out.empty()) ReadAt(r, run.data + (all ? 0 : q * block), out.data(), out.size());
}
