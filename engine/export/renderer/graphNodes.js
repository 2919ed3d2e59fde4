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

  var RADII = { rounded: DRAWING.radiusRounded, stateNode: DRAWING.radiusStateNode, rectangle: DRAWING.radiusRectangle,
    classBox: DRAWING.radiusRectangle, entity: DRAWING.radiusRectangle, participant: DRAWING.radiusParticipant,
    subroutine: DRAWING.radiusRectangle };

  // The flowchart's process symbols as path pieces, back to front: { d, filled }; the same
  // geometry the image draws. A text block has none.
  var ARC = 0.5522847498;
  function pathOf(steps) {
    return steps.map(function (s) {
      if (s[0] === 'Z') return 'Z';
      var out = s[0];
      for (var i = 1; i < s.length; i++) out += (i > 1 ? ' ' : '') + fmt(s[i]);
      return out;
    }).join('');
  }
  function polygonPiece(points) {
    return { d: points.map(function (p, i) { return (i ? 'L' : 'M') + fmt(p[0]) + ' ' + fmt(p[1]); }).join('') + 'Z', filled: true };
  }
  function linePiece(points) {
    var piece = polygonPiece(points);
    return { d: piece.d.slice(0, -1), filled: false };
  }
  function waveHeight(f) { return Math.min(f.h * 0.12, 7); }
  function documentPiece(f) {
    var a = waveHeight(f), R = f.x + f.w, base = f.y + f.h - a;
    return { d: pathOf([['M', f.x, f.y], ['L', R, f.y], ['L', R, base],
      ['C', R - f.w / 3, base - 2.6 * a, f.x + f.w / 3, base + 2.6 * a, f.x, base], ['Z']]), filled: true };
  }
  function rectPiece(f) { return polygonPiece([[f.x, f.y], [f.x + f.w, f.y], [f.x + f.w, f.y + f.h], [f.x, f.y + f.h]]); }
  function stackedPieces(f, piece) {
    var d = Math.min(5, Math.min(f.w, f.h) / 8), out = [];
    for (var i = 2; i >= 0; i--) out.push(piece({ x: f.x + i * d, y: f.y + (2 - i) * d, w: f.w - 2 * d, h: f.h - 2 * d }));
    return out;
  }
  function bracePiece(f, x, dir) {
    var b = 6 * dir, q = Math.min(8, f.h / 4), y = f.y, B = f.y + f.h, c = f.y + f.h / 2;
    return { d: pathOf([['M', x + 2 * b, y], ['C', x + b, y, x + b, y, x + b, y + q], ['L', x + b, c - q],
      ['C', x + b, c, x + b, c, x, c], ['C', x + b, c, x + b, c, x + b, c + q], ['L', x + b, B - q],
      ['C', x + b, B, x + b, B, x + 2 * b, B]]), filled: false };
  }
  function halfRight(x, top, bottom, r) {
    var mid = (top + bottom) / 2, k = ARC * (bottom - top) / 2;
    return [['C', x + ARC * r, top, x + r, mid - k, x + r, mid], ['C', x + r, mid + k, x + ARC * r, bottom, x, bottom]];
  }
  function halfLeft(x, top, bottom, r) {
    var mid = (top + bottom) / 2, k = ARC * (bottom - top) / 2;
    return [['C', x - ARC * r, bottom, x - r, mid + k, x - r, mid], ['C', x - r, mid - k, x - ARC * r, top, x, top]];
  }
  function lowerArc(cx, cy, hw, k) {
    return { d: pathOf([['M', cx - hw, cy], ['C', cx - hw, cy + ARC * k, cx - ARC * hw, cy + k, cx, cy + k],
      ['C', cx + ARC * hw, cy + k, cx + hw, cy + ARC * k, cx + hw, cy]]), filled: false };
  }
  function outlineParts(shape, f) {
    var x = f.x, y = f.y, w = f.w, h = f.h, R = x + w, B = y + h, cx = x + w / 2, cy = y + h / 2;
    var n = Math.min(12, h / 3, w / 4), inset = Math.min(8, w / 8), a, e, c, d;
    switch (shape) {
      case 'textBlock': return [];
      case 'notchedRectangle': return [polygonPiece([[x + n, y], [R, y], [R, B], [x, B], [x, y + n]])];
      case 'linedRectangle': return [rectPiece(f), linePiece([[x + inset, y], [x + inset, B]])];
      case 'dividedRectangle': return [rectPiece(f), linePiece([[x, y + n], [R, y + n]])];
      case 'windowPane': return [rectPiece(f), linePiece([[x + inset, y], [x + inset, B]]), linePiece([[x, y + inset], [R, y + inset]])];
      case 'taggedRectangle': return [rectPiece(f), linePiece([[R - n, B], [R, B - n]])];
      case 'stackedRectangle': return stackedPieces(f, rectPiece);
      case 'datastore': return [linePiece([[x, y], [R, y]]), linePiece([[x, B], [R, B]])];
      case 'document': return [documentPiece(f)];
      case 'linedDocument': return [documentPiece(f), linePiece([[x + inset, y], [x + inset, B - waveHeight(f)]])];
      case 'taggedDocument': a = waveHeight(f); return [documentPiece(f), linePiece([[R - n, B - 1.6 * a], [R, B - a - n]])];
      case 'stackedDocument': return stackedPieces(f, documentPiece);
      case 'flag': a = waveHeight(f);
        return [{ d: pathOf([['M', x, y + a], ['C', x + w / 3, y - 1.6 * a, R - w / 3, y + 3.6 * a, R, y + a], ['L', R, B - a],
          ['C', R - w / 3, B + 1.6 * a, x + w / 3, B - 3.6 * a, x, B - a], ['Z']]), filled: true }];
      case 'delay': e = Math.min(h / 2, w / 2);
        return [{ d: pathOf([['M', x, y], ['L', R - e, y]].concat(halfRight(R - e, y, B, e), [['L', x, B], ['Z']])), filled: true }];
      case 'horizontalCylinder': e = Math.min(DRAWING.cylinderCapMax, h / 4, w / 4);
        return [{ d: pathOf([['M', x + e, y], ['L', R - e, y]].concat(halfRight(R - e, y, B, e), [['L', x + e, B]], halfLeft(x + e, y, B, e), [['Z']])), filled: true },
          { d: pathOf([['M', R - e, y]].concat(halfLeft(R - e, y, B, e))), filled: false }];
      case 'linedCylinder':
        c = Math.min(DRAWING.cylinderCapShare * h, DRAWING.cylinderCapMax);
        var top = y + c, bottom = B - c, hw = w / 2;
        return [{ d: pathOf([['M', x, top], ['L', x, bottom], ['C', x, bottom + ARC * c, cx - ARC * hw, B, cx, B],
          ['C', cx + ARC * hw, B, R, bottom + ARC * c, R, bottom], ['L', R, top], ['C', R, top - ARC * c, cx + ARC * hw, y, cx, y],
          ['C', cx - ARC * hw, y, x, top - ARC * c, x, top], ['Z']]), filled: true }, lowerArc(cx, y + c, hw, c), lowerArc(cx, y + 3 * c, hw, c)];
      case 'curvedTrapezoid': e = Math.min(h / 2, w / 4); d = Math.min(w / 5, 0.7 * h);
        return [{ d: pathOf([['M', x + d, y], ['L', R - e, y]].concat(halfRight(R - e, y, B, e), [['L', x + d, B],
          ['C', x + 0.55 * d, B - 0.05 * h, x + 0.1 * d, cy + 0.2 * h, x, cy], ['C', x + 0.1 * d, cy - 0.2 * h, x + 0.55 * d, y + 0.05 * h, x + d, y], ['Z']])), filled: true }];
      case 'triangle': return [polygonPiece([[cx, y], [R, B], [x, B]])];
      case 'flippedTriangle': return [polygonPiece([[x, y], [R, y], [cx, B]])];
      case 'notchedPentagon': return [polygonPiece([[x + n, y], [R - n, y], [R, y + n], [R, B], [x, B], [x, y + n]])];
      case 'slopedRectangle': return [polygonPiece([[x, y + n], [R, y], [R, B], [x, B]])];
      case 'bowTieRectangle': e = Math.min(h / 4, 10);
        return [{ d: pathOf([['M', x + e, y], ['L', R, y], ['C', R - 1.33 * e, y, R - 1.33 * e, B, R, B], ['L', x + e, B],
          ['C', x - 0.33 * e, B, x - 0.33 * e, y, x + e, y], ['Z']]), filled: true }];
      case 'crossedCircle': case 'smallCircle':
        var rad = Math.min(w, h) / 2, k = ARC * rad, parts = [{ d: pathOf([['M', cx + rad, cy], ['C', cx + rad, cy + k, cx + k, cy + rad, cx, cy + rad],
          ['C', cx - k, cy + rad, cx - rad, cy + k, cx - rad, cy], ['C', cx - rad, cy - k, cx - k, cy - rad, cx, cy - rad],
          ['C', cx + k, cy - rad, cx + rad, cy - k, cx + rad, cy], ['Z']]), filled: true }];
        if (shape === 'crossedCircle') {
          d = rad * Math.sqrt(0.5);
          parts.push(linePiece([[cx - d, cy - d], [cx + d, cy + d]]), linePiece([[cx - d, cy + d], [cx + d, cy - d]]));
        }
        return parts;
      case 'hourglass': return [polygonPiece([[x, y], [R, y], [x, B], [R, B]])];
      // In the square at the frame's left; the label stands beside it.
      case 'bolt': e = Math.min(BOLT_SIDE, w, h); c = cy - e / 2;
        return [polygonPiece([[x + 0.6 * e, c], [x + 0.12 * e, c + 0.58 * e], [x + 0.45 * e, c + 0.58 * e], [x + 0.3 * e, c + e],
          [x + 0.88 * e, c + 0.4 * e], [x + 0.55 * e, c + 0.4 * e]])];
      case 'braceLeft': return [bracePiece(f, x, 1)];
      case 'braceRight': return [bracePiece(f, R, -1)];
      case 'braces': return [bracePiece(f, x, 1), bracePiece(f, R, -1)];
      default: return null;
    }
  }

  // A wide arrow along the frame (down it when vertical), its head at the far end (ahead), the
  // near end (behind) or both, its shaft narrower than the heads.
  function blockArrowPoints(f, vertical, ahead, behind) {
    var len = vertical ? f.h : f.w, across = vertical ? f.w : f.h;
    var head = Math.min(across / 2, len / 3), inset = across * DRAWING.blockArrowShaftInset;
    var pts = behind ? [[0, across / 2], [head, 0], [head, inset]] : [[0, inset]];
    pts = pts.concat(ahead ? [[len - head, inset], [len - head, 0], [len, across / 2], [len - head, across], [len - head, across - inset]]
      : [[len, inset], [len, across - inset]]);
    pts = pts.concat(behind ? [[head, across - inset], [head, across]] : [[0, across - inset]]);
    return pts.map(function (p) { return vertical ? [f.x + p[1], f.y + p[0]] : [f.x + p[0], f.y + p[1]]; });
  }

  // The outline of a node shape, as one or more elements.
  function nodeOutline(shape, f, paint) {
    var parts = outlineParts(shape, f);
    if (parts) return parts.map(function (p) {
      return svg('path', p.filled ? Object.assign({ d: p.d, 'stroke-linejoin': 'round' }, paint)
        : { d: p.d, fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] });
    });
    var x = f.x, y = f.y, w = f.w, h = f.h, R = x + w, B = y + h, cx = x + w / 2, cy = y + h / 2;
    var rad = Math.min(w, h) / 2, r;
    switch (shape) {
      case 'stadium': return [roundedRect(x, y, w, h, rad, paint)];
      case 'circle': return [svg('circle', Object.assign({ cx: cx, cy: cy, r: rad }, paint))];
      case 'doubleCircle':
        return [svg('circle', Object.assign({ cx: cx, cy: cy, r: rad }, paint)),
          svg('circle', { cx: cx, cy: cy, r: Math.max(0, rad - DRAWING.doubleCircleGap), fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] })];
      case 'bar': return [roundedRect(x, y, w, h, DRAWING.radiusBar, { fill: 'var(--tq-text)' })];
      case 'start': return [svg('circle', { cx: cx, cy: cy, r: rad, fill: 'var(--tq-text)' })];
      case 'end':
        return [svg('circle', { cx: cx, cy: cy, r: Math.max(0, rad - 1), fill: 'none', stroke: 'var(--tq-text)', 'stroke-width': 2 }),
          svg('circle', { cx: cx, cy: cy, r: Math.max(0, rad - 4), fill: 'var(--tq-text)' })];
      case 'diamond': return [polygon([[cx, y], [R, cy], [cx, B], [x, cy]], paint)];
      case 'hexagon': r = Math.min(DRAWING.hexagonInsetShare * w, DRAWING.slantMax); return [polygon([[x + r, y], [R - r, y], [R, cy], [R - r, B], [x + r, B], [x, cy]], paint)];
      case 'parallelogram': r = Math.min(DRAWING.slantShare * w, DRAWING.pageSlantMax); return [polygon([[x + r, y], [R, y], [R - r, B], [x, B]], paint)];
      case 'parallelogramAlt': r = Math.min(DRAWING.slantShare * w, DRAWING.pageSlantMax); return [polygon([[x, y], [R - r, y], [R, B], [x + r, B]], paint)];
      case 'trapezoid': r = Math.min(DRAWING.pageTrapezoidShare * w, DRAWING.pageSlantMax); return [polygon([[x + r, y], [R - r, y], [R, B], [x, B]], paint)];
      case 'trapezoidAlt': r = Math.min(DRAWING.pageTrapezoidShare * w, DRAWING.pageSlantMax); return [polygon([[x, y], [R, y], [R - r, B], [x + r, B]], paint)];
      case 'asymmetric': r = Math.min(DRAWING.asymmetricNotchShare * w, DRAWING.asymmetricNotchMax); return [polygon([[x, y], [R, y], [R, B], [x, B], [x + r, cy]], paint)];
      case 'blockArrowRight': return [polygon(blockArrowPoints(f, false, true, false), paint)];
      case 'blockArrowLeft': return [polygon(blockArrowPoints(f, false, false, true), paint)];
      case 'blockArrowHorizontal': return [polygon(blockArrowPoints(f, false, true, true), paint)];
      case 'blockArrowDown': return [polygon(blockArrowPoints(f, true, true, false), paint)];
      case 'blockArrowUp': return [polygon(blockArrowPoints(f, true, false, true), paint)];
      case 'blockArrowVertical': return [polygon(blockArrowPoints(f, true, true, true), paint)];
      // A box with another stacked behind it; a cylinder lying on its side.
      case 'collections':
        return [svg('path', Object.assign({ d: 'M' + fmt(x + 4) + ' ' + fmt(y + 4) + 'V' + fmt(y) + 'H' + fmt(R) + 'V' + fmt(B - 4) + 'H' + fmt(R - 4) }, paint)),
          svg('rect', Object.assign({ x: x, y: y + 4, width: Math.max(0, w - 4), height: Math.max(0, h - 4) }, paint))];
      case 'queue':
        r = Math.min(10, w / 6);
        var q = 'M' + fmt(R - r) + ' ' + fmt(y) + 'H' + fmt(x + r) + 'A' + fmt(r) + ' ' + fmt(h / 2) + ' 0 0 0 ' + fmt(x + r) + ' ' + fmt(B) +
          'H' + fmt(R - r) + 'A' + fmt(r) + ' ' + fmt(h / 2) + ' 0 0 0 ' + fmt(R - r) + ' ' + fmt(y) + 'Z';
        return [svg('path', Object.assign({ d: q }, paint)),
          svg('ellipse', { cx: R - r, cy: y + h / 2, rx: r, ry: h / 2, fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] })];
      case 'cylinder':
        r = Math.min(DRAWING.cylinderCapShare * h, DRAWING.cylinderCapMax);
        var d = 'M' + fmt(x) + ' ' + fmt(y + r) + 'C' + fmt(x) + ' ' + fmt(y - 0.2 * r) + ' ' + fmt(R) + ' ' + fmt(y - 0.2 * r) + ' ' + fmt(R) + ' ' + fmt(y + r) +
          'L' + fmt(R) + ' ' + fmt(B - r) + 'C' + fmt(R) + ' ' + fmt(B + 0.2 * r) + ' ' + fmt(x) + ' ' + fmt(B + 0.2 * r) + ' ' + fmt(x) + ' ' + fmt(B - r) + 'Z';
        return [svg('path', Object.assign({ d: d }, paint)),
          svg('ellipse', { cx: cx, cy: y + r, rx: w / 2, ry: r, fill: 'none', stroke: paint.stroke, 'stroke-width': paint['stroke-width'] })];
      default: return [roundedRect(x, y, w, h, RADII[shape] !== undefined ? RADII[shape] : DRAWING.radiusRounded, paint)];
    }
  }

  // Label runs of a Markdown label: code, bold and italic spans between plain text.
  function markdownRuns(label) {
    var runs = [], re = /`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*|(?<![A-Za-z0-9_])_([^_]+)_(?![A-Za-z0-9_])/g, last = 0, m;
    label = String(label || '');
    while ((m = re.exec(label))) {
      if (m.index > last) runs.push({ text: label.slice(last, m.index) });
      if (m[1] !== undefined) runs.push({ text: m[1], code: true });
      else if (m[2] !== undefined) runs.push({ text: m[2], bold: true });
      else runs.push({ text: m[3] !== undefined ? m[3] : m[4], italic: true });
      last = re.lastIndex;
    }
    if (last < label.length) runs.push({ text: label.slice(last) });
    return runs;
  }

  function plainLabel(runs) { return runs.map(function (r) { return r.text; }).join(''); }

  // A Markdown label as one text element whose lines hold styled tspans.
  function markdownLabel(cx, cy, runs, lines, o) {
    var t = textEl(cx, cy, '', Object.assign({ reads: plainLabel(runs) }, o));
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

  // The square a lightning bolt stands in, at its frame's left, as the layout sizes it.
  var BOLT_SIDE = 40;

  // Where the layout wraps each shape's label and caption; shapes not listed keep their lines.
  var WRAP_AT = { rectangle: 340, rounded: 340, cylinder: 340, participant: 340, stateNode: 340, subroutine: 328,
    stadium: 320, hexagon: 300, asymmetric: 304, parallelogram: 304, parallelogramAlt: 304, trapezoid: 304,
    trapezoidAlt: 304, circle: 180, doubleCircle: 180, diamond: 200 };
  // Shapes drawn without their label: the actor draws its own; points and bars show none.
  var NO_LABEL = ['actor', 'smallCircle', 'start', 'end', 'bar'];
  // The process symbols wrap as the shape their text sits in like.
  var SIZED_LIKE = { textBlock: 'rectangle', datastore: 'rectangle', notchedRectangle: 'subroutine', taggedRectangle: 'subroutine',
    linedRectangle: 'subroutine', dividedRectangle: 'rectangle', windowPane: 'subroutine', stackedRectangle: 'subroutine',
    document: 'rectangle', linedDocument: 'subroutine', taggedDocument: 'subroutine', stackedDocument: 'subroutine',
    flag: 'rectangle', slopedRectangle: 'rectangle', delay: 'stadium', bowTieRectangle: 'stadium', horizontalCylinder: 'stadium',
    linedCylinder: 'cylinder', curvedTrapezoid: 'hexagon', notchedPentagon: 'hexagon', triangle: 'diamond',
    flippedTriangle: 'diamond', crossedCircle: 'circle', hourglass: 'circle', bolt: 'rectangle', braceLeft: 'rectangle',
    braceRight: 'rectangle', braces: 'rectangle', person: 'rounded' };
  Object.keys(SIZED_LIKE).forEach(function (k) { WRAP_AT[k] = WRAP_AT[SIZED_LIKE[k]]; });

  // Class text as shown: a tilde before a name opens a type parameter list, any other closes one.
  function classTextShown(text) {
    var out = Array.from(String(text)), depth = 0;
    for (var i = 0; i < out.length; i++) {
      if (out[i] !== '~') continue;
      var next = out[i + 1] || '';
      if (/^[\p{L}\p{N}_]/u.test(next)) { out[i] = '<'; depth++; } else if (depth > 0) { out[i] = '>'; depth--; }
    }
    return depth === 0 ? out.join('') : String(text);
  }

  // A class member's "$" (static) or "*" (abstract) at its end or right after its parameter list,
  // taken out of the text and shown as underline or italics, as the image does.
  function classMember(member) {
    var t = String(member).replace(/[ \t]+$/, ''), at = -1, close = t.lastIndexOf(')');
    if (/[$*]$/.test(t)) at = t.length - 1;
    else if (close >= 0 && /[$*]/.test(t.charAt(close + 1))) at = close + 1;
    if (at <= 0) return { text: String(member), isStatic: false, isAbstract: false };
    return { text: t.slice(0, at) + t.slice(at + 1), isStatic: t.charAt(at) === '$', isAbstract: t.charAt(at) === '*' };
  }

  // A class or entity box: a tinted header band holding the name, a divider, then member rows.
  function drawMemberBox(g, node, ln, f, colors) {
    var isClass = node.shape === 'classBox', shown = function (t) { return isClass ? classTextShown(t) : t; };
    var members = Array.isArray(node.members) ? node.members : [];
    var stereotype = node.stereotype ? '\u00ab' + node.stereotype + '\u00bb' : '';
    var extra = stereotype ? 14 : 0, cx = f.x + f.w / 2, R = f.x + f.w;
    var header = members.length ? Math.min(32 + extra, f.h) : f.h, r = Math.min(4, header);
    // The outline's colour at 16%: the default outline is itself translucent, so the band takes
    // the secondary colour it is made of, as the image does.
    var band = colors.stroke === 'var(--tq-node-stroke)' ? { fill: secondaryWash(0.16) } : { fill: colors.stroke, opacity: 0.16 };
    g.appendChild(svg('path', { d: 'M' + fmt(f.x) + ' ' + fmt(f.y + header) + 'V' + fmt(f.y + r) + 'A' + r + ' ' + r + ' 0 0 1 ' + fmt(f.x + r) + ' ' + fmt(f.y) +
      'H' + fmt(R - r) + 'A' + r + ' ' + r + ' 0 0 1 ' + fmt(R) + ' ' + fmt(f.y + r) + 'V' + fmt(f.y + header) + 'Z',
      fill: band.fill, 'fill-opacity': band.opacity }));
    if (stereotype) g.appendChild(textEl(cx, f.y + 10, stereotype, { size: 11, italic: true, opacity: 0.75, fill: colors.text }));
    var nameAt = f.y + extra + (header - extra) / 2, nameLook = { size: 13, weight: 600, fill: colors.text };
    var nameRuns = node.labelIsMarkdown ? markdownRuns(node.label) : null;
    g.appendChild(nameRuns ? markdownLabel(cx, nameAt, nameRuns, [plainLabel(nameRuns)], nameLook)
      : textEl(cx, nameAt, shown(node.label || ''), nameLook));
    if (members.length) g.appendChild(svg('line', { x1: f.x, y1: f.y + header, x2: R, y2: f.y + header, stroke: colors.stroke, 'stroke-width': 1 }));
    var top = num(ln.memberHeaderHeight, 38 + extra), pitch = num(ln.memberRowPitch, 16), notes = node.memberNotes || {};
    var texts = members.map(function (m) { return typeof m === 'string' ? m : (m && (m.text || m.name)) || ''; });
    // A class's methods (members with "(") follow its attributes in a compartment of their own,
    // the two apart by a divider, so an empty compartment still shows as a thin band.
    var isMethod = function (t) { return isClass && t.indexOf('(') >= 0; };
    var attributes = texts.filter(function (t) { return !isMethod(t); }).length, seen = [0, 0];
    var rowOffset = function (t) {
      var method = isMethod(t) ? 1 : 0, before = seen[method]++;
      return method ? (attributes + before) * pitch + 10 : before * pitch;
    };
    if (isClass && texts.length) {
      var dividerY = f.y + top + attributes * pitch + 2;
      g.appendChild(svg('line', { x1: f.x, y1: dividerY, x2: R, y2: dividerY, stroke: colors.stroke, 'stroke-width': 1 }));
    }
    var badges = [];
    texts.forEach(function (text, i) {
      var rowY = f.y + top + pitch / 2 + rowOffset(text), member = isClass ? classMember(text) : { text: text };
      var rowLook = { anchor: 'start', size: 11, code: true, preserve: true, italic: member.isAbstract, fill: colors.text };
      // A requirement's field or an attribute's comment written with emphasis or code.
      var runs = !isClass && /`|(^|[^A-Za-z0-9])([*_])[^\s*_][^*_]*\2/.test(text) ? markdownRuns(text) : null;
      var row = runs ? markdownLabel(f.x + 8, rowY, runs, [plainLabel(runs)], rowLook) : textEl(f.x + 8, rowY, shown(member.text), rowLook);
      if (member.isStatic) row.setAttribute('text-decoration', 'underline');
      g.appendChild(row);
      var note = Array.isArray(notes) ? notes[i] : notes[i] || notes[String(i)];
      note = typeof note === 'string' ? note : note && note.text;
      // A note is a compact badge at the row's end, never text in the box.
      if (note) badges.push(hintBadge(R - 12, rowY, { text: note }, true));
    });
    // Above every row, so that no member text covers a badge.
    badges.forEach(function (b) { g.appendChild(b); });
  }

  var GLYPHS = { actor: true, boundary: true, control: true, entityGlyph: true };

  // A sequence actor: a person glyph over its name, no outline; a boundary, control or entity:
  // a circle against a wall, with an arrowhead on its top, or on a line.
  function drawActor(g, node, f) {
    var color = resolveColor((node.style || {}).stroke) || 'var(--tq-secondary)', cx = f.x + f.w / 2;
    var lines = String(node.label === undefined ? '' : node.label).split('\n'), lineH = Math.ceil(12 * 1.3);
    var top = f.y + f.h / 2 - (20 + lines.length * lineH) / 2, head = 18 * 0.42;
    if (node.shape === 'actor') {
      g.appendChild(svg('circle', { cx: cx, cy: top + head / 2, r: head / 2, fill: color }));
      g.appendChild(roundedRect(cx - 7.2, top + head + 1.08, 14.4, 9, 4.5, { fill: color }));
    } else {
      var r = 7, c = { x: cx + (node.shape === 'boundary' ? 4 : 0), y: top + 9 }, d;
      if (node.shape === 'boundary') d = 'M' + fmt(c.x - r - 8) + ' ' + fmt(c.y - r) + 'V' + fmt(c.y + r) + 'M' + fmt(c.x - r - 8) + ' ' + fmt(c.y) + 'H' + fmt(c.x - r);
      else if (node.shape === 'control') d = 'M' + fmt(c.x + 5) + ' ' + fmt(c.y - r - 3.5) + 'L' + fmt(c.x + 1) + ' ' + fmt(c.y - r) + 'L' + fmt(c.x + 5) + ' ' + fmt(c.y - r + 3.5);
      else d = 'M' + fmt(c.x - r) + ' ' + fmt(c.y + r + 1.5) + 'H' + fmt(c.x + r);
      var glyph = svg('g', { class: 'tarlo-glyph', fill: 'none', stroke: color, 'stroke-width': 1.6, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' });
      glyph.appendChild(svg('circle', { cx: c.x, cy: c.y, r: r }));
      glyph.appendChild(svg('path', { d: d }));
      g.appendChild(glyph);
    }
    g.appendChild(textEl(cx, top + 20 + lineH / 2, lines, { size: 12, weight: 500, fill: color, lineHeight: 1.3, centered: false }));
  }

  function drawNode(ln, mind) {
    var node = ln.node || {}, f = rectOf(ln.frame);
    var g = svg('g', { class: 'tarlo-node' });
    g.setAttribute('data-id', node.id === undefined ? '' : String(node.id));
    var shape = node.shape, colors, style = node.style || {};
    var hasBranch = ln.branch !== undefined && ln.branch !== null;
    if (mind) {
      colors = hasBranch ? { fill: branchTint(ln.branch, fmt(DRAWING.mindBranchFillAlpha * 100)), stroke: branchTint(ln.branch, fmt(DRAWING.mindBranchStrokeAlpha * 100)),
        text: 'var(--tq-text)' } : { fill: 'var(--tq-bg)', stroke: 'var(--tq-mind-root-stroke)', text: 'var(--tq-text)' };
    } else {
      colors = nodeColors(style);
    }
    var strokeWidth = num(style.strokeWidth, 0) > 0 ? num(style.strokeWidth) : DRAWING.nodeStrokeWidth;
    var paint = { fill: colors.fill, stroke: colors.stroke, 'stroke-width': strokeWidth };
    var members = Array.isArray(node.members) ? node.members : [];
    var memberBox = !mind && (shape === 'classBox' || shape === 'entity') && (members.length || node.stereotype);
    // A mind map's root is a capsule, its branches rounded boxes unless written in a shape of their own.
    if (mind && hasBranch && shape !== 'rounded' && shape !== 'rectangle') nodeOutline(shape, f, paint).forEach(function (e) { g.appendChild(e); });
    else if (mind) g.appendChild(hasBranch ? roundedRect(f.x, f.y, f.w, f.h, shape === 'rectangle' ? 0 : DRAWING.mindBranchRadius, paint) : roundedRect(f.x, f.y, f.w, f.h, Math.min(f.w, f.h) / 2, { fill: colors.fill, stroke: colors.stroke, 'stroke-width': 1 }));
    else if (GLYPHS[shape]) drawActor(g, node, f);
    else nodeOutline(shape, f, paint).forEach(function (e) { g.appendChild(e); });
    // A C4 person: head and shoulders above its texts, in the text colour.
    if (shape === 'person') {
      var gs = DRAWING.personGlyphSize, gx = f.x + f.w / 2, gy = f.y + 6, head = gs * 0.42;
      g.appendChild(svg('circle', { cx: gx, cy: gy + head / 2, r: head / 2, fill: colors.text }));
      g.appendChild(roundedRect(gx - gs * 0.4, gy + head + gs * 0.06, gs * 0.8, gs * 0.5, gs * 0.25, { fill: colors.text }));
    }
    var depth = num(ln.depth, 0);
    var size = mind ? (depth === 0 ? 16 : depth === 1 ? 14.5 : 12.5) : 13;
    var weight = mind ? (depth === 0 ? 600 : depth === 1 ? 500 : 400) : 500;
    var cx = f.x + f.w / 2, cy = f.y + f.h / 2, R = f.x + f.w;
    // A bolt's label stands beside it.
    if (shape === 'bolt') { var beside = Math.min(BOLT_SIDE, f.w, f.h) + 6; cx = f.x + beside + (f.w - beside - 10) / 2; }
    if (memberBox) {
      drawMemberBox(g, node, ln, f, colors);
    } else if (NO_LABEL.indexOf(shape) < 0 && !GLYPHS[shape]) {
      var runs = node.labelIsMarkdown ? markdownRuns(node.label) : null;
      var label = runs ? plainLabel(runs) : String(node.label === undefined ? '' : node.label);
      if (shape === 'classBox') label = classTextShown(label);
      var wrapWidth = runs ? Math.max(f.w - 20, 1) : WRAP_AT[shape];
      var lines = !mind && wrapWidth ? wrapWords(label, wrapWidth, size, weight, wrapWidth * 1.1 + 2) : label.split('\n');
      var centre = cy + (shape === 'cylinder' ? Math.min(DRAWING.cylinderCapShare * f.h, DRAWING.cylinderCapMax) : shape === 'person' ? DRAWING.personGlyphRoom / 2 : 0);
      var caption = node.caption && shape !== 'circle' && shape !== 'diamond' ? wrapWords(node.caption, wrapWidth || Math.max(f.w - 20, 1), 11, 400) : null;
      if (caption) {
        // A state's descriptions stand in a compartment under its name, a divider between.
        var gap = shape === 'stateNode' ? 8 : 2;
        var captionAt = centre + (lines.length * Math.ceil(size * 1.3) + gap) / 2;
        if (shape === 'stateNode') {
          var dividerY = captionAt - caption.length * Math.ceil(11 * 1.3) / 2 - gap / 2;
          g.appendChild(svg('line', { x1: f.x, y1: dividerY, x2: f.x + f.w, y2: dividerY, stroke: colors.stroke, 'stroke-width': 1 }));
        }
        g.appendChild(textEl(cx, captionAt, caption, { size: 11, opacity: DRAWING.nodeCaptionAlpha, lineHeight: 1.3, fill: colors.text }));
        centre -= (caption.length * Math.ceil(11 * 1.3) + gap) / 2;
      }
      // A topic's icon is one generic mark (no icon font is shipped) before its label.
      if (mind && node.icon) {
        var mark = DRAWING.mindIconSize, mx = f.x + (depth === 0 ? 10 : 6) + mark / 2;
        g.appendChild(svg('circle', { cx: mx, cy: cy, r: mark / 2 - 0.65, fill: 'none', stroke: 'var(--tq-secondary)', 'stroke-width': 1.3 }));
        g.appendChild(svg('circle', { cx: mx, cy: cy, r: mark / 5, fill: 'var(--tq-secondary)' }));
        cx += (mark + DRAWING.mindIconGap) / 2;
      }
      var o = { size: size, weight: weight, fill: colors.text, lineHeight: 1.3 };
      g.appendChild(runs ? markdownLabel(cx, centre, runs, lines, o) : textEl(cx, centre, lines, o));
    }
    if (node.hint) g.appendChild(hintBadge(R, f.y, node.hint));
    // A link from the diagram opens only an http(s) address, in a new tab.
    if (typeof node.link === 'string' && /^https?:\/\/[^\s"<>]+$/i.test(node.link)) {
      var link = svg('a', { href: node.link, target: '_blank', rel: 'noopener noreferrer', class: 'tarlo-node-link' });
      link.appendChild(svg('rect', { x: f.x, y: f.y, width: Math.max(0, f.w), height: Math.max(0, f.h), fill: 'transparent' }));
      g.appendChild(link);
    }
    return g;
  }

  // A composite state is a state in its own right: a solid outline, not a dashed grouping.
  // A concurrent region of a composite state: an unnamed group inside another, drawn as no frame.
  function isRegion(lg, state) {
    var group = lg.group || {};
    return !!state && !group.label && !!group.parent;
  }

  // The dashed lines that part the regions of one composite, halfway between neighbours, along the
  // axis the regions are laid out on: [{x1, y1, x2, y2}].
  function regionDividers(lg, groups) {
    var frame = rectOf(lg.frame), rs = [];
    (groups || []).forEach(function (o) { if (isRegion(o, true) && o.group.parent === lg.id) rs.push(rectOf(o.frame)); });
    if (rs.length < 2) return [];
    var spread = function (at) {
      var lo = Infinity, hi = -Infinity;
      rs.forEach(function (r) { lo = Math.min(lo, at(r)); hi = Math.max(hi, at(r)); });
      return hi - lo;
    };
    var midX = function (r) { return r.x + r.w / 2; }, midY = function (r) { return r.y + r.h / 2; };
    var sideBySide = spread(midX) >= spread(midY), top = Infinity, lines = [];
    rs.forEach(function (r) { top = Math.min(top, r.y); });
    rs.sort(function (a, b) { return sideBySide ? midX(a) - midX(b) : midY(a) - midY(b); });
    for (var k = 1; k < rs.length; k++) {
      var a = rs[k - 1], b = rs[k];
      if (sideBySide) {
        var x = (a.x + a.w + b.x) / 2;
        lines.push({ x1: x, y1: top, x2: x, y2: frame.y + frame.h });
      } else {
        var y = (a.y + a.h + b.y) / 2;
        lines.push({ x1: frame.x, y1: y, x2: frame.x + frame.w, y2: y });
      }
    }
    return lines;
  }

  function drawGroup(lg, composite, groups) {
    var group = lg.group || {}, f = rectOf(lg.frame), own = group.style || {};
    var g = svg('g', { class: 'tarlo-group' });
    // A group's own style (a styled composite block) stands in for the wash, outline and ink.
    var fill = resolveColor(own.fill), stroke = resolveColor(own.stroke), ink = resolveColor(own.color);
    var width = num(own.strokeWidth, 0) > 0 ? num(own.strokeWidth) : 1;
    var dash = composite ? null : dashText(DRAWING.groupDash);
    if (own.strokeDashArray) dash = String(own.strokeDashArray).replace(/[^0-9., ]/g, '');
    else if (stroke || num(own.strokeWidth, 0) > 0) dash = null;
    g.appendChild(roundedRect(f.x, f.y, f.w, f.h, DRAWING.groupRadius, { fill: fill || secondaryWash(DRAWING.groupFillAlpha),
      stroke: stroke || secondaryWash(composite ? DRAWING.compositeStrokeAlpha : DRAWING.groupStrokeAlpha), 'stroke-width': width,
      'stroke-dasharray': dash }));
    if (group.label) {
      // Shortened at a word where the frame is narrower, as the image shortens it, and whole as the tooltip.
      var label = truncateToWidth(group.label, Math.max(f.w - 2 * DRAWING.groupInset, 1), DRAWING.groupLabelSize, 600);
      if (label !== String(group.label)) { var tip = svg('title'); tip.textContent = group.label; g.appendChild(tip); }
      g.appendChild(textEl(f.x + DRAWING.groupInset, f.y + 13.5, label, { anchor: 'start', size: DRAWING.groupLabelSize, weight: 600, fill: ink || inkColor(DRAWING.groupLabelInk) }));
    }
    if (group.caption) {
      g.appendChild(textEl(f.x + DRAWING.groupInset, f.y + 30.5, wrapWords(group.caption, Math.max(f.w - 2 * DRAWING.groupInset, 1), 11, 400), { anchor: 'start', size: 11,
        lineHeight: 1.3, centered: false, fill: 'var(--tq-secondary)', opacity: 0.8 }));
    }
    if (group.hint) g.appendChild(hintBadge(f.x + f.w, f.y, group.hint));
    if (composite) regionDividers(lg, groups).forEach(function (l) {
      g.appendChild(svg('line', { x1: l.x1, y1: l.y1, x2: l.x2, y2: l.y2, stroke: secondaryWash(DRAWING.compositeStrokeAlpha), 'stroke-width': 1,
        'stroke-dasharray': dashText(DRAWING.groupDash) }));
    });
    return g;
  }

  internal.markdownRuns = markdownRuns;
  internal.regionDividers = regionDividers;
  internal.classTextShown = classTextShown;
  internal.classMember = classMember;
  internal.outlineParts = outlineParts;
