// The browser outputs of the FASTA form read back: every base of every bigWig against the
// bedGraph under the central-S rule (read with pyBigWig by tests/tools/bigwig_check.py, which
// also checks the summaries and the zoom levels), the sizes file against the target, the split tracks
// against the combined bedGraph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/messages.h"
#include "fasta/bigwigoutput.h"
#include "fasta/fastaform.h"
#include "fasta/queryfilenames.h"
#include "fasta/windowstream.h"
#include "src/options.h"

namespace {

// mkdtemp writes the directory's real name over the six X's, so it gets a writable, NUL-ended
// copy. A failure is recorded without stopping, since an ASSERT cannot be used in a function that
// returns a value. Each call makes a new directory, which the tests leave in place.
std::string Scratch() {
    std::string t = testing::TempDir() + "browser_test_XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp failed";
    return name.data();
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that cannot be opened comes back as an empty string, so a missing output shows up as a
// failed comparison in the caller.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The same seed gives the same bases on every run, the arithmetic wrapping modulo 2^64. Bases come
// from bits 33 and 34 because the low bits of such a generator repeat after very short cycles.
std::string RandomBases(uint64_t n, uint64_t seed) {
    std::string s;
    for (uint64_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        s += "ACGT"[(seed >> 33) % 4];
    }
    return s;
}

// The name must hold no white space: Fasta puts a description after it, and ParseBedGraph reads it
// as one field.
struct Record {
    std::string name, seq;
};

// The text after the name makes the run show that only the first word of a header names the
// record. Sequence lines are cut at 60 bases; a record without bases is a header alone.
std::string Fasta(const std::vector<Record>& recs) {
    std::string f;
    for (const Record& r : recs) {
        f += ">" + r.name + " some description\n";
        for (size_t i = 0; i < r.seq.size(); i += 60) f += r.seq.substr(i, 60) + "\n";
    }
    return f;
}

// Bases start up to but not including end. The value stays text so that nan, -inf and the printed
// digits reach the checker unchanged.
struct Window {
    uint64_t start = 0, end = 0;
    std::string value;  // as printed
};

// track name -> record -> windows, from a bedGraph's text.
using Tracks = std::map<std::string, std::map<std::string, std::vector<Window>>>;

// Windows keep the order of their lines, and order, when given, receives the track names as they
// appear, which the map would lose by sorting. A record with no lines gets no entry at all, so
// callers can tell it from one with windows.
Tracks ParseBedGraph(const std::string& text, std::vector<std::string>* order = nullptr) {
    Tracks t;
    std::istringstream in(text);
    std::string line, track;
    while (std::getline(in, line)) {
        if (line.rfind("track ", 0) == 0) {
            // The 6 is the length of name=" so a points at the first character of the name, which
            // runs up to the closing quote.
            const size_t a = line.find("name=\"") + 6;
            track = line.substr(a, line.find('"', a) - a);
            if (order) order->push_back(track);
            continue;
        }
        std::istringstream f(line);
        std::string rec;
        Window w;
        f >> rec >> w.start >> w.end >> w.value;
        t[track][rec].push_back(w);
    }
    return t;
}

// Reads a little-endian number from its highest byte down: the bytes 26 FC 8F 88 give 0x888FFC26.
// at() throws past the end, so a truncated file fails the test instead of yielding garbage.
uint64_t Le(const std::string& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (unsigned char)b.at(at + i);
    return v;
}

// Walks the file's chromosome name tree as a reader that searches it would: the keys of every
// node in ascending byte order, each inner key the first key below it, the leaves numbering
// the records in key order.
void WalkNames(const std::string& b, uint64_t node, size_t keySize, std::vector<std::string>& keys) {
    // A node is a leaf flag, a skipped byte, a 2-byte count and then its items from byte 4. An
    // item is a key and 8 bytes: in a leaf the record's number and its size, 4 bytes each, in an
    // inner node the offset of the child.
    const bool leaf = b.at(node) != 0;
    const uint64_t count = Le(b, node + 2, 2);
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = node + 4 + i * (keySize + 8);
        std::string key = b.substr(at, keySize);
        // Short keys are padded with NULs. A key that fills the whole keySize has no NUL after it,
        // which is why the length is bounded.
        key.resize(strnlen(key.c_str(), keySize));
        if (leaf) {
            // keys holds all names met so far across the leaves, so its size is the number the
            // next record must carry.
            EXPECT_EQ(Le(b, at + keySize, 4), keys.size()) << key;
            if (!keys.empty()) {
                EXPECT_LT(keys.back(), key);
            }
            keys.push_back(key);
        } else {
            // Remembers where the child's first name will land in keys, to compare it with this
            // item's key after the walk. A child that adds no names has to stop here, or
            // keys[before] would read past the end.
            const size_t before = keys.size();
            WalkNames(b, Le(b, at + keySize, 8), keySize, keys);
            ASSERT_GT(keys.size(), before);
            EXPECT_EQ(keys[before], key);
        }
    }
}

// The file header holds the tree's offset at byte 8. The tree has a 32-byte header of its own,
// with the key size at 8 and the number of names at 16, and the root node follows it. The two
// constants are the format's magic numbers, for the file and for the tree.
std::vector<std::string> NameTree(const std::string& path) {
    const std::string b = Read(path);
    EXPECT_EQ(Le(b, 0, 4), 0x888FFC26u);
    const uint64_t tree = Le(b, 8, 8);
    EXPECT_EQ(Le(b, tree, 4), 0x78CA8C91u);
    std::vector<std::string> keys;
    WalkNames(b, tree + 32, (size_t)Le(b, tree + 8, 4), keys);
    EXPECT_EQ(keys.size(), Le(b, tree + 16, 8));
    return keys;
}

// Every base of every record of the bigWig against the bedGraph track, its summaries and zoom
// levels against sums of the track, all read by an independent reader; and the name tree.
void CheckBigWig(const std::string& path, const std::map<std::string, std::vector<Window>>& track,
                 const std::vector<Record>& target, uint64_t W, uint64_t S) {
    // The map sorts the names by byte value, the order the tree must have, whatever the order of
    // the target. Records without bases are listed too.
    std::map<std::string, uint64_t> want;
    for (const Record& r : target) want[r.name] = r.seq.size();
    std::vector<std::string> names;
    for (const auto& w : want) names.push_back(w.first);
    EXPECT_EQ(NameTree(path), names);
    const std::string dir = Scratch();
    std::string bedGraph = "track name=\"t\"\n", sizes;
    for (const Record& r : target) {
        sizes += r.name + "\t" + std::to_string(r.seq.size()) + "\n";
        if (r.seq.empty()) {
            // A record without bases has no windows, yet it stays in the sizes file and in the
            // name tree. For any other record, track.at below throws if the track lacks it.
            EXPECT_EQ(track.count(r.name), 0u);
            continue;
        }
        for (const Window& w : track.at(r.name))
            bedGraph += r.name + "\t" + std::to_string(w.start) + "\t" + std::to_string(w.end) + "\t" + w.value + "\n";
    }
    Write(dir + "/t.bedGraph", bedGraph);
    Write(dir + "/sizes", sizes);
    // The checker is given the prefix c and a bedGraph whose one track is called t, so the bigWig
    // is linked under the name c.t.bw. The link also keeps the caller's file name out of the shell
    // command. symlink fails on an existing name, hence the new directory for each call.
    ASSERT_EQ(symlink(path.c_str(), (dir + "/c.t.bw").c_str()), 0);
    const std::string cmd = "python3 " TESTS_SOURCE_DIR "/tools/bigwig_check.py " + dir + "/t.bedGraph " + dir +
                            "/sizes " + std::to_string(W) + " " + std::to_string(S) + " " + dir + "/c > " + dir +
                            "/report 2>&1";
    // The checker's output goes to a file so that a mismatch prints its findings along with the
    // bigWig's path.
    EXPECT_EQ(system(cmd.c_str()), 0) << path << ":\n" << Read(dir + "/report");
}

// target keeps the order of the FASTA file, which the sizes file must follow.
struct Fixture {
    std::string dir;
    std::vector<Record> target, queries;
};

// q1 replaces 600 bases of chrB from base 2000 on, so the length stays 5000 and one region matches
// the query exactly. mid has 250 N's from base 100 on. The slash in q/2 forces its file name to
// differ from its track name.
Fixture MakeFixture() {
    Fixture f;
    f.dir = Scratch();
    const std::string q1 = RandomBases(600, 7), q2 = RandomBases(400, 11);
    std::string chrB = RandomBases(5000, 3);
    chrB.replace(2000, 600, q1);
    std::string mid = RandomBases(777, 5);
    mid.replace(100, 250, std::string(250, 'N'));
    // Not in name order, one record shorter than every window, one without bases.
    f.target = {{"chrB", chrB}, {"chrA", RandomBases(1234, 9)}, {"tiny", RandomBases(150, 13)},
                {"empty", ""}, {"mid", mid}};
    f.queries = {{"q1", q1}, {"q/2", q2}};
    Write(f.dir + "/t.fa", Fasta(f.target));
    Write(f.dir + "/q.fa", Fasta(f.queries));
    return f;
}

// bigwig is a prefix to which the query's file name and .bw are added, while splitTracks is a
// directory that the tests create before the run.
ScorerOptions Options(const Fixture& f, uint64_t W, uint64_t S) {
    ScorerOptions o;
    o.fastaMode = true;
    o.threads = 2;
    o.query = f.dir + "/q.fa";
    o.target = f.dir + "/t.fa";
    o.k = 4;
    o.window = W;
    o.shift = S;
    o.output = f.dir + "/scan.bedGraph";
    o.bigwig = f.dir + "/scan";
    o.sizes = f.dir + "/sizes.txt";
    o.splitTracks = f.dir + "/split";
    return o;
}

TEST(BrowserOutputs, BigWigMatchesBedGraphBaseByBase) {
    SetProgramName("wordscan");
    const Fixture f = MakeFixture();
    ASSERT_EQ(system(("mkdir " + f.dir + "/split").c_str()), 0);
    // Overlapping windows (an even and an odd overhang), windows side by side, gaps.
    const struct { uint64_t W, S; } cases[] = {{300, 100}, {301, 100}, {250, 1}, {200, 200}, {200, 350}};
    for (const auto& c : cases) {
        SCOPED_TRACE("W=" + std::to_string(c.W) + " S=" + std::to_string(c.S));
        // The cases share one directory, so every run must replace the outputs of the one before.
        ASSERT_EQ(RunFastaForm(Options(f, c.W, c.S), Combiner::WholeProfile), 0);
        const std::string combined = Read(f.dir + "/scan.bedGraph");
        std::vector<std::string> order;
        const Tracks tracks = ParseBedGraph(combined, &order);
        ASSERT_EQ(order, (std::vector<std::string>{"q1", "q/2"}));
        for (const std::string& q : order)
            CheckBigWig(f.dir + "/scan." + SafeFileName(q) + ".bw", tracks.at(q), f.target, c.W, c.S);
        // The split files, track line included, put together in query order are the bedGraph.
        EXPECT_EQ(Read(f.dir + "/split/q1.bedGraph") + Read(f.dir + "/split/q_2.bedGraph"), combined);
        // The sizes file: every target record with its bases, in target order.
        std::string sizes;
        for (const Record& r : f.target) sizes += r.name + "\t" + std::to_string(r.seq.size()) + "\n";
        EXPECT_EQ(Read(f.dir + "/sizes.txt"), sizes);
    }
    // The scores vary, so a bigWig of the wrong window would show.
    const Tracks t = ParseBedGraph(Read(f.dir + "/scan.bedGraph"));
    std::map<std::string, int> distinct;
    for (const Window& w : t.at("q1").at("chrB")) distinct[w.value]++;
    // Guards the comparisons above: with equal scores everywhere, a value taken from the wrong
    // window would pass. The last case, W=200 and S=350, still gives chrB (5000-200)/350+1 = 14
    // windows.
    EXPECT_GT(distinct.size(), 5u);
}

TEST(BrowserOutputs, NonFiniteScoresAreLeftOutAndCounted) {
    SetProgramName("wordscan_masked");
    Fixture f = MakeFixture();
    ASSERT_EQ(system(("mkdir " + f.dir + "/split").c_str()), 0);
    // A weight table of zeros: every scored window is 0/0.
    std::string weights = "w\t0\t16";
    for (int i = 0; i < 16; ++i) weights += "\t0";
    Write(f.dir + "/w.tab", weights + "\n");
    ScorerOptions o = Options(f, 300, 100);
    // Words of 2 bases, 4^2 = 16 of them, to fit the 16 weights in the table; the 4 set by Options
    // would not.
    o.k = 2;
    o.weights = f.dir + "/w.tab";
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunFastaForm(o, Combiner::Geometric), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const Tracks tracks = ParseBedGraph(Read(f.dir + "/scan.bedGraph"));
    uint64_t windows = 0, nan = 0;
    for (const auto& q : tracks)
        for (const auto& r : q.second)
            for (const Window& w : r.second) {
                ++windows;
                // strtof reads both nan and -nan, whichever sign was printed. Both counts run over
                // the tracks of all queries, because the warning gives one total for the run.
                nan += std::isnan(std::strtof(w.value.c_str(), nullptr));
            }
    ASSERT_GT(nan, 0u);
    ASSERT_LT(nan, windows);  // tiny's window is too short to score: 0.0000
    EXPECT_NE(err.find("wordscan_masked: warning: " + std::to_string(nan) + " of " + std::to_string(windows) +
                       " windows left out of the bigWig tracks"),
              std::string::npos)
        << err;
    for (const auto& q : f.queries)
        CheckBigWig(f.dir + "/scan." + SafeFileName(q.name) + ".bw", tracks.at(q.name), f.target, 300, 100);
}

// Values as printed, NaN and infinities among them, through the writer alone.
TEST(BrowserOutputs, PrintedValuesAreWrittenAsRead) {
    const std::string dir = Scratch();
    BigWigOutput b;
    OpenBigWigs(b, "test", dir + "/v", {"one"}, 10, 5);
    const char* values[] = {"0.1234", "nan", "-nan", "inf", "0.0001", "-inf", "1.0000", "0.3333"};
    std::vector<Window> w;
    std::string lines;
    for (int i = 0; i < 8; ++i) {
        w.push_back({uint64_t(i) * 5, uint64_t(i) * 5 + 10, values[i]});
        lines += "r\t" + std::to_string(i * 5) + "\t" + std::to_string(i * 5 + 10) + "\t" + values[i] + "\n";
    }
    // Lines arrive in batches of whole lines.
    const size_t cut = lines.rfind('\n', lines.find("inf")) + 1;
    // The cut falls just before the line with the first inf, so the first batch has three lines
    // and the second five. The positions of the windows must carry on across the two calls.
    AddBigWigLines(b, 0, lines.substr(0, cut));
    AddBigWigLines(b, 0, lines.substr(cut));
    TargetSizes sizes;
    AddTargetRecord(sizes, "r", 47);  // 8 windows, 2 bases past the last
    testing::internal::CaptureStderr();
    // The record sizes are given after the lines: only they tell that the record goes on for 2
    // bases past the last window's end at 45.
    FinishBigWigs(b, sizes, "t.fa");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "test: warning: 4 of 8 windows left out of the bigWig tracks: their score is NaN or infinite\n");
    CommitBigWigs(b);
    // Only the length of the sequence matters to CheckBigWig, so 47 A's stand in for the record.
    CheckBigWig(dir + "/v.one.bw", {{"r", w}}, {{"r", std::string(47, 'A')}}, 10, 5);
}

