/*
 * Builds a scorer's outputs from hit spools already on disk instead of scanning the sequences
 * again. A list file names the spools. Each is opened and checked against the running program and
 * the other spools, and only then are the requested outputs opened. The spools are then read in
 * separate passes: one for hits, z-scores and the report, one for the picture, one for the target
 * sizes and one per query for the score bigWigs. Outputs are committed together after the last
 * pass.
 */
#include "fasta/hitmerge.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "common/fatal.h"
#include "common/fixednumber.h"
#include "common/outputfile.h"
#include "fasta/bigwigoutput.h"
#include "fasta/fastascan.h"
#include "fasta/hits.h"
#include "fasta/queryfilenames.h"
#include "fasta/spoolruns.h"
#include "fasta/svgprofile.h"
#include "fasta/targetsizes.h"
#include "output/report.h"

namespace {

// One path per line, in list order, with empty lines skipped. The result is never empty, which is
// what lets later code use spools[0] without a test.
std::vector<std::string> SpoolNames(const char* program, const std::string& list) {
    std::ifstream in(list);
    if (!in) Fatal(program, list, 0, "cannot open");
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) paths.push_back(line);
    // getline ends the loop the same way at end of file and on a read error; bad() tells them
    // apart, so a list cut short by an error isn't taken as complete.
    if (in.bad()) Fatal(program, list, 0, "cannot read");
    if (paths.empty()) Fatal(program, list, 0, "names no spool");
    return paths;
}

// A window's score as the scan holds it: 0 when not scored.
double EntryScore(const char* entry, bool& scored) {
    // An entry starts with one byte whose masked bits give the kind, followed directly by the
    // score as a double. The score therefore sits at an odd offset from the entry's start, and
    // memcpy reads it without needing alignment.
    scored = ((uint8_t)entry[0] & kHitKindMask) != kHitUnscored;
    double v;
    std::memcpy(&v, entry + 1, sizeof v);
    return v;
}

// Query after query, its windows' bedGraph lines to the bigWig, as the scan prints them.
void AddSpoolScores(BigWigOutput& b, const std::vector<HitSpoolReader>& spools, const HitSpoolLayout& l,
                    int digits) {
    // Entry size depends on the shuffle count, so the stride must come from the layout.
    const size_t entry = HitEntryBytes(l.shuffles);
    std::string lines, prefix;
    // ForEachRun is given q as its last argument, so raw holds that query's entries alone and
    // window i is simply entry i. The whole target is walked once per query.
    for (size_t q = 0; q < l.queries; ++q)
        ForEachRun(
            spools, l.window, l.shift,
            [&](const std::vector<std::string>& names, const std::vector<Place>& places, const char* raw,
                uint64_t windows) {
                lines.clear();
                for (uint64_t i = 0; i < windows; ++i) {
                    bool scored;
                    const double v = EntryScore(raw + i * entry, scored);
                    BedGraphPrefix(prefix, names[places[i].name], places[i].start, places[i].end);
                    AppendBedGraphScore(lines, prefix, scored, v, digits);
                }
                AddBigWigLines(b, q, lines);
            },
            q);
}

// Every window with all of its queries' scores to the picture, record by record.
void AddSpoolWindows(SvgProfile& svg, const std::vector<HitSpoolReader>& spools, const HitSpoolLayout& l) {
    const size_t entry = HitEntryBytes(l.shuffles), nq = l.queries;
    std::vector<double> scores(nq);
    uint64_t record = 0;
    ForEachRun(spools, l.window, l.shift,
               [&](const std::vector<std::string>& names, const std::vector<Place>& places, const char* raw,
                   uint64_t windows) {
                   for (uint64_t i = 0; i < windows; ++i) {
                       const Place& pl = places[i];
                       // A window starting at 0 opens a new record, so the first record is number
                       // 1. This relies on the runs arriving in target order.
                       if (pl.start == 0) ++record;
                       bool scored;
                       // Without a query argument, raw holds one block of windows per query, one
                       // block after another. With 3 windows, query 1's window 1 is entry 1 * 3 +
                       // 1 = 4.
                       for (size_t q = 0; q < nq; ++q) scores[q] = EntryScore(raw + (q * windows + i) * entry, scored);
                       AddSvgWindow(svg, record, names[pl.name], pl.start, pl.end, scores.data());
                       if (pl.last) EndSvgRecord(svg, pl.length);
                   }
               });
}

// The report's settings as the spools' scan wrote them, for the whole target and this threshold.
void StartReportData(const char* program, const std::vector<HitSpoolReader>& spools, const SpoolMerge& m,
                     ReportData& r) {
    const HitSpoolLayout& l = spools[0].layout;
    std::string target = m.targetName;
    // Without a given name, the report can show only one target file, so every spool must agree
    // with the first.
    if (target.empty()) {
        for (const HitSpoolReader& s : spools)
            if (s.layout.targetFile != l.targetFile)
                Fatal(program, s.shown, 0,
                      "the spools come from scans of several files (" + l.targetFile + ", " + s.layout.targetFile +
                          "): --target-name names the target on the report");
        target = l.targetFile;
    }
    r.program = program;
    r.version = SUITE_VERSION;
    r.queryFile = l.queryFile;
    r.targetFile = target;
    r.settings = l.reportSettings;
    // Only settings already present are replaced; none is added. The threshold is this run's, not
    // the one the scan recorded.
    for (auto& kv : r.settings) {
        if (kv.first == "target") kv.second = target;
        if (kv.first == "--min-z") kv.second = ShortNumber(m.minZ);
    }
}

}  // namespace

