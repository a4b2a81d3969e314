// Low-complexity stretches by the symmetric DUST score: an interval of l triplets (words of
// three bases) scores sum over triplets of c(c - 1) / 2, divided by l - 1, where c is how often
// the triplet occurs in the interval; an interval within a window of 64 bases is low
// complexity when ten times its score exceeds the threshold 20. Simple repeats such as
// (CAG)n score high; random sequence about 0.5.
#ifndef DUSTMASK_H
#define DUSTMASK_H

#include <cstddef>
#include <cstdint>

constexpr int kDustWindow = 64;
constexpr int kDustThreshold = 20;

// Sets every base of codes[0..n) (base codes 0..3, others not bases) that lies in a
// low-complexity interval to kNotBase, so that no word overlapping it is counted; returns how
// many bases it set. At every position the highest-scoring interval that ends there (the
// longest of equal ones) is taken when none of its parts that start where it starts scores
// higher (a close and cheaper kin of taking only intervals that no part of them outscores).
// No interval spans a base that is not A, C, G or T.
uint64_t MaskLowComplexity(uint8_t* codes, size_t n);

#endif
