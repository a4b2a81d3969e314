#include "fasta/fastaform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fixednumber.h"
#include "common/messages.h"
#include "common/outputfile.h"
#include "fasta/fastaquery.h"
#include "fasta/fastascan.h"
#include "fasta/hitmerge.h"
#include "fasta/kmercount.h"
#include "fasta/nullqueries.h"
#include "fasta/queryfilenames.h"
#include "fasta/spacedwords.h"
#include "output/reportdata.h"
#include "src/counttable.h"
#include "src/scorerargs.h"

namespace {

std::string Describe(const ScorerOptions& o, const std::vector<SpacedPattern>& spaced) {
    std::string d = std::string(ProgramName()) + ", words of " + std::to_string(o.k) + ", ";
    if (!spaced.empty())
        d = std::string(ProgramName()) + ", spaced words of weight " + std::to_string(o.k) + " " +
            DescribeSpaced(o.spaced, spaced) + ", ";
    d += o.markovlen == 1 ? std::string("letter background")
                          : "Markov background of order " + std::to_string(o.markovlen - 1);
    d += ", windows of " + std::to_string(o.window) + " shifted by " + std::to_string(o.shift);
    // What else changes the scores; the weights by their file's name alone, so that the same
    // scan run from another folder says the same.
    d += std::string(", strand ") + (o.bothStrands ? "both" : "forward") + ", pseudocount " + ShortNumber(o.pseudocount);
    if (!o.weights.empty()) d += ", weights " + BaseName(o.weights);
    if (o.endWindow) d += ", a window at each record's end";
    return d;
}

// The report page's table of settings: everything that shapes the scores and the hits.
void ReportSettings(const ScorerOptions& o, const std::vector<SpacedPattern>& spaced, uint32_t shuffles,
                    ReportData& r) {
    r.program = ProgramName();
    r.version = SUITE_VERSION;
    r.queryFile = o.query == "-" ? "standard input" : BaseName(o.query);
    r.targetFile = o.target == "-" ? "standard input" : BaseName(o.target);
    auto& t = r.settings;
    t = {{"program", r.program + " " + r.version}, {"query", r.queryFile}, {"target", r.targetFile},
         {"word length (k)", std::to_string(o.k)}};
    // Rows of options that are off by default appear only when they are on.
    if (!spaced.empty()) t.push_back({"spaced words", DescribeSpaced(o.spaced, spaced)});
    t.push_back({"window (W)", std::to_string(o.window)});
    t.push_back({"shift (S)", std::to_string(o.shift)});
    if (o.endWindow) t.push_back({"end window", "a window at each record's end"});
    t.push_back({"background", o.markovlen == 1 ? std::string("letters")
                                                : "Markov chain of order " + std::to_string(o.markovlen - 1)});
    t.push_back({"weights", o.weights.empty() ? std::string("none") : BaseName(o.weights)});
    if (o.maskQueryRepeats) t.push_back({"query repeats", "masked (DUST): their words left out"});
    t.push_back({"strand", o.bothStrands ? "both" : "forward"});
    t.push_back({"pseudocount", ShortNumber(o.pseudocount)});
    t.push_back({"null", shuffles ? std::to_string(shuffles) + " shuffles of each query" : std::string("none (--null 0)")});
    t.push_back({"shuffle", shuffles ? "dinucleotide (Euler path)" : "none"});
    t.push_back({"seed", shuffles ? std::to_string(o.seed) : std::string("none")});
    t.push_back({"--min-z", ShortNumber(o.minZ)});
}

void Warn(const std::string& what) { fprintf(stderr, "%s: warning: %s\n", ProgramName(), what.c_str()); }

// Settings under which the run can only print zeros, NaN or rounded-away scores: said once,
// before the scan, which goes on.
void WarnAboutSettings(const ScorerOptions& o, Combiner combiner, const WeightRow& weights, int nvals) {
    if (o.window < 200)
        Warn("windows of " + std::to_string(o.window) +
             " bases are shorter than 200, and no window that short is scored: every score is 0.0000");
    if (weights) {
        long long total = 0;
        for (int w = 0; w < nvals; ++w) total += weights[w];
        // Each window's weighted sum is divided by the weights' total.
        if (total == 0)
            Warn("the weights of " + o.weights + " sum to 0, and each scored window's weighted sum is divided by it: " +
                 (combiner == Combiner::Geometric ? "a window scores -inf where that sum is above 0, 1 where it is below 0"
                                                  : "a window scores inf where that sum is above 0, -inf where it is below 0") +
                 " and NaN (printed nan or -nan) where it is 0");
    }
}

// The shuffles of the null: as asked, or by default 20, raised (before the scan, from the
// target's windows) where 20 would leave fewer than ten null values beyond --min-z. The
// raise stops at 1,000 shuffles a query and 20,000 shuffled queries in all, each of which
// the scan holds and scores.
uint32_t NullShuffles(const ScorerOptions& o, size_t queries) {
    if (o.hits.empty() && o.zTrack.empty() && o.hitSpool.empty() && o.report.empty()) return 0;
    if (o.nullShuffles >= 0) return (uint32_t)o.nullShuffles;
    constexpr uint64_t kDefault = 20;
    // A spool may hold a part of a target, whose windows say nothing of the whole one's.
    if (!o.hitSpool.empty()) return kDefault;
    const uint64_t kMost = std::max<uint64_t>(kDefault, std::min<uint64_t>(1000, 20000 / std::max<size_t>(queries, 1)));
    const uint64_t pooled = ShufflesFor(o.minZ, 1);  // null values the threshold needs
    if (o.target == "-" || pooled == UINT64_MAX) return kDefault;
    const uint64_t enough = pooled / kDefault + 1;
    const uint64_t windows = CountTargetWindows(ProgramName(), o.target, o.window, o.shift, o.endWindow, enough);
    // A tenth more, for windows that turn out not to be scored (runs of N).
    const uint64_t want = ShufflesFor(o.minZ, windows);
    return (uint32_t)std::min(kMost, std::max(kDefault, want + (want + 9) / 10));
}

// A query much longer than the windows cannot lie in any of them, and its words spread over
// many windows score as a few each: measured on 10-30 kb loci in bacterial assemblies, the
// default windows found none, while windows near the query's length with words of 8 did.
void WarnAboutLongQueries(const ScorerOptions& o, const std::vector<std::unique_ptr<FastaQuery>>& queries) {
    if (o.windowGiven) return;
    const FastaQuery* longest = nullptr;
    size_t many = 0;
    for (const auto& q : queries) {
        if ((uint64_t)q->score.len1 <= 4 * o.window) continue;
        ++many;
        if (!longest || q->score.len1 > longest->score.len1) longest = q.get();
    }
    if (!longest) return;
    // The query's length to two significant digits, and a tenth of it as the shift.
    uint64_t w = (uint64_t)longest->score.len1, scale = 1;
    while (w >= 100) w /= 10, scale *= 10;
    w *= scale;
    const uint64_t times = (uint64_t)longest->score.len1 / o.window;
    Warn("query '" + longest->name + "' (" + std::to_string(longest->score.len1) + " bases" +
         (many > 1 ? ", the longest of " + std::to_string(many) + " such queries" : std::string()) + ") is " +
         std::to_string(times) + " times longer than the windows of " + std::to_string(o.window) +
         " bases, and no window can hold it; windows near the query's length serve such queries: try " +
         (o.k < 8 && o.spaced.empty() ? std::string("-k 8 ") : std::string()) + "-w " + std::to_string(w) + " -s " + std::to_string(w / 10));
}

// The patterns of --spaced (none without it), every fault said before the run ends; the word
// length becomes their weight.
std::vector<SpacedPattern> SpacedOption(ScorerOptions& o) {
    if (o.spaced.empty()) return {};
    std::vector<std::string> faults;
    auto patterns = ParseSpacedPatterns(o.spaced, o.kGiven, o.k, kMaxWordLength, o.window, faults);
    RefuseSpacedFaults(ProgramName(), faults);
    o.k = patterns[0].weight;
    return patterns;
}

// Every file the run will write, one per query included, with what each holds (calling hits
// from spools writes no bedGraph).
std::vector<PlannedOutput> PlannedOutputs(const ScorerOptions& o, const std::vector<std::string>& names) {
    std::vector<PlannedOutput> plan;
    if (o.hitsFrom.empty()) plan.push_back({o.output, "the bedGraph (-o)"});
    if (!o.svg.empty()) plan.push_back({o.svg, "the picture (--svg)"});
    if (!o.hits.empty()) plan.push_back({o.hits, "the hits (--hits)"});
    if (!o.best.empty()) plan.push_back({o.best, "the best query of each region (--best)"});
    if (!o.zTrack.empty()) plan.push_back({o.zTrack, "the z track (--z-track)"});
    if (!o.hitSpool.empty()) plan.push_back({o.hitSpool, "the spool of the hits (--hit-spool)"});
    if (!o.report.empty()) plan.push_back({o.report, "the report (--report)"});
    if (!o.sizes.empty()) plan.push_back({o.sizes, "the sizes (--sizes)"});
    // A bigWig seeks back into its header; a split track is a file of the folder.
    const auto perQuery = [&](const std::vector<std::string>& paths, const char* what, const char* option) {
        for (size_t q = 0; q < paths.size(); ++q)
            plan.push_back({paths[q], std::string(what) + " of " + names[q] + " (" + option + ")", true});
    };
    if (!o.splitTracks.empty())
        perQuery(SplitTrackFileNames(ProgramName(), o.splitTracks, names), "the split track", "--split-tracks");
    if (!o.bigwig.empty()) perQuery(BigWigFileNames(ProgramName(), o.bigwig, names), "the bigWig", "--bigwig");
    if (!o.bigwig.empty() && !o.zTrack.empty())
        perQuery(BigWigFileNames(ProgramName(), o.bigwig, ZBigWigNames(names)), "the z bigWig", "--bigwig with --z-track");
    return plan;
}

}  // namespace

