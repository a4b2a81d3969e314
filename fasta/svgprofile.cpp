/*
 * Turns window scores into an SVG picture with one panel per target record and one line per query,
 * without keeping every record's columns in memory. Windows are folded into columns that hold each
 * query's highest score; when a record ends, its columns go to the spool as raw bytes and a small
 * summary stays behind. At the finish the summaries decide which records are drawn, and their
 * columns are read back and drawn one panel at a time. The order of calls is open, then windows
 * and an end for each record, then finish and commit; with the profile off, the calls after open
 * do nothing.
 */
#include "fasta/svgprofile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/fixednumber.h"
#include "fasta/spoolfile.h"

namespace {

// Layout, in pixels.
constexpr double kWidth = 960, kLeft = 72, kRight = 24;
// 960 - 72 - 24 = 864 pixels. kMaxColumns repeats this figure by hand, so a change to the width or
// margins concerns both.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
// Inside a panel the plot runs from y 34 to 184 and the axis title sits at 184 + 36 = 220, which
// leaves 10 of the 230 pixels before the next panel.
constexpr double kPanelHeight = 230, kPlotTop = 34, kPlotHeight = 150;
constexpr size_t kMaxColumns = 864;  // at most one per pixel of the plot
constexpr double kLegendLine = 30;   // the coloured line and the gap before the name
constexpr double kLegendGap = 24;    // between one entry's name and the next entry
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

std::string Num(double v, int decimals) {
    std::string s;
    AppendFixed(s, v, decimals);
    return s;
}

constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];
// Every ten queries the colours come round again under another dash: thirty styles in all.
const char* const kDashes[] = {"", " stroke-dasharray=\"7 3\"", " stroke-dasharray=\"2 2\""};
constexpr size_t kStyles = kColourCount * (sizeof kDashes / sizeof kDashes[0]);
constexpr size_t kQueriesStyled = 20;  // past this many queries a picture stops serving

const char* Colour(size_t q) { return kColours[q % kColourCount]; }
// Query 23 gets colour 3 and dash 2; query 30 looks like query 0 again.
const char* Dash(size_t q) { return kDashes[(q % kStyles) / kColourCount]; }

// Common rasterisers draw no picture taller or wider than this.
constexpr double kMaxPixels = 32767;
// At 20 pixels a row, the cap holds the legend to 820 pixels (40 rows and one for the note on
// unnamed queries), so that a long list of queries leaves room for panels.
constexpr size_t kMaxLegendRows = 40;

// Decimals that show every multiple of `step` exactly.
int Decimals(double step) {
    // A step of 20 needs 0 decimals, 2.5 needs 1 and 0.25 needs 2. The tolerance absorbs the
    // rounding of binary fractions, and 12 ends the search for a step that does not come out
    // whole.
    int d = 0;
    while (d < 12 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-9) ++d;
    return d;
}

// Spool writes of the profile go through here so that spoolSize stays equal to the offset of the
// next write, which EndSvgRecord stores as the place of a record's columns.
void Put(SvgProfile& p, const void* data, size_t n) {
    WriteSpool(p.program, p.spool, static_cast<const char*>(data), n);
    p.spoolSize += n;
}

// A record's columns as they wait in the spool.
struct Columns {
    std::vector<uint64_t> from, to;
    // Query q of column c is at c * nq + q, where nq is the number of queries; NaN marks a query
    // without a finite score in that column.
    std::vector<double> top;  // columns x queries
};

struct Scale {
    double lo = 0, hi = 0;
};

// The score range drawn for the records `lo`..`hi`: from 0 or below, never empty.
Scale ScaleOf(bool any, double lo, double hi) {
    // Scores of 3 to 7 give the range 0 to 7, scores of -5 to -2 keep -5 to -2, and scores that
    // are all 0 give 0 to 1. DrawPanel divides by the range, so it must not be empty.
    if (!any) lo = hi = 0;
    lo = std::min(lo, 0.0);
    if (!(hi > lo)) hi = lo + 1;
    return {lo, hi};
}

