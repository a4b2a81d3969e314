// Inflating one gzip file alone, no parsing: zlib's gzread loop against ISA-L as the FASTA
// reader drives it (fasta/isalgzip). Prints the best of three of each in MB of text a second.
// usage: inflate_bench FILE.gz
#include <chrono>
#include <cstdio>
#include <vector>

#include <zlib.h>

#include "fasta/isalgzip.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: inflate_bench FILE.gz\n");
        return 2;
    }
    std::vector<char> buf(size_t(1) << 20);
    // 0 stands for no time taken yet, so the first repetition sets the best.
    double zlibBest = 0, isalBest = 0;
    unsigned long long zlibBytes = 0, isalBytes = 0;
    for (int rep = 0; rep < 3; rep++) {
        auto t0 = std::chrono::steady_clock::now();
        gzFile g = gzopen(argv[1], "rb");
        if (!g) return 1;
        // zlib takes a new buffer size only before the first read.
        gzbuffer(g, 1 << 18);
        unsigned long long bytes = 0;
        int n;
        while ((n = gzread(g, buf.data(), static_cast<unsigned>(buf.size()))) > 0) bytes += static_cast<unsigned>(n);
        gzclose(g);
        double s = Seconds(t0);
        if (zlibBest == 0 || s < zlibBest) zlibBest = s;
        zlibBytes = bytes;

        t0 = std::chrono::steady_clock::now();
        IsalGzip isal;
        if (!OpenIsalGzip(isal, argv[1])) return 1;
        bytes = 0;
        for (;;) {
            size_t got = 0;
            const IsalStop why = InflateWithIsal(isal, buf.data(), buf.size(), got);
            // Added before the stop reason is looked at, so text delivered together with kEnd is
            // counted too.
            bytes += got;
            // A member left to zlib would make the two rates cover different text, so the run ends
            // without printing either.
            if (why == IsalStop::kZlib) {
                std::fprintf(stderr, "inflate_bench: ISA-L stopped at a member zlib must read\n");
                return 1;
            }
            if (why == IsalStop::kEnd) break;
        }
        s = Seconds(t0);
        if (isalBest == 0 || s < isalBest) isalBest = s;
        isalBytes = bytes;
    }
    // Bytes over seconds over 1e6: 500,000,000 bytes in 0.5 s print as 1000.0 MB/s.
    std::printf("%-32s %8.1f MB/s (%llu bytes)\n", "zlib gzread", zlibBytes / zlibBest / 1e6, zlibBytes);
    std::printf("%-32s %8.1f MB/s (%llu bytes)\n", "ISA-L (fasta/isalgzip)", isalBytes / isalBest / 1e6, isalBytes);
    // Differing sizes mean that the two readers did not produce the same text, so the exit status
    // is 1 although both rates are printed.
    return zlibBytes == isalBytes ? 0 : 1;
}