int RunFastaForm(const ScorerOptions& given, Combiner combiner) {
    if (!given.hitsFrom.empty()) {
        SpoolMerge m;
        m.list = given.hitsFrom;
        m.hits = given.hits;
        m.zTrack = given.zTrack;
        m.best = given.best;
        m.bigwig = given.bigwig;
        m.svg = given.svg;
        m.report = given.report;
        m.sizes = given.sizes;
        m.svgRecords = given.svgRecords;
        m.svgSharedScale = given.svgSharedScale;
        m.targetName = given.targetName;
        m.minZ = given.minZ;
        m.digits = given.digits;
        m.threads = given.threads;
        return RunHitsFrom(ProgramName(), m, [&](const std::vector<std::string>& names) {
            return PlannedOutputs(given, names);
        });
    }
    ScorerOptions opt = given;
    const std::vector<SpacedPattern> spaced = SpacedOption(opt);
    CheckWordLengths(opt.k, opt.markovlen);
    // A folder or a prefix of file names cannot be standard output.
    if (opt.splitTracks == "-")
        FailAt("", 0, "--split-tracks takes a folder (one file per query): '-' (standard output) cannot be one");
    if (opt.bigwig == "-")
        FailAt("", 0, "--bigwig takes a prefix of file names (one file per query): '-' (standard output) cannot be one");
    std::vector<int*> weightRows;
    std::vector<int8_t*> weightBytes;
    std::vector<int> weightLens;
    int rows = 0, nvals = 0;
    WeightRow weights;
    if (combiner != Combiner::WholeProfile) {
        ReadFile(opt.weights.c_str(), weightRows, weightLens, rows, nvals, false, &weightBytes);
        const size_t want = WordCountSize(opt.k);
        if (rows != 1 || nvals < 0 || (size_t)nvals != want)
            FailAt(opt.weights, 0,
                   "a weight table holds one row of 4^" + std::to_string(opt.k) + " = " +
                       std::to_string(want) + " weights; this one has " + std::to_string(rows) +
                       (rows == 1 ? " row" : " rows") +
                       (rows > 0 ? " of " + std::to_string(nvals) : std::string()));
        weights = weightBytes[0] ? WeightRow(weightBytes[0]) : WeightRow(weightRows[0]);
    }

    WarnAboutSettings(opt, combiner, weights, (int)WordCountSize(opt.k));
    size_t positiveWords = 0;
    if (combiner == Combiner::Geometric)
        ForEachWeight(weights, (size_t)nvals, [&positiveWords](size_t, int v) { positiveWords += v > 0; });

    QuerySettings qs;
    qs.program = ProgramName();
    qs.combiner = combiner;
    qs.k = opt.k;
    qs.markovlen = opt.markovlen;
    qs.weights = weights;
    qs.needLetters = combiner == Combiner::WholeProfile;
    qs.pseudocount = opt.pseudocount;
    qs.bothStrands = opt.bothStrands;
    qs.keepBases = (!opt.hits.empty() || !opt.zTrack.empty() || !opt.hitSpool.empty() || !opt.report.empty()) &&
                   opt.nullShuffles != 0;
    qs.spaced = spaced.empty() ? nullptr : &spaced;
    qs.maskRepeats = opt.maskQueryRepeats;
    auto queries = LoadQueries(opt.query, qs);
    WarnAboutLongQueries(opt, queries);
    std::vector<std::string> names;
    for (const auto& q : queries) names.push_back(q->name);
    // No output is made and the target is not opened before it is clear that no output will
    // land on an input or on another output.
    std::vector<std::string> inputs = {opt.query, opt.target};
    if (combiner != Combiner::WholeProfile) inputs.push_back(opt.weights);
    RefuseClashingOutputs(ProgramName(), PlannedOutputs(opt, names), inputs);
    const uint32_t shuffles = NullShuffles(opt, queries.size());
    const size_t tracks = queries.size();
    const std::vector<bool> selfShuffles = AddShuffledQueries(queries, shuffles, opt.seed, qs);
    // Shuffles keep the query's dinucleotides: with words no longer, they are the query.
    if (shuffles > 0 && opt.k <= 2 && opt.markovlen <= 2)
        Warn("with words of " + std::to_string(opt.k) +
             " bases every shuffle of a query has the query's words and scores as it does: the null "
             "has no spread and calls no hit (--null 0 gives the robust z of the scores)");

    FastaScanSetup s;
    s.program = ProgramName();
    s.judge.markovlen = opt.markovlen;
    // A window whose background cannot score prints 0.0000 here, whatever the table form
    // would do next (fill the model on, stop): such windows are settled at once.
    s.judge.refill = false;
    s.judge.zeroTotalIsError = false;
    s.judge.judgeInvalidModels = false;
    s.judge.pseudocount = opt.pseudocount;
    s.judge.threads = opt.threads > 0 ? opt.threads : AvailableCpus();
    s.k = opt.k;
    s.window = opt.window;
    s.shift = opt.shift;
    s.queries = &queries;
    s.target = opt.target;
    s.output = opt.output;
    s.svg = opt.svg;
    s.bigwig = opt.bigwig;
    s.sizes = opt.sizes;
    s.splitTracks = opt.splitTracks;
    s.svgRecords = opt.svgRecords;
    s.svgSharedScale = opt.svgSharedScale;
    s.description = Describe(opt, spaced);
    s.bothStrands = opt.bothStrands;
    s.digits = opt.digits;
    s.hits = opt.hits;
    s.best = opt.best;
    s.endWindow = opt.endWindow;
    s.minZ = opt.minZ;
    s.tracks = tracks;
    s.shuffles = shuffles;
    s.seed = opt.seed;
    s.selfShuffles = selfShuffles;
    s.zTrack = opt.zTrack;
    s.hitSpool = opt.hitSpool;
    s.report = opt.report;
    // The spool keeps the report's settings, for a report made from spools.
    ReportSettings(opt, spaced, shuffles, s.reportData);
    // The spool records the shuffles and the seed apart.
    s.spoolSettings = s.description;
    if (combiner == Combiner::Geometric) {
        s.weights = weights;
        s.positiveWords = positiveWords;
    }
    s.spaced = qs.spaced;
    const int status = RunFastaScan(s);
    for (int* r : weightRows) delete[] r;
    for (int8_t* r : weightBytes) delete[] r;
    return status;
}
