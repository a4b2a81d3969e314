// Whether the machine running the program has the instructions of the vector paths.
#ifndef CPUFEATURES_H
#define CPUFEATURES_H

// AVX2 with BMI2 (every machine with AVX2 of the last decade has both).
inline bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return have;
}

// BMI2 alone: the bit gather (PEXT) of the spaced words.
inline bool HaveBmi2() {
    static const bool have = __builtin_cpu_supports("bmi2");
    return have;
}

#endif