// A further set of tracks (PREFIX.<query>.z.bw) from values handed over as numbers.
TEST(BrowserOutputs, FurtherTracksFromValues) {
    const std::string dir = Scratch();
    BigWigOutput b;
    OpenBigWigs(b, "test", dir + "/v", {"one", "two"}, 10, 5, 2, ".z.bw");
    const float values[] = {1.5f, NAN, -2.25f, 3e-7f, INFINITY, 7.0f, 0.125f, -1.0f};
    TargetSizes sizes;
    AddTargetRecord(sizes, "r", 47);
    std::vector<Window> w;
    for (int i = 0; i < 8; ++i) {
        char text[32];
        // Nine significant digits are enough to bring any float back unchanged, so the checker's
        // text stands for exactly the value that was handed over.
        std::snprintf(text, sizeof text, "%.9g", values[i]);
        w.push_back({uint64_t(i) * 5, uint64_t(i) * 5 + 10, text});
    }
    for (size_t q = 0; q < 2; ++q) {
        // Values carry no positions, so a window's place follows from how many came before it for
        // that query; the second batch must go on at window 3.
        AddBigWigValues(b, q, values, 3);
        AddBigWigValues(b, q, values + 3, 5);
    }
    testing::internal::CaptureStderr();
    FinishBigWigs(b, sizes, "t.fa");
    // NAN and INFINITY are left out once for each of the two queries: 4 of 2 x 8 windows.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "test: warning: 4 of 16 windows left out of the bigWig tracks: their score is NaN or infinite\n");
    CommitBigWigs(b);
    for (const char* q : {"one", "two"})
        CheckBigWig(dir + "/v." + q + ".z.bw", {{"r", w}}, {{"r", std::string(47, 'A')}}, 10, 5);
}