int RunHitsFrom(const char* program, const SpoolMerge& m,
                const std::function<std::vector<PlannedOutput>(const std::vector<std::string>&)>& plan) {
    const std::vector<std::string> paths = SpoolNames(program, m.list);
    std::vector<std::string> inputs = paths;
    // The list is an input too, so the clash check covers it along with the spools.
    inputs.push_back(m.list);
    std::vector<HitSpoolReader> spools(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) OpenHitSpoolFile(spools[i], program, paths[i]);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& made = spools[i].layout.settings;
        // The comma is part of the comparison: for a program "scan" the settings must begin
        // "scan,", so "scan2,..." is refused, as is text shorter than the prefix.
        if (made.compare(0, std::string(program).size() + 1, std::string(program) + ",") != 0)
            Fatal(program, paths[i], 0, "this spool was written by another scorer: " + made);
    }
    // A reference into the vector, so spools must not be resized from here on.
    const HitSpoolLayout& layout = spools[0].layout;
    if (layout.names.size() != layout.queries) Fatal(program, paths[0], 0, "this spool does not name its queries");
    CheckSpoolsAgree(program, spools);
    RefuseClashingOutputs(program, plan(layout.names), inputs);
    // An explicit count is used as given. Otherwise it is the hardware count held between 1 and 8:
    // an unknown count, reported as 0, gives 1, and 32 gives 8.
    const int threads =
        m.threads > 0 ? m.threads : (int)std::min(8u, std::max(1u, std::thread::hardware_concurrency()));

    // The outputs are made in the order the scan makes them, and take their names together.
    SvgProfile svg;
    if (!m.svg.empty())
        OpenSvgProfile(svg, program, m.svg, layout.names, layout.settings, m.svgRecords, m.svgSharedScale);
    OutputFile sizesOut;
    if (!m.sizes.empty()) OpenOutput(sizesOut, program, m.sizes);
    BigWigOutput bigwig, zBigwig;
    if (!m.bigwig.empty()) {
        OpenBigWigs(bigwig, program, m.bigwig, layout.names, layout.window, layout.shift, threads);
        // The z-score bigWigs need both options: they share the bigWig path and differ in the
        // names derived from the queries.
        if (!m.zTrack.empty())
            OpenBigWigs(zBigwig, program, m.bigwig, ZBigWigNames(layout.names), layout.window, layout.shift, threads);
    }
    bigwig.endWindow = zBigwig.endWindow = layout.endWindow;
    OutputFile reportOut, hitsOut, zOut, bestOut;
    if (!m.report.empty()) OpenOutput(reportOut, program, m.report);
    if (!m.hits.empty()) OpenOutput(hitsOut, program, m.hits);
    if (!m.zTrack.empty()) OpenOutput(zOut, program, m.zTrack);
    if (!m.best.empty()) OpenOutput(bestOut, program, m.best);

    if (!m.hits.empty() || !m.zTrack.empty() || !m.report.empty()) {
        HitSettings s = SettingsOfSpool(layout, m.minZ);
        s.threads = threads;
        s.digits = m.digits;
        // The z-score lines go to the bigWigs while CallHits runs, so no extra pass is needed for
        // them. The lambda holds zBigwig by reference, which outlives s.
        if (zBigwig.on) s.zLines = [&](size_t q, const std::string& lines) { AddBigWigLines(zBigwig, q, lines); };
        ReportData report;
        if (!m.report.empty()) {
            // The settings go in before CallHits, which receives the report through s.report; the
            // page is built only after it returns.
            StartReportData(program, spools, m, report);
            s.report = &report;
        }
        CallHits(program, spools, s, m.hits.empty() ? nullptr : &hitsOut, m.zTrack.empty() ? nullptr : &zOut,
                 m.best.empty() ? nullptr : &bestOut);
        if (!m.report.empty()) {
            const std::string page = ReportPage(report);
            WriteOutput(reportOut, page.data(), page.size());
            FlushOutput(reportOut);
        }
    }
    if (svg.on) AddSpoolWindows(svg, spools, layout);
    FinishSvgProfile(svg);
    TargetSizes sizes;
    // The sizes serve both the sizes file and the bigWigs. zBigwig is opened only alongside
    // bigwig, so this test covers both.
    if (!m.sizes.empty() || bigwig.on) sizes = SpoolTargetSizes(spools);
    if (!m.sizes.empty()) {
        const std::string text = SizesText(sizes);
        WriteOutput(sizesOut, text.data(), text.size());
        FlushOutput(sizesOut);
    }
    if (bigwig.on) AddSpoolScores(bigwig, spools, layout, m.digits);
    FinishBigWigs(bigwig, sizes, m.list);
    FinishBigWigs(zBigwig, sizes, m.list);
    // The score pass above is the last to read the spools, so they can't be closed any earlier.
    for (HitSpoolReader& r : spools) CloseHitSpoolReader(r);

    // Commits start only after every pass is done, so a run that stops in one of them has
    // committed nothing. The conditions mirror those under which each output was opened.
    CommitSvgProfile(svg);
    if (!m.hits.empty()) CommitOutput(hitsOut);
    if (!m.zTrack.empty()) CommitOutput(zOut);
    if (!m.best.empty()) CommitOutput(bestOut);
    if (!m.report.empty()) CommitOutput(reportOut);
    if (!m.sizes.empty()) CommitOutput(sizesOut);
    CommitBigWigs(bigwig);
    CommitBigWigs(zBigwig);
    return 0;
}
