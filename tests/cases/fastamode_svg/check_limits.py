"""Checks a picture's limits: at most 32767 pixels tall, with the note of the records left out
when it draws fewer than N records (N given); and, for every query, a line style (colour and
dash) that no other of the first 30 queries has, the same in every panel and in the legend.
usage: check_limits.py PICTURE RECORDS"""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
records = int(sys.argv[2])
height = int(root.get("height"))
panels = root.findall(f".//{NS}g[@class='record']")
notes = [t.text for t in root.iter(f"{NS}text") if t.get("class") == "note"]
style_of = {}
clash = set()
for line in root.iter(f"{NS}polyline"):
    q = line.get("data-query")
    style = (line.get("stroke"), line.get("stroke-dasharray"))
    if style_of.setdefault(q, style) != style:
        clash.add(q)
legend = {}
for g in root.findall(f".//{NS}g[@class='legend']"):
    ln, text = g.find(f"{NS}line"), g.find(f"{NS}text")
    legend[text.text] = (ln.get("stroke"), ln.get("stroke-dasharray"))
first = list(style_of)[:30]
print(f"height within 32767: {height <= 32767}; panels {len(panels)} of {records}; "
      f"note of records left out: {any('left out' in (n or '') for n in notes) == (len(panels) < records)}")
print(f"queries {len(style_of)}, distinct styles among the first {len(first)}: "
      f"{len(set(style_of[q] for q in first))}; one style per query: {not clash}; "
      f"legend styles match: {all(legend.get(q, style_of[q]) == style_of[q] for q in style_of)}")