// Many records, given in no order: the name tree lists them all, sorted, and finds each.
TEST(BrowserOutputs, NameTreeOfManyRecordsIsSorted) {
    const std::string dir = Scratch();
    BigWigOutput b;
    OpenBigWigs(b, "test", dir + "/m", {"one"}, 10, 10);
    TargetSizes sizes;
    std::string lines;
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 3000 share no factor, so the product's remainder takes each number from 0 to
        // 2999 once: names are shuffled but never repeated. Sorted as text, s10 comes before s2.
        const std::string name = "s" + std::to_string((i * 7919) % 3000);
        AddTargetRecord(sizes, name, 10);
        lines += name + "\t0\t10\t0." + std::to_string(1000 + i % 9000) + "\n";
    }
    AddBigWigLines(b, 0, lines);
    FinishBigWigs(b, sizes, "t.fa");
    CommitBigWigs(b);
    std::vector<std::string> want = sizes.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NameTree(dir + "/m.one.bw"), want);
    // Each record's value is found through the tree.
    std::map<std::string, std::vector<Window>> track;
    std::vector<Record> target;
    for (int i = 0; i < 3000; ++i) {
        // The value is worked out again from i, which relies on sizes.names keeping the order in
        // which the records were added.
        track[sizes.names[i]] = {{0, 10, "0." + std::to_string(1000 + i % 9000)}};
        target.push_back({sizes.names[i], std::string(10, 'A')});
    }
    CheckBigWig(dir + "/m.one.bw", track, target, 10, 10);
}

