// Helpers of the region unit tests: scratch files and random coded strings.
#ifndef TESTS_UNIT_REGIONS_TEST_UTIL_H
#define TESTS_UNIT_REGIONS_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

// A scratch directory removed (with its files) at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/regions_unit_XXXXXX";
        const char* p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~ScratchDir() {
        const std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    // Writes bytes to a file of this directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = path_ + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    std::string Read(const std::string& name) const {
        const std::string p = path_ + "/" + name;
        std::string out;
        FILE* f = std::fopen(p.c_str(), "rb");
        if (!f) return "<absent>";
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
        std::fclose(f);
        return out;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Coded form of a string of letters A, C, G, T.
inline std::string Code(const std::string& letters) {
    std::string out;
    for (char c : letters) {
        switch (c) {
            case 'A': case 'a': out.push_back('0'); break;
            case 'C': case 'c': out.push_back('1'); break;
            case 'G': case 'g': out.push_back('2'); break;
            default: out.push_back('3'); break;
        }
    }
    return out;
}

// A random coded string over the first `alphabet` codes.
inline std::string RandomCoded(std::mt19937& rng, size_t length, int alphabet = 4) {
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    std::string s(length, '0');
    for (char& c : s) c = static_cast<char>('0' + pick(rng));
    return s;
}

#endif
