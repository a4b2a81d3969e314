#include "fasta/trackoutput.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/unit/fasta/scratch.h"

namespace {

// Writes random pieces to the tracks of `queries` queries, spooling a run whenever `runBytes`
// are pending, and checks that the file holds every track whole, in query order.
void CheckTracks(size_t queries, size_t runBytes, unsigned seed) {
    const std::string path = ScratchDir() + "/out.bg";
    std::vector<std::string> headers, want(queries);
    for (size_t q = 0; q < queries; ++q) headers.push_back("track " + std::to_string(q) + "\n");
    TrackOutput t;
    OpenTracks(t, "test", path, headers);
    t.runBytes = runBytes;
    std::mt19937 rng(seed);
    for (int batch = 0; batch < 40; ++batch) {
        for (size_t q = 0; q < queries; ++q) {
            std::string text;
            const int lines = (int)(rng() % 4);  // also batches with nothing for a query
            for (int i = 0; i < lines; ++i)
                text += "q" + std::to_string(q) + "\t" + std::to_string(batch) + "\t" + std::to_string(rng() % 1000) + "\n";
            WriteTrack(t, q, text);
            want[q] += text;
        }
    }
    FinishTracks(t);
    std::string expected;
    for (size_t q = 0; q < queries; ++q) expected += headers[q] + want[q];
    EXPECT_EQ(ReadWhole(path), expected) << queries << " queries, runs of " << runBytes << " bytes";
}

TEST(TrackOutput, EveryTrackWholeInQueryOrderWhateverTheRuns) {
    const struct {
        size_t queries, runBytes;
    } cases[] = {
        {1, 1},            // one track: no spool at all
        {2, 1},            // a run after every piece of text
        {5, 7},            // runs cut in the middle of a batch
        {17, 100},
        {300, 4096},       // more tracks than most runs hold text for
        {4, size_t(1) << 30},  // everything stays in memory until the end
    };
    unsigned seed = 1;
    for (const auto& c : cases) CheckTracks(c.queries, c.runBytes, seed++);
}

}  // namespace
