// The score profile as an SVG picture: one panel per target record, with the record's name,
// a position axis, a score axis and one line per query. A record with more windows than the
// plot has columns is drawn from the highest score in each column, a column holding the same
// power of two of consecutive windows (doubled whenever the columns run out, so the number of
// windows need not be known in advance). Panels are made as each record ends and wait in a
// spool file, so memory does not grow with the number of windows; the picture appears whole at
// the end, or not at all.
#ifndef SVGPROFILE_H
#define SVGPROFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"

struct SvgProfile {
    bool on = false;
    const char* program = "";
    OutputFile out;
    std::FILE* spool = nullptr;          // the finished panels
    std::vector<std::string> queries;    // names, in track order
    std::string title;                   // heading of the picture
    size_t panels = 0;

    // The record being drawn.
    bool open = false;
    uint64_t record = 0;                 // its number in the target
    std::string name;
    uint64_t length = 0, windows = 0;
    uint64_t perColumn = 1;              // windows a full column holds
    std::vector<double> top;             // columns x queries: highest finite score, NaN if none
    std::vector<uint64_t> from, to;      // columns: first window start, last window end
};

// Opens the picture's output file (created now, complete at FinishSvgProfile).
void OpenSvgProfile(SvgProfile& p, const char* program, const std::string& path,
                    const std::vector<std::string>& queries, const std::string& title);

// The next window of target record number `record`, windows added in order: start, end and
// one score per query. Does nothing when the picture is off.
void AddSvgWindow(SvgProfile& p, uint64_t record, const std::string& name, uint64_t start,
                  uint64_t end, const double* scores);

// The end of the record whose windows were added last, of `length` bases: draws its panel.
void EndSvgRecord(SvgProfile& p, uint64_t length);

// Writes the picture; it takes its name at CommitSvgProfile.
void FinishSvgProfile(SvgProfile& p);
void CommitSvgProfile(SvgProfile& p);

// Text for an XML attribute or element: markup characters escaped, control bytes as '?',
// bytes above 127 as character references.
std::string XmlText(const std::string& s);

// A round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span` into about `parts`.
double NiceStep(double span, int parts);

#endif
