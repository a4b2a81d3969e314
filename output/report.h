// The report page of a scan: one self-contained HTML file (its style, script and pictures
// inline, nothing fetched) with the run's settings, a summary and a profile per query, and
// each query's best hits in a table that sorts by z, p or place (the fragment #sort=z, #sort=p
// or #sort=pos picks the order when the page opens). Every name from a FASTA header or a file
// name is written as text.
#ifndef OUTPUT_REPORT_H
#define OUTPUT_REPORT_H

#include <cstdint>
#include <string>

#include "output/reportdata.h"

// The page.
std::string ReportPage(const ReportData& r);

// A place in the 1-based form a genome browser's search box takes: "chr2L:10,001-10,500".
std::string BrowserPlace(const std::string& record, uint64_t start, uint64_t end);

#endif
