// The indexed pair search against the pair-by-pair comparison in its plain form.
#include "regions/overlapindex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "regions/overlap.h"
#include "regions/regionfile.h"
#include "test_util.h"

namespace {

// Console lines and actions of a search, as one string each.
struct Output {
    std::string console, actions;
    bool operator==(const Output& o) const { return console == o.console && actions == o.actions; }
};

template <typename F>
Output Capture(F body) {
    char *c = nullptr, *a = nullptr;
    size_t cl = 0, al = 0;
    FILE* con = open_memstream(&c, &cl);
    FILE* act = open_memstream(&a, &al);
    body(con, act);
    std::fclose(con);
    std::fclose(act);
    Output o{std::string(c, cl), std::string(a, al)};
    std::free(c);
    std::free(a);
    return o;
}

// Every pair in order, compared in the plain form (fresh reverse complements, quadratic overlap,
// four placements, five with both strands).
Output PlainOutput(const std::vector<std::string>& seqs, float factor, bool bothStrands = false) {
    return Capture([&](FILE* con, FILE* act) {
        for (size_t l = 0; l < seqs.size(); ++l)
            for (size_t m = l + 1; m < seqs.size(); ++m) {
                const PairVerdict v =
                    ComparePlacementsPlain(seqs[l].c_str(), seqs[m].c_str(), factor, bothStrands);
                if (v.qualifies)
                    WritePairAction(con, act, static_cast<int>(l), static_cast<int>(seqs[l].size()),
                                    static_cast<int>(m), static_cast<int>(seqs[m].size()), v);
            }
    });
}

Output SearchOutput(const std::vector<std::string>& seqs, float factor, PairSearch search,
                    bool bothStrands = false, uint32_t keyLength = 16,
                    OverlapIndexStats* stats = nullptr) {
    PairSearchSettings settings;
    settings.search = search;
    settings.bothStrands = bothStrands;
    settings.keyLength = keyLength;
    return Capture(
        [&](FILE* con, FILE* act) { FindOverlappingPairs(seqs, factor, settings, con, act, stats); });
}

// A set of regions full of what makes overlaps hard: planted suffix/prefix overlaps in both
// orientations and both index orders, identical regions, regions contained at the start of
// others, self-reverse-complementary regions, runs of one base and short tandem repeats.
std::vector<std::string> RandomSet(std::mt19937& rng, size_t count, size_t maxLength) {
    std::vector<std::string> seqs;
    auto len = [&](size_t lo) { return lo + rng() % (maxLength - lo + 1); };
    auto pick = [&]() -> const std::string& { return seqs[rng() % seqs.size()]; };
    while (seqs.size() < count) {
        const int kind = seqs.empty() ? 0 : static_cast<int>(rng() % 10);
        std::string s;
        switch (kind) {
            case 0: s = RandomCoded(rng, len(0), 1 + rng() % 4); break;
            case 1: {  // starts with a suffix of an earlier region
                const std::string& a = pick();
                s = a.substr(a.empty() ? 0 : rng() % a.size()) + RandomCoded(rng, rng() % 12);
                break;
            }
            case 2: {  // ends with the reverse complement of a suffix of an earlier region
                const std::string& a = pick();
                s = RandomCoded(rng, rng() % 12) +
                    ReverseComplement(a.substr(a.empty() ? 0 : rng() % a.size()));
                break;
            }
            case 3: {  // ends with a prefix of an earlier region
                const std::string& a = pick();
                s = RandomCoded(rng, rng() % 12) + a.substr(0, a.empty() ? 0 : rng() % a.size());
                break;
            }
            case 4: s = pick(); break;                              // identical
            case 5: s = ReverseComplement(pick()); break;           // reverse complement
            case 6: s = pick().substr(0, rng() % (maxLength + 1));  // start of another
                break;
            case 7: {  // its own reverse complement
                const std::string half = RandomCoded(rng, len(0) / 2, 1 + rng() % 4);
                s = half + ReverseComplement(half);
                break;
            }
            case 8: s = std::string(len(1), static_cast<char>('0' + rng() % 4)); break;  // a run
            default: {  // a tandem repeat with a random head or tail
                const std::string unit = RandomCoded(rng, 1 + rng() % 3);
                while (s.size() < len(1)) s += unit;
                if (rng() % 2) s = RandomCoded(rng, rng() % 4) + s;
                else s += RandomCoded(rng, rng() % 4);
                break;
            }
        }
        if (s.size() > maxLength) s.resize(maxLength);
        seqs.push_back(s);
    }
    return seqs;
}

const float kFactors[] = {0.0f, 0.5f, 0.7f, 0.9f, 1.0f, -0.5f, 0.05f, 0.3f, 0.99f, -0.0f};

}  // namespace

TEST(OverlapIndex, SameOutputAsThePlainPairByPairComparison) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::string> seqs = RandomSet(rng, 2 + rng() % 30, 1 + rng() % 40);
        for (bool both : {false, true})
            for (float f : kFactors) {
                const Output plain = PlainOutput(seqs, f, both);
                ASSERT_EQ(SearchOutput(seqs, f, PairSearch::Indexed, both), plain)
                    << "round " << round << " factor " << f << " both strands " << both;
                ASSERT_EQ(SearchOutput(seqs, f, PairSearch::Pairwise, both), plain)
                    << "round " << round << " factor " << f << " both strands " << both;
            }
    }
}

