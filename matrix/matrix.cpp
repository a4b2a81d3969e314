// Dense matrix. Storage: one block of m*n doubles with a table of m row starts,
// which keeps the stated addressing (element (i, j) is entry j-1 of row i-1).
#include "matrix/matrix.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__GNUC__)
typedef double v4d __attribute__((vector_size(32)));
#endif

double** AllocRows(int m, int n) {
    double** rows = new double*[m > 0 ? m : 0];
    if (m > 0) {
        double* block = new double[(size_t)m * (size_t)(n > 0 ? n : 0)]();
        for (int i = 0; i < m; ++i) rows[i] = block + (size_t)i * (size_t)(n > 0 ? n : 0);
    }
    return rows;
}

void FreeRows(double** rows, int m) {
    if (m > 0) delete[] rows[0];
    delete[] rows;
}

void CopyElements(double** dst, double* const* src, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) dst[i][j] = src[i][j];
}

}  // namespace

matrix::matrix(int rows, int cols) : m(rows), n(cols), mat(AllocRows(rows, cols)) {}

double& matrix::operator()(int i, int j) { return mat[i - 1][j - 1]; }

matrix matrix::inv() const {
    assert(m==n);
    matrix res(n, n);
    double** a = AllocRows(n, n);
    CopyElements(a, mat, n, n);
    int* indx = new int[n > 0 ? n : 0];
    double* col = new double[n > 0 ? n : 0];
    double d;
    ludcmp(a, n, indx, &d);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) col[i] = 0.0;
        col[j] = 1.0;
        lubksb(a, n, indx, col);
        for (int i = 0; i < n; ++i) res.mat[i][j] = col[i];
    }
    FreeRows(a, n);
    delete[] col;
    delete[] indx;
    return res;
}

void matrix::print() const {
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) printf("%f ", mat[i][j]);
        printf("\n");
    }
}

matrix::matrix(const matrix& r) : m(r.m), n(r.n), mat(AllocRows(r.m, r.n)) {
    CopyElements(mat, r.mat, m, n);
}

matrix::~matrix() { FreeRows(mat, m); }

matrix& matrix::operator=(const matrix& r) {
    if (this == &r) return *this;
    double** fresh = AllocRows(r.m, r.n);
    CopyElements(fresh, r.mat, r.m, r.n);
    FreeRows(mat, m);
    m = r.m;
    n = r.n;
    mat = fresh;
    return *this;
}

// The product loops i-k-j: every element (i, j) is still accumulated from 0.0 by adding
// l(i, k) * r(k, j) in increasing k, one product at a time (the stated order, bit for bit);
// the inner loop runs along a row of r and of the result, which vectorises without
// changing any element's order of operations.
matrix operator*(const matrix& l, const matrix& r) {
    assert(l.n == r.m);
    matrix res(l.m, r.n);
    const int inner = l.n;
    const int cols = r.n;
    for (int i = 0; i < l.m; ++i) {
        double* __restrict out = res.mat[i];
        const double* __restrict li = l.mat[i];
        for (int j = 0; j < cols; ++j) out[j] = 0.0;
        for (int k = 0; k < inner; ++k) {
            const double a = li[k];
            const double* __restrict rk = r.mat[k];
            int j = 0;
#if defined(__GNUC__)
            // Four elements at a time with GCC vector types: the same multiply and the same add
            // per element, in the same order, done on several lanes at once.
            const v4d av = {a, a, a, a};
            for (; j + 4 <= cols; j += 4) {
                v4d o, x;
                std::memcpy(&o, out + j, sizeof o);
                std::memcpy(&x, rk + j, sizeof x);
                o += av * x;
                std::memcpy(out + j, &o, sizeof o);
            }
#endif
            for (; j < cols; ++j) out[j] += a * rk[j];
        }
    }
    return res;
}

matrix operator+(const matrix& l, const matrix& r) {
    assert(l.m == r.m);
    assert(l.n == r.n);
    matrix res(l.m, l.n);
    for (int i = 0; i < l.m; ++i)
        for (int j = 0; j < l.n; ++j) res.mat[i][j] = l.mat[i][j] + r.mat[i][j];
    return res;
}

matrix operator-(const matrix& l, const matrix& r) {
    assert(l.m == r.m);
    assert(l.n == r.n);
    matrix res(l.m, l.n);
    for (int i = 0; i < l.m; ++i)
        for (int j = 0; j < l.n; ++j) res.mat[i][j] = l.mat[i][j] - r.mat[i][j];
    return res;
}

// Crout's LU decomposition with partial pivoting on implicitly scaled rows. Written in the
// 1-based notation of the algorithm through the macro A(i, j) = a[i-1][j-1].
void ludcmp(double** a, int n, int* indx, double* d) {
#define A(i, j) a[(i) - 1][(j) - 1]
    const double TINY = 1.0e-20;
    double* vv = new double[n > 0 ? n : 0];  // vv[i-1]: scale factor of row i
    *d = 1.0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double temp = std::fabs(A(i, j));
            if (temp > big) big = temp;
        }
        if (big == 0.0) {
            printf("Singular matrix in routine ludcmp\n");
            exit(1);
        }
        vv[i - 1] = 1.0 / big;
    }
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            double sum = A(i, j);
            for (int k = 1; k < i; ++k) sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
        }
        double big = 0.0;
        // A column whose candidates all have a NaN merit has no pivot row; it then keeps row j,
        // so no rows are exchanged.
        int imax = j;
        for (int i = j; i <= n; ++i) {
            double sum = A(i, j);
            for (int k = 1; k < j; ++k) sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
            const double dum = std::fabs(sum) * vv[i - 1];
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 1; k <= n; ++k) {
                const double dum = A(imax, k);
                A(imax, k) = A(j, k);
                A(j, k) = dum;
            }
            *d = -(*d);
            vv[imax - 1] = vv[j - 1];
        }
        indx[j - 1] = imax;
        if (A(j, j) == 0.0) A(j, j) = TINY;
        if (j != n) {
            const double dum = 1.0 / A(j, j);
            for (int i = j + 1; i <= n; ++i) A(i, j) *= dum;
        }
    }
    delete[] vv;
#undef A
}

void lubksb(double** a, int n, int* indx, double* b) {
#define A(i, j) a[(i) - 1][(j) - 1]
#define B(i) b[(i) - 1]
    int ii = 0;  // position of the first nonzero element met, 0 while none
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i - 1];
        double sum = B(ip);
        B(ip) = B(i);
        if (ii) {
            for (int j = ii; j <= i - 1; ++j) sum -= A(i, j) * B(j);
        } else if (sum != 0.0) {  // true for NaN as well
            ii = i;
        }
        B(i) = sum;
    }
    for (int i = n; i >= 1; --i) {
        double sum = B(i);
        for (int j = i + 1; j <= n; ++j) sum -= A(i, j) * B(j);
        B(i) = sum / A(i, i);
    }
#undef B
#undef A
}
