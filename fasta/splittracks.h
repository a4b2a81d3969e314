// One bedGraph per query in a directory: DIR/<query>.bedGraph (the name made safe by
// queryfilenames), each holding the query's track line and window lines exactly as the
// combined bedGraph does, so the files in query order put together are that bedGraph. The
// files are written as the windows are scored and all take their names together at the end.
#ifndef SPLITTRACKS_H
#define SPLITTRACKS_H

#include <string>
#include <vector>

#include "common/outputfile.h"

struct SplitTracks {
    bool on = false;
    std::vector<OutputFile> files;  // one per query
};

// Creates every file (under a temporary name) and writes its track line. `dir` is made, with
// the folders above it, when it is not there, and removed again if the run ends before the
// commit; fatal when it is a file, or when two queries would share a file.
void OpenSplitTracks(SplitTracks& t, const char* program, const std::string& dir,
                     const std::vector<std::string>& names, const std::vector<std::string>& headers);

// Appends window lines to the file of query q. Does nothing when the split is off.
void WriteSplitTrack(SplitTracks& t, size_t q, const std::string& text);

// Flushes every file (a full disk shows here, before any file takes its name).
void FinishSplitTracks(SplitTracks& t);
void CommitSplitTracks(SplitTracks& t);

#endif
