  // ---- unknown kinds and the table of kind drawings ----

  // The tab says what the engine's notice says (the app's card says the same); its message, a
  // name the word may be a slip of among them, goes below.
  function drawUnknown(root, layout, diagram, notice) {
    var b = rectOf(layout.bounds), w = Math.max(1, b.w), h = Math.max(1, b.h), x = b.x, y = b.y;
    var g = svg('g', { class: 'tarlo-unsupported' }), color = secondaryWash(0.4);
    g.appendChild(roundedRect(x, y, w, h, 8, { fill: 'none', stroke: color, 'stroke-width': 1.5, 'stroke-dasharray': '6 4' }));
    var title = notice && notice.title ? notice.title : 'Unsupported diagram';
    var s = Math.min(w, Math.ceil(measureLabel(title, 11, 700, false, -1)[0]) + 14);
    var tab = 'M' + fmt(x + 8) + ' ' + fmt(y) + 'H' + fmt(x + s) + 'V' + fmt(y + 14) +
      'A6 6 0 0 1 ' + fmt(x + s - 6) + ' ' + fmt(y + 20) + 'H' + fmt(x) + 'V' + fmt(y + 8) + 'A8 8 0 0 1 ' + fmt(x + 8) + ' ' + fmt(y) + 'Z';
    g.appendChild(svg('path', { d: tab, fill: 'var(--tq-window)' }));
    g.appendChild(svg('path', { d: tab, fill: color, 'fill-opacity': 0.15 }));
    g.appendChild(svg('path', { d: tab, fill: 'none', stroke: color, 'stroke-width': 1 }));
    g.appendChild(textEl(x + 7, y + 10, title, { anchor: 'start', size: 11, weight: 700, fill: 'var(--tq-secondary)' }));
    if (notice && notice.message) {
      g.appendChild(textEl(x + 12, y + 40, notice.message, { anchor: 'start', size: 12, fill: 'var(--tq-secondary)' }));
    } else if (layout.unsupportedKeyword) {
      g.appendChild(textEl(x + s + 8, y + 10, layout.unsupportedKeyword, { anchor: 'start', size: 11, fill: 'var(--tq-secondary)' }));
    }
    root.appendChild(g);
  }

  var KIND_DRAWINGS = {
    table: drawTable, diff: drawDiff, treemap: drawTreemap, sankey: drawSankey, packet: drawPacket, kanban: drawKanban, radar: drawRadar, pie: drawPie, xychart: drawXYChart, gantt: drawGantt,
    timeline: drawTimeline, journey: drawJourney, quadrant: drawQuadrant, gitgraph: drawGitGraph, unknown: drawUnknown
  };

  internal.valueAxis = valueAxis;
  internal.tint = tint;
  internal.chartColor = chartColor;
