// Writes deterministic count tables for benchmarks: a random query, a target with stretches
// copied from the query, and the window and background tables of the target's windows.
//   gentables <prefix> <k> <m> <query length> <window length> <shift> <windows> <seed>
// writes <prefix>.q .qb .w .wb .wt (random weights 0..9).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The state behind every draw in the program: main adds the seed to it once, then each call of
// Next advances it. It must not be 0, because the three xorshift steps turn 0 into 0 and Next
// would return that forever.
static uint64_t g_state = 88172645463325252ull;
static uint64_t Next() {
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

// Slides a word of 2 bits per base over len bases, the oldest base in the highest bits, and counts
// it once k bases are in. c must already hold 4^k cells. With k = 2 and bases 1, 2, 3, w goes 1,
// 6, 27 & 15 = 11, so cells 6 and 11 gain one each.
static void Counts(const std::vector<int>& seq, size_t from, size_t len, int k, std::vector<int>& c) {
    std::fill(c.begin(), c.end(), 0);
    const uint64_t mask = ((uint64_t)1 << (2 * k)) - 1;
    uint64_t w = 0;
    for (size_t i = 0; i < len; ++i) {
        w = ((w << 2) | (uint64_t)seq[from + i]) & mask;
        if (i + 1 >= (size_t)k) ++c[w];
    }
}

static void Row(FILE* f, const char* name, size_t start, size_t len, const std::vector<int>& c) {
    std::string line = std::string(name) + "\t" + std::to_string(start) + "\t" + std::to_string(len);
    for (int v : c) {
        line += '\t';
        line += std::to_string(v);
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), f);
}

int main(int argc, char** argv) {
    if (argc != 9) {
        fprintf(stderr, "usage: gentables <prefix> <k> <m> <qlen> <wlen> <shift> <windows> <seed>\n");
        return 1;
    }
    const std::string prefix = argv[1];
    const int k = atoi(argv[2]), m = atoi(argv[3]);
    const size_t qlen = strtoul(argv[4], nullptr, 10), wlen = strtoul(argv[5], nullptr, 10);
    const size_t shift = strtoul(argv[6], nullptr, 10), nwin = strtoul(argv[7], nullptr, 10);
    g_state += strtoull(argv[8], nullptr, 10) * 0x9E3779B97F4A7C15ull;
    std::vector<int> query(qlen), target;
    for (int& b : query) b = (int)(Next() % 4);
    // The last window starts at shift * (nwin - 1) and ends exactly here: 5 windows of 100 bases
    // at shift 10 need 140.
    const size_t tlen = wlen + shift * (nwin - 1);
    while (target.size() < tlen) {
        // Two draws in 100 copy 50 bases and the others add one, so about half of the target comes
        // from the query.
        if (Next() % 100 < 2) {
            // qlen must exceed 50; a stretch starts at 0 .. qlen - 51. The last one may run past
            // tlen, where no window reaches.
            const size_t a = Next() % (qlen - 50);
            target.insert(target.end(), query.begin() + a, query.begin() + a + 50);
        } else {
            target.push_back((int)(Next() % 4));
        }
    }
    std::vector<int> ck((size_t)1 << (2 * k)), cm((size_t)1 << (2 * m));
    FILE* f = fopen((prefix + ".q").c_str(), "w");
    Counts(query, 0, qlen, k, ck);
    Row(f, "query", 0, qlen, ck);
    fclose(f);
    f = fopen((prefix + ".qb").c_str(), "w");
    Counts(query, 0, qlen, m, cm);
    Row(f, "query", 0, qlen, cm);
    fclose(f);
    FILE* fw = fopen((prefix + ".w").c_str(), "w");
    FILE* fb = fopen((prefix + ".wb").c_str(), "w");
    for (size_t j = 0; j < nwin; ++j) {
        Counts(target, j * shift, wlen, k, ck);
        Row(fw, "target", j * shift, wlen, ck);
        Counts(target, j * shift, wlen, m, cm);
        Row(fb, "target", j * shift, wlen, cm);
    }
    fclose(fw);
    fclose(fb);
    f = fopen((prefix + ".wt").c_str(), "w");
    // ck is reused only for its 4^k cells; each count is overwritten by a weight.
    for (int& v : ck) v = (int)(Next() % 10);
    Row(f, "weights", 0, 0, ck);
    fclose(f);
    return 0;
}
