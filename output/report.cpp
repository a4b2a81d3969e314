/*
 * Builds the whole page as one string by appending. ReportPage writes the head, the settings and
 * the summary table, then one section per query, and each section adds the profile picture and the
 * hit table. Summary links and section ids meet through Anchor, and the data- attributes on rows
 * and places are what the page's script reads to sort and copy. The ReportData is only read, so
 * its profiles, hits and regions have to be complete beforehand, with FinishReportHits already run
 * to cut the hit lists.
 */
#include "output/report.h"

#include <cmath>
#include <cstdio>

#include "output/reportpage.h"
#include "output/reportprofile.h"
#include "output/xmltext.h"

namespace {

// "%f" prints every integer digit of a double, up to 309 for the largest, so the buffer is far
// bigger than usual values need.
std::string Fixed(double v, int decimals) {
    char t[400];
    snprintf(t, sizeof t, "%.*f", decimals, v);
    return t;
}

// Three significant digits, not decimals, so a small p keeps its size: 0.000012345 gives
// "1.23e-05" where a fixed format would show zero.
std::string G3(double v) {
    char t[64];
    snprintf(t, sizeof t, "%.3g", v);
    return t;
}

// 1234567 as "1,234,567".
std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the count of digits still to write is a multiple
        // of three. For 1234567 that is at i = 1 (six left) and i = 4 (three left); the test on i
        // keeps "123" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The text goes in as it is, so a caller with a name must pass it through XmlText first; the calls
// here pass formatted numbers, strand signs or nothing.
std::string Cell(const std::string& text, bool number = false) {
    return std::string(number ? "<td class=\"num\">" : "<td>") + text + "</td>";
}

std::string Settings(const ReportData& r) {
    std::string s = "<table class=\"settings\">\n";
    for (const auto& kv : r.settings)
        s += "<tr><th>" + XmlText(kv.first) + "</th><td>" + XmlText(kv.second) + "</td></tr>\n";
    return s + "</table>\n";
}

// Made from the position, not the name, as two queries may share a name. Query 0 is "q1", both in
// the summary's link and in the section's id.
std::string Anchor(size_t q) { return "q" + std::to_string(q + 1); }

// Scans the whole list because FinishReportHits leaves it in target order, not by z. On a full tie
// the earlier hit stays; an empty list gives null.
const ReportHit* BestHit(const ReportQuery& q) {
    const ReportHit* best = nullptr;
    for (const ReportHit& h : q.best)
        if (!best || h.z > best->z || (h.z == best->z && h.zb > best->zb)) best = &h;
    return best;
}

std::string Summary(const ReportData& r) {
    // True when the run made shuffles. The header and the rows test the same flag, so the p column
    // appears in both or in neither.
    const bool null = r.shuffles > 0;
    std::string s = "<table id=\"queries\">\n<thead><tr><th>query</th><th class=\"num\">windows</th>"
                    "<th class=\"num\">median</th><th class=\"num\">MAD</th><th class=\"num\">hits</th>";
    if (null) s += "<th class=\"num\">smallest p</th>";
    s += "<th>best hit</th></tr></thead>\n<tbody>\n";
    for (size_t q = 0; q < r.queries.size(); ++q) {
        const ReportQuery& rq = r.queries[q];
        s += "<tr><td><a href=\"#" + Anchor(q) + "\">" + XmlText(rq.name) + "</a></td>" +
             Cell(Grouped(rq.windows), true) + Cell(Fixed(rq.median, 4), true) + Cell(Fixed(rq.mad, 4), true) +
             Cell(Grouped(rq.hits), true);
        // With no p the cell is still written, only empty, or the best hit would slide into the
        // wrong column.
        if (null) s += Cell(rq.smallestP > 0 ? G3(rq.smallestP) : "", true);
        const ReportHit* best = BestHit(rq);
        if (!rq.called)
            s += "<td class=\"note\">" + XmlText(rq.note) + "</td>";
        else if (best)
            s += "<td>" + XmlText(BrowserPlace(best->record, best->start, best->end)) + ", z " + Fixed(best->z, 2) +
                 "</td>";
        else
            s += "<td></td>";
        s += "</tr>\n";
    }
    return s + "</tbody>\n</table>\n";
}

// Carries no data-place, so the script copies the visible text, which here is the whole place.
std::string PlaceCode(const std::string& record, uint64_t start, uint64_t end) {
    return "<code class=\"place\" title=\"click to copy\">" + XmlText(BrowserPlace(record, start, end)) + "</code>";
}

// A best window lies in its hit's record, so it shows its span alone and copies its whole place.
std::string WindowCode(const std::string& record, uint64_t start, uint64_t end) {
    const std::string place = BrowserPlace(record, start, end);
    // The script prefers data-place to the visible text. The span is cut out before escaping,
    // since escaping can lengthen the name: for "chr2L:10,001-10,500" the 5 letters and the colon
    // are dropped, leaving "10,001-10,500".
    return "<code class=\"place\" title=\"click to copy\" data-place=\"" + XmlText(place) + "\">" +
           XmlText(place.substr(record.size() + 1)) + "</code>";
}

// With --best, the query that wins the hit's region: this one, or another named with its z.
std::string RegionCell(const ReportData& r, size_t query, const ReportHit& h) {
    const ReportRegion* g = RegionOf(r, h);
    if (!g) return Cell("");
    // Counts the queries with a hit in the region, for example " of 3"; left out when this query
    // is alone there.
    const std::string of = g->queries == 1 ? "" : " of " + std::to_string(g->queries);
    // The winner is an index into r.queries, so it is compared with the index of the section's
    // query, not with a name.
    if (g->winner == query) return "<td class=\"wins\">this query" + of + "</td>";
    return "<td>" + XmlText(r.queries[g->winner].name) + " (z " + Fixed(g->z, 2) + ")" + of + "</td>";
}

// Every optional header cell has a row cell under the same condition; change them in pairs. The
// data-sort values on the buttons have to be keys of the script's orders table.
std::string HitTable(const ReportData& r, size_t query) {
    const ReportQuery& q = r.queries[query];
    const bool null = r.shuffles > 0;
    std::string s = "<table class=\"hits\">\n<thead><tr><th><button data-sort=\"pos\">place</button></th>"
                    "<th>best window</th><th>strand</th><th class=\"num\">score</th>"
                    "<th class=\"num\"><button data-sort=\"z\">z</button></th>";
    if (null) s += "<th class=\"num\"><button data-sort=\"p\">p</button></th><th class=\"num\">z (b)</th>";
    s += "<th class=\"num\">windows</th>";
    if (r.regionsKnown) s += "<th>best query of the region</th>";
    s += "</tr></thead>\n<tbody>\n";
    for (const ReportHit& h : q.best) {
        // The sort keys are plain numbers without grouping, because the script reads them with
        // parseFloat, which would stop at the comma and take "10,001" as 10.
        s += "<tr class=\"hit\" data-rec=\"" + std::to_string(h.recordIndex) + "\" data-start=\"" +
             std::to_string(h.start) + "\" data-z=\"" + Fixed(h.z, 2) + "\"";
        if (null) s += " data-p=\"" + G3(h.p) + "\"";
        s += "><td>" + PlaceCode(h.record, h.start, h.end) + "</td><td>" + WindowCode(h.record, h.bestStart, h.bestEnd) +
             "</td>" + Cell(h.minus ? "-" : "+") + Cell(Fixed(h.score, 4), true) + Cell(Fixed(h.z, 2), true);
        if (null) s += Cell(G3(h.p), true) + Cell(Fixed(h.zb, 2), true);
        s += Cell(Grouped(h.windows), true);
        if (r.regionsKnown) s += RegionCell(r, query, h);
        s += "</tr>\n";
    }
    return s + "</tbody>\n</table>\n";
}

std::string QuerySection(const ReportData& r, size_t index) {
    const ReportQuery& q = r.queries[index];
    const bool null = r.shuffles > 0;
    std::string s = "<section class=\"query\" id=\"" + Anchor(index) + "\">\n<h2>" + XmlText(q.name) + "</h2>\n";
    s += "<p>" + Grouped(q.hits) + (q.hits == 1 ? " hit" : " hits") + " over " + Grouped(q.windows) +
         " windows; " + (null ? "residuals: " : "scores: ") + "median " + Fixed(q.median, 4) + ", MAD " +
         Fixed(q.mad, 4) + (q.smallestP > 0 ? ", smallest p " + G3(q.smallestP) : std::string()) + "</p>\n";
    if (!q.called) s += "<p class=\"note\">" + XmlText(q.note) + "</p>\n";
    if (!q.profile.empty()) {
        s += ReportProfileSvg(r, q);
        // Windows per point, rounded up: 2,500 windows on 1,000 points give (2500 + 999) / 1000 =
        // 3, and a point then holds 2 or 3. The test for an empty profile above also keeps this
        // from dividing by zero.
        const uint64_t per = (r.windows + q.profile.size() - 1) / q.profile.size();
        s += std::string("<p class=\"cut\">") + (null ? "z (b)" : "z") + " along the whole target (" +
             Grouped(r.records.size()) + (r.records.size() == 1 ? " record, " : " records, ") +
             Grouped(r.windows) + " windows in target order); each point is the highest of " +
             (per == 1 ? std::string("one window") : "up to " + Grouped(per) + " windows") +
             "; red marks: hits" + (null ? "" : "; dashed: --min-z") + ".</p>\n";
    }
    // Without hits the section ends here, with neither the count line nor an empty table.
    if (q.hits == 0) return s + "</section>\n";
    // Cannot wrap below zero: AddReportHit counts each hit it appends, and cuts only shorten the
    // list.
    const uint64_t left = q.hits - q.best.size();
    s += "<p class=\"cut\" data-shown=\"" + std::to_string(q.best.size()) + "\" data-left=\"" + std::to_string(left) +
         "\">" + (left == 0 ? "All " + Grouped(q.hits) + (q.hits == 1 ? " hit" : " hits") + " shown."
                            : Grouped(q.best.size()) + " of " + Grouped(q.hits) + " hits shown, the best by z; " +
                                  Grouped(left) + " left out (all are in the hit file).") +
         " Click a place to copy it.</p>\n";
    return s + HitTable(r, index) + "</section>\n";
}

}  // namespace

