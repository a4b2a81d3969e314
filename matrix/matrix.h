// Dense matrix of doubles with value semantics and 1-based element access.
// The inverse is computed by Crout's LU decomposition with partial pivoting on implicitly
// scaled rows (ludcmp) and forward / back substitution for one right-hand side (lubksb).
#ifndef MATRIX_H
#define MATRIX_H

class matrix {
    int m;         // number of rows
    int n;         // number of columns
    double** mat;  // m row pointers into one block of m*n doubles, row by row

public:
    // An m x n matrix; every element starts as 0.0 (callers write every element before reading).
    matrix(int m, int n);
    // Element (i, j), 1-based; no range check.
    double& operator()(int i, int j);
    // Inverse of a square matrix (asserts "m==n"); the matrix itself is left unchanged.
    // Ends the process with "Singular matrix in routine ludcmp" on standard output and status 1
    // when a row is entirely 0.0 (NaN counting as 0.0).
    matrix inv() const;
    // One line per row, every element as "%f " followed by a newline after the row.
    void print() const;
    matrix(const matrix& r);
    ~matrix();
    // Takes r's shape and elements (the shapes need not agree); self-assignment does nothing.
    matrix& operator=(const matrix& r);

    friend matrix operator*(const matrix& l, const matrix& r);
    friend matrix operator+(const matrix& l, const matrix& r);
    friend matrix operator-(const matrix& l, const matrix& r);
};

// l * r; asserts "l.n == r.m". Element (i, j) is summed from 0.0 in increasing k.
matrix operator*(const matrix& l, const matrix& r);
// l + r; asserts "l.m == r.m", then "l.n == r.n".
matrix operator+(const matrix& l, const matrix& r);
// l - r; asserts "l.m == r.m", then "l.n == r.n".
matrix operator-(const matrix& l, const matrix& r);

// LU decomposition in place of the n x n work array a (a[i-1][j-1] is element (i, j)); fills
// indx (indx[j-1] = 1-based pivot row of column j) and *d (parity of the row interchanges).
void ludcmp(double** a, int n, int* indx, double* d);
// Solves A x = b in place of b (b[i-1] is element i) for the A decomposed by ludcmp.
void lubksb(double** a, int n, int* indx, double* b);

#endif
