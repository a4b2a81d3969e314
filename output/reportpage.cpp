/*
 * Holds the page's style sheet and script as constants that ReportPage copies in unescaped. They
 * meet the generated HTML only through names: classes such as hits, place and wins, and the
 * attributes data-sort, data-place, data-rec, data-start, data-z and data-p, so a rename has to be
 * made on both sides. A press on a sort button normally just changes the fragment; the hashchange
 * event then leads through fromFragment to sortAll. When the fragment already names that key no
 * event would fire, so the handler sorts directly.
 */
#include "output/reportpage.h"

// Raw strings, ending only at the closing parenthesis with their delimiter, so quotes and
// backslashes inside need no escapes. The text must not contain a closing style tag, nor the
// script a closing script tag, because either would end its element early in the page. The look of
// a pressed button follows aria-pressed, which sortAll sets; the copied class is added once the
// clipboard write succeeds.
const char kReportStyle[] = R"css(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; max-width: 1100px; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.4em 0; }
th, td { padding: 2px 8px; text-align: left; border-bottom: 1px solid #e3e3e3; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
table.settings th { font-weight: normal; color: #555; }
code.place { cursor: copy; background: #f3f3f3; padding: 0 3px; }
code.place.copied { background: #d8f0d8; }
button[data-sort] { font: inherit; border: 1px solid #bbb; background: #f7f7f7; border-radius: 3px; cursor: pointer; }
button[data-sort][aria-pressed="true"] { background: #dde8f7; border-color: #6d8fc4; }
.note { color: #8a4b00; } .cut { color: #555; } svg.profile { display: block; }
td.wins { color: #1f6b2a; }
section.query { border-top: 1px solid #ccc; }
)css";

// Sorts every hit table by the key of the fragment (#sort=z, p or pos; pos when there is
// none) and again whenever a column's button is pressed; a click on a place selects it and
// copies it (a best window's whole place, of which it shows the span) where the browser allows.
const char kReportScript[] = R"js(
(function () {
  "use strict";
  function num(r, key) { return parseFloat(r.getAttribute("data-" + key)); }
  function byPlace(a, b) {
    return (num(a, "rec") - num(b, "rec")) || (num(a, "start") - num(b, "start"));
  }
  var orders = {
    pos: byPlace,
    z: function (a, b) { return (num(b, "z") - num(a, "z")) || byPlace(a, b); },
    p: function (a, b) { return (num(a, "p") - num(b, "p")) || (num(b, "z") - num(a, "z")) || byPlace(a, b); }
  };
  function sortAll(key) {
    if (!orders.hasOwnProperty(key)) key = "pos";
    var tables = document.querySelectorAll("table.hits");
    for (var t = 0; t < tables.length; ++t) {
      var body = tables[t].tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(orders[key]);
      for (var i = 0; i < rows.length; ++i) body.appendChild(rows[i]);
      var buttons = tables[t].querySelectorAll("button[data-sort]");
      for (var j = 0; j < buttons.length; ++j)
        buttons[j].setAttribute("aria-pressed", buttons[j].getAttribute("data-sort") === key ? "true" : "false");
    }
    document.body.setAttribute("data-sorted", key);
  }
  function fromFragment() {
    var m = /^#sort=(z|p|pos)$/.exec(location.hash);
    sortAll(m ? m[1] : "pos");
  }
  document.addEventListener("click", function (ev) {
    var button = ev.target.closest("button[data-sort]");
    if (button) {
      var key = button.getAttribute("data-sort");
      if (location.hash === "#sort=" + key) sortAll(key); else location.hash = "sort=" + key;
      return;
    }
    var place = ev.target.closest("code.place");
    if (!place) return;
    var range = document.createRange();
    range.selectNodeContents(place);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    var text = place.getAttribute("data-place") || place.textContent;
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(text).then(function () { place.classList.add("copied"); },
                                                            function () {});
  });
  window.addEventListener("hashchange", fromFragment);
  fromFragment();
})();
)js";