// Takes a 0-based start and an exclusive end, so only the start moves: [10000, 10500) becomes
// 10,001-10,500. The record name is not escaped here; callers do that when they write the result
// into the page.
std::string BrowserPlace(const std::string& record, uint64_t start, uint64_t end) {
    return record + ":" + Grouped(start + 1) + "-" + Grouped(end);
}

std::string ReportPage(const ReportData& r) {
    const std::string title = r.program + " report: " + r.queryFile + " against " + r.targetFile;
    // The policy refuses everything by default, so the page's own inline style and script need
    // their 'unsafe-inline' entries, or the browser would ignore them.
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    // Nothing is fetched: the page holds everything it shows.
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>" +
                    XmlText(title) + "</title>\n<style>" + kReportStyle + "</style>\n</head>\n<body>\n";
    s += "<h1>" + XmlText(title) + "</h1>\n<h2>Settings</h2>\n" + Settings(r);
    s += "<h2>Queries</h2>\n" + Summary(r);
    for (size_t q = 0; q < r.queries.size(); ++q) s += QuerySection(r, q);
    // Placed after the tables because the script sorts them as soon as it runs, and can find only
    // the rows parsed before it.
    s += "<script>" + std::string(kReportScript) + "</script>\n</body>\n</html>\n";
    return s;
}