std::string DrawPanel(const SvgProfile& p, const SvgRecordSummary& r, const Columns& c,
                      size_t panel, Scale scale) {
    const size_t nq = p.queries.size();
    const double lo = scale.lo, hi = scale.hi;
    const double ystep = NiceStep(hi - lo, 4);
    // The axis is widened to whole steps so that its ends carry ticks: a range of 0 to 7 has a
    // step of 2 and an axis of 0 to 8.
    const double axisLo = std::floor(lo / ystep) * ystep, axisHi = std::ceil(hi / ystep) * ystep;
    const double yBottom = kPlotTop + kPlotHeight;
    // SVG counts y downwards, so the lowest score maps to the bottom at 184 and the highest axis
    // value to the top at 34.
    auto Y = [&](double v) { return yBottom - kPlotHeight * (v - axisLo) / (axisHi - axisLo); };
    auto X = [&](double pos) { return kLeft + kPlotWidth * pos / (double)r.length; };

    std::string s;
    // data-top: the record's highest score, in full, by which a picture of too many records
    // chooses the ones it draws.
    char top[32] = "none";
    // 17 significant digits are enough to read back exactly the same double.
    if (r.any) snprintf(top, sizeof top, "%.17g", r.hi);
    // The group is shifted down by its panel number times the panel height, so the coordinates
    // inside it are the same for every panel.
    s += "<g class=\"record\" data-name=\"" + XmlText(r.name) + "\" data-top=\"" + top +
         "\" transform=\"translate(0," + Num(panel * kPanelHeight + 0.0, 0) + ")\">\n";
    s += "<text class=\"name\" x=\"" + Num(kLeft, 0) + "\" y=\"20\" font-weight=\"bold\">" +
         XmlText(r.name) + "</text>\n";
    s += "<text x=\"" + Num(kWidth - kRight, 0) + "\" y=\"20\" text-anchor=\"end\" fill=\"#555\">" +
         std::to_string(r.length) + " bases, " + std::to_string(r.windows) +
         (r.windows == 1 ? " window" : " windows") + "</text>\n";

    // Score axis with grid lines.
    const int yd = Decimals(ystep);
    // Ticks are multiplied out from i, not summed, so rounding errors do not build up; the small
    // slack keeps the last tick when its value lands just above the axis end.
    for (int i = 0; axisLo + i * ystep <= axisHi + ystep * 1e-9; ++i) {
        const double v = axisLo + i * ystep, y = Y(v);
        s += "<line class=\"grid\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kLeft + kPlotWidth, 0) +
             "\" y1=\"" + Num(y, 1) + "\" y2=\"" + Num(y, 1) + "\" stroke=\"#e4e4e4\"/>\n";
        s += "<text class=\"ytick\" x=\"" + Num(kLeft - 6, 0) + "\" y=\"" + Num(y + 4, 1) +
             "\" text-anchor=\"end\">" + Num(v, yd) + "</text>\n";
    }
    s += "<text x=\"16\" y=\"" + Num(kPlotTop + kPlotHeight / 2, 0) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + Num(kPlotTop + kPlotHeight / 2, 0) +
         ")\">score</text>\n";

    // Position axis.
    double unit = 1;
    const char* unitName = "bases";
    if (r.length >= 1000000) {
        unit = 1e6;
        unitName = "Mb";
    } else if (r.length >= 10000) {
        unit = 1e3;
        unitName = "kb";
    }
    // The step is chosen in the unit shown, then turned back into bases. A record of 2500000 bases
    // is 2.5 Mb; 2.5 / 8 = 0.3125 rounds up to 0.5 Mb, so ticks stand every 500000 bases with one
    // decimal.
    const double xstep = NiceStep((double)r.length / unit, 8) * unit;
    const int xd = Decimals(xstep / unit);
    for (int i = 0; i * xstep <= (double)r.length + xstep * 1e-9; ++i) {
        const double x = X(i * xstep);
        s += "<line class=\"xtick\" x1=\"" + Num(x, 1) + "\" x2=\"" + Num(x, 1) + "\" y1=\"" +
             Num(yBottom, 0) + "\" y2=\"" + Num(yBottom + 5, 0) + "\" stroke=\"#000\"/>\n";
        s += "<text x=\"" + Num(x, 1) + "\" y=\"" + Num(yBottom + 18, 0) +
             "\" text-anchor=\"middle\">" + Num(i * xstep / unit, xd) + "</text>\n";
    }
    s += "<text x=\"" + Num(kLeft + kPlotWidth / 2, 0) + "\" y=\"" + Num(yBottom + 36, 0) +
         "\" text-anchor=\"middle\">position in " + XmlText(r.name) + " (" + unitName + ")</text>\n";
    s += "<line class=\"axis\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kLeft, 0) + "\" y1=\"" +
         Num(kPlotTop, 0) + "\" y2=\"" + Num(yBottom, 0) + "\" stroke=\"#000\"/>\n";
    s += "<line class=\"axis\" x1=\"" + Num(kLeft, 0) + "\" x2=\"" + Num(kLeft + kPlotWidth, 0) +
         "\" y1=\"" + Num(yBottom, 0) + "\" y2=\"" + Num(yBottom, 0) + "\" stroke=\"#000\"/>\n";

    // One line per query; a record of one window gets a dot, which a lone point would not show.
    for (size_t q = 0; q < nq; ++q) {
        std::string pts;
        size_t n = 0;
        double lastX = 0, lastY = 0;
        for (size_t col = 0; col < c.from.size(); ++col) {
            const double v = c.top[col * nq + q];
            // A column without a score adds no point, so the line runs straight between the
            // columns on either side of it.
            if (std::isnan(v)) continue;
            lastX = X(0.5 * ((double)c.from[col] + (double)c.to[col]));
            lastY = Y(v);
            if (n++) pts += ' ';
            pts += Num(lastX, 1) + "," + Num(lastY, 1);
        }
        s += "<polyline class=\"profile\" data-query=\"" + XmlText(p.queries[q]) +
             "\" fill=\"none\" stroke=\"" + Colour(q) + "\"" + Dash(q) + " stroke-width=\"1.2\" points=\"" + pts +
             "\"/>\n";
        // The count is of points, not windows, so a query with a score in a single column of a
        // longer record gets its dot too.
        if (n == 1)
            s += "<circle cx=\"" + Num(lastX, 1) + "\" cy=\"" + Num(lastY, 1) + "\" r=\"2.5\" fill=\"" +
                 Colour(q) + "\"/>\n";
    }
    s += "</g>\n";
    return s;
}

