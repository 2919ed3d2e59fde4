  // ---- tables and diffs ----

  var clipCounter = 0;

  function cellAnchor(alignment, left, right) {
    if (alignment === 'right') return { x: right - 10, anchor: 'end' };
    if (alignment === 'center') return { x: (left + right) / 2, anchor: 'middle' };
    return { x: left + 10, anchor: 'start' };
  }

  function drawTable(root, layout) {
    var t = layout.table;
    if (!t) return;
    var data = t.data || {}, columns = data.columns || [], rows = data.rows || [], edges = (t.columnEdges || []).map(num);
    var headerH = num(t.headerHeight), rowH = num(t.rowHeight), b = rectOf(layout.bounds);
    var T = edges.length ? edges[edges.length - 1] : b.w, height = headerH + rows.length * rowH;
    root.appendChild(roundedRect(0, 0, T, height, 6, { fill: 'var(--tq-bg)', stroke: secondaryWash(0.25) }));
    root.appendChild(svg('rect', { x: 0, y: 0, width: T, height: headerH, fill: secondaryWash(0.12) }));
    rows.forEach(function (_, r) {
      if (r % 2) root.appendChild(svg('rect', { x: 0, y: headerH + r * rowH, width: T, height: rowH, fill: secondaryWash(0.05) }));
    });
    (t.cellHighlights || []).forEach(function (h) {
      var c = num(h.column, -1), r = num(h.row, -1), color = resolveColor(h.color);
      if (!color || c < 0 || r < 0 || c >= edges.length - 1 || r >= rows.length) return;
      root.appendChild(svg('rect', { x: edges[c], y: headerH + r * rowH, width: edges[c + 1] - edges[c], height: rowH,
        fill: color, 'fill-opacity': 0.14 }));
    });
    edges.forEach(function (x) { root.appendChild(svg('line', { x1: x, y1: 0, x2: x, y2: height, stroke: secondaryWash(0.16) })); });
    root.appendChild(svg('line', { x1: 0, y1: headerH, x2: T, y2: headerH, stroke: secondaryWash(0.3) }));
    rows.forEach(function (_, r) {
      var y = headerH + (r + 1) * rowH;
      root.appendChild(svg('line', { x1: 0, y1: y, x2: T, y2: y, stroke: secondaryWash(0.16) }));
    });
    var hovers = [];
    var cell = function (text, c, y, top, h, alignment, weight, opacity) {
      if (c >= edges.length - 1) return;
      var left = edges[c], right = edges[c + 1], at = cellAnchor(alignment, left, right);
      var full = String(text === undefined || text === null ? '' : text), shown = full;
      if (measureLabel(full, 12.5, weight, false, -1)[0] > right - left - 20) shown = truncateToWidth(full, right - left - 20, 12.5, weight);
      root.appendChild(textEl(at.x, y, shown, { anchor: at.anchor, size: 12.5, weight: weight, opacity: opacity, lineHeight: 1 }));
      if (shown !== full) {
        var hover = svg('rect', { x: left, y: top, width: right - left, height: h, fill: 'transparent' });
        var title = svg('title');
        title.textContent = full;
        hover.appendChild(title);
        hovers.push(hover);
      }
    };
    columns.forEach(function (col, c) {
      cell(col.name, c, headerH / 2, 0, headerH, col.alignment === 'none' ? 'left' : col.alignment, 500);
    });
    rows.forEach(function (row, r) {
      (row || []).forEach(function (text, c) {
        var col = columns[c] || {}, alignment = col.alignment || 'none';
        if (alignment === 'none') alignment = col.type === 'number' ? 'right' : 'left';
        cell(text, c, headerH + r * rowH + rowH / 2, headerH + r * rowH, rowH, alignment, 400, 0.85);
      });
    });
    hovers.forEach(function (h) { root.appendChild(h); });
  }

  var DIFF_FILLS = {
    add: ['var(--tq-green)', 0.14], remove: ['var(--tq-red)', 0.14], fileHeader: [secondaryWash(0.07), 1],
    hunkHeader: [secondaryWash(0.05), 1], collapsed: [secondaryWash(0.04), 1], empty: [secondaryWash(0.05), 1]
  };

  function drawDiffCell(g, c, card, d) {
    var f = rectOf(c.frame), kind = c.kind, y = f.y + f.h / 2, fill = DIFF_FILLS[kind];
    var code = { anchor: 'start', code: true };
    var with_ = function (o) { var r = {}; for (var k in code) r[k] = code[k]; for (var j in o) r[j] = o[j]; return r; };
    if (fill) g.appendChild(svg('rect', { x: f.x, y: f.y, width: f.w, height: f.h, fill: fill[0], 'fill-opacity': fill[1] === 1 ? null : fill[1] }));
    if (kind === 'empty') return;
    if (kind === 'fileHeader') {
      g.appendChild(textEl(num(c.textX), y, c.text, with_({ size: 12, weight: 600 })));
      var adds = num(c.additions), dels = num(c.deletions);
      if (adds + dels > 0) {
        var t = textEl(card.x + card.w - 12, y, '', { anchor: 'end', size: 11, weight: 500, code: true });
        var part = function (text, color) { var s = svg('tspan', { fill: color }); s.textContent = text; t.appendChild(s); };
        if (adds) part('+' + adds, 'var(--tq-green)');
        if (adds && dels) part('\u00a0\u00a0');
        if (dels) part('\u2212' + dels, 'var(--tq-red)');
        g.appendChild(t);
      }
      g.appendChild(svg('line', { x1: f.x, y1: f.y + f.h, x2: f.x + f.w, y2: f.y + f.h, stroke: secondaryWash(0.15) }));
    } else if (kind === 'hunkHeader') {
      g.appendChild(textEl(num(c.textX), y, c.text, with_({ size: 11, fill: 'var(--tq-secondary)', opacity: 0.8 })));
    } else if (kind === 'collapsed') {
      g.appendChild(textEl(f.x + f.w / 2, y, c.text, { size: 11, fill: 'var(--tq-secondary)' }));
    } else {
      var color = kind === 'add' ? 'var(--tq-green)' : 'var(--tq-red)';
      (c.highlights || []).forEach(function (h) {
        var r = rectOf(h);
        g.appendChild(roundedRect(r.x, r.y, r.w, r.h, 2, { fill: color, 'fill-opacity': 0.3 }));
      });
      var gutter = num(d.gutterWidth), numbers = with_({ anchor: 'end', size: 10.5, fill: 'var(--tq-secondary)', opacity: 0.85 });
      if (c.oldNumber !== undefined && c.oldNumber !== null) g.appendChild(textEl(f.x + gutter - 9, y, String(c.oldNumber), numbers));
      if (c.newNumber !== undefined && c.newNumber !== null) g.appendChild(textEl(f.x + (d.isSplit ? gutter : 2 * gutter) - 9, y, String(c.newNumber), numbers));
      if (kind === 'add' || kind === 'remove') {
        g.appendChild(textEl(num(c.markerX), y, kind === 'add' ? '+' : '\u2212', with_({ size: 12, weight: 600, fill: color })));
      }
      g.appendChild(textEl(num(c.textX), y, c.text, with_({ size: 12, preserve: true })));
    }
  }

  function drawDiff(root, layout) {
    var d = layout.diff;
    if (!d) return;
    var defs = svg('defs');
    root.appendChild(defs);
    (d.fileFrames || []).forEach(function (frame) {
      var card = rectOf(frame), id = 'tq-diff-card-' + (++clipCounter);
      var clip = svg('clipPath', { id: id });
      clip.appendChild(roundedRect(card.x, card.y, card.w, card.h, 8, {}));
      defs.appendChild(clip);
      var g = svg('g', { 'clip-path': 'url(#' + id + ')' });
      g.appendChild(svg('rect', { x: card.x, y: card.y, width: card.w, height: card.h, fill: 'var(--tq-bg)' }));
      (d.cells || []).forEach(function (c) {
        var f = rectOf(c.frame);
        if (f.y + f.h > card.y && f.y < card.y + card.h) drawDiffCell(g, c, card, d);
      });
      (d.separatorXs || []).forEach(function (x) {
        g.appendChild(svg('line', { x1: x, y1: card.y + num(d.headerHeight), x2: x, y2: card.y + card.h, stroke: secondaryWash(0.12) }));
      });
      root.appendChild(g);
      root.appendChild(roundedRect(card.x, card.y, card.w, card.h, 8, { fill: 'none', stroke: secondaryWash(0.25) }));
    });
  }
