/*
 * Turns query names into output paths, one per query and in the same order. The track functions
 * differ in the prefix and suffix they hand to QueryFileNames, which replaces bytes in each name
 * and compares the finished paths with each other within one call.
 */
#include "fasta/queryfilenames.h"

#include <unordered_map>

#include "common/fatal.h"

std::string SafeFileName(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!keep) c = '_';
    }
    return s;
}

std::vector<std::string> QueryFileNames(const char* program, const std::vector<std::string>& names,
                                        const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> files;
    std::unordered_map<std::string, size_t> owner;
    for (size_t q = 0; q < names.size(); ++q) {
        files.push_back(prefix + SafeFileName(names[q]) + suffix);
        // emplace leaves an existing entry alone, so on a clash seen.first still holds the earlier
        // query: 'a b' and 'a:b' both become 'a_b', and the message counts both queries from 1.
        const auto seen = owner.emplace(files.back(), q);
        if (!seen.second)
            Fatal(program, files.back(), 0,
                  "queries " + std::to_string(seen.first->second + 1) + " ('" +
                      names[seen.first->second] + "') and " + std::to_string(q + 1) + " ('" +
                      names[q] + "') would both write this file; give them names that differ in " +
                      "letters, digits, '.', '_' or '-'");
    }
    return files;
}

std::vector<std::string> SplitTrackFileNames(const char* program, const std::string& dir,
                                             const std::vector<std::string>& names) {
    return QueryFileNames(program, names, dir + "/", ".bedGraph");
}

std::vector<std::string> BigWigFileNames(const char* program, const std::string& prefix,
                                         const std::vector<std::string>& names, const std::string& suffix) {
    return QueryFileNames(program, names, prefix + ".", suffix);
}

std::vector<std::string> ZBigWigNames(const std::vector<std::string>& names) {
    std::vector<std::string> z;
    // The added '.z' passes SafeFileName unchanged: 'q1' under prefix 'out' ends as 'out.q1.z.bw'
    // with the default suffix.
    for (const std::string& n : names) z.push_back(n + ".z");
    return z;
}
