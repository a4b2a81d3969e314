/*
 * Supplies the null for scoring: shuffled copies of each query join the same list as the real
 * ones. The number of shuffles follows from a z threshold and a window count, which a pass over
 * the target's record lengths can give.
 */
#include "fasta/nullqueries.h"

#include <algorithm>
#include <cmath>

#include "fasta/fasta.h"
#include "fasta/kmercount.h"
#include "fasta/normaltail.h"
#include "fasta/shuffle.h"
#include "fasta/windowstream.h"

std::vector<bool> AddShuffledQueries(std::vector<std::unique_ptr<FastaQuery>>& queries, uint32_t shuffles,
                                     uint64_t seed, const QuerySettings& s) {
    // Fixed before the list grows, so the shuffles appended below are not shuffled in turn.
    const size_t n = queries.size();
    std::vector<bool> self(n, shuffles > 0);
    for (size_t q = 0; q < n; ++q) {
        // Taken out even when shuffles is 0, so no query keeps its bases after this call.
        std::string bases = std::move(queries[q]->bases);
        queries[q]->bases = std::string();
        // The query as a shuffle writes it: bases in upper case, other bytes as they are.
        std::string upper(bases);
        std::vector<uint8_t> codes(bases.size());
        EncodeBases(bases.data(), bases.size(), codes.data());
        for (size_t j = 0; j < upper.size(); ++j)
            if (codes[j] != kNotBase) upper[j] = "ACGT"[codes[j]];
        for (uint32_t i = 0; i < shuffles; ++i) {
            const std::string shuffled = DinucleotideShuffle(bases, seed, i);
            // One differing shuffle clears the flag for good.
            if (shuffled != upper) self[q] = false;
            AddQuery(queries, QueryFromBases(queries[q]->name, queries[q]->line, shuffled, s));
        }
    }
    return self;
}

uint64_t ShufflesFor(double minZ, uint64_t windows) {
    // With minZ 0 the tail is 0.5, so 8 windows need 20 / 8 = 2.5, rounded up to 3.
    const double need = 10 / UpperTailP(minZ) / (double)std::max<uint64_t>(windows, 1);
    // Also catches infinity, when the tail underflows to 0; converting that to an integer would be
    // undefined.
    return need >= 1e18 ? UINT64_MAX : (uint64_t)std::ceil(need);
}

uint64_t CountTargetWindows(const char* program, const std::string& path, uint64_t W, uint64_t S, bool endWindow,
                            uint64_t enough) {
    FastaReader in;
    OpenFasta(in, program, path);
    FastaRecord rec;
    std::string piece;
    uint64_t windows = 0;
    // Tested between records only, so the result can exceed enough.
    while (windows < enough && StartFastaRecord(in, rec)) {
        uint64_t length = 0;
        bool more = true;
        while (more) {
            piece.clear();
            more = ReadFastaBases(in, piece, size_t(1) << 20);
            length += piece.size();
        }
        windows += RecordWindows(length, W, S, endWindow);
    }
    return windows;
}
