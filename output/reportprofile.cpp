/*
 * Draws one query's profile as SVG text. It first fixes the vertical scale from the finite values,
 * then appends record lines, axes, the curve and the hit marks in that order, so later parts lie
 * over earlier ones. Everything shares the same plot width, which keeps marks, curve and record
 * starts aligned.
 */
#include "output/reportprofile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/xmltext.h"


namespace {

// The left margin holds the axis labels, and 900 units remain for the plot. Hit marks are 8 high
// from y = 4, so they end at 12, above the plot's top at 16.
constexpr double kWidth = 960, kLeft = 48, kRight = 12, kMarkTop = 4, kTop = 16, kHeight = 64;
constexpr size_t kMostRecordLines = 200, kMostRecordNames = 12;

std::string Num(double v, int decimals) {
    char t[64];
    snprintf(t, sizeof t, "%.*f", decimals, v);
    return t;
}

}  // namespace

std::string ReportProfileSvg(const ReportData& r, const ReportQuery& q) {
    const size_t points = q.profile.size();
    const double plotWidth = kWidth - kLeft - kRight, bottom = kTop + kHeight;
    // Starting from 0 to 1 keeps the zero line inside the picture and the range at least 1, so Y
    // never divides by zero, even for an empty or flat profile.
    double lo = 0, hi = 1;
    for (float v : q.profile)
        if (std::isfinite(v)) lo = std::min(lo, (double)v), hi = std::max(hi, (double)v);
    // The dashed threshold is drawn in this case, so the scale must reach it.
    if (r.shuffles == 0) hi = std::max(hi, r.minZ);
    // Point i stands for the windows i / points to (i + 1) / points of the target.
    auto X = [&](double i) { return kLeft + (i + 0.5) / (double)std::max<size_t>(points, 1) * plotWidth; };
    // SVG's y grows downwards: lo lands on the bottom at 80, hi on the top at 16.
    auto Y = [&](double v) { return bottom - (v - lo) / (hi - lo) * kHeight; };
    std::string s = "<svg class=\"profile\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth, 0) +
                    "\" height=\"" + Num(bottom + 22, 0) + "\" viewBox=\"0 0 " + Num(kWidth, 0) + " " +
                    Num(bottom + 22, 0) + "\" role=\"img\" aria-label=\"profile of " + XmlText(q.name) + "\">\n";
    // Record starts, and their names when there are few.
    if (r.records.size() > 1 && r.records.size() <= kMostRecordLines && r.windows > 0)
        for (size_t i = 0; i < r.records.size(); ++i) {
            // A record that starts halfway through the windows gets x = 48 + 450 = 498.
            const double x = kLeft + (double)r.records[i].firstWindow / (double)r.windows * plotWidth;
            if (i > 0)
                s += "<line x1=\"" + Num(x, 1) + "\" x2=\"" + Num(x, 1) + "\" y1=\"" + Num(kTop, 0) + "\" y2=\"" +
                     Num(bottom, 0) + "\" stroke=\"#ddd\"/>\n";
            if (r.records.size() <= kMostRecordNames)
                s += "<text x=\"" + Num(x + 2, 1) + "\" y=\"" + Num(bottom + 14, 0) +
                     "\" font-size=\"11\" fill=\"#666\">" + XmlText(r.records[i].name) + "</text>\n";
        }
    // Axes: 0 and the top value, and the threshold where it is on this scale (no null).
    s += "<line x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kLeft + plotWidth, 0) + "\" y1=\"" + Num(Y(0), 1) +
         "\" y2=\"" + Num(Y(0), 1) + "\" stroke=\"#999\"/>\n";
    s += "<text x=\"" + Num(kLeft - 4, 0) + "\" y=\"" + Num(Y(0) + 4, 1) +
         "\" font-size=\"11\" text-anchor=\"end\">0</text>\n";
    s += "<text x=\"" + Num(kLeft - 4, 0) + "\" y=\"" + Num(kTop + 8, 0) +
         "\" font-size=\"11\" text-anchor=\"end\">" + Num(hi, 1) + "</text>\n";
    if (r.shuffles == 0)
        s += "<line x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kLeft + plotWidth, 0) + "\" y1=\"" +
             Num(Y(r.minZ), 1) + "\" y2=\"" + Num(Y(r.minZ), 1) + "\" stroke=\"#c44\" stroke-dasharray=\"4 3\"/>\n";
    // The profile, broken where a stretch has no z.
    std::string line;
    // Ends the current polyline; with nothing collected it writes nothing, so a run of gaps adds
    // no empty elements.
    auto flush = [&] {
        if (!line.empty())
            s += "<polyline fill=\"none\" stroke=\"#2a5caa\" stroke-width=\"1\" points=\"" + line + "\"/>\n";
        line.clear();
    };
    for (size_t i = 0; i < points; ++i) {
        if (!std::isfinite(q.profile[i])) {
            flush();
            continue;
        }
        if (!line.empty()) line += ' ';
        line += Num(X((double)i), 1) + "," + Num(Y(q.profile[i]), 1);
    }
    // The last stretch has no gap after it to end it.
    flush();
    // Hits: a mark over every stretch that holds one.
    for (size_t i = 0; i < q.marked.size(); ++i) {
        if (!q.marked[i]) continue;
        size_t j = i;
        while (j + 1 < q.marked.size() && q.marked[j + 1]) ++j;
        // Widened by 1.5 on each side, so a single marked point still gets a bar 3 wide.
        const double x0 = X((double)i) - 1.5, x1 = X((double)j) + 1.5;
        s += "<rect class=\"hitmark\" x=\"" + Num(x0, 1) + "\" y=\"" + Num(kMarkTop, 0) + "\" width=\"" +
             Num(x1 - x0, 1) + "\" height=\"8\" fill=\"#d22\"/>\n";
        // Jumps to the end of the run: marks 0 1 1 1 0 give one bar, for points 1 to 3.
        i = j;
    }
    s += "</svg>\n";
    return s;
}
