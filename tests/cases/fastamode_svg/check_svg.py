"""Checks the structure of a score-profile picture against the bedGraph of the same run:
well-formed XML, an SVG root with its size, a legend entry per query, a panel per target
record with bases (in order, named), one line per query whose points follow the windows'
positions and scores (a higher score is drawn higher), and axes whose labels cover the scores.
With MAXPANELS (0: all) the picture draws only the MAXPANELS records with the highest scores
and says how many it leaves out; with "shared" every panel has the same score axis. The legend
entries, at a generous 8 px a character, neither overlap nor pass the right edge.
usage: check_svg.py PICTURE BEDGRAPH [MAXPANELS [shared]]"""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
svg_path, bg_path = sys.argv[1], sys.argv[2]
max_panels = int(sys.argv[3]) if len(sys.argv) > 3 else 0
shared = len(sys.argv) > 4 and sys.argv[4] == "shared"
problems = []

tracks, order = {}, []
with open(bg_path) as f:
    for line in f:
        if line.startswith("track "):
            cur = line.split('name="')[1].split('"')[0]
            tracks[cur] = {}
            continue
        rec, start, end, score = line.rstrip("\n").split("\t")
        if rec not in order:
            order.append(rec)
        tracks[cur].setdefault(rec, []).append((int(start), int(end), float(score)))

root = ET.parse(svg_path).getroot()
if root.tag != NS + "svg":
    problems.append("root is %s" % root.tag)
w, h = float(root.get("width")), float(root.get("height"))
if root.get("viewBox") != "0 0 %g %g" % (w, h):
    problems.append("viewBox %s for %gx%g" % (root.get("viewBox"), w, h))
legend = [g.find(NS + "text").text for g in root.iter(NS + "g") if g.get("class") == "legend"]
if legend != list(tracks):
    problems.append("legend %s, queries %s" % (legend, list(tracks)))
entries = [(float(g.find(NS + "line").get("x1")), float(g.find(NS + "text").get("y")),
            float(g.find(NS + "text").get("x")) + 8 * len(g.find(NS + "text").text))
           for g in root.iter(NS + "g") if g.get("class") == "legend"]
for (x0, y0, end0), (x1, y1, end1) in zip(entries, entries[1:]):
    if y1 == y0 and x1 <= end0:
        problems.append("legend entries overlap: one ends at %g, the next starts at %g" % (end0, x1))
for x, y, end in entries:
    if end > w and x > 72:
        problems.append("legend entry at %g,%g passes the right edge" % (x, y))
panels = [g for g in root.iter(NS + "g") if g.get("class") == "record"]
# The records drawn: all, or those with the highest scores (the full score each panel carries
# ranks them; it must agree with the printed scores), in target order.
best = {rec: max(max(v for _, _, v in tracks[q][rec]) for q in tracks) for rec in order}
drawn = [p.get("data-name") for p in panels]
for p in panels:
    if abs(float(p.get("data-top")) - best[p.get("data-name")]) > 0.00005:
        problems.append("%s: data-top %s, highest score %g" % (p.get("data-name"), p.get("data-top"), best[p.get("data-name")]))
if max_panels and len(order) > max_panels:
    low = min(best[r] for r in drawn) if drawn else 0
    left = [r for r in order if r not in drawn]
    if len(drawn) != max_panels or [r for r in order if r in drawn] != drawn:
        problems.append("panels %s: not %d records in target order" % (drawn, max_panels))
    if any(best[r] > low + 0.0001 for r in left):
        problems.append("left out %s, though they score above the lowest drawn" % left)
    note = [t.text for t in root.iter(NS + "text") if t.get("class") == "note"]
    want = "%d of %d records drawn, those with the highest scores; %d left out" % (max_panels, len(order), len(left))
    if len(note) != 1 or not note[0].startswith(want):
        problems.append("note %s" % note)
elif drawn != order:
    problems.append("panels %s, records %s" % (drawn, order))
