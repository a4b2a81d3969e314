// Region files read by TryReadRegions. The input is cut into up to four files at each pair of
// NUL bytes (a region continues across files) and read under several limits; the results must
// hold together: coded bases only, the limits kept, and a shorter maxlenregion giving the
// prefixes of the longer one's regions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "regions/combine.h"
#include "regions/regionfile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Limits {
    int maxnum, maxlen;
    bool names;
};

// TryReadRegions, with a compressed file's fault (a piece that starts like gzip) as a failure.
RegionReadResult Read(const std::vector<std::string>& paths, int maxnum, int maxlen,
                      const RegionReadOptions& options, RegionTable& table) {
    try {
        return TryReadRegions(paths, maxnum, maxlen, options, table);
    } catch (const FatalRefusal& f) {
        FUZZ_CHECK(f.message.find("compressed input") != std::string::npos, f.message);
        RegionReadResult r;
        r.ok = false;
        r.message = f.message + "\n";
        return r;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProgramName("regionmerge");
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> scratch = {ScratchPath("regions0"), ScratchPath("regions1"),
                                                     ScratchPath("regions2"), ScratchPath("regions3")};
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    size_t from = 0;
    for (;;) {
        const size_t cut = paths.size() + 1 < scratch.size() ? input.find(std::string(2, '\0'), from)
                                                             : std::string::npos;
        WriteScratch(scratch[paths.size()], input.substr(from, cut - from));
        paths.push_back(scratch[paths.size()]);
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    const size_t arrows = std::count(input.begin(), input.end(), '>');

    const Limits limits[] = {{INT_MAX, INT_MAX, true}, {INT_MAX, 3, false}, {2, 1, true}, {0, 0, false}};
    RegionTable table[4];
    RegionReadResult result[4];
    for (int i = 0; i < 4; ++i) {
        const Limits& lim = limits[i];
        RegionReadOptions options;
        options.storeNames = lim.names;
        result[i] = Read(paths, lim.maxnum, lim.maxlen, options, table[i]);
        const RegionTable& t = table[i];
        if (!result[i].ok) {
            const std::string& m = result[i].message;
            FUZZ_CHECK(!m.empty() && m.back() == '\n', m);
            continue;
        }
        FUZZ_CHECK(t.seqs.size() <= (size_t)lim.maxnum && t.seqs.size() <= arrows, "region count");
        FUZZ_CHECK(t.names.size() == (lim.names ? t.seqs.size() : 0), "names");
        for (const std::string& s : t.seqs) {
            FUZZ_CHECK(s.size() <= (size_t)lim.maxlen, "region longer than maxlenregion");
            FUZZ_CHECK(s.find_first_not_of("0123") == std::string::npos, "not a base code");
            // Decoding and reverse complementing hold for every region read.
            std::string rc = ReverseComplement(s);
            FUZZ_CHECK(ReverseComplement(rc) == s, "reverse complement twice");
            std::string merged;
            FUZZ_CHECK(TryCombineOverlappingStrings(s, 'f', rc, 'r', (long long)s.size(), merged) &&
                           merged == s,
                       "a region overlaps its own reverse complement, reversed, wholly");
            DecodeSequence(rc);
            FUZZ_CHECK(rc.size() == s.size() && rc.find_first_not_of("ACGT") == std::string::npos,
                       "decoded");
        }
        for (const std::string& n : t.names)
            FUZZ_CHECK(n.find_first_of("\r\n") == std::string::npos, "line end in a header");
    }
    // Without a limit on the count, a shorter maxlenregion sees fewer bytes: it can only succeed
    // where the longer one does not fail for a reason the count would change.
    if (result[0].ok) {
        FUZZ_CHECK(result[1].ok, "maxlenregion 3 failed where no limit succeeded: " + result[1].message);
        FUZZ_CHECK(table[1].seqs.size() == table[0].seqs.size(), "region count under maxlenregion 3");
        for (size_t i = 0; i < table[0].seqs.size(); ++i)
            FUZZ_CHECK(table[1].seqs[i] == table[0].seqs[i].substr(0, 3), "prefix of region " + std::to_string(i));
        if (table[0].seqs.size() <= 2) {
            FUZZ_CHECK(result[2].ok && table[2].names == table[0].names, "limit 2 regions");
        }
        FUZZ_CHECK(result[3].ok == table[0].seqs.empty(), "limit of no region");
    }
    // Skipping regions that hold a byte other than a base: where nothing is invalid, the same
    // regions; otherwise the regions kept come in order, and a shorter maxlenregion (which
    // still looks at every byte) keeps and skips the same regions.
    RegionReadOptions skipping;
    skipping.storeNames = true;
    skipping.skipInvalid = true;
    RegionTable kept, keptShort;
    const RegionReadResult k = Read(paths, INT_MAX, INT_MAX, skipping, kept);
    if (result[0].ok)
        FUZZ_CHECK(k.ok && kept.seqs == table[0].seqs && kept.names == table[0].names &&
                       kept.skipped.empty(),
                   "--skip-invalid on regions that hold bases only");
    if (k.ok) {
        FUZZ_CHECK(kept.seqs.size() + kept.skipped.size() <= arrows, "regions kept and skipped");
        const RegionReadResult ks = Read(paths, INT_MAX, 3, skipping, keptShort);
        FUZZ_CHECK(ks.ok && keptShort.names == kept.names &&
                       keptShort.skipped.size() == kept.skipped.size(),
                   "--skip-invalid under maxlenregion 3");
        for (size_t i = 0; i < kept.seqs.size(); ++i)
            FUZZ_CHECK(keptShort.seqs[i] == kept.seqs[i].substr(0, 3), "kept prefix");
    }
    return 0;
}
