#include "fasta/fastaquery.h"

#include <climits>
#include <cstdio>

#include "common/fatal.h"
#include "fasta/fasta.h"
#include "fasta/kmercount.h"
#include "src/background.h"

int SaturatedCount(uint64_t v) { return v > (uint64_t)INT_MAX ? INT_MAX : (int)v; }

namespace {

std::vector<int> Counts(const uint8_t* codes, size_t n, int k) {
    std::vector<uint64_t> wide(WordCountSize(k), 0);
    CountWords(codes, n, k, wide.data());
    std::vector<int> out(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) out[i] = SaturatedCount(wide[i]);
    return out;
}

void Warn(const QuerySettings& s, const std::string& file, const FastaQuery& q, const std::string& why) {
    const std::string what = "warning: query '" + q.name + "' " + why + "; every window of its track scores 0.0000";
    fprintf(stderr, "%s\n", FatalMessage(s.program, file, q.line, what).c_str());
}

// The counts of the same words read on the other strand: word w there is the reverse
// complement of a word here, so a query read reverse complemented has the counts permuted.
std::vector<int> ReverseComplementCounts(const std::vector<int>& counts, int k) {
    std::vector<int> out(counts.size());
    for (size_t w = 0; w < counts.size(); ++w) out[ReverseComplementWord(w, k)] = counts[w];
    return out;
}

// Builds the query's background and score setup from its counts; returns why it can never be
// scored, or nothing.
std::string SetUpQuery(FastaQuery& q, const QuerySettings& s) {
    ScoreSetup& sc = q.score;
    sc.combiner = s.combiner;
    sc.k = s.k;
    sc.counts1 = q.counts.data();
    sc.weights = s.weights;
    std::string why;
    if (s.markovlen >= 2) {
        bool zeroRow = false;
        const bool invertible = FillFreshModel(q.model, s.markovlen - 1, q.bkgcounts.data(), &zeroRow, s.pseudocount);
        sc.bkg1.model = &q.model;
        if (zeroRow)
            why = "has a Markov context of " + std::to_string(s.markovlen - 1) +
                  " bases that is never followed by a base";
        else if (!invertible)
            why = "has a Markov background that cannot be inverted";
    } else {
        sc.bkg1.letters = q.letters;
        if (!LetterBackground(q.bkgcounts.data(), q.letters, s.pseudocount) && s.needLetters)
            why = "holds no A, C, G or T";
    }
    q.usable = why.empty();
    PrepareScoreSetup(sc);
    return why;
}

}  // namespace

std::vector<std::unique_ptr<FastaQuery>> LoadQueries(const std::string& path, const QuerySettings& s) {
    std::vector<std::unique_ptr<FastaQuery>> queries;
    FastaReader in;
    OpenFasta(in, s.program, path);
    FastaRecord rec;
    while (ReadFastaRecord(in, rec)) {
        auto q = std::make_unique<FastaQuery>();
        q->name = rec.name;
        q->line = rec.line;
        uint8_t* codes = reinterpret_cast<uint8_t*>(&rec.seq[0]);
        const size_t n = rec.seq.size();
        EncodeBases(rec.seq.data(), n, codes);
        q->counts = Counts(codes, n, s.k);
        q->bkgcounts = Counts(codes, n, s.markovlen);

        q->score.len1 = SaturatedCount(n);
        std::string why = SetUpQuery(*q, s);
        if (why.empty() && q->score.len1 < 200) why = "is shorter than 200 bases";
        if (!why.empty()) Warn(s, in.shown, *q, why);
        if (s.bothStrands) {
            auto r = std::make_unique<FastaQuery>();
            r->name = q->name;
            r->line = q->line;
            r->counts = ReverseComplementCounts(q->counts, s.k);
            r->bkgcounts = ReverseComplementCounts(q->bkgcounts, s.markovlen);
            r->score.len1 = q->score.len1;
            const std::string rwhy = SetUpQuery(*r, s);
            if (why.empty() && !rwhy.empty()) {
                const std::string what = "warning: query '" + q->name + "' reverse complemented " + rwhy +
                                         "; only its forward strand is scored";
                fprintf(stderr, "%s\n", FatalMessage(s.program, in.shown, q->line, what).c_str());
            }
            q->reverse = std::move(r);
        }
        queries.push_back(std::move(q));
    }
    if (queries.empty()) Fatal(s.program, in.shown, 0, "no FASTA record");
    return queries;
}