TEST(BrowserOutputs, TrackSpansCoverEachBaseOnce) {
    const struct { uint64_t length, W, S; } cases[] = {
        {1000, 300, 100}, {1000, 301, 100}, {999, 300, 7}, {300, 300, 100}, {299, 300, 100},
        {1000, 200, 200}, {1000, 200, 350}, {5, 300, 100}, {1000, 2, 1}};
    for (const auto& c : cases) {
        // A record shorter than the window still has one window; otherwise only whole windows
        // count. 999 bases with W=300 and S=7 give 699/7+1 = 100 windows.
        const uint64_t n = c.length < c.W ? 1 : (c.length - c.W) / c.S + 1;
        std::vector<int> cover(c.length, 0);
        for (uint64_t i = 0; i < n; ++i) {
            const TrackSpanBases s = TrackSpan(i, n, c.length, c.W, c.S);
            ASSERT_LE(s.end, c.length);
            for (uint64_t p = s.start; p < s.end; ++p) cover[p]++;
            if (c.S < c.W && i > 0 && i + 1 < n) {
                // An inner window keeps only its central S bases: with W=301 and S=100, window 1
                // covers bases 200 to 300, the odd overhang rounded down. The first and last
                // windows also take the record's ends, so they are not held to this.
                EXPECT_EQ(s.start, i * c.S + (c.W - c.S) / 2);
                EXPECT_EQ(s.end - s.start, c.S);
            }
        }
        for (uint64_t p = 0; p < c.length; ++p) {
            // With gaps, a base is covered when it lies in a window.
            const bool inWindow = c.S < c.W || (p / c.S < n && p % c.S < std::min(c.W, c.length));
            // A count of 2 would mean overlapping spans, which a bigWig cannot hold. With 1000
            // bases, W=200 and S=350 the windows are 0-200, 350-550 and 700-900, so base 900
            // (remainder 200) must stay uncovered.
            ASSERT_EQ(cover[p], inWindow ? 1 : 0) << "length " << c.length << " W " << c.W << " S " << c.S << " base " << p;
        }
    }
}

