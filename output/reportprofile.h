// A query's profile on the report page: an inline SVG of its z along the whole target, one
// point per stretch of windows (the highest z there), the hits marked above it, record starts
// as faint lines where there are few enough records to tell apart.
#ifndef OUTPUT_REPORTPROFILE_H
#define OUTPUT_REPORTPROFILE_H

#include <string>

#include "output/reportdata.h"

std::string ReportProfileSvg(const ReportData& r, const ReportQuery& q);

#endif
