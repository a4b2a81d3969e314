// In-memory counting rates of the word-counting library, without table output: what a program
// that scores windows in memory pays for its counts. Prints bases per second.
// usage: kmercount_bench FASTA
// With K W S as well, only the sliding windows of that word length, window and shift: the
// floor of a scan that scores them (each record ended as the FASTA scan ends it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fasta/fasta.h"
#include "fasta/kmercount.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: kmercount_bench FASTA [K W S]\n");
        return 1;
    }
    auto t0 = std::chrono::steady_clock::now();
    FastaReader in;
    OpenFasta(in, "kmercount_bench", argv[1]);
    std::vector<std::vector<uint8_t>> records;
    FastaRecord rec;
    uint64_t bases = 0;
    while (ReadFastaRecord(in, rec)) {
        records.emplace_back(rec.seq.size());
        EncodeBases(rec.seq.data(), rec.seq.size(), records.back().data());
        bases += rec.seq.size();
    }
    std::printf("%-32s %8.1f Mb/s\n", "read and encode", bases / Seconds(t0) / 1e6);

    uint64_t check = 0;
    if (argc == 5) {
        const int k = std::atoi(argv[2]);
        const uint64_t W = std::strtoull(argv[3], nullptr, 10), S = std::strtoull(argv[4], nullptr, 10);
        auto t = std::chrono::steady_clock::now();
        WindowCounter wc;
        for (const auto& codes : records) {
            StartWindows(wc, codes.data(), codes.size(), k, W, S);
            while (NextWindow(wc)) check += static_cast<uint64_t>(wc.counts[check % wc.counts.size()]);
            EndWindows(wc);
        }
        std::printf("windows, k=%d W=%llu S=%llu: %.1f Mb/s\n", k, static_cast<unsigned long long>(W),
                    static_cast<unsigned long long>(S), bases / Seconds(t) / 1e6);
        std::fprintf(stderr, "(checksum %llu)\n", static_cast<unsigned long long>(check));
        return 0;
    }
    auto t1 = std::chrono::steady_clock::now();
    std::vector<uint64_t> counts(WordCountSize(6));
    for (const auto& codes : records) CountWords(codes.data(), codes.size(), 6, counts.data());
    check += counts[0];
    std::printf("%-32s %8.1f Mb/s\n", "per-record counts, k=6", bases / Seconds(t1) / 1e6);

    struct Run {
        int k;
        uint64_t W, S;
    };
    for (Run run : {Run{6, 500, 50}, Run{3, 500, 50}, Run{1, 500, 50}, Run{6, 5000, 500}}) {
        auto t = std::chrono::steady_clock::now();
        uint64_t windows = 0;
        WindowCounter wc;
        for (const auto& codes : records) {
            StartWindows(wc, codes.data(), codes.size(), run.k, run.W, run.S);
            while (NextWindow(wc)) {
                windows++;
                check += static_cast<uint64_t>(wc.counts[windows % wc.counts.size()]);
            }
        }
        char label[64];
        std::snprintf(label, sizeof label, "windows, k=%d W=%llu S=%llu", run.k,
                      static_cast<unsigned long long>(run.W), static_cast<unsigned long long>(run.S));
        std::printf("%-32s %8.1f Mb/s (%llu windows)\n", label, bases / Seconds(t) / 1e6,
                    static_cast<unsigned long long>(windows));
    }
    std::fprintf(stderr, "(checksum %llu)\n", static_cast<unsigned long long>(check));
    return 0;
}
