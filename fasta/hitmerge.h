// A target scanned in parts: each part's scan writes its spool (--hit-spool), and what rests on
// the whole target (the hits, the z track, the bigWig tracks, the picture on one scale, the
// report, the sizes) is made from the spools in target order by the code a single scan uses,
// so it is the same.
#ifndef HITMERGE_H
#define HITMERGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/outputplan.h"

struct SpoolMerge {
    std::string list;  // the spools' names, one a line (empty lines passed over)
    // The outputs, as the FASTA form names them; each may be empty.
    std::string hits, zTrack, best, bigwig, svg, report, sizes;
    uint64_t svgRecords = 100;
    bool svgSharedScale = false;
    std::string targetName;  // the target's file name on the report; empty: the spools' own
    double minZ = 4;
    int digits = 4;
    int threads = 0;  // 0: one per CPU, at most 8
};

// Makes the outputs from the spools and returns the exit status; `plan` lists every file it
// will write, named after the spools' queries, for the checks of common/outputplan.h.
int RunHitsFrom(const char* program, const SpoolMerge& m,
                const std::function<std::vector<PlannedOutput>(const std::vector<std::string>&)>& plan);

#endif
