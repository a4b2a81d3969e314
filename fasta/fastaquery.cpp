#include "fasta/fastaquery.h"

#include <climits>
#include <cstdio>
#include <unordered_map>

#include "common/fatal.h"
#include "fasta/fasta.h"
#include "fasta/kmercount.h"
#include "src/background.h"

int SaturatedCount(uint64_t v) { return v > (uint64_t)INT_MAX ? INT_MAX : (int)v; }

namespace {

constexpr size_t kPiece = size_t(1) << 18;  // input bytes read at a time

ZeroedVector<int> Counts(WordTally& t) {
    FinishTally(t);
    ZeroedVector<int> out(t.counts.size());
    for (size_t i = 0; i < t.counts.size(); ++i)
        if (t.counts[i] != 0) out[i] = SaturatedCount(t.counts[i]);
    return out;
}

void Warn(const QuerySettings& s, const std::string& file, const FastaQuery& q, const std::string& why) {
    const std::string what = "warning: query '" + q.name + "' " + why + "; every window of its track scores 0.0000";
    fprintf(stderr, "%s\n", FatalMessage(s.program, file, q.line, what).c_str());
}

// The counts of the same words read on the other strand: word w there is the reverse
// complement of a word here, so a query read reverse complemented has the counts permuted.
ZeroedVector<int> ReverseComplementCounts(const ZeroedVector<int>& counts, int k) {
    ZeroedVector<int> out(counts.size());
    for (size_t w = 0; w < counts.size(); ++w)
        if (counts[w] != 0) out[ReverseComplementWord(w, k)] = counts[w];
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

// A query's letters: how many of them are nucleotides (A, C, G, T, U or N, either case).
struct LetterShare {
    uint64_t letters = 0, nucleotides = 0;
};

void CountLetters(LetterShare& c, const std::string& piece) {
    for (unsigned char b : piece) {
        const unsigned char u = b & 0xDF;  // upper case
        c.letters++;
        c.nucleotides += u == 'A' || u == 'C' || u == 'G' || u == 'T' || u == 'U' || u == 'N';
    }
}

// A protein (or other text) read as DNA would score as a query of a few stray letters.
void RefuseIfNotNucleotides(const QuerySettings& s, const std::string& file, const FastaQuery& q, const LetterShare& c) {
    if (c.letters == 0 || 2 * c.nucleotides >= c.letters) return;
    const int percent = (int)(100.0 * (double)c.nucleotides / (double)c.letters);
    Fatal(s.program, file, q.line,
          "query '" + q.name + "' is not DNA: only " + std::to_string(percent) + "% of its " +
              std::to_string(c.letters) + " letters are A, C, G, T or N (a protein sequence?)");
}

// Tracks, hits and every other output name a query by its name alone.
void RefuseIfNameTaken(const QuerySettings& s, const std::string& file, const FastaQuery& q,
                       std::unordered_map<std::string, uint64_t>& firstLines) {
    const auto seen = firstLines.emplace(q.name, q.line);
    if (seen.second) return;
    Fatal(s.program, file, q.line,
          "query name '" + q.name + "' is taken already by the record at line " + std::to_string(seen.first->second) +
              "; every output names a query by its name, so each query needs a name of its own");
}

}  // namespace

std::vector<std::unique_ptr<FastaQuery>> LoadQueries(const std::string& path, const QuerySettings& s) {
    std::vector<std::unique_ptr<FastaQuery>> queries;
    FastaReader in;
    OpenFasta(in, s.program, path);
    in.longestName = kLongestTrackName;
    FastaRecord rec;
    WordTally words, bkg;
    std::unordered_map<std::string, uint64_t> firstLines;  // each query name's header line
    std::string piece;
    // A record is counted piece by piece, so that it is never held whole.
    while (StartFastaRecord(in, rec)) {
        auto q = std::make_unique<FastaQuery>();
        q->name = rec.name;
        q->line = rec.line;
        StartTally(words, s.k);
        StartTally(bkg, s.markovlen);
        bool more = true;
        LetterShare share;
        while (more) {
            piece.clear();
            more = ReadFastaBases(in, piece, kPiece);
            TallyText(words, piece.data(), piece.size());
            TallyText(bkg, piece.data(), piece.size());
            CountLetters(share, piece);
        }
        RefuseIfNotNucleotides(s, in.shown, *q, share);
        RefuseIfNameTaken(s, in.shown, *q, firstLines);
        const uint64_t n = words.length;
        q->counts = Counts(words);
        q->bkgcounts = Counts(bkg);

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
        // Each strand of each query carries its own state from window to window.
        q->score.slot = (int)(2 * queries.size());
        if (q->reverse) q->reverse->score.slot = q->score.slot + 1;
        queries.push_back(std::move(q));
    }
    if (queries.empty()) Fatal(s.program, in.shown, 0, "no FASTA record");
    return queries;
}
