// Scratch files for the reader and output tests: a fresh directory per test.
#ifndef TESTS_UNIT_FASTA_SCRATCH_H
#define TESTS_UNIT_FASTA_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

// mkdtemp overwrites the six trailing X characters in place, so the template goes into a writable
// buffer with its own terminating zero. A failure is recorded without ending the test.
inline std::string ScratchDir() {
    std::string t = testing::TempDir() + "fasta_test_XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp failed";
    return name.data();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read back
    // on return.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Appends one gzip member holding `bytes` to the file.
inline void AppendGzip(const std::string& path, const std::string& bytes) {
    gzFile g = gzopen(path.c_str(), "ab");
    ASSERT_NE(g, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(gzwrite(g, bytes.data(), static_cast<unsigned>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    // Closing writes out what zlib still buffers, so its result counts too.
    ASSERT_EQ(gzclose(g), Z_OK);
}

#endif
