#include "fasta/fastaquery.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_map>

#include "common/fatal.h"
#include "fasta/fasta.h"
#include "fasta/dustmask.h"
#include "fasta/kmercount.h"
#include "fasta/spacedwindows.h"
#include "src/background.h"

int SaturatedCount(uint64_t v) { return v > (uint64_t)INT_MAX ? INT_MAX : (int)v; }

namespace {

constexpr size_t kPiece = size_t(1) << 18;  // input bytes read at a time

ZeroedVector<int> Counts(WordTally& t) {
    FinishTally(t);
    ZeroedVector<int> out(t.counts.size());
    // Long words: most counts are 0, passed over eight at a time.
    const size_t n = t.counts.size();
    for (size_t at = 0; at < n; at += 8) {
        const size_t end = std::min(at + 8, n);
        uint64_t any = 0;
        for (size_t i = at; i < end; ++i) any |= t.counts[i];
        for (size_t i = at; any != 0 && i < end; ++i)
            if (t.counts[i] != 0) out[i] = SaturatedCount(t.counts[i]);
    }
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

// The record's base codes, with its low-complexity stretches masked when asked for; its
// contiguous counts are then taken again from them.
std::vector<uint8_t> QueryCodes(FastaQuery& q, const std::string& bases, const QuerySettings& s,
                                const std::string* file) {
    std::vector<uint8_t> codes(bases.size());
    EncodeBases(bases.data(), bases.size(), codes.data());
    if (!s.maskRepeats) return codes;
    const uint64_t masked = MaskLowComplexity(codes.data(), codes.size());
    const std::string what = "query '" + q.name + "': " + std::to_string(masked) + " of " +
                             std::to_string(codes.size()) + " bases masked as low-complexity";
    if (file) fprintf(stderr, "%s\n", FatalMessage(s.program, *file, q.line, what).c_str());
    std::vector<uint64_t> counts(WordCountSize(s.k), 0);
    CountWords(codes.data(), codes.size(), s.k, counts.data());
    for (size_t w = 0; w < counts.size(); ++w) q.counts[w] = SaturatedCount(counts[w]);
    return codes;
}

// The record counted by pattern p: a query with the record's background, whose length is the
// record's less L - k (so that the scores see n - L + 1 word positions).
std::unique_ptr<FastaQuery> PatternQuery(const FastaQuery& q, const std::vector<uint8_t>& codes,
                                         const ZeroedVector<int>& bkgcounts, const SpacedPattern& p,
                                         const QuerySettings& s) {
    auto pq = std::make_unique<FastaQuery>();
    pq->name = q.name;
    pq->line = q.line;
    std::vector<uint64_t> counts(WordCountSize(p.weight), 0);
    CountSpacedWords(codes.data(), codes.size(), p, counts.data());
    for (uint64_t c : counts) pq->counts.push_back(SaturatedCount(c));
    pq->bkgcounts = bkgcounts;
    pq->score.len1 = SaturatedCount(SpacedLength(codes.size(), p));
    SetUpQuery(*pq, s);
    if (pq->score.bkg1.model) pq->score.bkg1.runs = &p.runs;
    return pq;
}

// Reverse complementing a spaced word reverses its pattern, so the other strand's counts are
// those of the reverse complemented record under the same pattern, not permuted counts.
void CountPatterns(FastaQuery& q, const std::vector<uint8_t>& codes, const QuerySettings& s, const std::string* file) {
    std::vector<uint8_t> rc;
    if (s.bothStrands)
        for (size_t i = codes.size(); i-- > 0;) rc.push_back(codes[i] < 4 ? (uint8_t)(3 - codes[i]) : codes[i]);
    for (const SpacedPattern& p : *s.spaced) {
        auto pq = PatternQuery(q, codes, q.bkgcounts, p, s);
        if (file && q.usable && q.score.len1 >= 200 && pq->score.len1 < 200)
            Warn(s, *file, q, "is shorter than 200 bases plus " + std::to_string(p.length - p.weight) +
                                 " (the bases pattern " + p.text + " skips)");
        if (s.bothStrands) pq->reverse = PatternQuery(q, rc, q.reverse->bkgcounts, p, s);
        q.spaced.push_back(std::move(pq));
    }
}

// Completes a query from its tallies: counts, background, score setup and, with both strands,
// its reverse complement. Warns (when `file` is given) where it can never be scored.
// With spaced words or masking, `bases` is the record, which they take whole.
void FinishQuery(FastaQuery& q, WordTally& words, WordTally& bkg, const QuerySettings& s, const std::string* file,
                 const std::string* bases) {
    const uint64_t n = words.length;
    q.counts = Counts(words);
    q.bkgcounts = Counts(bkg);
    std::vector<uint8_t> codes;
    if (bases) codes = QueryCodes(q, *bases, s, file);

    q.score.len1 = SaturatedCount(n);
    std::string why = SetUpQuery(q, s);
    if (why.empty() && q.score.len1 < 200) why = "is shorter than 200 bases";
    if (!why.empty() && file) Warn(s, *file, q, why);
    if (s.bothStrands) {
        auto r = std::make_unique<FastaQuery>();
        r->name = q.name;
        r->line = q.line;
        r->counts = ReverseComplementCounts(q.counts, s.k);
        r->bkgcounts = ReverseComplementCounts(q.bkgcounts, s.markovlen);
        r->score.len1 = q.score.len1;
        const std::string rwhy = SetUpQuery(*r, s);
        if (why.empty() && !rwhy.empty() && file) {
            const std::string what = "warning: query '" + q.name + "' reverse complemented " + rwhy +
                                     "; only its forward strand is scored";
            fprintf(stderr, "%s\n", FatalMessage(s.program, *file, q.line, what).c_str());
        }
        q.reverse = std::move(r);
    }
    if (s.spaced) CountPatterns(q, codes, s, file);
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
    const bool keepWhole = s.spaced || s.maskRepeats;
    // A record is counted piece by piece, so that it is never held whole (unless its bases
    // are wanted for the shuffles of the null, for spaced words or for masking).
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
            if (s.keepBases || keepWhole) q->bases += piece;
            CountLetters(share, piece);
        }
        RefuseIfNotNucleotides(s, in.shown, *q, share);
        RefuseIfNameTaken(s, in.shown, *q, firstLines);
        FinishQuery(*q, words, bkg, s, &in.shown, keepWhole ? &q->bases : nullptr);
        if (!s.keepBases) std::string().swap(q->bases);
        AddQuery(queries, std::move(q));
    }
    if (queries.empty()) Fatal(s.program, in.shown, 0, "no FASTA record");
    return queries;
}

std::unique_ptr<FastaQuery> QueryFromBases(const std::string& name, uint64_t line, const std::string& bases,
                                           const QuerySettings& s) {
    auto q = std::make_unique<FastaQuery>();
    q->name = name;
    q->line = line;
    WordTally words, bkg;
    StartTally(words, s.k);
    StartTally(bkg, s.markovlen);
    TallyText(words, bases.data(), bases.size());
    TallyText(bkg, bases.data(), bases.size());
    FinishQuery(*q, words, bkg, s, nullptr, s.spaced || s.maskRepeats ? &bases : nullptr);
    return q;
}

void AddQuery(std::vector<std::unique_ptr<FastaQuery>>& queries, std::unique_ptr<FastaQuery> q) {
    // Each strand of each query carries its own state from window to window.
    q->score.slot = (int)(2 * queries.size());
    if (q->reverse) q->reverse->score.slot = q->score.slot + 1;
    // The patterns of spaced words score in states of their own, under the query's slots.
    for (auto& pq : q->spaced) {
        pq->score.slot = q->score.slot;
        if (pq->reverse) pq->reverse->score.slot = q->score.slot + 1;
    }
    queries.push_back(std::move(q));
}
