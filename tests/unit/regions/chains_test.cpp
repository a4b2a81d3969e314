// Chains of overlapping regions (regionmerge --chains).
#include "regions/chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "regions/chainoutput.h"
#include "regions/regionfile.h"
#include "test_util.h"

namespace {

Action Merge(long long r1, long long r2, char o1, char o2, long long overlap) {
    Action a;
    a.kind = ActionKind::Merge;
    a.region1 = r1;
    a.region2 = r2;
    a.orientation1 = o1;
    a.orientation2 = o2;
    a.overlap = overlap;
    return a;
}

std::string Links(const Chain& chain) {
    std::string s;
    for (const ChainLink& l : chain)
        s += std::to_string(l.region) + (l.reversed ? "r" : "f") + std::to_string(l.overlap) + " ";
    return s;
}

}  // namespace

// A chain entered at its lowest region reverse complemented is turned, so that region is as read.
TEST(FindChains, OrientedAsItsLowestRegionIsRead) {
    const std::string x = Code("ACGTTGCAAGGT");
    // region 1 = x[0, 8) as read, region 0 = x[4, 12) reverse complemented: "1 0 f r 4".
    const std::vector<std::string> seqs = {ReverseComplement(x.substr(4)), x.substr(0, 8)};
    std::vector<Chain> chains;
    ChainCounts counts;
    ASSERT_TRUE(FindChains({Merge(1, 0, 'f', 'r', 4)}, seqs, chains, counts).ok);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(Links(chains[0]), "0f0 1r4 ");
    EXPECT_EQ(ChainSequence(chains[0], seqs), ReverseComplement(x));
    EXPECT_EQ(ChainHeader(chains[0], {"zero", "one"}),
              "> Chain of zero (f) and one (r) with overlap 4\n");
}

TEST(FindChains, EachEndJoinedOnceLongestFirstTiesInFileOrder) {
    // Region 0's end meets the starts of 1, 2 and 3 over 3, 5 and 5 bases.
    const std::string a = Code("GGGGACGTA");
    const std::vector<std::string> seqs = {a, Code("GTATT"), Code("ACGTACC"), Code("ACGTAAA")};
    std::vector<Chain> chains;
    ChainCounts counts;
    ASSERT_TRUE(FindChains({Merge(0, 1, 'f', 'f', 3), Merge(0, 2, 'f', 'f', 5),
                            Merge(0, 3, 'f', 'f', 5)},
                           seqs, chains, counts)
                    .ok);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(Links(chains[0]), "0f0 2f5 ");
    EXPECT_EQ(counts.junctions, 1u);
    EXPECT_EQ(counts.passedOver, 2u);
}

TEST(FindChains, MirrorImagesCycleAndRefusals) {
    // Four pieces of a circle; the junction 1-2 is the weakest and is cut.
    const std::string z = Code("ACGGTCAATGCCTAGTTACGAGCT");  // 24 bases, read as a circle
    const std::string zz = z + z;
    const std::vector<std::string> seqs = {zz.substr(0, 9), zz.substr(6, 9), zz.substr(13, 9),
                                           ReverseComplement(zz.substr(18, 10))};
    // Overlaps: 0-1: 3, 1-2: 2, 2-3: 4, 3-0: 4 (the fourth piece ends at base 28 = 4).
    const std::vector<Action> actions = {
        Merge(0, 1, 'f', 'f', 3), Merge(1, 2, 'f', 'f', 2), Merge(2, 3, 'f', 'r', 4),
        Merge(3, 0, 'r', 'f', 4), Merge(0, 3, 'r', 'f', 4) /* the mirror of the one before */};
    std::vector<Chain> chains;
    ChainCounts counts;
    ASSERT_TRUE(FindChains(actions, seqs, chains, counts).ok);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(Links(chains[0]), "2f0 3r4 0f4 1f3 ");
    EXPECT_EQ(ChainSequence(chains[0], seqs), zz.substr(13, 26));  // bases 13 to 38 of the circle
    EXPECT_EQ(counts.cycleCuts, 1u);
    EXPECT_EQ(counts.repeated, 1u);

    // A region named by a removal joins nothing; a junction that does not hold is refused.
    Action removal;
    removal.region1 = 3;
    ASSERT_TRUE(FindChains({actions[0], actions[2], removal}, seqs, chains, counts).ok);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(Links(chains[0]), "0f0 1f3 ");
    EXPECT_EQ(counts.unusable, 1u);
    const ActionResult bad = FindChains({Merge(0, 1, 'f', 'f', 4)}, seqs, chains, counts);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "Found inconsistency between specs file and regions\nAborting...\n");
}

// Random sequences cut into pieces with rising starts and ends, each piece turned or not, the
// junctions of neighbours given in random order, some as their mirror images: every sequence
// comes back whole, as its lowest-indexed piece is read.
TEST(FindChains, RandomPiecesRebuildTheirSequences) {
    std::mt19937 rng(28);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> wholes, seqs;
        struct Piece { size_t whole, start, end; bool turned; };
        std::vector<Piece> pieces;
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int w = 0; w < count; ++w) {
            wholes.push_back(RandomCoded(rng, 200 + rng() % 400));
            size_t start = 0, end = 0;
            for (;;) {
                end = std::min(std::max(start + 40 + rng() % 60, end + 5), wholes[w].size());
                pieces.push_back({size_t(w), start, end, rng() % 3 == 0});
                if (end == wholes[w].size()) break;
                start = end - 10 - rng() % 20;
            }
        }
        std::vector<size_t> order(pieces.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);  // order[k]: the piece at index k
        std::vector<size_t> indexOf(pieces.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const Piece& p = pieces[order[k]];
            indexOf[order[k]] = k;
            const std::string s = wholes[p.whole].substr(p.start, p.end - p.start);
            seqs.push_back(p.turned ? ReverseComplement(s) : s);
        }
        std::vector<Action> actions;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            const Piece &p = pieces[i], &q = pieces[i + 1];
            if (p.whole != q.whole) continue;
            const long long d = static_cast<long long>(p.end - q.start);
            const char o1 = p.turned ? 'r' : 'f', o2 = q.turned ? 'r' : 'f';
            actions.push_back(Merge(indexOf[i], indexOf[i + 1], o1, o2, d));
            if (rng() % 2) actions.push_back(Merge(indexOf[i + 1], indexOf[i], o2 == 'f' ? 'r' : 'f',
                                                   o1 == 'f' ? 'r' : 'f', d));
        }
        std::shuffle(actions.begin(), actions.end(), rng);
        std::vector<Chain> chains;
        ChainCounts counts;
        ASSERT_TRUE(FindChains(actions, seqs, chains, counts).ok);
        EXPECT_EQ(counts.passedOver + counts.cycleCuts, 0u);
        std::vector<std::string> got, want;
        for (const Chain& c : chains) got.push_back(ChainSequence(c, seqs));
        for (size_t w = 0; w < wholes.size(); ++w) {
            size_t lowest = seqs.size();
            bool turned = false;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].whole == w && indexOf[i] < lowest) {
                    lowest = indexOf[i];
                    turned = pieces[i].turned;
                }
            // A sequence cut into one piece is no chain.
            bool alone = true;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].whole == w && indexOf[i] != lowest) alone = false;
            if (!alone) want.push_back(turned ? ReverseComplement(wholes[w]) : wholes[w]);
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "round " << round;
    }
}