TEST(BrowserOutputs, TrackSpansOfEndWindowsCoverWhatTheirWindowsHold) {
    const struct { uint64_t length, W, S; } cases[] = {
        {1000, 300, 100}, {1050, 300, 100}, {999, 300, 7}, {301, 300, 100}, {299, 300, 100},
        {1090, 200, 200}, {1000, 200, 350}, {1001, 2, 1}, {1210, 300, 300}};
    for (const auto& c : cases) {
        const uint64_t n = RecordWindows(c.length, c.W, c.S, true);
        // The bases each window holds: the grid's windows, then the end window.
        std::vector<int> held(c.length, 0), cover(c.length, 0);
        for (uint64_t i = 0; i < n; ++i) {
            // When there is an end window it is the last one, added after the grid's.
            const bool end = HasEndWindow(c.length, c.W, c.S) && i + 1 == n;
            // The end window is placed to finish at the record's last base, off the grid. For 1050
            // bases, W=300 and S=100 the grid's 8 windows stop at 1000 and the end window is
            // 750-1050. The subtraction needs a record at least W long.
            const uint64_t from = end ? c.length - c.W : i * c.S;
            // held is set to 1, not counted, because windows may overlap while their spans may
            // not. The limit matters for a record shorter than W.
            for (uint64_t p = from; p < std::min(c.length, from + c.W); ++p) held[p] = 1;
            const TrackSpanBases s = TrackSpan(i, n, c.length, c.W, c.S, true);
            // An empty span is allowed, one that runs backwards is not.
            ASSERT_LE(s.start, s.end);
            ASSERT_LE(s.end, c.length);
            for (uint64_t p = s.start; p < s.end; ++p) cover[p]++;
        }
        for (uint64_t p = 0; p < c.length; ++p)
            ASSERT_EQ(cover[p], held[p]) << "length " << c.length << " W " << c.W << " S " << c.S << " base " << p;
    }
}

