// The score profile as an SVG picture: one panel per target record, with the record's name,
// a position axis, a score axis and one line per query. A record with more windows than the
// plot has columns is drawn from the highest score in each column, a column holding the same
// power of two of consecutive windows (doubled whenever the columns run out, so the number of
// windows need not be known in advance). Each record's columns wait in a spool file as the
// record ends, so memory does not grow with the number of windows; the panels are drawn at the
// end, when it is known which records are drawn and on what scale. A picture of many records
// draws only those with the highest scores, and says how many it leaves out. The picture
// appears whole at the end, or not at all.
#ifndef SVGPROFILE_H
#define SVGPROFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/outputfile.h"
#include "output/xmltext.h"  // XmlText, for the names in the picture

// What the picture needs to know of a record once its windows are done.
struct SvgRecordSummary {
    std::string name;
    uint64_t length = 0, windows = 0;
    size_t columns = 0;
    uint64_t at = 0;    // where its columns start in the spool
    bool any = false;   // holds a finite score
    double lo = 0, hi = 0;  // its lowest and highest finite score
};

struct SvgProfile {
    bool on = false;
    const char* program = "";
    OutputFile out;
    std::FILE* spool = nullptr;          // the finished records' columns
    uint64_t spoolSize = 0;
    std::vector<std::string> queries;    // names, in track order
    std::string title;                   // heading of the picture
    uint64_t maxPanels = 0;              // 0: every record
    bool sharedScale = false;            // one score axis for all panels
    std::vector<SvgRecordSummary> records;  // the records with bases, in target order

    // The record being drawn.
    bool open = false;
    uint64_t record = 0;                 // its number in the target
    std::string name;
    uint64_t windows = 0;
    uint64_t perColumn = 1;              // windows a full column holds
    std::vector<double> top;             // columns x queries: highest finite score, NaN if none
    std::vector<uint64_t> from, to;      // columns: first window start, last window end
};

// Opens the picture's output file (created now, complete at FinishSvgProfile). At most
// maxPanels records (0: all) are drawn, those with the highest scores; with sharedScale every
// panel has the same score axis.
void OpenSvgProfile(SvgProfile& p, const char* program, const std::string& path,
                    const std::vector<std::string>& queries, const std::string& title,
                    uint64_t maxPanels, bool sharedScale);

// The next window of target record number `record`, windows added in order: start, end and
// one score per query. Does nothing when the picture is off.
void AddSvgWindow(SvgProfile& p, uint64_t record, const std::string& name, uint64_t start,
                  uint64_t end, const double* scores);

// The end of the record whose windows were added last, of `length` bases: keeps its columns.
void EndSvgRecord(SvgProfile& p, uint64_t length);

// Draws and writes the picture; it takes its name at CommitSvgProfile.
void FinishSvgProfile(SvgProfile& p);
void CommitSvgProfile(SvgProfile& p);

// The records drawn when at most maxPanels (0: all) may be: those with the highest finite
// score, the earlier record first among equals, given back in target order.
std::vector<size_t> SvgRecordsDrawn(const std::vector<SvgRecordSummary>& records,
                                    uint64_t maxPanels);

// Where the legend entries go: flowed left to right by the width of their names, a new row
// when the next would pass the right edge. Gives each entry's x and row; returns the rows.
size_t LayOutSvgLegend(const std::vector<std::string>& names, std::vector<double>& x,
                       std::vector<size_t>& row);

// The width a name takes in the legend's font (12 px sans-serif), on the generous side.
double SvgTextWidth(const std::string& text);

// A round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span` into about `parts`.
double NiceStep(double span, int parts);

#endif
