// The named sets of spaced-word patterns that --spaced takes: four or one of weight 6, four
// of weight 8, chosen for copies with 30-40% substitutions in upstream sequence.
#ifndef SPACEDPRESETS_H
#define SPACEDPRESETS_H

struct SpacedPreset {
    const char* name;
    const char* patterns;  // comma-separated
};

constexpr SpacedPreset kSpacedPresets[] = {
    {"w6x4", "10001100100101,10110000010011,10010001110001,11000010010101"},
    {"w6x1", "11000101011"},
    {"w8x4", "10101000001001001101,11000001001110100001,11100100010000001011,10011000011100010001"},
};

#endif
