  // ---- tables, charts and the other kinds ----
  // Their drawings come in a later build; until then each shows its bounds and says so.

  function notAvailable(root, layout) {
    var b = rectOf(layout.bounds), W = Math.max(1, Math.ceil(b.w)), H = Math.max(1, Math.ceil(b.h));
    root.appendChild(roundedRect(b.x, b.y, W, H, 6, { fill: secondaryWash(0.05), stroke: secondaryWash(0.35), 'stroke-dasharray': '5 4' }));
    var text = 'drawing ' + layout.kind + ' diagrams is not available in this build';
    root.appendChild(textEl(b.x + W / 2, b.y + H / 2, truncateToChars(text, W - 16, 12), { size: 12, fill: 'var(--tq-secondary)' }));
  }

  var KIND_DRAWINGS = {};
  ['table', 'pie', 'xychart', 'gantt', 'timeline', 'journey', 'quadrant', 'gitgraph', 'diff', 'treemap', 'unknown'].forEach(function (k) {
    KIND_DRAWINGS[k] = notAvailable;
  });