if shared:
    axes = {tuple(t.text for t in p.iter(NS + "text") if t.get("class") == "ytick") for p in panels}
    if len(axes) != 1:
        problems.append("score axes differ: %s" % axes)

for p in panels:
    name = p.get("data-name")
    title = [t.text for t in p.iter(NS + "text") if t.get("class") == "name"]
    if title != [name]:
        problems.append("%s: title %s" % (name, title))
    ticks = [(float(t.text), float(t.get("y")) - 4) for t in p.iter(NS + "text") if t.get("class") == "ytick"]
    axes = [l for l in p.iter(NS + "line") if l.get("class") == "axis"]
    if len(axes) != 2 or len(ticks) < 2:
        problems.append("%s: %d axes, %d score labels" % (name, len(axes), len(ticks)))
        continue
    # The score axis as its labels place it: y of a score.
    (v0, y0), (v1, y1) = ticks[0], ticks[-1]
    score_y = lambda v: y0 + (v - v0) * (y1 - y0) / (v1 - v0)
    # Coordinates carry one decimal, printed scores four.
    tol = 0.051 + 0.00005 * abs(y1 - y0) / (v1 - v0)
    lines = {l.get("data-query"): l for l in p.iter(NS + "polyline")}
    if list(lines) != list(tracks):
        problems.append("%s: lines for %s" % (name, list(lines)))
        continue
    for q, line in lines.items():
        pts = [tuple(map(float, xy.split(","))) for xy in line.get("points").split()]
        wins = tracks[q][name]
        length = max(e for _, e, _ in wins)
        top = max(v for _, _, v in wins)
        axis_top = max(best[r] for r in drawn) if shared else top
        if v1 < axis_top or v0 > 0 or y1 >= y0:
            problems.append("%s %s: labels %s do not run up from 0 to %g" % (name, q, ticks, axis_top))
        xs = [x for x, _ in pts]
        if xs != sorted(xs) or not all(72 <= x <= 936 for x in xs):
            problems.append("%s %s: points not left to right inside the plot" % (name, q))
        if len(wins) <= 864:
            # One point per window, at its middle and its score.
            if len(pts) != len(wins):
                problems.append("%s %s: %d points for %d windows" % (name, q, len(pts), len(wins)))
                continue
            for (x, y), (s0, e0, v) in zip(pts, wins):
                if abs(x - (72 + 864 * (s0 + e0) / 2 / length)) > 0.051 or abs(y - score_y(v)) > tol:
                    problems.append("%s %s: window at %d scoring %g drawn at %g,%g" % (name, q, s0, v, x, y))
                    break
        else:
            # One point per column of the fewest windows, a power of two, that fit 864 columns;
            # each point at the highest score of its windows.
            per = 1
            while -(-len(wins) // per) > 864:
                per *= 2
            if len(pts) != -(-len(wins) // per):
                problems.append("%s %s: %d points for %d windows" % (name, q, len(pts), len(wins)))
            for c, (x, y) in enumerate(pts):
                col = wins[c * per:(c + 1) * per]
                mid = (col[0][0] + max(e for _, e, _ in col)) / 2
                if abs(x - (72 + 864 * mid / length)) > 0.051 or abs(y - score_y(max(v for _, _, v in col))) > tol:
                    problems.append("%s %s: column %d drawn at %g,%g" % (name, q, c, x, y))
                    break
            if abs(min(y for _, y in pts) - score_y(top)) > tol:
                problems.append("%s %s: highest point %g, highest score %g" % (name, q, min(y for _, y in pts), top))
            if any(y < score_y(top) - tol for _, y in pts):
                problems.append("%s %s: a point above the highest score" % (name, q))
    if len(tracks[list(tracks)[0]][name]) == 1 and len(list(p.iter(NS + "circle"))) != len(tracks):
        problems.append("%s: a record of one window needs a dot per query" % name)

print("\n".join(problems) if problems else
      "%s: %d panels, %d lines, well formed" % (svg_path, len(panels), len(panels) * len(tracks)))