// Every two neighbouring columns become one.
void HalveColumns(SvgProfile& p) {
    const size_t nq = p.queries.size(), n = p.from.size(), half = (n + 1) / 2;
    // This works in place because column c is written from columns 2c and 2c + 1, which no earlier
    // step has overwritten.
    for (size_t c = 0; c < half; ++c) {
        // With an odd number of columns the last is paired with itself: 865 columns become 433,
        // the last one unchanged.
        const size_t a = 2 * c, b = std::min(2 * c + 1, n - 1);
        p.from[c] = std::min(p.from[a], p.from[b]);
        p.to[c] = std::max(p.to[a], p.to[b]);
        for (size_t q = 0; q < nq; ++q) {
            const double x = p.top[a * nq + q], y = p.top[b * nq + q];
            // NaN gives way to a score on the other side, and stays only when both columns have
            // none.
            p.top[c * nq + q] = std::isnan(x) ? y : std::isnan(y) ? x : std::max(x, y);
        }
    }
    p.from.resize(half);
    p.to.resize(half);
    p.top.resize(half * nq);
    // Later windows must fill columns as wide as the merged ones.
    p.perColumn *= 2;
}

}  // namespace

double NiceStep(double span, int parts) {
    // A span of zero, a negative one and NaN all end here, before the logarithm.
    if (!(span > 0)) return 1;
    const double raw = span / parts;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the smallest of 1, 2, 2.5, 5 and 10 times a power of ten that is at least span /
    // parts. A span of 10 in 4 parts gives 2.5; a span of 3 gives 0.75, which passes 0.5 and
    // becomes 1. The factor just below 1 keeps a rounding error from pushing an exact fit to the
    // next step.
    for (double f : {1.0, 2.0, 2.5, 5.0})
        if (f * mag >= raw * (1 - 1e-12)) return f * mag;
    return 10 * mag;
}

