#include "fasta/fastaform.h"

#include <string>
#include <vector>

#include "common/messages.h"
#include "common/outputfile.h"
#include "fasta/fastaquery.h"
#include "fasta/fastascan.h"
#include "fasta/kmercount.h"
#include "src/counttable.h"
#include "src/scorerargs.h"

namespace {

std::string Describe(const ScorerOptions& o) {
    std::string d = std::string(ProgramName()) + ", words of " + std::to_string(o.k) + ", ";
    d += o.markovlen == 1 ? std::string("letter background")
                          : "Markov background of order " + std::to_string(o.markovlen - 1);
    d += ", windows of " + std::to_string(o.window) + " shifted by " + std::to_string(o.shift);
    return d;
}

}  // namespace

int RunFastaForm(const ScorerOptions& opt, Combiner combiner) {
    CheckWordLengths(opt.k, opt.markovlen);
    // Nothing is read before it is clear that no output will land on an input or the other.
    std::vector<std::string> inputs = {opt.query, opt.target};
    if (combiner != Combiner::WholeProfile) inputs.push_back(opt.weights);
    std::vector<std::string> outputs = {opt.output};
    if (!opt.svg.empty()) outputs.push_back(opt.svg);
    RefuseOutputsOverInputs(ProgramName(), outputs, inputs);
    if (!opt.svg.empty() && SameOutputFile(opt.output, opt.svg))
        FailAt(opt.svg == "-" ? "standard output" : opt.svg, 0,
               "the picture (--svg) and the bedGraph (-o) would be the same file");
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

    QuerySettings qs;
    qs.program = ProgramName();
    qs.combiner = combiner;
    qs.k = opt.k;
    qs.markovlen = opt.markovlen;
    qs.weights = weightRows.empty() ? nullptr : weightRows[0];
    qs.needLetters = combiner == Combiner::WholeProfile;
    const auto queries = LoadQueries(opt.query, qs);

    FastaScanSetup s;
    s.program = ProgramName();
    s.judge.markovlen = opt.markovlen;
    // A window whose background cannot score prints 0.0000 here, whatever the table form
    // would do next (fill the model on, stop): such windows are settled at once.
    s.judge.refill = false;
    s.judge.zeroTotalIsError = false;
    s.judge.judgeInvalidModels = false;
    s.judge.threads = opt.threads > 0 ? opt.threads : AvailableCpus();
    s.k = opt.k;
    s.window = opt.window;
    s.shift = opt.shift;
    s.queries = &queries;
    s.target = opt.target;
    s.output = opt.output;
    s.svg = opt.svg;
    s.svgRecords = opt.svgRecords;
    s.svgSharedScale = opt.svgSharedScale;
    s.description = Describe(opt);
    const int status = RunFastaScan(s);
    for (int* r : weightRows) delete[] r;
    return status;
}
