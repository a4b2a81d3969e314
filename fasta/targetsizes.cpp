/*
 * Names and lengths grow together, one entry each per record, so a single index serves both when
 * printing.
 */
#include "fasta/targetsizes.h"

void AddTargetRecord(TargetSizes& t, const std::string& name, uint64_t length) {
    t.names.push_back(name);
    t.lengths.push_back(length);
}

std::string SizesText(const TargetSizes& t) {
    std::string s;
    for (size_t i = 0; i < t.names.size(); ++i)
        s += t.names[i] + '\t' + std::to_string(t.lengths[i]) + '\n';
    return s;
}
