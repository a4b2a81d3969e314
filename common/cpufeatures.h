// Whether the machine running the program has the instructions of the vector paths.
#ifndef CPUFEATURES_H
#define CPUFEATURES_H

// AVX2 with BMI2 (every machine with AVX2 of the last decade has both).
inline bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return have;
}

// AVX2 and FMA: the fused multiply-adds of the vector products (FMA comes with AVX2 on every
// such machine so far; asked for all the same).
inline bool HaveAvx2Fma() {
    static const bool have = HaveAvx2() && __builtin_cpu_supports("fma");
    return have;
}

// BMI2 alone: the bit gather (PEXT) of the spaced words.
inline bool HaveBmi2() {
    static const bool have = __builtin_cpu_supports("bmi2");
    return have;
}

#endif
