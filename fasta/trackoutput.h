// bedGraph output of the FASTA form: one track per query, each a track line followed by its
// window lines in target order. The first track goes straight to the output. The others are
// gathered in memory, and whenever they hold more than `runBytes` (1 MB, 64 KB a track up to
// 64 MB, or 4 KB a track: the most of these) they are written to one spool file as a run (each track's text in query order, then where each one ends); at the end
// every track is copied out run by run. So neither memory nor the number of open files grows
// with the number of queries or of windows.
#ifndef TRACKOUTPUT_H
#define TRACKOUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"

struct TrackOutput {
    const char* program = "";
    OutputFile out;
    std::vector<std::string> headers;  // the track line of every query
    size_t runBytes = size_t(1) << 20;
    std::vector<std::string> pending;  // tracks 2, 3, ...: pending[q] for q >= 1, not yet spooled
    size_t pendingBytes = 0;
    std::FILE* spool = nullptr;        // made when there is more than one track
    uint64_t spoolSize = 0;
    std::vector<uint64_t> runEnds;     // per run: where its table of track ends lies in the spool
    bool discard = false;              // the output is the null device: nothing is written or spooled
};

// The track line of a query: `track type=bedGraph name="..." description="..."`. A double
// quote, which cannot stand inside the quoted values, becomes a single quote.
std::string TrackLine(const std::string& name, const std::string& description);

// Opens the output ("-" is standard output) and writes the first track line. An output that is
// the null device (whatever its name) is opened but never written: `discard` tells the scan
// that it need not make the tracks' text.
void OpenTracks(TrackOutput& t, const char* program, const std::string& path,
                const std::vector<std::string>& headers);

// Appends window lines to the track of query q.
void WriteTrack(TrackOutput& t, size_t q, const std::string& text);

// Appends the other tracks in query order and commits the output.
void FinishTracks(TrackOutput& t);

#endif
