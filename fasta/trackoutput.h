// bedGraph output of the FASTA form: one track per query, each a track line followed by its
// window lines in target order. The first track goes straight to the output; the others wait in
// spool files and follow it at the end, so memory does not grow with the number of windows.
#ifndef TRACKOUTPUT_H
#define TRACKOUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"

struct TrackOutput {
    const char* program = "";
    OutputFile out;
    std::vector<std::string> headers;  // the track line of every query
    std::vector<std::FILE*> spools;    // tracks 2, 3, ...: spools[q] for q >= 1
};

// The track line of a query: `track type=bedGraph name="..." description="..."`. A double
// quote, which cannot stand inside the quoted values, becomes a single quote.
std::string TrackLine(const std::string& name, const std::string& description);

// Opens the output ("-" is standard output) and writes the first track line.
void OpenTracks(TrackOutput& t, const char* program, const std::string& path,
                const std::vector<std::string>& headers);

// Appends window lines to the track of query q.
void WriteTrack(TrackOutput& t, size_t q, const std::string& text);

// Appends the spooled tracks in query order and commits the output.
void FinishTracks(TrackOutput& t);

#endif
