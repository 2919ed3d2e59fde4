  // ---- tables and diffs ----

  var clipCounter = 0;

  function cellAnchor(alignment, left, right) {
    if (alignment === 'right') return { x: right - 10, anchor: 'end' };
    if (alignment === 'center') return { x: (left + right) / 2, anchor: 'middle' };
    return { x: left + 10, anchor: 'start' };
  }

  // Inline Markdown of a table cell as styled runs: strong, emphasis, code, strikethrough and link
  // text. Block syntax and raw HTML stay literal, as the image shows them.
  var TABLE_DELIMITERS = ['**', '__', '~~', '*', '_', '~'];

  function tableCloser(s, from, delimiter) {
    for (var j = from; j + delimiter.length <= s.length; j++) {
      if (s[j] === '\\') { j++; continue; }
      if (s.substr(j, delimiter.length) === delimiter && j > from && !/\s/.test(s[j - 1])) return j;
    }
    return -1;
  }

  function styledRun(text, st) {
    return { text: text, bold: !!st.bold, italic: !!st.italic, code: !!st.code, strike: !!st.strike, link: !!st.link };
  }

  var TABLE_HTML_STYLES = { b: { bold: true }, strong: { bold: true }, i: { italic: true }, em: { italic: true },
    code: { code: true }, kbd: { code: true }, del: { strike: true }, s: { strike: true }, strike: { strike: true } };

  function tableInline(s, style, out) {
    var plain = '';
    var extend = function (add) { var r = {}; for (var k in style) r[k] = style[k]; for (var a in add) r[a] = add[a]; return r; };
    for (var i = 0; i < s.length;) {
      var c = s[i], next = -1, inner = [];
      if (c === '\\' && i + 1 < s.length && /[!-\/:-@[-`{-~]/.test(s[i + 1])) { plain += s[i + 1]; i += 2; continue; }
      if (c === '`') {
        var run = 1;
        while (s[i + run] === '`') run++;
        var end = s.indexOf('`'.repeat(run), i + run);
        if (end >= 0) { inner.push(styledRun(s.slice(i + run, end), extend({ code: true }))); next = end + run; }
      } else if (c === '[') {
        var close = s.indexOf('](', i + 1), stop = close < 0 ? -1 : s.indexOf(')', close + 2);
        if (stop >= 0) { tableInline(s.slice(i + 1, close), extend({ link: true }), inner); next = stop + 1; }
      } else if (c === '<') {
        // "<b>x</b>" and its kin style their content; "<br>" is a space in a one-line cell.
        var tag = /^<([a-zA-Z]+)[ \t]*(\/?)>/.exec(s.slice(i)), name = tag && tag[1].toLowerCase();
        var closeAt = tag && !tag[2] ? s.toLowerCase().indexOf('</' + name + '>', i + tag[0].length) : -1;
        if (name === 'br') {
          inner.push(styledRun(' ', style));
          next = i + tag[0].length;
        } else if (tag && TABLE_HTML_STYLES[name] && closeAt >= 0) {
          tableInline(s.slice(i + tag[0].length, closeAt), extend(TABLE_HTML_STYLES[name]), inner);
          next = closeAt + name.length + 3;
        }
      } else if (c === '*' || c === '_' || c === '~') {
        for (var d = 0; d < TABLE_DELIMITERS.length && next < 0; d++) {
          var delimiter = TABLE_DELIMITERS[d], from = i + delimiter.length;
          if (s.substr(i, delimiter.length) !== delimiter || from >= s.length || /\s/.test(s[from])) continue;
          // An underscore inside a word is a literal one.
          if (delimiter[0] === '_' && i > 0 && /[\p{L}\p{N}]/u.test(s[i - 1])) continue;
          var at = tableCloser(s, from, delimiter);
          if (at < 0) continue;
          var add = delimiter[0] === '~' ? { strike: true } : delimiter.length === 2 ? { bold: true } : { italic: true };
          tableInline(s.slice(from, at), extend(add), inner);
          next = at + delimiter.length;
        }
      }
      if (next < 0) { plain += c; i++; continue; }
      if (plain) out.push(styledRun(plain, style));
      plain = '';
      Array.prototype.push.apply(out, inner);
      i = next;
    }
    if (plain) out.push(styledRun(plain, style));
    return out;
  }

  function tableRuns(text) { return tableInline(String(text === undefined || text === null ? '' : text).replace(/\n/g, ' '), {}, []); }

  // "[ ]", "[x]" or "[X]", alone or before white space and a label.
  function taskCheckbox(text) {
    var m = /^\[([ xX])\](?:[ \t]+([\s\S]*))?$/.exec(String(text).trim());
    return m ? { checked: m[1] !== ' ', label: m[2] || '' } : null;
  }

  function runWidth(r, size, weight) {
    return measureLabel(r.text, r.code ? size * 0.92 : size, r.bold ? 700 : weight, r.code, -1)[0];
  }

  // A cell's runs as tspans of one text element anchored at x.
  function runsText(x, y, runs, o) {
    var t = textEl(x, y, '', Object.assign({ reads: plainLabel(runs) }, o));
    runs.forEach(function (r) {
      var span = svg('tspan', { 'font-weight': r.bold ? 700 : null, 'font-style': r.italic ? 'italic' : null,
        'font-family': r.code ? CODE_FONT : null, 'font-size': r.code ? fmt(o.size * 0.92) : null,
        'text-decoration': r.strike ? 'line-through' : r.link ? 'underline' : null });
      span.textContent = r.text;
      t.appendChild(span);
    });
    return t;
  }

  function drawCheckbox(root, checked, cx, cy) {
    root.appendChild(roundedRect(cx - 6.25, cy - 6.25, 12.5, 12.5, 2.35, { fill: 'none', 'stroke-width': 1.5,
      stroke: checked ? 'var(--tq-accent)' : secondaryWash(0.6), class: 'tarlo-task-box' }));
    if (checked) {
      root.appendChild(svg('polyline', { points: [[cx - 3.45, cy + 0.2], [cx - 0.8, cy + 3.25], [cx + 3.65, cy - 3.25]].map(function (q) { return fmt(q[0]) + ',' + fmt(q[1]); }).join(' '),
        fill: 'none', stroke: 'var(--tq-accent)', 'stroke-width': 1.8, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
    }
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
    var cell = function (text, c, y, top, h, alignment, weight, opacity, body) {
      if (c >= edges.length - 1) return;
      var left = edges[c], right = edges[c + 1], at = cellAnchor(alignment, left, right), room = right - left - 20;
      var box = body ? taskCheckbox(text === undefined || text === null ? '' : text) : null;
      var runs = tableRuns(box ? box.label : text), full = plainLabel(runs), o = { anchor: at.anchor, size: 12.5, weight: weight, opacity: opacity, lineHeight: 1 };
      var lead = box ? 14 + (full ? 6 : 0) : 0, width = lead;
      runs.forEach(function (r) { width += runWidth(r, 12.5, weight); });
      var shown = full, fits = width <= room;
      if (!fits) shown = truncateToWidth(full, room - lead, 12.5, weight);
      if (box) {
        // The box leads its label: both are placed from the left end of what the cell shows.
        var x = !fits ? left + 10 : at.anchor === 'start' ? at.x : at.anchor === 'end' ? at.x - width : at.x - width / 2;
        drawCheckbox(root, box.checked, x + 7, y);
        o.anchor = 'start';
        at = { x: x + lead };
      }
      if (fits && runs.length) root.appendChild(runsText(at.x, y, runs, o));
      else if (shown) root.appendChild(textEl(at.x, y, shown, o));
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
        cell(text, c, headerH + r * rowH + rowH / 2, headerH + r * rowH, rowH, alignment, 400, 0.85, true);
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

  internal.tableRuns = tableRuns;
  internal.taskCheckbox = taskCheckbox;
