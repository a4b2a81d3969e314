// Dense matrix: value semantics, operators, and the LU inverse with its pivot and zero-row rules.
#include "matrix/matrix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

matrix Make(int m, int n, std::initializer_list<double> rowMajor) {
    matrix a(m, n);
    auto it = rowMajor.begin();
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a(i, j) = *it++;
    return a;
}

std::string Printed(const matrix& a) {
    testing::internal::CaptureStdout();
    a.print();
    return testing::internal::GetCapturedStdout();
}

// Inside a death test: what the code writes to standard output becomes what the test reads,
// and standard error is dropped, so a matched message is known to come from standard output.
void StdoutOnly() {
    fflush(stdout);
    fflush(stderr);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(2, 1);
    dup2(devnull, 2);
}

const char kSingular[] = "^Singular matrix in routine ludcmp\n$";

TEST(Matrix, PrintWritesEveryElementWithATrailingBlank) {
    EXPECT_EQ(Printed(Make(1, 2, {1, 2.5})), "1.000000 2.500000 \n");
    EXPECT_EQ(Printed(Make(2, 1, {-1, 0.125})), "-1.000000 \n0.125000 \n");
}

TEST(Matrix, AssignmentTakesTheOtherShapeAndCopiesDeeply) {
    matrix big = Make(4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    matrix small = Make(2, 3, {1, 2, 3, 4, 5, 6});
    big = small;
    EXPECT_EQ(Printed(big), Printed(small));
    small(1, 1) = 99;  // the copy owns its storage
    EXPECT_EQ(big(1, 1), 1.0);

    matrix self = Make(2, 2, {1, 2, 3, 4});
    const std::string before = Printed(self);
    matrix& alias = self;
    self = alias;
    EXPECT_EQ(Printed(self), before);

    matrix copy(self);
    copy(2, 2) = -7;
    EXPECT_EQ(Printed(self), before);
    EXPECT_EQ(copy(2, 2), -7.0);
}

TEST(Matrix, SumDifferenceAndProduct) {
    matrix l = Make(2, 3, {1, 2, 3, 4, 5, 6});
    matrix r = Make(3, 2, {7, 8, 9, 10, 11, 12});
    EXPECT_EQ(Printed(l * r), Printed(Make(2, 2, {58, 64, 139, 154})));
    matrix s = Make(2, 3, {0.5, -1, 2, 0, 3, -4});
    EXPECT_EQ(Printed(l + s), Printed(Make(2, 3, {1.5, 1, 5, 4, 8, 2})));
    EXPECT_EQ(Printed(l - s), Printed(Make(2, 3, {0.5, 3, 1, 4, 2, 10})));
    // The operands are left unchanged.
    EXPECT_EQ(Printed(l), Printed(Make(2, 3, {1, 2, 3, 4, 5, 6})));
}

TEST(Matrix, ProductSumsFromZeroInIncreasingK) {
    // ((0 + 1e16) + 1) - 1e16 is 0 in doubles; any other order of the three products gives 1 or 2.
    // Wide enough (9 columns) that the blocked inner loop and its remainder both take part.
    const int cols = 9;
    matrix l = Make(1, 3, {1e16, 1, -1e16});
    matrix r(3, cols);
    for (int j = 1; j <= cols; ++j) {
        r(1, j) = 1;
        r(2, j) = 1;
        r(3, j) = 1;
    }
    matrix prod = l * r;
    for (int j = 1; j <= cols; ++j) EXPECT_EQ(prod(1, j), 0.0) << "column " << j;
}

TEST(Matrix, ShapeMismatchesAreAssertions) {
    matrix a(2, 3), b(2, 3), c(3, 2), sq(2, 2);
    EXPECT_DEATH(a * b, "l.n == r.m");
    EXPECT_DEATH(a + c, "l.m == r.m");
    EXPECT_DEATH(a - c, "l.m == r.m");
    EXPECT_DEATH(a + sq, "l.n == r.n");
    EXPECT_DEATH(a - sq, "l.n == r.n");
    EXPECT_DEATH(a.inv(), "m==n");
}

TEST(MatrixInverse, SmallCases) {
    struct Case {
        const char* name;
        int n;
        std::initializer_list<double> a, inverse;
    } cases[] = {
        {"1x1", 1, {2}, {0.5}},
        {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"tie in column 1 goes to row 2", 2, {4, 3, 6, 3}, {-0.5, 0.5, 1, -0.6666666666666666}},
        // Singular without a zero row: the zero pivot becomes 1e-20.
        {"all ones", 2, {1, 1, 1, 1}, {-1e20, 1e20, 1e20, -1e20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matrix a = Make(c.n, c.n, c.a);
        const std::string before = Printed(a);
        testing::internal::CaptureStdout();
        matrix inv = a.inv();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        matrix want = Make(c.n, c.n, c.inverse);
        for (int i = 1; i <= c.n; ++i)
            for (int j = 1; j <= c.n; ++j) EXPECT_EQ(inv(i, j), want(i, j)) << i << "," << j;
        EXPECT_EQ(Printed(a), before);  // inv() leaves its matrix unchanged
    }
}

TEST(MatrixInverse, PivotRowsAndParity) {
    struct Case {
        const char* name;
        std::initializer_list<double> a;
        int pivot1, pivot2;
        double parity;
    } cases[] = {
        {"merits 1 and 1: the later row", {4, 3, 6, 3}, 2, 2, -1.0},
        {"all ones", {1, 1, 1, 1}, 2, 2, -1.0},
        {"larger merit in row 1", {3, 1, 1, 2}, 1, 2, 1.0},
        // Both candidates of column 1 are 0: row 2 is taken; the 0 pivot of column 2 stays row 2.
        {"zero column", {0, 1, 0, 1}, 2, 2, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double row1[2], row2[2];
        double* a[2] = {row1, row2};
        auto it = c.a.begin();
        row1[0] = *it++;
        row1[1] = *it++;
        row2[0] = *it++;
        row2[1] = *it++;
        int indx[2] = {0, 0};
        double d = 0;
        ludcmp(a, 2, indx, &d);
        EXPECT_EQ(indx[0], c.pivot1);
        EXPECT_EQ(indx[1], c.pivot2);
        EXPECT_EQ(d, c.parity);
    }
}

TEST(MatrixInverse, OneDecompositionServesEveryRightHandSide) {
    // A = [[2, 1, 1], [4, -6, 0], [-2, 7, 2]]; solve A x = b for two right-hand sides in a row.
    double r1[3] = {2, 1, 1}, r2[3] = {4, -6, 0}, r3[3] = {-2, 7, 2};
    double* a[3] = {r1, r2, r3};
    int indx[3];
    double d;
    ludcmp(a, 3, indx, &d);
    const double saved[3][3] = {
        {r1[0], r1[1], r1[2]}, {r2[0], r2[1], r2[2]}, {r3[0], r3[1], r3[2]}};
    const int savedIndx[3] = {indx[0], indx[1], indx[2]};
    double b1[3] = {5, -2, 9};  // x = (1, 1, 2)
    lubksb(a, 3, indx, b1);
    double b2[3] = {2, 4, -2};  // x = (1, 0, 0)
    lubksb(a, 3, indx, b2);
    const double x1[3] = {1, 1, 2}, x2[3] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b1[i], x1[i], 1e-14) << i;
        EXPECT_NEAR(b2[i], x2[i], 1e-14) << i;
        EXPECT_EQ(indx[i], savedIndx[i]);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(a[i][j], saved[i][j]);
    }
}

TEST(MatrixInverseDeathTest, ZeroRowStopsOnStandardOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::initializer_list<double> a;
    } cases[] = {
        {"second row zero", {1, 2, 0, 0}},
        {"first row zero", {0, 0, 1, 2}},
        {"negative zeros", {-0.0, -0.0, 1, 2}},
        {"NaN counts as zero", {1, 2, nan, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matrix a = Make(2, 2, c.a);
        EXPECT_EXIT((StdoutOnly(), a.inv()), testing::ExitedWithCode(1), kSingular);
    }
}

}  // namespace
