// Hits of a target scanned in parts: each part's scan writes its spool (--hit-spool), and the
// hits of the whole target are called from the spools in target order, by the code a single
// scan uses, so they are the same.
#ifndef HITMERGE_H
#define HITMERGE_H

#include <string>

// Reads the spool names in `list` (one a line, empty lines passed over), calls the hits and
// the z track and the best query of each region (each path may be empty) and returns the exit
// status.
int RunHitsFrom(const char* program, const std::string& list, const std::string& hits, const std::string& zTrack,
                double minZ, const std::string& best = "", int digits = 4);

#endif
