// Merge-action files read by ReadActions, then checked by ValidateActions and applied by
// TryCombineOverlappingStrings as regionmerge does. The input is the action file, optionally
// followed by two NUL bytes and a region file (else a small fixed set of regions is used).
// Actions that were read must read back the same when written out in the form overlapfind
// writes, and every merge that validation lets through must join as its overlap says.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/messages.h"
#include "regions/combine.h"
#include "regions/mergeactions.h"
#include "regions/regionfile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

ActionResult Read(const std::string& text, std::vector<Action>& actions) {
    static const std::string path = ScratchPath("actions");
    WriteScratch(path, text);
    RegionInput in;
    FUZZ_CHECK(OpenRegionInput(in, path) == 0, "open the action file");
    ActionResult r;
    try {
        r = ReadActions(in, "actions", actions);
    } catch (const FatalRefusal& f) {
        // Input that starts like gzip (a lone 0x1f is a member cut after its first byte) is
        // inflated; the reader refuses what does not inflate.
        FUZZ_CHECK((text.compare(0, 2, "\x1f\x8b") == 0 || text == "\x1f") &&
                       f.message.find("compressed input") != std::string::npos,
                   f.message);
        r.ok = false;
        r.message = "regionmerge: actions: " + f.message + "\n";
    }
    CloseRegionInput(in);
    return r;
}

std::string Written(const std::vector<Action>& actions) {
    std::string out;
    char buf[128];
    for (const Action& a : actions) {
        // An orientation may be any byte, NUL too: the length comes from snprintf.
        const int n = a.kind == ActionKind::Merge
                          ? std::snprintf(buf, sizeof buf, "merge\n%lld %lld %c %c %lld\n", a.region1,
                                          a.region2, a.orientation1, a.orientation2, a.overlap)
                          : std::snprintf(buf, sizeof buf, "remove\n%lld\n", a.region1);
        out.append(buf, (size_t)n);
    }
    return out + "END\n";
}

std::string Oriented(const std::string& seq, char orientation) {
    return orientation == 'f' ? seq : ReverseComplement(seq);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProgramName("regionmerge");
    InstallThrowingFatal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string regionPath = ScratchPath("actions_regions");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find(std::string(2, '\0'));
    const std::string text = input.substr(0, cut);

    std::vector<Action> actions;
    const ActionResult read = Read(text, actions);
    if (!read.ok) {
        FUZZ_CHECK(read.message.rfind("regionmerge: actions:", 0) == 0 && read.message.back() == '\n',
                   read.message);
        return 0;
    }
    const long lines = (long)std::count(text.begin(), text.end(), '\n') + 1;
    for (const Action& a : actions) {
        FUZZ_CHECK(a.dataLine >= 2 && a.dataLine <= lines, "data line " + std::to_string(a.dataLine));
        if (a.kind == ActionKind::Merge)
            FUZZ_CHECK(a.orientation1 != ' ' && a.orientation1 != '\t' && a.orientation2 != ' ' &&
                           a.orientation2 != '\t',
                       "blank orientation");
    }
    std::vector<Action> again;
    const ActionResult reread = Read(Written(actions), again);
    FUZZ_CHECK(reread.ok && again.size() == actions.size(), "written actions read back: " + reread.message);
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action &a = actions[i], &b = again[i];
        FUZZ_CHECK(a.kind == b.kind && a.region1 == b.region1, "action " + std::to_string(i));
        if (a.kind == ActionKind::Merge)
            FUZZ_CHECK(a.region2 == b.region2 && a.orientation1 == b.orientation1 &&
                           a.orientation2 == b.orientation2 && a.overlap == b.overlap,
                       "merge " + std::to_string(i));
    }

    RegionTable table;
    if (cut == std::string::npos) {
        table.seqs = {"0123", "", "3", "01230123", "1230"};
    } else {
        const std::string regions = input.substr(cut + 2);
        WriteScratch(regionPath, regions);
        try {
            if (!TryReadRegions({regionPath}, 64, 64, false, table).ok) return 0;
        } catch (const FatalRefusal& f) {
            // A region file that starts like gzip and does not inflate is refused, as the action file is.
            FUZZ_CHECK((regions.compare(0, 2, "\x1f\x8b") == 0 || regions == "\x1f") &&
                           f.message.find("compressed input") != std::string::npos,
                       f.message);
            return 0;
        }
    }
    std::vector<char> outputFlags;
    const ActionResult valid = ValidateActions(actions, "actions", table.seqs, outputFlags);
    FUZZ_CHECK(outputFlags.size() == table.seqs.size(), "output flags");
    if (!valid.ok) {
        FUZZ_CHECK(valid.message == "Invalid region in spec file specified\n" ||
                       valid.message.rfind("regionmerge: actions:", 0) == 0,
                   valid.message);
        return 0;
    }
    const long long count = (long long)table.seqs.size();
    for (const Action& a : actions) {
        FUZZ_CHECK(a.region1 >= 0 && a.region1 < count && !outputFlags[a.region1], "first index");
        if (a.kind != ActionKind::Merge) continue;
        FUZZ_CHECK(a.region2 >= 0 && a.region2 < count && !outputFlags[a.region2], "second index");
        const std::string l = Oriented(table.seqs[a.region1], a.orientation1);
        const std::string r = Oriented(table.seqs[a.region2], a.orientation2);
        FUZZ_CHECK(a.overlap >= 0 && a.overlap <= (long long)l.size() && a.overlap <= (long long)r.size(),
                   "overlap let through");
        const size_t d = (size_t)a.overlap;
        const bool fits = l.compare(l.size() - d, d, r, 0, d) == 0;
        std::string merged;
        FUZZ_CHECK(TryCombineOverlappingStrings(table.seqs[a.region1], a.orientation1,
                                                table.seqs[a.region2], a.orientation2, a.overlap,
                                                merged) == fits,
                   "join refused or taken wrongly");
        if (fits)
            FUZZ_CHECK(merged == l + r.substr(d), "joined sequence");
    }
    return 0;
}