void OpenSvgProfile(SvgProfile& p, const char* program, const std::string& path,
                    const std::vector<std::string>& queries, const std::string& title,
                    uint64_t maxPanels, bool sharedScale) {
    p.on = true;
    // Only the pointer is kept, so the program's name has to outlive the profile.
    p.program = program;
    p.queries = queries;
    p.title = title;
    p.maxPanels = maxPanels;
    p.sharedScale = sharedScale;
    OpenOutput(p.out, program, path);
    p.spool = OpenSpool(program);
}

void AddSvgWindow(SvgProfile& p, uint64_t record, const std::string& name, uint64_t start,
                  uint64_t end, const double* scores) {
    if (!p.on) return;
    const size_t nq = p.queries.size();
    // A new record number clears the columns gathered so far, so EndSvgRecord has to run before
    // the next record's first window.
    if (!p.open || p.record != record) {
        p.open = true;
        p.record = record;
        p.name = name;
        p.windows = 0;
        p.perColumn = 1;
        p.top.clear();
        p.from.clear();
        p.to.clear();
    }
    // Columns may grow to twice the plot's width before they are merged, which bounds the memory
    // and still leaves more than half of 864 columns for a long record. Window number 1728 (from
    // 0) finds 1728 columns of one window and leaves 864 columns of two.
    if (p.windows % p.perColumn == 0) {
        if (p.from.size() == 2 * kMaxColumns) HalveColumns(p);
    }
    // perColumn may just have doubled, but halving happens at 1728 times the old value, a multiple
    // of the new one too, so this window still opens a column.
    if (p.windows % p.perColumn == 0) {
        p.from.push_back(start);
        p.to.push_back(end);
        p.top.resize(p.top.size() + nq, std::numeric_limits<double>::quiet_NaN());
    }
    ++p.windows;
    const size_t c = p.from.size() - 1;
    p.from[c] = std::min(p.from[c], start);
    p.to[c] = std::max(p.to[c], end);
    for (size_t q = 0; q < nq; ++q) {
        const double v = scores[q];
        // Infinite scores and NaN are left out, as either would spoil the scale and the points.
        if (!std::isfinite(v)) continue;
        double& t = p.top[c * nq + q];
        if (std::isnan(t) || v > t) t = v;
    }
}

void EndSvgRecord(SvgProfile& p, uint64_t length) {
    // A record that had no window is not open, so it gets neither a summary nor a panel.
    if (!p.on || !p.open) return;
    while (p.from.size() > kMaxColumns) HalveColumns(p);
    SvgRecordSummary r;
    r.name = p.name;
    r.length = length;
    r.windows = p.windows;
    r.columns = p.from.size();
    r.at = p.spoolSize;
    for (double v : p.top) {
        if (std::isnan(v)) continue;
        r.lo = r.any ? std::min(r.lo, v) : v;
        r.hi = r.any ? std::max(r.hi, v) : v;
        r.any = true;
    }
    // FinishSvgProfile reads the three arrays back by offset, so their order and element sizes
    // must match there: starts, ends, then scores.
    Put(p, p.from.data(), p.from.size() * sizeof(uint64_t));
    Put(p, p.to.data(), p.to.size() * sizeof(uint64_t));
    Put(p, p.top.data(), p.top.size() * sizeof(double));
    p.records.push_back(std::move(r));
    p.open = false;
}

std::vector<size_t> SvgRecordsDrawn(const std::vector<SvgRecordSummary>& records,
                                    uint64_t maxPanels) {
    std::vector<size_t> drawn(records.size());
    for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = i;
    if (maxPanels == 0 || drawn.size() <= maxPanels) return drawn;
    auto higher = [&](size_t a, size_t b) {
        const SvgRecordSummary &x = records[a], &y = records[b];
        // Records with a score come before those without, then the higher score wins, then the
        // earlier record. The last rule settles ties, so the choice is the same on each run.
        if (x.any != y.any) return x.any;
        if (x.any && x.hi != y.hi) return x.hi > y.hi;
        return a < b;
    };
    std::nth_element(drawn.begin(), drawn.begin() + (ptrdiff_t)(maxPanels - 1), drawn.end(), higher);
    drawn.resize(maxPanels);
    // The chosen records go back to input order. With highest scores 3, 5, none and 5 and two
    // panels, records 1 and 3 are drawn, in that order.
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

double SvgTextWidth(const std::string& text) {
    // Wide letters, then capitals and digits, then the rest, at 12 px; every byte above 127
    // is drawn as a character of its own.
    double w = 0;
    for (unsigned char c : text) {
        // strchr also finds the terminating null of its string, so a zero byte has to be kept out.
        if (c != 0 && std::strchr("MWmw@%", c))
            w += 11;
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80)
            w += 8.5;
        else
            w += 7;
    }
    return w;
}

