// The full Genome fill: construction, where the counts land, normalisation with its zero-total
// rule, and the stationary distribution with the derived matrices.
#include "src/genome.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char kWarning[] = "Warning: Some row in P has sum = 0\n";

// Fills g and returns what the fill wrote to standard error.
std::string Fill(Genome& g, std::vector<int> counts) {
    testing::internal::CaptureStderr();
    g.ReadCounts(counts.data());
    return testing::internal::GetCapturedStderr();
}

int Contexts(const Genome& g) { return 1 << (2 * g.morder); }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Genome, ConstructionGivesAnEmptyModel) {
    for (int order : {1, 2, 3}) {
        SCOPED_TRACE(order);
        Genome g(order);
        EXPECT_FALSE(g.valid);
        EXPECT_EQ(g.morder, order);
        EXPECT_EQ(g.Order(), order);
        EXPECT_EQ(g.numChrom, 0);
        const int S = Contexts(g);
        for (int s = 0; s < S; ++s) {
            EXPECT_EQ(g.p[s], 0.0);
            for (int t = 0; t < S; ++t) {
                EXPECT_EQ(g.P[s][t], 0.0);
                EXPECT_EQ(g.Q[s][t], 0.0);
                EXPECT_EQ(g.QP[s][t], 0.0);
                EXPECT_EQ(g.QPPQ[s][t], 0.0);
                EXPECT_EQ(g.PTmp[s][t], 0);
            }
        }
    }
}

TEST(Genome, OrdersBelowOneAreBuiltButNeverFilled) {
    // Order 0 has one context, negative orders none; the scorers construct such models in
    // letter mode. A fill changes nothing.
    Genome zero(0);
    EXPECT_EQ(zero.p[0], 0.0);
    EXPECT_EQ(zero.P[0][0], 0.0);
    std::vector<int> counts(4, 3);
    EXPECT_EQ(Fill(zero, counts), "");
    EXPECT_FALSE(zero.valid);
    EXPECT_EQ(zero.PTmp[0][0], 0);
    Genome negative(-2);
    EXPECT_EQ(Fill(negative, counts), "");
    EXPECT_FALSE(negative.valid);
}

TEST(Genome, CountsLandOnTheTransitionTheyName) {
    // Order 2: word i goes to PTmp[i / 4][i mod 16]; ACG (index 6) is the move from AC to CG.
    Genome g(2);
    std::vector<int> counts(64);
    for (int i = 0; i < 64; ++i) counts[i] = i + 1;
    EXPECT_EQ(Fill(g, counts), "");
    EXPECT_EQ(g.PTmp[1][6], 7);
    for (int s = 0; s < 16; ++s)
        for (int t = 0; t < 16; ++t) {
            const bool successor = t / 4 == s % 4;
            const int64_t want = successor ? counts[s * 4 + t % 4] : 0;
            EXPECT_EQ(g.PTmp[s][t], want) << s << "->" << t;
            const double total = 4.0 * (s * 4) + 10.0;  // (4s+1) + ... + (4s+4)
            EXPECT_EQ(g.P[s][t], successor ? (double)want / total : 0.0) << s << "->" << t;
        }
}

TEST(Genome, UniformCountsGiveTheUniformChain) {
    // All counts 1: P and p are uniform over the possible moves; Q * P^morder and
    // Q * P * P * Q * P^(morder-1) both equal the matrix whose every row is p.
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        Genome g(order);
        const int S = Contexts(g);
        EXPECT_EQ(Fill(g, std::vector<int>(S * 4, 1)), "");
        EXPECT_TRUE(g.valid);
        for (int s = 0; s < S; ++s) {
            EXPECT_NEAR(g.p[s], 1.0 / S, 1e-15);
            for (int t = 0; t < S; ++t) {
                EXPECT_EQ(g.P[s][t], t / 4 == s % (S / 4) ? 0.25 : 0.0);
                EXPECT_NEAR(g.QP[s][t], 1.0 / S, 1e-14) << s << "," << t;
                EXPECT_NEAR(g.QPPQ[s][t], 1.0 / S, 1e-14) << s << "," << t;
                if (order == 1) {
                    EXPECT_NEAR(g.Q[s][t], s == t ? -0.5 : 0.5, 1e-15);
                }
            }
        }
    }
}