TEST(BrowserOutputs, SafeFileNames) {
    // Each replaced character gives one underscore, with no merging: the slash, plus and space in
    // a row become three. The hyphen is kept.
    EXPECT_EQ(SafeFileName("chr2L:100-200/+ x\"y"), "chr2L_100-200___x_y");
    EXPECT_EQ(SafeFileName("NM_078863.2"), "NM_078863.2");
    // Replacement goes byte by byte, so the two UTF-8 bytes of the accented letter give two
    // underscores.
    EXPECT_EQ(SafeFileName("caf\xc3\xa9"), "caf__");
}

}  // namespace

namespace {

// The z bigWig of each query against its z track: every base, the windows the track leaves
// out (no z there) missing from the bigWig too.
TEST(BrowserOutputs, ZBigWigMatchesTheZTrack) {
    SetProgramName("wordscan");
    const Fixture f = MakeFixture();
    ASSERT_EQ(system(("mkdir " + f.dir + "/split").c_str()), 0);
    ScorerOptions o = Options(f, 300, 100);
    o.hits = f.dir + "/hits.bed";
    o.zTrack = f.dir + "/z.bedGraph";
    o.nullShuffles = 4;
    // Captured only to keep the run's messages out of the test output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunFastaForm(o, Combiner::WholeProfile), 0);
    testing::internal::GetCapturedStderr();
    const Tracks scores = ParseBedGraph(Read(f.dir + "/scan.bedGraph"));
    std::vector<std::string> order;
    const Tracks z = ParseBedGraph(Read(f.dir + "/z.bedGraph"), &order);
    ASSERT_EQ(order, (std::vector<std::string>{"q1 z", "q/2 z"}));
    for (const Record& q : f.queries) {
        // The z track with its gaps filled in: every scored window, marked nan where no z was
        // printed. CheckBigWig looks up each record that has bases, so even one with no z at all
        // needs its entry here.
        std::map<std::string, std::vector<Window>> full;
        size_t withZ = 0;
        for (const auto& [rec, windows] : scores.at(q.name)) {
            const auto zr = z.at(q.name + " z").find(rec);
            size_t at = 0;
            for (Window w : windows) {
                w.value = "nan";
                // Both lists are in window order, so one index walks the z windows and moves on
                // only when the starts agree.
                if (zr != z.at(q.name + " z").end() && at < zr->second.size() && zr->second[at].start == w.start) {
                    EXPECT_EQ(zr->second[at].end, w.end);
                    w.value = zr->second[at++].value;
                    ++withZ;
                }
                full[rec].push_back(w);
            }
            if (zr != z.at(q.name + " z").end()) {
                // Reaching the end proves that every z window has a scored window of the same
                // start; one without a partner would leave the index stuck before it.
                EXPECT_EQ(at, zr->second.size()) << rec;
            }
        }
        // Keeps the check from passing on a z track that is nearly all gaps.
        EXPECT_GT(withZ, 50u);
        CheckBigWig(f.dir + "/scan." + SafeFileName(q.name) + ".z.bw", full, f.target, 300, 100);
    }
}

}  // namespace