TEST(OverlapIndex, ShortKeysAndManyLevels) {
    // Keys of one to five bases: nearly every position hits, most k-mers are runs, and the
    // regions spread over many levels (short regions whose overlaps may be shorter than a key).
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const std::vector<std::string> seqs = RandomSet(rng, 2 + rng() % 25, 1 + rng() % 60);
        for (uint32_t key : {1u, 2u, 3u, 5u})
            for (float f : {0.05f, 0.3f, 0.5f, 0.9f}) {
                const bool both = (round + key) % 2 == 1;
                ASSERT_EQ(SearchOutput(seqs, f, PairSearch::Indexed, both, key),
                          PlainOutput(seqs, f, both))
                    << "round " << round << " key " << key << " factor " << f;
            }
    }
}

TEST(OverlapIndex, DenseAndRunRichSets) {
    // Regions cut from one short random genome, in both orientations (nearly every pair
    // overlaps), and regions that start or end with long runs of A or T.
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        const std::string genome = RandomCoded(rng, 600 + rng() % 600);
        std::vector<std::string> seqs;
        for (int i = 0; i < 60; ++i) {
            const size_t len = 60 + rng() % 200;
            if (round % 2 == 0) {
                const size_t start = rng() % (genome.size() - len);
                const std::string s = genome.substr(start, len);
                seqs.push_back(rng() % 2 ? ReverseComplement(s) : s);
            } else {
                const size_t run = len * (60 + rng() % 41) / 100;
                const std::string body(run, rng() % 2 ? '0' : '3');
                const std::string rest = RandomCoded(rng, len - run);
                seqs.push_back(i % 3 == 0 ? RandomCoded(rng, len)
                                          : (rng() % 2 ? body + rest : rest + body));
            }
        }
        for (bool both : {false, true})
            for (float f : {0.3f, 0.5f, 0.8f}) {
                const Output plain = PlainOutput(seqs, f, both);
                EXPECT_FALSE(plain.console.empty());
                ASSERT_EQ(SearchOutput(seqs, f, PairSearch::Indexed, both), plain)
                    << "round " << round << " factor " << f << " both strands " << both;
            }
    }
}

TEST(OverlapIndex, RunsThatMeetCostAHitAPairNotOneALength) {
    // Runs of 1,000 to 3,000 bases at region ends overlap each other at every length up to the
    // shorter run; the search must settle each pair and placement with about one hit.
    std::mt19937 rng(3);
    std::vector<std::string> seqs;
    for (int i = 0; i < 40; ++i) {
        const std::string run(1000 + rng() % 2000, i % 4 == 0 ? '3' : '0');
        const std::string flank = RandomCoded(rng, 20 + rng() % 40);
        seqs.push_back(i % 2 ? run + flank : flank + run);
    }
    OverlapIndexStats stats;
    const Output indexed = SearchOutput(seqs, 0.5f, PairSearch::Indexed, true, 16, &stats);
    EXPECT_EQ(indexed, SearchOutput(seqs, 0.5f, PairSearch::Pairwise, true));
    EXPECT_GT(stats.pairs, 100u);
    EXPECT_LE(stats.hits, 4 * stats.pairs);
}

TEST(OverlapIndex, LongRegionsAndLowComplexity) {
    // Long runs and repeats: many depths, overlaps found at every border length.
    std::mt19937 rng(11);
    std::vector<std::string> seqs;
    for (int k = 0; k < 12; ++k) {
        const size_t n = 3000 + rng() % 6000;
        switch (k % 4) {
            case 0: seqs.push_back(std::string(n, '0')); break;
            case 1: seqs.push_back(std::string(n, '3')); break;
            case 2: {
                std::string s;
                while (s.size() < n) s += "01";
                seqs.push_back(s);
                break;
            }
            default: seqs.push_back(RandomCoded(rng, n / 2) + std::string(n / 2, '0')); break;
        }
    }
    for (bool both : {false, true})
        for (float f : {0.5f, 0.9f, 0.1f}) {
            // The linear comparison, itself held against the plain form elsewhere, as the reference.
            const Output pairwise = SearchOutput(seqs, f, PairSearch::Pairwise, both);
            EXPECT_EQ(SearchOutput(seqs, f, PairSearch::Indexed, both), pairwise);
            EXPECT_FALSE(pairwise.console.empty());
        }
}

TEST(OverlapIndex, FactorsWithoutQualifyingPairs) {
    const std::vector<std::string> seqs = {Code("AAAA"), Code("AAAA"), Code("TTTT"), ""};
    for (float f : {1.0f, 1.5f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        OverlapIndexStats stats;
        EXPECT_EQ(SearchOutput(seqs, f, PairSearch::Indexed, true, 16, &stats),
                  PlainOutput(seqs, f, true));
        EXPECT_EQ(stats.keys, 0u);
        EXPECT_TRUE(PlainOutput(seqs, f).console.empty());
    }
    // Minus infinity: every pair of non-empty regions qualifies, as with any negative factor.
    const float minusInf = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(SearchOutput(seqs, minusInf, PairSearch::Indexed), PlainOutput(seqs, minusInf));
    EXPECT_EQ(SearchOutput(seqs, -1.0f, PairSearch::Indexed), PlainOutput(seqs, minusInf));
}
