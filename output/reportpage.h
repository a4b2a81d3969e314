// The report page's style sheet and script, written inline into every page.
#ifndef OUTPUT_REPORTPAGE_H
#define OUTPUT_REPORTPAGE_H

extern const char kReportStyle[];
extern const char kReportScript[];

#endif
