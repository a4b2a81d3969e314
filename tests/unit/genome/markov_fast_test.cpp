// The scorers' fast Markov fill held against the full Genome fill: the same valid, P bit for
// bit, p to 1e-12 relative, and the same singular stop, on random and hand-made count rows and
// on sequences of fills into one model (an invalid fill keeps rows of the earlier ones).
#include "src/markovmodel.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/genome.h"

namespace {

const char kWarning[] = "Warning: Some row in P has sum = 0\n";
const char kSingular[] = "Singular matrix in routine ludcmp\n";

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct FastFill {
    int firstZero;  // NormalizeMarkov's answer
    bool singular;  // MarkovSingular's answer
};

FastFill FillFast(MarkovModel& m, const std::vector<int>& counts) {
    FastFill f;
    f.firstZero = NormalizeMarkov(m, counts.data());
    StationaryMarkov(m);
    f.singular = MarkovSingular(m);
    return f;
}

// A Genome fill may end the process, so it is first run in a child on a copy-on-write image of
// the model: the exit status (-1 when killed by a signal) and what it wrote to standard output.
struct ChildFill {
    int status;
    std::string out;
    bool Stopped() const { return status == 1 && out == kSingular; }
    bool Completed() const { return status == 0 && out.empty(); }
};

ChildFill FillInChild(Genome& g, std::vector<int> counts) {
    int fd[2];
    if (pipe(fd) != 0) return {-2, "pipe failed"};
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        g.ReadCounts(counts.data());
        fflush(stdout);
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    char buf[256];
    ssize_t k;
    while ((k = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)k);
    close(fd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Fills g in this process; returns what the fill wrote to standard error.
std::string FillGenome(Genome& g, std::vector<int> counts) {
    testing::internal::CaptureStderr();
    g.ReadCounts(counts.data());
    return testing::internal::GetCapturedStderr();
}

// Within 1e-12 relative. Subnormal values (mass of a transient context that has all but
// drained away after 1024 steps) keep only a few digits in either computation, so two values
// that are both below the normal range count as equal.
bool CloseRelative(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    const double normal = std::numeric_limits<double>::min();
    if (std::fabs(a) < normal && std::fabs(b) < normal) return true;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

testing::AssertionResult SameModel(const Genome& g, const MarkovModel& m) {
    const int S = m.S;
    const int Q = S / 4;
    if (g.valid != m.valid)
        return testing::AssertionFailure() << "valid: Genome " << g.valid << ", fast " << m.valid;
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t) {
            if (t / 4 == s % Q) {
                const double fast = m.P4[(size_t)s * 4 + t % 4];
                if (!SameBits(g.P[s][t], fast))
                    return testing::AssertionFailure()
                           << "P[" << s << "][" << t << "] = " << g.P[s][t] << ", P4 has " << fast;
            } else if (g.P[s][t] != 0.0) {
                return testing::AssertionFailure()
                       << "impossible move P[" << s << "][" << t << "] = " << g.P[s][t];
            }
        }
    for (int t = 0; t < S; ++t)
        if (!CloseRelative(g.p[t], m.p[t]))
            return testing::AssertionFailure() << "p[" << t << "]: Genome " << g.p[t] << ", fast "
                                               << m.p[t];
    return testing::AssertionSuccess();
}

// One fill into both models; returns true when the fill ended the run (both agree on that).
bool FillBothAndCompare(Genome& g, MarkovModel& m, const std::vector<int>& counts) {
    const FastFill fast = FillFast(m, counts);
    const int S = m.S;
    if (fast.firstZero >= 0) {
        int64_t total = 0;
        for (int c = 0; c < 4; ++c) total += counts[(size_t)fast.firstZero * 4 + c];
        EXPECT_EQ(total, 0) << "context " << fast.firstZero;
    }
    for (int s = 0; s < (fast.firstZero >= 0 ? fast.firstZero : S); ++s) {
        int64_t total = 0;
        for (int c = 0; c < 4; ++c) total += counts[(size_t)s * 4 + c];
        EXPECT_NE(total, 0) << "context " << s << " comes before the reported zero total";
    }
    // A valid fill cannot stop: every row of P sums to 1 and so does p, so every row of
    // P - I + Pi sums to 1. Other fills are first tried in a child, since they may end the run.
    bool nonnegative = true;
    for (int c : counts) nonnegative = nonnegative && c >= 0;
    if (fast.firstZero < 0 && nonnegative) {
        EXPECT_FALSE(fast.singular) << "MarkovSingular on a valid fill";
    } else {
        const ChildFill child = FillInChild(g, counts);
        EXPECT_TRUE(child.Stopped() || child.Completed())
            << "status " << child.status << ", output '" << child.out << "'";
        EXPECT_EQ(child.Stopped(), fast.singular) << "MarkovSingular disagrees with the inversion";
        if (!child.Completed()) return true;
    }
    EXPECT_EQ(FillGenome(g, counts), fast.firstZero >= 0 ? kWarning : "");
    EXPECT_TRUE(SameModel(g, m));
    return false;
}

enum class Kind { Dense, DenseWithZeros, Sparse, PlantedZeroRow, Deterministic };

std::vector<int> RandomCounts(std::mt19937& rng, int order, Kind kind) {
    const int S = 1 << (2 * order);
    std::vector<int> counts((size_t)S * 4, 0);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    auto upTo = [&](int hi) { return std::uniform_int_distribution<int>(1, hi)(rng); };
    switch (kind) {
        case Kind::Dense:
            for (int& c : counts) c = upTo(1000);
            break;
        case Kind::DenseWithZeros:
            for (int& c : counts) c = u01(rng) < 0.3 ? 0 : upTo(50);
            break;
        case Kind::Sparse:
            for (int& c : counts) c = u01(rng) < 0.75 ? 0 : upTo(9);
            break;
        case Kind::PlantedZeroRow: {
            for (int& c : counts) c = upTo(20);
            const int z = std::uniform_int_distribution<int>(0, S - 1)(rng);
            for (int c = 0; c < 4; ++c) counts[(size_t)z * 4 + c] = 0;
            break;
        }
        case Kind::Deterministic: {
            // One move per context (homopolymers often to themselves) and one context without
            // counts in the upper half: on a fresh model the mass can drain away into the rows
            // never filled and leave a pure self-loop row, which is what stops the inversion.
            const int z = std::uniform_int_distribution<int>(S / 2, S - 1)(rng);
            for (int s = 0; s < S; ++s) {
                if (s == z) continue;
                const bool homopolymer = s % (S / 4) * 4 + s % 4 == s;
                const int c = homopolymer && u01(rng) < 0.6 ? s % 4 : upTo(4) - 1;
                counts[(size_t)s * 4 + c] = upTo(9);
            }
            break;
        }
    }
    return counts;
}

TEST(MarkovFast, RandomFillSequencesMatchTheFullFill) {
    const Kind kinds[] = {Kind::Dense, Kind::DenseWithZeros, Kind::Sparse, Kind::PlantedZeroRow,
                          Kind::Deterministic};
    int fills = 0, invalid = 0, stops = 0;
    for (int order = 1; order <= 3; ++order) {
        for (int seed = 0; seed < 30; ++seed) {
            SCOPED_TRACE("order " + std::to_string(order) + ", seed " + std::to_string(seed));
            std::mt19937 rng(1000u * (unsigned)order + (unsigned)seed);
            Genome g(order);
            MarkovModel m;
            InitMarkovModel(m, order);
            for (int step = 0; step < 6; ++step) {
                const Kind kind = kinds[std::uniform_int_distribution<int>(0, 4)(rng)];
                const std::vector<int> counts = RandomCounts(rng, order, kind);
                ++fills;
                const bool stopped = FillBothAndCompare(g, m, counts);
                if (!m.valid) ++invalid;
                if (stopped) {
                    ++stops;  // the run would end here
                    break;
                }
                if (testing::Test::HasFailure()) return;
            }
        }
    }
    // The mix must really exercise invalid fills and the stop.
    EXPECT_GT(invalid, fills / 10);
    EXPECT_GT(stops, 2);
}

TEST(MarkovFast, HandMadeFillSequences) {
    const std::vector<int> uniform1(16, 1);
    // Order 1, fresh model: A moves to G, C only to itself, G has no counts. The mass leaves
    // through G, p is 0 everywhere, and row C of P - I + Pi is all zero.
    const std::vector<int> drainWithSelfLoop = {0, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    // The same drain without a pure self-loop row: p is 0 everywhere, but no row vanishes.
    const std::vector<int> drainNoSelfLoop = {0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    // Order 2: AA -> AT -> TT (never filled), CC only to itself, CG has no counts.
    std::vector<int> drainOrder2(64, 1);
    for (int s = 0; s < 7; ++s)
        for (int c = 0; c < 4; ++c) drainOrder2[s * 4 + c] = 0;
    drainOrder2[0 * 4 + 3] = 2;  // AAT
    drainOrder2[1 * 4 + 0] = 1;  // ACA
    drainOrder2[2 * 4 + 2] = 5;  // AGG
    drainOrder2[3 * 4 + 3] = 1;  // ATT
    drainOrder2[4 * 4 + 1] = 7;  // CAC
    drainOrder2[5 * 4 + 1] = 3;  // CCC
    // Order 1 in two fills: the first leaves C a pure self-loop and G, T empty without a stop;
    // the second (A to G, C without counts) drains the mass, and the kept row C stops it.
    const std::vector<int> keepSelfLoop = {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<int> drainIntoKept = {0, 0, 1, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    const std::vector<int> zeroC = {2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 5, 0, 0, 5};
    // Order 2 with 64-bit totals and negative totals (the zero cells become -0.0).
    std::vector<int> signedCounts(64, 1);
    for (int c = 0; c < 4; ++c) signedCounts[c] = 2147483647;
    signedCounts[4] = -3;
    signedCounts[5] = -1;
    signedCounts[6] = 0;
    signedCounts[7] = 0;
    for (int c = 0; c < 4; ++c) signedCounts[9 * 4 + c] = -5 + c;  // -5, -4, -3, -2

    struct Case {
        const char* name;
        int order;
        std::vector<std::vector<int>> fills;
        bool lastStops;
    } cases[] = {
        {"drain into a pure self-loop", 1, {drainWithSelfLoop}, true},
        {"drain without a self-loop", 1, {drainNoSelfLoop}, false},
        {"drain, order 2", 2, {drainOrder2}, true},
        {"all counts zero", 2, {std::vector<int>(64, 0)}, false},
        {"stop on rows kept from the earlier fill", 1, {keepSelfLoop, drainIntoKept}, true},
        {"invalid after valid keeps the valid rows", 1, {uniform1, zeroC, uniform1}, false},
        {"rows kept from a valid fill hold the mass", 1, {uniform1, drainWithSelfLoop}, false},
        {"signed counts", 2, {signedCounts}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Genome g(c.order);
        MarkovModel m;
        InitMarkovModel(m, c.order);
        for (size_t i = 0; i + 1 < c.fills.size(); ++i) {
            EXPECT_FALSE(FillBothAndCompare(g, m, c.fills[i])) << "fill " << i << " stopped";
        }
        const std::vector<int>& last = c.fills.back();
        if (!c.lastStops) {
            EXPECT_FALSE(FillBothAndCompare(g, m, last));
        } else {
            EXPECT_TRUE(FillFast(m, last).singular);
            std::vector<int> counts = last;
            EXPECT_EXIT(
                {
                    fflush(stdout);
                    const int devnull = open("/dev/null", O_WRONLY);
                    dup2(2, 1);  // what the test reads is the fill's standard output alone
                    dup2(devnull, 2);
                    g.ReadCounts(counts.data());
                },
                testing::ExitedWithCode(1), std::string("^") + kSingular + "$");
        }
    }
}

// Plain stepping for the distribution: every context s hands its mass to its four successors,
// added into sums that start at 0.0 in increasing s.
std::vector<double> PlainStepping(const MarkovModel& m) {
    const int S = m.S;
    const int Q = S / 4;
    std::vector<double> q(S, 0.0), next(S);
    q[0] = 1.0;
    for (int step = 0; step < 1024; ++step) {
        std::fill(next.begin(), next.end(), 0.0);
        for (int s = 0; s < S; ++s)
            for (int c = 0; c < 4; ++c) next[(s % Q) * 4 + c] += q[s] * m.P4[(size_t)s * 4 + c];
        q.swap(next);
    }
    return q;
}

TEST(MarkovFast, SteppingKernelEqualsPlainSteppingBitForBit) {
    // The kernel stops early once two steps give back the same distribution; that must not
    // change a bit. Random models up to the order 5 of the scorers (where the full fill is too
    // slow to compare against), and chains that cycle with periods 2, 3 and 4, after a
    // transient or not, or that grow without bound (negative counts) into infinities and NaN.
    struct Model {
        std::string name;
        int order;
        std::vector<int> counts;
    };
    std::vector<Model> models = {
        {"2-cycle A C", 1, {0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"3-cycle A C G", 1, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1}},
        {"4-cycle A C G T", 1, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"A, then 2-cycle C G", 1, {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1}},
        {"2-cycle A C leaking into 2-cycle G T", 1, {0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
        {"growing", 1, {5, -4, 0, 0, 0, 3, -1, 0, 1, 1, -3, 2, 0, 0, 0, 1}},
    };
    {
        // Order 2: AA -> AC, then AC -> CG -> GA -> AC.
        std::vector<int> c(64, 1);
        for (int s : {0, 1, 6, 8})
            for (int k = 0; k < 4; ++k) c[s * 4 + k] = 0;
        c[0 * 4 + 1] = 1;  // AAC
        c[1 * 4 + 2] = 1;  // ACG
        c[6 * 4 + 0] = 1;  // CGA
        c[8 * 4 + 1] = 1;  // GAC
        models.push_back({"order 2, 3-cycle after AA", 2, c});
    }
    for (int order = 1; order <= 5; ++order) {
        std::mt19937 rng(77u + (unsigned)order);
        int n = 0;
        for (Kind kind : {Kind::Dense, Kind::DenseWithZeros, Kind::Sparse, Kind::Deterministic,
                          Kind::Deterministic})
            models.push_back({"order " + std::to_string(order) + " random " + std::to_string(n++),
                              order, RandomCounts(rng, order, kind)});
    }
    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        MarkovModel m;
        InitMarkovModel(m, model.order);
        NormalizeMarkov(m, model.counts.data());
        StationaryMarkov(m);
        const std::vector<double> want = PlainStepping(m);
        int differing = 0;
        for (int t = 0; t < m.S; ++t) differing += !SameBits(m.p[t], want[t]);
        EXPECT_EQ(differing, 0) << "p[0] " << m.p[0] << ", plainly " << want[0];
    }
}

// The period with which the rounded states of plain stepping repeat after 1024 steps (0: none
// up to 64).
int RoundedPeriod(const MarkovModel& m, std::vector<double> q) {
    const int S = m.S, Q = S / 4;
    std::vector<double> next(S);
    const std::vector<double> start = q;
    for (int period = 1; period <= 64; ++period) {
        std::fill(next.begin(), next.end(), 0.0);
        for (int s = 0; s < S; ++s)
            for (int c = 0; c < 4; ++c) next[(s % Q) * 4 + c] += q[s] * m.P4[(size_t)s * 4 + c];
        q.swap(next);
        if (std::memcmp(q.data(), start.data(), S * sizeof(double)) == 0) return period;
    }
    return 0;
}

TEST(MarkovFast, SteppingKernelEqualsPlainSteppingWhereRoundingCycles) {
    // Models of windows of 500 bases with a pseudocount of 1, as the scans build them: their
    // chains converge, but in about one window in twenty the rounded states then cycle with a
    // period of 3 or more, which the kernel jumps over. Every period must give the plain bits:
    // at the order 2 the chain first steps in registers and hands such cycles to the row kernel.
    std::mt19937 rng(2027);
    int periods[65] = {0}, longerAtOrder2 = 0;
    for (int order : {1, 2, 3}) {
        for (int trial = 0; trial < 1500; ++trial) {
            // Letters drawn with skewed frequencies, some windows almost of one letter.
            std::vector<double> freq(4);
            for (double& f : freq) f = std::uniform_real_distribution<double>(0.02, 1.0)(rng);
            std::discrete_distribution<int> letter(freq.begin(), freq.end());
            const int S = 1 << (2 * order);
            std::vector<int> counts((size_t)S * 4, 0);
            int word = 0;
            for (int i = 0; i < 500; ++i) {
                word = (word * 4 + letter(rng)) % (S * 4);
                if (i >= order) ++counts[(size_t)word];
            }
            MarkovModel m;
            InitMarkovModel(m, order);
            NormalizeMarkov(m, counts.data(), 1.0);
            StationaryMarkov(m);
            const std::vector<double> want = PlainStepping(m);
            int differing = 0;
            for (int t = 0; t < S; ++t) differing += !SameBits(m.p[t], want[t]);
            ASSERT_EQ(differing, 0) << "order " << order << ", trial " << trial;
            const int period = RoundedPeriod(m, want);
            ++periods[period];
            longerAtOrder2 += order == 2 && period >= 3;
        }
    }
    int longer = 0;
    for (int p = 3; p <= 64; ++p) longer += periods[p];
    EXPECT_GT(longer, 20) << "too few models whose rounded states cycle with a period of 3 or more";
    EXPECT_GT(longerAtOrder2, 5) << "too few at the order 2";
    EXPECT_GT(periods[1] + periods[2], 1000);
}

// P - I + Pi formed in full as the inversion sees it, and its zero-row test: a row vanishes
// when no entry has |entry| > 0.0 (NaN never does).
bool PlainSingular(const MarkovModel& m, const std::vector<double>& offCell) {
    const int S = m.S;
    const int Q = S / 4;
    for (int s = 0; s < S; ++s) {
        double big = 0.0;
        for (int t = 0; t < S; ++t) {
            const double P = t / 4 == s % Q ? m.P4[(size_t)s * 4 + t % 4] : offCell[s];
            const double entry = (P - (s == t ? 1.0 : 0.0)) + m.p[t];
            if (std::fabs(entry) > big) big = std::fabs(entry);
        }
        if (big == 0.0) return true;
    }
    return false;
}

TEST(MarkovFast, SingularTestEqualsTheFullZeroRowTest) {
    // Hand-set P4 and p with zeros of both signs, NaN, infinities and exact cancellations, the
    // cases that fills rarely reach. The impossible cells of a row are 0.0 or -0.0 (the sign of
    // its total); half of the rows are set up to cancel against p.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pValues[] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.0, nan, 1.0, 0.5, 0.25, -0.5, inf};
    const double pValuesDense[] = {0.0, -0.0, nan, 0.5, 0.25};
    int singular = 0, trials = 0;
    for (int order = 1; order <= 3; ++order) {
        std::mt19937 rng(5u + (unsigned)order);
        std::uniform_real_distribution<double> u01(0.0, 1.0);
        for (int trial = 0; trial < 400; ++trial) {
            MarkovModel m;
            InitMarkovModel(m, order);
            const int S = m.S;
            const int Q = S / 4;
            // A few live p entries at most, placed around one context, or a busy p.
            const bool busy = trial % 8 == 0;
            const int centre = std::uniform_int_distribution<int>(0, S - 1)(rng);
            for (int t = 0; t < S; ++t) m.p[t] = 0.0;
            const int first = (centre % Q) * 4;
            const int around[5] = {centre, first, first + 1, first + 2, first + 3};
            auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
            for (int t : around) m.p[t] = pValues[pick(13)];
            if (u01(rng) < 0.3) m.p[centre] = 1.0;  // cancels the diagonal of an empty cell
            if (busy)
                for (int t = 0; t < S; ++t) m.p[t] = pValuesDense[pick(5)];
            std::vector<double> offCell(S);
            for (int s = 0; s < S; ++s) {
                offCell[s] = u01(rng) < 0.5 ? 0.0 : -0.0;
                const bool cancel = u01(rng) < 0.5;
                for (int c = 0; c < 4; ++c) {
                    const int t = (s % Q) * 4 + c;
                    double v = pValues[pick(13)];
                    if (cancel) v = (s == t ? 1.0 : 0.0) - m.p[t];
                    m.P4[(size_t)s * 4 + c] = v;
                }
            }
            const bool want = PlainSingular(m, offCell);
            ++trials;
            singular += want;
            ASSERT_EQ(MarkovSingular(m), want) << "order " << order << ", trial " << trial;
        }
    }
    EXPECT_GT(singular, trials / 20);
    EXPECT_LT(singular, trials - trials / 20);
}

TEST(MarkovFast, InitGivesAFreshModel) {
    MarkovModel m;
    m.valid = true;
    m.P4.assign(3, 7.0);
    InitMarkovModel(m, 3);
    EXPECT_EQ(m.order, 3);
    EXPECT_EQ(m.S, 64);
    EXPECT_FALSE(m.valid);
    EXPECT_EQ(m.P4, std::vector<double>(256, 0.0));
    EXPECT_EQ(m.p, std::vector<double>(64, 0.0));
}

}  // namespace
