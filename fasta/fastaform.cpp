#include "fasta/fastaform.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/outputfile.h"
#include "fasta/fastaquery.h"
#include "fasta/fastascan.h"
#include "fasta/kmercount.h"
#include "fasta/spacedwords.h"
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
    return d;
}

void Warn(const std::string& what) { fprintf(stderr, "%s: warning: %s\n", ProgramName(), what.c_str()); }

// Settings under which the run can only print zeros, NaN or rounded-away scores: said once,
// before the scan, which goes on.
void WarnAboutSettings(const ScorerOptions& o, Combiner combiner, const int* weights, int nvals) {
    if (o.window < 200)
        Warn("windows of " + std::to_string(o.window) +
             " bases are shorter than 200, and no window that short is scored: every score is 0.0000");
    if (weights) {
        long long total = 0;
        for (int w = 0; w < nvals; ++w) total += weights[w];
        if (total == 0) Warn("the weights of " + o.weights + " sum to 0: every window that is scored scores nan");
    }
    // The mean combiners average over 4^k words, nearly all of which add about 0; the geometric
    // one stays readable (its scores gather just below 1).
    if (o.k >= 9 && !o.digitsGiven && combiner != Combiner::Geometric)
        Warn("with words of " + std::to_string(o.k) +
             " bases most scores are below 0.00005, which four decimals print as 0.0000; "
             "--digits N prints N decimals");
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
         (o.k < 8 ? std::string("-k 8 ") : std::string()) + "-w " + std::to_string(w) + " -s " + std::to_string(w / 10));
}

// The patterns of --spaced (none without it), every fault said before the run ends; the word
// length becomes their weight.
std::vector<SpacedPattern> SpacedOption(ScorerOptions& o) {
    if (o.spaced.empty()) return {};
    std::vector<std::string> faults;
    auto patterns = ParseSpacedPatterns(o.spaced, o.kGiven, o.k, kMaxWordLength, o.window, faults);
    // A spaced word's probability under a Markov chain would depend on the skipped bases.
    if (o.markovlen > 1)
        faults.push_back("--spaced takes letter backgrounds only (-m 1), not -m " + std::to_string(o.markovlen));
    RefuseSpacedFaults(ProgramName(), faults);
    o.k = patterns[0].weight;
    return patterns;
}

}  // namespace

int RunFastaForm(const ScorerOptions& given, Combiner combiner) {
    ScorerOptions opt = given;
    const std::vector<SpacedPattern> spaced = SpacedOption(opt);
    CheckWordLengths(opt.k, opt.markovlen);
    // Nothing is read before it is clear that no output will land on an input or the other.
    std::vector<std::string> inputs = {opt.query, opt.target};
    if (combiner != Combiner::WholeProfile) inputs.push_back(opt.weights);
    // The named outputs, each with what it holds, for the message when two are one file.
    std::vector<std::pair<std::string, const char*>> named = {{opt.output, "the bedGraph (-o)"}};
    if (!opt.svg.empty()) named.push_back({opt.svg, "the picture (--svg)"});
    if (!opt.hits.empty()) named.push_back({opt.hits, "the hits (--hits)"});
    if (!opt.sizes.empty()) named.push_back({opt.sizes, "the sizes (--sizes)"});
    std::vector<std::string> outputs;
    for (const auto& o : named) outputs.push_back(o.first);
    RefuseOutputsOverInputs(ProgramName(), outputs, inputs);
    for (size_t i = 1; i < named.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameOutputFile(named[j].first, named[i].first))
                FailAt(named[i].first == "-" ? "standard output" : named[i].first, 0,
                       std::string(named[i].second) + " and " + named[j].second + " would be the same file");
    std::vector<int*> weightRows;
    std::vector<int> weightLens;
    int rows = 0, nvals = 0;
    if (combiner != Combiner::WholeProfile) {
        ReadFile(opt.weights.c_str(), weightRows, weightLens, rows, nvals, false);
        const size_t want = WordCountSize(opt.k);
        if (rows != 1 || nvals < 0 || (size_t)nvals != want)
            FailAt(opt.weights, 0,
                   "a weight table holds one row of 4^" + std::to_string(opt.k) + " = " +
                       std::to_string(want) + " weights; this one has " + std::to_string(rows) +
                       (rows == 1 ? " row" : " rows") +
                       (rows > 0 ? " of " + std::to_string(nvals) : std::string()));
    }

    WarnAboutSettings(opt, combiner, weightRows.empty() ? nullptr : weightRows[0], (int)WordCountSize(opt.k));
    std::vector<int> positiveWords;
    if (combiner == Combiner::Geometric)
        for (int w = 0; w < nvals; ++w)
            if (weightRows[0][w] > 0) positiveWords.push_back(w);

    QuerySettings qs;
    qs.program = ProgramName();
    qs.combiner = combiner;
    qs.k = opt.k;
    qs.markovlen = opt.markovlen;
    qs.weights = weightRows.empty() ? nullptr : weightRows[0];
    qs.needLetters = combiner == Combiner::WholeProfile;
    qs.pseudocount = opt.pseudocount;
    qs.bothStrands = opt.bothStrands;
    qs.spaced = spaced.empty() ? nullptr : &spaced;
    qs.maskRepeats = opt.maskQueryRepeats;
    const auto queries = LoadQueries(opt.query, qs);
    WarnAboutLongQueries(opt, queries);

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
    s.minZ = opt.minZ;
    if (combiner == Combiner::Geometric) s.positiveWords = &positiveWords;
    s.spaced = qs.spaced;
    const int status = RunFastaScan(s);
    for (int* r : weightRows) delete[] r;
    return status;
}