TEST(Genome, OrderOneWorkedExample) {
    Genome g(1);
    EXPECT_EQ(Fill(g, {3, 1, 0, 0, 1, 1, 2, 0, 0, 0, 1, 1, 2, 0, 0, 2}), "");
    EXPECT_TRUE(g.valid);
    const double P[4][4] = {
        {0.75, 0.25, 0, 0}, {0.25, 0.25, 0.5, 0}, {0, 0, 0.5, 0.5}, {0.5, 0, 0, 0.5}};
    const double p[4] = {0.5, 1.0 / 6, 1.0 / 6, 1.0 / 6};
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(g.p[s], p[s], 1e-15);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(g.P[s][t], P[s][t]);
    }
    // Q is the inverse of P - I + Pi.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += g.Q[i][k] * ((g.P[k][j] - (k == j)) + g.p[j]);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-13);
        }
}

TEST(Genome, InvalidFillKeepsLaterRowsAndAValidFillLeavesNoTrace) {
    const std::vector<int> uniform(16, 1);
    const std::vector<int> zeroC = {2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 5, 0, 0, 5};
    const std::vector<int> worked = {3, 1, 0, 0, 1, 1, 2, 0, 0, 0, 1, 1, 2, 0, 0, 2};
    Genome g(1);
    Fill(g, uniform);
    EXPECT_EQ(Fill(g, zeroC), kWarning);
    EXPECT_FALSE(g.valid);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(g.P[0][t], t < 2 ? 0.5 : 0.0);
        for (int s = 1; s < 4; ++s) EXPECT_EQ(g.P[s][t], 0.25) << s;  // rows G and T too
        for (int s = 0; s < 4; ++s) EXPECT_EQ(g.PTmp[s][t], zeroC[s * 4 + t]);
    }
    // p comes from this mixed P: row A moves to A or C, the other rows are uniform.
    double sum = 0;
    for (int t = 0; t < 4; ++t) sum += g.p[t];
    EXPECT_NEAR(sum, 1.0, 1e-14);
    EXPECT_NEAR(g.p[0], 1.0 / 3, 1e-14);  // p0 = p0/2 + (1 - p0)/4

    EXPECT_EQ(Fill(g, worked), "");
    EXPECT_TRUE(g.valid);
    Genome fresh(1);
    Fill(fresh, worked);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(SameBits(g.p[s], fresh.p[s])) << s;
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(g.PTmp[s][t], fresh.PTmp[s][t]);
            EXPECT_TRUE(SameBits(g.P[s][t], fresh.P[s][t])) << s << "," << t;
            EXPECT_TRUE(SameBits(g.Q[s][t], fresh.Q[s][t])) << s << "," << t;
            EXPECT_TRUE(SameBits(g.QP[s][t], fresh.QP[s][t])) << s << "," << t;
            EXPECT_TRUE(SameBits(g.QPPQ[s][t], fresh.QPPQ[s][t])) << s << "," << t;
        }
    }
}

TEST(Genome, NormalisationDividesByTheSignedTotal) {
    // Totals are 64-bit sums: four INT_MAX counts do not overflow. Negative counts are divided
    // like any others; a negative total makes the zero cells -0.0, possible moves or not.
    Genome g(2);
    std::vector<int> counts(64, 1);
    for (int c = 0; c < 4; ++c) counts[c] = 2147483647;
    counts[4] = -3;  // context AC: -3, -1, 0, 0, total -4
    counts[5] = -1;
    counts[6] = 0;
    counts[7] = 0;
    EXPECT_EQ(Fill(g, counts), "");
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.P[0][0], 0.25);
    EXPECT_EQ(g.P[1][4], 0.75);
    EXPECT_EQ(g.P[1][5], 0.25);
    EXPECT_TRUE(SameBits(g.P[1][6], -0.0));  // possible move, count 0
    EXPECT_TRUE(SameBits(g.P[1][0], -0.0));  // impossible move
    EXPECT_TRUE(SameBits(g.P[2][0], 0.0));
}

TEST(Genome, ZeroTotalIsReportedOncePerFill) {
    // Several zero-total contexts, and a row whose counts cancel to 0: one warning, and
    // normalisation stops at the first of them.
    Genome g(2);
    std::vector<int> counts(64, 2);
    counts[5 * 4 + 0] = 3;  // context CC: 3, -3, 0, 0 -> total 0
    counts[5 * 4 + 1] = -3;
    counts[5 * 4 + 2] = 0;
    counts[5 * 4 + 3] = 0;
    for (int c = 0; c < 4; ++c) counts[9 * 4 + c] = 0;
    EXPECT_EQ(Fill(g, counts), kWarning);
    EXPECT_FALSE(g.valid);
    for (int s = 0; s < 16; ++s)
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(g.P[s][t], s < 5 && t / 4 == s % 4 ? 0.25 : 0.0) << s << "," << t;
}

}  // namespace
