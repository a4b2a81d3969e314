#include "fasta/hitmerge.h"

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "common/fatal.h"
#include "common/outputfile.h"
#include "fasta/hits.h"

int RunHitsFrom(const char* program, const std::string& list, const std::string& hits, const std::string& zTrack,
                double minZ, const std::string& best, int digits) {
    std::ifstream in(list);
    if (!in) Fatal(program, list, 0, "cannot open");
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) paths.push_back(line);
    if (in.bad()) Fatal(program, list, 0, "cannot read");
    if (paths.empty()) Fatal(program, list, 0, "names no spool");
    std::vector<std::string> inputs = paths, outputs;
    inputs.push_back(list);
    if (!hits.empty()) outputs.push_back(hits);
    if (!zTrack.empty()) outputs.push_back(zTrack);
    if (!best.empty()) outputs.push_back(best);
    RefuseOutputsOverInputs(program, outputs, inputs);
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (SameOutputFile(outputs[i], outputs[j]))
                Fatal(program, outputs[j], 0, "two outputs (--hits, --z-track, --best) would be the same file");
    std::vector<HitSpoolReader> spools(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) OpenHitSpoolFile(spools[i], program, paths[i]);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& made = spools[i].layout.settings;
        if (made.compare(0, std::string(program).size() + 1, std::string(program) + ",") != 0)
            Fatal(program, paths[i], 0, "this spool was written by another scorer: " + made);
    }
    if (spools[0].layout.names.size() != spools[0].layout.queries)
        Fatal(program, paths[0], 0, "this spool does not name its queries");
    OutputFile out, z, b;
    if (!hits.empty()) OpenOutput(out, program, hits);
    if (!zTrack.empty()) OpenOutput(z, program, zTrack);
    if (!best.empty()) OpenOutput(b, program, best);
    HitSettings s = SettingsOfSpool(spools[0].layout, minZ);
    s.threads = (int)std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    s.digits = digits;
    CallHits(program, spools, s, hits.empty() ? nullptr : &out, zTrack.empty() ? nullptr : &z,
             best.empty() ? nullptr : &b);
    for (HitSpoolReader& r : spools) CloseHitSpoolReader(r);
    if (!hits.empty()) CommitOutput(out);
    if (!zTrack.empty()) CommitOutput(z);
    if (!best.empty()) CommitOutput(b);
    return 0;
}
