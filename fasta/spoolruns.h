// Reading a hits' spool run by run: each query's entries alone, or every query's with where
// each window lies.
#ifndef SPOOLRUNS_H
#define SPOOLRUNS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fasta/hitspool.h"
#include "fasta/targetsizes.h"

// Where each window of a run lies: record names come with the events, the end of a record's
// windows is known once its end (and length) is seen, which lies in the run of its last window.
struct Place {
    size_t name = 0;  // in the run's names
    uint64_t start = 0, end = 0;
    bool last = false;  // the record's last window
    uint64_t length = 0;  // the record's length, on its last window
};

struct PlaceState {
    std::string name;
    uint64_t index = 0;
};

// Hands query q's entries of every spool in order to `take`, a run at a time.
void ForEachBlock(const std::vector<HitSpoolReader>& spools, size_t q,
                  const std::function<void(const char*, uint64_t)>& take);

// Places the n windows of a run (windows of length W every S, and where a record's windows
// reach past its end, one ending at its end) from its events, carrying the current record from
// run to run in `st`.
void PlaceRun(const std::vector<SpoolEvent>& ev, uint64_t n, uint64_t W, uint64_t S, PlaceState& st,
              std::vector<std::string>& names, std::vector<Place>& places);

// Every run of every spool with its names, places and entries: every query's (q = SIZE_MAX,
// query after query) or query q's.
using RunTake = std::function<void(const std::vector<std::string>&, const std::vector<Place>&, const char*, uint64_t)>;
void ForEachRun(const std::vector<HitSpoolReader>& spools, uint64_t W, uint64_t S, const RunTake& take,
                size_t q = SIZE_MAX);

// The target's records, those without bases included, from the record events of every spool.
TargetSizes SpoolTargetSizes(const std::vector<HitSpoolReader>& spools);

#endif
