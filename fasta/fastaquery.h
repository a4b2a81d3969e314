// The queries of the FASTA form: every record of the query FASTA with its word counts, its
// background and its score setup, as the table form would read them from count-table rows.
#ifndef FASTAQUERY_H
#define FASTAQUERY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/zeroedvector.h"
#include "fasta/spacedwords.h"
#include "src/markovmodel.h"
#include "src/windowscore.h"

struct FastaQuery {
    std::string name;             // the record's name
    uint64_t line = 0;            // its header line
    ZeroedVector<int> counts;     // 4^k word counts (long words: only the held ones' pages)
    ZeroedVector<int> bkgcounts;  // 4^markovlen background counts
    double letters[4] = {0, 0, 0, 0};
    MarkovModel model;
    ScoreSetup score;             // points into this query's counts and background
    bool usable = true;           // its background can score
    std::string bases;            // its sequence, kept only for the shuffles of the null
    // With both strands: the record reverse complemented, a query of its own (no reverse).
    std::unique_ptr<FastaQuery> reverse;
    // With spaced words: the record counted by each pattern, each a query of its own (its
    // reverse, if any, is the reverse complemented record counted by the same pattern).
    std::vector<std::unique_ptr<FastaQuery>> spaced;
};

struct QuerySettings {
    const char* program = "";
    Combiner combiner = Combiner::WholeProfile;
    int k = 6;
    int markovlen = 1;
    WeightRow weights;             // 4^k weights of the masked combiners
    bool needLetters = false;      // letter mode: the query's letters must total above 0
    double pseudocount = 0;        // added to every background count
    bool bothStrands = false;      // each query gets its reverse complement
    bool keepBases = false;        // keep each query's sequence (FastaQuery::bases)
    const std::vector<SpacedPattern>* spaced = nullptr;  // spaced words: the patterns
    bool maskRepeats = false;      // words over low-complexity stretches left out of the counts
};

// Reads every record of `path` ("-" is standard input) as a query. Ends the run when the
// file holds no record. A query that can never be scored (shorter than 200 bases, no letters,
// a Markov context never seen, a model that cannot be inverted) gets a warning on standard
// error, and every window of its track scores 0.0000. With both strands, a reverse complement
// that can never be scored while the query can gets a warning of its own.
std::vector<std::unique_ptr<FastaQuery>> LoadQueries(const std::string& path, const QuerySettings& s);

// A query made from its bases (no warnings: the null's shuffles are made this way).
std::unique_ptr<FastaQuery> QueryFromBases(const std::string& name, uint64_t line, const std::string& bases,
                                           const QuerySettings& s);

// Appends a query, giving each of its strands a state slot of its own.
void AddQuery(std::vector<std::unique_ptr<FastaQuery>>& queries, std::unique_ptr<FastaQuery> q);

// A count as a count-table field reads it: values above INT_MAX saturate.
int SaturatedCount(uint64_t v);

#endif