size_t LayOutSvgLegend(const std::vector<std::string>& names, std::vector<double>& x,
                       std::vector<size_t>& row) {
    x.assign(names.size(), 0);
    row.assign(names.size(), 0);
    double at = kLeft;
    size_t r = 0;
    for (size_t q = 0; q < names.size(); ++q) {
        const double width = kLegendLine + SvgTextWidth(names[q]);
        // The first entry of a row is not wrapped, however wide, since that would only leave an
        // empty row. Two names of 400 pixels take 430 each: the second would start at 526 and end
        // at 956, past 936, so it moves down.
        if (at > kLeft && at + width > kWidth - kRight) {
            ++r;
            at = kLeft;
        }
        x[q] = at;
        row[q] = r;
        at += width + kLegendGap;
    }
    return names.empty() ? 0 : r + 1;
}

void FinishSvgProfile(SvgProfile& p) {
    if (!p.on) return;
    if (p.queries.size() > kQueriesStyled)
        fprintf(stderr,
                "%s: warning: the picture draws %zu queries in one panel per record, and past %zu their "
                "lines are hard to tell apart; --split-tracks (one track per query) serves better\n",
                p.program, p.queries.size(), kQueriesStyled);
    std::vector<double> legendX;
    std::vector<size_t> legendRow;
    size_t legendRows = LayOutSvgLegend(p.queries, legendX, legendRow);
    size_t inLegend = p.queries.size();  // the queries the legend names
    if (legendRows > kMaxLegendRows) {
        // Rows do not decrease from one query to the next, so the named queries are the first
        // inLegend ones.
        inLegend = 0;
        while (inLegend < legendRow.size() && legendRow[inLegend] < kMaxLegendRows) ++inLegend;
        legendRows = kMaxLegendRows + 1;  // the last row says how many are not named
    }
    // As many panels as stay within the rasterisers' limit, the highest-scoring first.
    const double headRoom = 40 + 20.0 * (double)legendRows + 20;
    // headRoom counts the line for the note on left-out records whether or not it is needed. With
    // one legend row it is 80, and (32767 - 80) / 230 gives 142 panels.
    const uint64_t fit = (uint64_t)std::max(1.0, std::floor((kMaxPixels - headRoom) / kPanelHeight));
    const uint64_t wanted = p.maxPanels == 0 ? (uint64_t)p.records.size() : std::min<uint64_t>(p.maxPanels, p.records.size());
    const bool cutToFit = wanted > fit;
    const std::vector<size_t> drawn = SvgRecordsDrawn(p.records, cutToFit ? fit : p.maxPanels);
    const size_t left = p.records.size() - drawn.size();
    if (cutToFit)
        fprintf(stderr,
                "%s: warning: the picture draws %zu of the %llu records asked for (those with the highest "
                "scores), so that it stays within %.0f pixels, the most that common viewers draw\n",
                p.program, drawn.size(), (unsigned long long)wanted, kMaxPixels);
    const double noteY = 46 + 20.0 * (double)legendRows;
    const double head = 40 + 20.0 * (double)legendRows + (left > 0 ? 20 : 0);
    // With no record drawn, the height of one panel is still kept for the message that says so.
    const double height = head + kPanelHeight * (double)std::max<size_t>(drawn.size(), 1);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth, 0) + "\" height=\"" +
         Num(height, 0) + "\" viewBox=\"0 0 " + Num(kWidth, 0) + " " + Num(height, 0) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<title>" + XmlText(p.title) + "</title>\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    s += "<text class=\"title\" x=\"" + Num(kLeft, 0) + "\" y=\"24\" font-size=\"15\">" +
         XmlText(p.title) + "</text>\n";
    for (size_t q = 0; q < inLegend; ++q) {
        const double x = legendX[q];
        const double y = 46 + 20.0 * (double)legendRow[q];
        s += "<g class=\"legend\"><line x1=\"" + Num(x, 0) + "\" x2=\"" + Num(x + 24, 0) + "\" y1=\"" +
             Num(y - 4, 0) + "\" y2=\"" + Num(y - 4, 0) + "\" stroke=\"" + Colour(q) + "\"" + Dash(q) +
             " stroke-width=\"2\"/><text x=\"" + Num(x + 30, 0) + "\" y=\"" + Num(y, 0) + "\">" +
             XmlText(p.queries[q]) + "</text></g>\n";
    }
    // The note takes the extra legend row, one line above noteY, so both notes can appear
    // together.
    if (inLegend < p.queries.size())
        s += "<text class=\"note\" x=\"" + Num(kLeft, 0) + "\" y=\"" + Num(noteY - 20, 0) + "\" fill=\"#555\">and " +
             std::to_string(p.queries.size() - inLegend) + " more queries, drawn but not named here</text>\n";
    if (left > 0)
        s += "<text class=\"note\" x=\"" + Num(kLeft, 0) + "\" y=\"" + Num(noteY, 0) +
             "\" fill=\"#555\">" + std::to_string(drawn.size()) + " of " +
             std::to_string(p.records.size()) +
             " records drawn, those with the highest scores; " + std::to_string(left) +
             (cutToFit ? " left out (the picture stays within 32767 pixels; --svg-records chooses how many are drawn)</text>\n"
                       : " left out (--svg-records chooses how many are drawn)</text>\n");
    if (drawn.empty())
        s += "<text x=\"" + Num(kLeft, 0) + "\" y=\"" + Num(head + 40, 0) +
             "\">no target record with bases</text>\n";
    s += "<g transform=\"translate(0," + Num(head, 0) + ")\">\n";
    WriteOutput(p.out, s.data(), s.size());

    // One score axis for all panels drawn, when asked for.
    bool anyShared = false;
    double sharedLo = 0, sharedHi = 0;
    // Only drawn records count, so a record left out does not stretch the shared axis.
    for (size_t i : drawn) {
        const SvgRecordSummary& r = p.records[i];
        if (!r.any) continue;
        sharedLo = anyShared ? std::min(sharedLo, r.lo) : r.lo;
        sharedHi = anyShared ? std::max(sharedHi, r.hi) : r.hi;
        anyShared = true;
    }
    const size_t nq = p.queries.size();
    Columns c;
    for (size_t panel = 0; panel < drawn.size(); ++panel) {
        const SvgRecordSummary& r = p.records[drawn[panel]];
        c.from.resize(r.columns);
        c.to.resize(r.columns);
        c.top.resize(r.columns * nq);
        // For 100 columns each array of positions takes 800 bytes: ends begin 800 bytes after r.at
        // and scores 1600 bytes after it.
        const size_t ends = r.columns * sizeof(uint64_t);
        ReadSpoolAt(p.program, p.spool, r.at, reinterpret_cast<char*>(c.from.data()), ends);
        ReadSpoolAt(p.program, p.spool, r.at + ends, reinterpret_cast<char*>(c.to.data()), ends);
        ReadSpoolAt(p.program, p.spool, r.at + 2 * ends, reinterpret_cast<char*>(c.top.data()),
                    c.top.size() * sizeof(double));
        const Scale scale = p.sharedScale ? ScaleOf(anyShared, sharedLo, sharedHi)
                                          : ScaleOf(r.any, r.lo, r.hi);
        const std::string panelText = DrawPanel(p, r, c, panel, scale);
        WriteOutput(p.out, panelText.data(), panelText.size());
    }
    // The spool has no name in any folder, so closing it also frees its disk space.
    std::fclose(p.spool);
    p.spool = nullptr;
    const std::string tail = "</g>\n</svg>\n";
    WriteOutput(p.out, tail.data(), tail.size());
    FlushOutput(p.out);
}

void CommitSvgProfile(SvgProfile& p) {
    // Kept apart from the finish, so a caller can find write errors there before the picture takes
    // its name.
    if (p.on) CommitOutput(p.out);
}
