  // ---- graph edges ----

  function pathPoints(path) {
    return (Array.isArray(path) ? path : []).map(pointOf).filter(Boolean);
  }

  // An end drawn trim short of its point, toward the guide that shapes the line there; ends without
  // a trim stay on the laid-out border, as in the image.
  function trimmedEnd(p, guide, trim) {
    var dx = guide.x - p.x, dy = guide.y - p.y, d = Math.hypot(dx, dy);
    if (!trim || !(d > 1e-4)) return p;
    var k = Math.max(-1, Math.min(trim / d, 1));
    return { x: p.x + dx * k, y: p.y + dy * k };
  }

  function edgePathData(pts, curved, headTrim, tailTrim) {
    var P = function (p) { return fmt(p.x) + ' ' + fmt(p.y); };
    var n = pts.length;
    if (curved && n > 4) {
      var control = function (i) {
        var a = pts[i - 1] || pts[i], p0 = pts[i], p1 = pts[i + 1], b = pts[i + 2] || pts[i + 1];
        return [{ x: p0.x + (p1.x - a.x) / 6, y: p0.y + (p1.y - a.y) / 6 }, { x: p1.x - (b.x - p0.x) / 6, y: p1.y - (b.y - p0.y) / 6 }];
      };
      var d = 'M' + P(trimmedEnd(pts[0], control(0)[0], tailTrim));
      for (var i = 0; i < n - 1; i++) {
        var c = control(i), end = i + 2 === n ? trimmedEnd(pts[n - 1], c[1], headTrim) : pts[i + 1];
        d += 'C' + P(c[0]) + ' ' + P(c[1]) + ' ' + P(end);
      }
      return d;
    }
    if (curved && n === 4)
      return 'M' + P(trimmedEnd(pts[0], pts[1], tailTrim)) + 'C' + P(pts[1]) + ' ' + P(pts[2]) + ' ' + P(trimmedEnd(pts[3], pts[2], headTrim));
    var line = 'M' + P(trimmedEnd(pts[0], pts[1], tailTrim));
    for (var k = 1; k < n - 1; k++) line += 'L' + P(pts[k]);
    return line + 'L' + P(trimmedEnd(pts[n - 1], pts[n - 2], headTrim));
  }

  // An arrowhead at s coming from p: a filled or hollow triangle (the hollow one marks
  // inheritance), an open chevron, a cross, a ring, or a sequence half head whose barb is above a
  // message drawn left to right when it is a top one (atTail: at the sender's end).
  function endMarker(arrow, s, p, color, atTail) {
    var a = Math.atan2(s.y - p.y, s.x - p.x), c = Math.cos(a), sn = Math.sin(a);
    var at = function (back, side) { return [s.x - back * c - side * sn, s.y - back * sn + side * c]; };
    var pts = function (list) { return list.map(function (q) { return fmt(q[0]) + ',' + fmt(q[1]); }).join(' '); };
    switch (arrow) {
      case 'circle': var q = at(4, 0); return svg('circle', { cx: q[0], cy: q[1], r: 4, fill: 'none', stroke: color, 'stroke-width': 1.6 });
      case 'cross':
        var g = svg('g', { stroke: color, 'stroke-width': 1.6, 'stroke-linecap': 'round' });
        var a1 = at(0, 5), b1 = at(10, -5), a2 = at(0, -5), b2 = at(10, 5);
        g.appendChild(svg('line', { x1: a1[0], y1: a1[1], x2: b1[0], y2: b1[1] }));
        g.appendChild(svg('line', { x1: a2[0], y1: a2[1], x2: b2[0], y2: b2[1] }));
        return g;
      case 'open':
        return svg('polygon', { points: pts([[s.x, s.y], at(10, 5), at(10, -5)]), fill: 'none', stroke: color,
          'stroke-width': 1.6, 'stroke-linejoin': 'round' });
      case 'async':
        return svg('polyline', { points: pts([at(11, 4.5), [s.x, s.y], at(11, -4.5)]), fill: 'none', stroke: color,
          'stroke-width': 1.4, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' });
      case 'halfTop': case 'halfBottom': case 'stickTop': case 'stickBottom':
        var k = ((arrow === 'halfTop' || arrow === 'stickTop') === !!atTail) ? 6 : -6;
        if (arrow === 'halfTop' || arrow === 'halfBottom') return svg('polygon', { points: pts([[s.x, s.y], at(10, k), at(10, 0)]), fill: color });
        return svg('polyline', { points: pts([[s.x, s.y], at(10, k)]), fill: 'none', stroke: color, 'stroke-width': 1.6, 'stroke-linecap': 'round' });
      case 'filledDiamond': return svg('polygon', { points: pts([[s.x, s.y], at(7, 5), at(14, 0), at(7, -5)]), fill: color });
      case 'hollowDiamond':
        return svg('polygon', { points: pts([[s.x, s.y], at(7, 5), at(14, 0), at(7, -5)]), fill: 'none', stroke: color,
          'stroke-width': 1.6 });
      default: return svg('polygon', { points: pts([[s.x, s.y], at(10, 5), at(10, -5)]), fill: color });
    }
  }

  function cardinalityMark(kind, pts, atHead, color) {
    var n = pts.length, s = atHead ? pts[n - 1] : pts[0], i = atHead ? n - 2 : 1, step = atHead ? -1 : 1;
    var p = pts[i];
    while (Math.hypot(s.x - p.x, s.y - p.y) <= 0.5 && i + step >= 0 && i + step < n) { i += step; p = pts[i]; }
    var len = Math.hypot(s.x - p.x, s.y - p.y) || 1, ux = (p.x - s.x) / len, uy = (p.y - s.y) / len;
    var at = function (d, side) { return [s.x + ux * d - uy * side, s.y + uy * d + ux * side]; };
    var g = svg('g', { class: 'tarlo-er-card', stroke: color, 'stroke-width': 1.6, 'stroke-linecap': 'round', fill: 'none' });
    var line = function (a, b) { g.appendChild(svg('line', { x1: a[0], y1: a[1], x2: b[0], y2: b[1] })); };
    var bar = function (d) { line(at(d, -5), at(d, 5)); };
    var ring = function (d) { var c = at(d, 0); g.appendChild(svg('circle', { cx: c[0], cy: c[1], r: 3.5, fill: 'var(--tq-bg)' })); };
    var foot = function (d) { var from = at(d, 0); line(from, at(0, 0)); line(from, at(0, 6)); line(from, at(0, -6)); };
    switch (kind) {
      case 'exactlyOne': bar(6); bar(11); break;
      case 'zeroOrOne': bar(12); ring(6); break;
      case 'oneOrMany': foot(11); bar(15); break;
      case 'zeroOrMany': foot(11); ring(17); break;
      default: return null;
    }
    return g;
  }

  // Edge label chips: 11 pt lines 15 apart, padded as the layout padded its label box.
  var LABEL_LINE = DRAWING.chipLineHeight, LABEL_PAD_X = DRAWING.chipPadWidth, LABEL_PAD_Y = DRAWING.chipPadHeight;

  // The lines the page draws for a label and the chip that holds them, centred on the label point.
  // Lines break where the layout broke them (its box less the padding), unless the page's font
  // measures a little wider and that would break a line the layout kept whole.
  function labelChip(text, at, laidSize, weight) {
    if (!at) return null;
    var lines = String(text).split('\n');
    if (laidSize && laidSize.x > LABEL_PAD_X) {
      var width = laidSize.x - LABEL_PAD_X, laidLines = Math.max(1, Math.round((laidSize.y - LABEL_PAD_Y) / LABEL_LINE));
      lines = wrapWords(text, width, DRAWING.chipTextSize, weight);
      if (lines.length > laidLines) lines = wrapWords(text, width * 1.1 + 2, DRAWING.chipTextSize, weight);
    }
    var widest = 0;
    lines.forEach(function (line) { widest = Math.max(widest, measureLabel(line, DRAWING.chipTextSize, weight, false, -1)[0]); });
    var w = Math.ceil(widest) + LABEL_PAD_X, h = lines.length * LABEL_LINE + LABEL_PAD_Y;
    return { lines: lines, at: at, box: { x: at.x - w / 2, y: at.y - h / 2, w: w, h: h } };
  }

  function clipIdPart(id) { return String(id === undefined ? '' : id).replace(/[^A-Za-z0-9_-]/g, '-'); }

  function drawEdge(le, mindMap, drawingNumber, defs) {
    var edge = le.edge || {}, pts = pathPoints(le.path), style = edge.style || {};
    if (edge.line === 'invisible' || pts.length < 2) return null;
    var head = edge.arrow && edge.arrow !== 'none', tail = edge.tailArrow && edge.tailArrow !== 'none';
    // Only a mind map's plain branches are drawn as branches; a dashed or pointed link stays an edge.
    var mind = mindMap && !head && (edge.line || 'solid') === 'solid';
    var g = svg('g', { class: 'tarlo-edge' });
    var color = resolveColor(style.stroke) || 'var(--tq-edge)';
    var width = edge.line === 'thick' ? DRAWING.thickEdgeWidth : DRAWING.edgeWidth;
    if (mind && le.branch !== undefined && le.branch !== null) {
      color = branchColor(le.branch);
      width = Math.max(DRAWING.mindEdgeWidth - (num(le.depth, 1) - 1) * DRAWING.mindEdgeWidthStep, DRAWING.mindEdgeWidthMin);
    }
    if (num(style.strokeWidth, 0) > 0) width = num(style.strokeWidth);
    var dash = style.strokeDashArray ? (Array.isArray(style.strokeDashArray) ? style.strokeDashArray.map(fmt).join(' ') : String(style.strokeDashArray).replace(/[^0-9., ]/g, ''))
      : edge.line === 'dashed' ? dashText(DRAWING.edgeDash) : null;
    var path = svg('path', { d: edgePathData(pts, !!le.curved, mind ? 0 : num(le.headTrim, 0), mind ? 0 : num(le.tailTrim, 0)), fill: 'none', stroke: color, 'stroke-width': width,
      'stroke-dasharray': dash, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' });
    var text = edge.label || edge.payload || '', weight = edge.label ? 400 : 500;
    var chip = text ? labelChip(text, pointOf(le.labelPoint), le.labelSize ? pointOf(le.labelSize) : null, weight) : null;
    if (chip) {
      var box = chip.box, id = 'tq-edge-label-clip-' + drawingNumber + '-' + clipIdPart(edge.id);
      var clip = svg('clipPath', { id: id });
      clip.appendChild(svg('path', { 'clip-rule': 'evenodd', d: 'M-100000 -100000H100000V100000H-100000Z' +
        'M' + fmt(box.x + 4) + ' ' + fmt(box.y) + 'H' + fmt(box.x + box.w - 4) + 'A4 4 0 0 1 ' + fmt(box.x + box.w) + ' ' + fmt(box.y + 4) +
        'V' + fmt(box.y + box.h - 4) + 'A4 4 0 0 1 ' + fmt(box.x + box.w - 4) + ' ' + fmt(box.y + box.h) +
        'H' + fmt(box.x + 4) + 'A4 4 0 0 1 ' + fmt(box.x) + ' ' + fmt(box.y + box.h - 4) +
        'V' + fmt(box.y + 4) + 'A4 4 0 0 1 ' + fmt(box.x + 4) + ' ' + fmt(box.y) + 'Z' }));
      defs.appendChild(clip);
      path.setAttribute('clip-path', 'url(#' + id + ')');
    }
    g.appendChild(path);
    if (!mind) {
      var n = pts.length;
      if (head) g.appendChild(endMarker(edge.arrow, pts[n - 1], pts[n - 2], color));
      if (tail) g.appendChild(endMarker(edge.tailArrow, pts[0], pts[1], color, true));
      [[edge.headCardinality, true], [edge.tailCardinality, false]].forEach(function (c) {
        var mark = c[0] ? cardinalityMark(c[0], pts, c[1], color) : null;
        if (mark) g.appendChild(mark);
      });
    }
    [[edge.tailLabel, le.tailLabelFrame], [edge.headLabel, le.headLabelFrame]].forEach(function (end) {
      var f = end[0] && Array.isArray(end[1]) ? rectOf(end[1]) : null;
      if (f) g.appendChild(textEl(f.x + f.w / 2, f.y + f.h / 2, end[0], { size: 11, fill: 'var(--tq-secondary)' }));
    });
    if (chip) {
      var b = chip.box;
      g.appendChild(roundedRect(b.x, b.y, b.w, b.h, DRAWING.chipRadius, { fill: 'var(--tq-card)', stroke: secondaryWash(DRAWING.chipStrokeAlpha), 'stroke-width': 0.5 }));
      g.appendChild(textEl(chip.at.x, chip.at.y, chip.lines, { size: DRAWING.chipTextSize, weight: weight, fill: inkColor(DRAWING.chipTextInk),
        lineHeight: LABEL_LINE / DRAWING.chipTextSize }));
    }
    if (edge.hint) {
      // Just over the chip, however many lines it holds.
      var at = pointOf(le.labelPoint) || pts[Math.floor(pts.length / 2)];
      g.appendChild(hintBadge(at.x, chip ? chip.box.y - 4.5 : at.y - 14, edge.hint));
    }
    return g;
  }

  internal.edgePathData = edgePathData;
