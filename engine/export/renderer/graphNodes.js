  // ---- graph nodes and groups ----

  function roundedRect(x, y, w, h, r, attrs) {
    var a = { x: x, y: y, width: Math.max(0, w), height: Math.max(0, h), rx: r, ry: r };
    for (var k in attrs) a[k] = attrs[k];
    return svg('rect', a);
  }

  function polygon(points, attrs) {
    var a = { points: points.map(function (p) { return fmt(p[0]) + ',' + fmt(p[1]); }).join(' '), 'stroke-linejoin': 'round' };
    for (var k in attrs) a[k] = attrs[k];
    return svg('polygon', a);
  }

  var RADII = { rounded: 9, stateNode: 16, rectangle: 4, classBox: 4, entity: 4, participant: 5, subroutine: 8 };

  // The outline of a node shape, as one or more elements.
  function nodeOutline(shape, f, paint) {
    var x = f.x, y = f.y, w = f.w, h = f.h, R = x + w, B = y + h, cx = x + w / 2, cy = y + h / 2;
    var rad = Math.min(w, h) / 2, r;
    switch (shape) {
      case 'stadium': return [roundedRect(x, y, w, h, rad, paint)];
      case 'circle': case 'actor': return [svg('circle', Object.assign({ cx: cx, cy: cy, r: rad }, paint))];
      case 'doubleCircle':
        return [svg('circle', Object.assign({ cx: cx, cy: cy, r: rad }, paint)),
          svg('circle', { cx: cx, cy: cy, r: Math.max(0, rad - 4), fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] })];
      case 'bar': return [roundedRect(x, y, w, h, 2, { fill: 'var(--tq-text)' })];
      case 'start': return [svg('circle', { cx: cx, cy: cy, r: rad, fill: 'var(--tq-text)' })];
      case 'end':
        return [svg('circle', { cx: cx, cy: cy, r: rad, fill: 'none', stroke: 'var(--tq-text)', 'stroke-width': 1.5 }),
          svg('circle', { cx: cx, cy: cy, r: Math.max(0, rad - 4), fill: 'var(--tq-text)' })];
      case 'diamond': return [polygon([[cx, y], [R, cy], [cx, B], [x, cy]], paint)];
      case 'hexagon': r = Math.min(0.18 * w, 20); return [polygon([[x + r, y], [R - r, y], [R, cy], [R - r, B], [x + r, B], [x, cy]], paint)];
      case 'parallelogram': r = Math.min(0.16 * w, 22); return [polygon([[x + r, y], [R, y], [R - r, B], [x, B]], paint)];
      case 'parallelogramAlt': r = Math.min(0.16 * w, 22); return [polygon([[x, y], [R - r, y], [R, B], [x + r, B]], paint)];
      case 'trapezoid': r = Math.min(0.18 * w, 22); return [polygon([[x + r, y], [R - r, y], [R, B], [x, B]], paint)];
      case 'trapezoidAlt': r = Math.min(0.18 * w, 22); return [polygon([[x, y], [R, y], [R - r, B], [x + r, B]], paint)];
      case 'asymmetric': return [polygon([[x, y], [R - 12, y], [R, cy], [R - 12, B], [x, B]], paint)];
      case 'cylinder':
        r = Math.min(0.16 * h, 12);
        var d = 'M' + fmt(x) + ' ' + fmt(y + r) + 'C' + fmt(x) + ' ' + fmt(y - 0.2 * r) + ' ' + fmt(R) + ' ' + fmt(y - 0.2 * r) + ' ' + fmt(R) + ' ' + fmt(y + r) +
          'L' + fmt(R) + ' ' + fmt(B - r) + 'C' + fmt(R) + ' ' + fmt(B + 0.2 * r) + ' ' + fmt(x) + ' ' + fmt(B + 0.2 * r) + ' ' + fmt(x) + ' ' + fmt(B - r) + 'Z';
        return [svg('path', Object.assign({ d: d }, paint)),
          svg('ellipse', { cx: cx, cy: y + r, rx: w / 2, ry: r, fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] })];
      default: return [roundedRect(x, y, w, h, RADII[shape] !== undefined ? RADII[shape] : 9, paint)];
    }
  }

  // Label runs of a Markdown label: code, bold and italic spans between plain text.
  function markdownRuns(label) {
    var runs = [], re = /`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*/g, last = 0, m;
    label = String(label || '');
    while ((m = re.exec(label))) {
      if (m.index > last) runs.push({ text: label.slice(last, m.index) });
      if (m[1] !== undefined) runs.push({ text: m[1], code: true });
      else if (m[2] !== undefined) runs.push({ text: m[2], bold: true });
      else runs.push({ text: m[3], italic: true });
      last = re.lastIndex;
    }
    if (last < label.length) runs.push({ text: label.slice(last) });
    return runs;
  }

  function plainLabel(runs) { return runs.map(function (r) { return r.text; }).join(''); }

  // A Markdown label as one text element whose lines hold styled tspans.
  function markdownLabel(cx, cy, runs, lines, o) {
    var t = textEl(cx, cy, '', o);
    var words = [], current = [];
    runs.forEach(function (run) {
      run.text.split(/(\s+)/).forEach(function (part, i) {
        if (i % 2 === 1) { if (current.length) words.push(current); current = []; return; }
        if (part) current.push({ text: part, code: run.code, bold: run.bold, italic: run.italic });
      });
    });
    if (current.length) words.push(current);
    var k = 0;
    lines.forEach(function (line, li) {
      var count = line.split(/\s+/).filter(Boolean).length;
      var lineSpan = svg('tspan', { x: cx, dy: fmt(li === 0 ? -((lines.length - 1) * 1.3) / 2 : 1.3) + 'em' });
      words.slice(k, k + count).forEach(function (word, wi) {
        if (wi > 0) lineSpan.appendChild(document.createTextNode(' '));
        word.forEach(function (piece) {
          var s = svg('tspan', {
            'font-weight': piece.bold ? 700 : null, 'font-style': piece.italic ? 'italic' : null,
            'font-family': piece.code ? CODE_FONT : null
          });
          s.textContent = piece.text;
          lineSpan.appendChild(s);
        });
      });
      k += count;
      t.appendChild(lineSpan);
    });
    return t;
  }

  var NO_WRAP = ['circle', 'doubleCircle', 'diamond', 'start', 'end', 'actor', 'bar'];

  function drawNode(ln, mind) {
    var node = ln.node || {}, f = rectOf(ln.frame);
    var g = svg('g', { class: 'tarlo-node' });
    g.setAttribute('data-id', node.id === undefined ? '' : String(node.id));
    var shape = mind ? 'stadium' : node.shape, colors, style = node.style || {};
    var hasBranch = ln.branch !== undefined && ln.branch !== null;
    if (mind) {
      colors = hasBranch ? { fill: branchTint(ln.branch, 14), stroke: branchTint(ln.branch, 85), text: 'var(--tq-text)' }
        : { fill: 'var(--tq-bg)', stroke: secondaryWash(0.25), text: 'var(--tq-text)' };
    } else {
      colors = nodeColors(style);
    }
    var strokeWidth = num(style.strokeWidth, 0) > 0 ? num(style.strokeWidth) : 1.5;
    nodeOutline(shape, f, { fill: colors.fill, stroke: colors.stroke, 'stroke-width': strokeWidth }).forEach(function (e) { g.appendChild(e); });
    var depth = num(ln.depth, 0);
    var size = mind ? (depth === 0 ? 16 : depth === 1 ? 14.5 : 12.5) : 13;
    var weight = mind ? (depth <= 1 ? 600 : 400) : 500;
    var cx = f.x + f.w / 2, cy = f.y + f.h / 2, R = f.x + f.w;
    var members = Array.isArray(node.members) ? node.members : [];
    var stereotype = shape === 'classBox' && node.stereotype ? '\u00ab' + node.stereotype + '\u00bb' : '';
    if (members.length || stereotype) {
      // A stereotype line sits above the name and deepens the header.
      var extra = stereotype ? 14 : 0;
      if (stereotype) g.appendChild(textEl(cx, f.y + 11, stereotype, { size: 11, italic: true, opacity: 0.75, fill: colors.text }));
      g.appendChild(textEl(cx, f.y + 18 + extra, node.label || '', { size: 13, weight: 600, fill: colors.text }));
      if (members.length) g.appendChild(svg('line', { x1: f.x, y1: f.y + 30 + extra, x2: R, y2: f.y + 30 + extra, stroke: colors.stroke, 'stroke-width': 1 }));
      var header = num(ln.memberHeaderHeight, 38), pitch = num(ln.memberRowPitch, 16), notes = node.memberNotes || {};
      members.forEach(function (m, i) {
        var rowY = f.y + header + pitch / 2 + i * pitch;
        var text = typeof m === 'string' ? m : (m && (m.text || m.name)) || '';
        g.appendChild(textEl(f.x + 10, rowY, text, { anchor: 'start', size: 11, code: true, preserve: true, fill: colors.text }));
        var note = Array.isArray(notes) ? notes[i] : notes[i] || notes[String(i)];
        if (note) g.appendChild(hintBadge(R - 12, rowY, { text: typeof note === 'string' ? note : note.text }));
      });
    } else {
      var runs = node.labelIsMarkdown ? markdownRuns(node.label) : null;
      var label = runs ? plainLabel(runs) : String(node.label === undefined ? '' : node.label);
      var inset = shape === 'subroutine' ? 32 : /^(parallelogram|parallelogramAlt|trapezoid|trapezoidAlt|asymmetric)$/.test(shape) ? 56 : 20;
      var wrapWidth = Math.max(f.w - inset, 1);
      var wraps = !mind && NO_WRAP.indexOf(shape) < 0;
      var lines = wraps ? wrapWords(label, wrapWidth, size, weight) : label.split('\n');
      var centre = cy + (shape === 'cylinder' ? Math.min(0.16 * f.h, 12) : 0);
      var caption = node.caption && shape !== 'circle' && shape !== 'diamond' ? wrapWords(node.caption, wrapWidth, 11, 400) : null;
      if (caption) {
        g.appendChild(textEl(cx, centre + (lines.length * Math.ceil(size * 1.3) + 2) / 2, caption, { size: 11, opacity: 0.6, lineHeight: 1.3, fill: colors.text }));
        centre -= (caption.length * Math.ceil(11 * 1.3) + 2) / 2;
      }
      var o = { size: size, weight: weight, fill: colors.text, lineHeight: 1.3 };
      g.appendChild(runs ? markdownLabel(cx, centre, runs, lines, o) : textEl(cx, centre, lines, o));
    }
    if (node.hint) g.appendChild(hintBadge(R, f.y, node.hint));
    return g;
  }

  function drawGroup(lg) {
    var group = lg.group || {}, f = rectOf(lg.frame);
    var g = svg('g', { class: 'tarlo-group' });
    g.appendChild(roundedRect(f.x, f.y, f.w, f.h, 8, { fill: secondaryWash(0.05), stroke: secondaryWash(0.35), 'stroke-width': 1, 'stroke-dasharray': '5 4' }));
    if (group.label) g.appendChild(textEl(f.x + 14, f.y + 18, group.label, { anchor: 'start', size: 11, weight: 600, fill: 'var(--tq-secondary)' }));
    if (group.caption) g.appendChild(textEl(f.x + 14, f.y + 34, group.caption, { anchor: 'start', size: 10, fill: 'var(--tq-secondary)', opacity: 0.8 }));
    if (group.hint) g.appendChild(hintBadge(f.x + f.w, f.y, group.hint));
    return g;
  }

  internal.markdownRuns = markdownRuns;
