  // ---- treemap, pie, xy chart and quadrant ----

  // A field's name whole: level at 11, or a point or two smaller, where it fits across its box;
  // else upright (reading upward) at 9, or 8 where the box is too short for that.
  function packetFieldName(f, name) {
    for (var size = 11; size >= 9; size--)
      if (measureLabel(name, size, 400, false, -1)[0] <= f.w - 6) return textEl(f.x + f.w / 2, f.y + f.h / 2, name, { size: size, preserve: true });
    var upright = measureLabel(name, 9, 400, false, -1)[0] <= f.h - 6 ? 9 : 8;
    var cx = f.x + f.w / 2, cy = f.y + f.h / 2, t = textEl(cx, cy, name, { size: upright, preserve: true });
    t.setAttribute('transform', 'rotate(-90 ' + fmt(cx) + ' ' + fmt(cy) + ')');
    return t;
  }

  // A box per field in rows of bits, its name inside, its first and last bit above.
  function drawPacket(root, layout) {
    var t = layout.packetLayout, b = rectOf(layout.bounds);
    if (!t || !(t.blocks || []).length) {
      root.appendChild(textEl(b.x + b.w / 2, b.y + b.h / 2, 'No fields', { size: 13, fill: 'var(--tq-secondary)' }));
      return;
    }
    t.blocks.forEach(function (block) {
      var f = rectOf(block.frame);
      root.appendChild(svg('rect', { x: f.x, y: f.y, width: f.w, height: f.h, fill: secondaryWash(0.08), stroke: secondaryWash(0.6), 'stroke-width': 1 }));
      root.appendChild(packetFieldName(f, String(block.label)));
      if (!t.showBits) return;
      var y = f.y - 7, start = String(Math.floor(num(block.start))), end = String(Math.floor(num(block.end)));
      if (start === end) {
        root.appendChild(textEl(f.x + f.w / 2, y, start, { size: 9, fill: 'var(--tq-secondary)' }));
        return;
      }
      root.appendChild(textEl(f.x + 2, y, start, { anchor: 'start', size: 9, fill: 'var(--tq-secondary)' }));
      root.appendChild(textEl(f.x + f.w - 2, y, end, { anchor: 'end', size: 9, fill: 'var(--tq-secondary)' }));
    });
  }

  // Bands as wide as their flows, coloured by source, target, both (a gradient) or one colour;
  // bars by order of mention; names and values right of the bars on a veil of the page.
  function drawSankey(root, layout) {
    var s = layout.sankeyLayout, b = rectOf(layout.bounds);
    if (!s || !(s.nodes || []).length) {
      root.appendChild(textEl(b.x + b.w / 2, b.y + b.h / 2, 'No flows', { size: 13, fill: 'var(--tq-secondary)' }));
      return;
    }
    var nodes = s.nodes, defs = svg('defs'), mode = String(s.linkColor || 'gradient');
    root.appendChild(defs);
    var fixed = mode !== 'gradient' && mode !== 'source' && mode !== 'target' ? (resolveColor(mode) || 'var(--tq-secondary)') : null;
    (s.links || []).forEach(function (link) {
      var from = pointOf(link.from), to = pointOf(link.to);
      var source = chartColor((nodes[link.source] || {}).colorIndex), target = chartColor((nodes[link.target] || {}).colorIndex);
      var stroke = fixed || (mode === 'source' ? source : mode === 'target' ? target : null);
      if (!stroke) {
        var id = 'tq-sankey-band-' + (++clipCounter);
        var gradient = svg('linearGradient', { id: id, gradientUnits: 'userSpaceOnUse', x1: from.x, y1: 0, x2: to.x, y2: 0 });
        gradient.appendChild(svg('stop', { offset: 0, 'stop-color': source }));
        gradient.appendChild(svg('stop', { offset: 1, 'stop-color': target }));
        defs.appendChild(gradient);
        stroke = 'url(#' + id + ')';
      }
      // Curves between columns, straight across the columns it passes on its own way.
      var points = [from].concat((link.via || []).map(pointOf), [to]), d = 'M' + fmt(from.x) + ' ' + fmt(from.y);
      for (var k = 1; k < points.length; k++) {
        var a = points[k - 1], b = points[k], m = (a.x + b.x) / 2;
        d += 'C' + fmt(m) + ' ' + fmt(a.y) + ' ' + fmt(m) + ' ' + fmt(b.y) + ' ' + fmt(b.x) + ' ' + fmt(b.y);
      }
      root.appendChild(svg('path', { d: d, fill: 'none', stroke: stroke, 'stroke-opacity': 0.4, 'stroke-width': Math.max(1, num(link.width)) }));
    });
    nodes.forEach(function (n) {
      var f = rectOf(n.frame);
      root.appendChild(svg('rect', { x: f.x, y: f.y, width: f.w, height: f.h, fill: chartColor(n.colorIndex) }));
    });
    nodes.forEach(function (n) {
      var at = pointOf(n.labelAt), value = fmt(n.value), shows = !!s.showValues;
      var w = Math.max(measureLabel(n.id, 11, 500, false, -1)[0], shows ? measureLabel(value, 10, 400, false, -1)[0] : 0);
      var half = shows ? 15 : 7.5;
      root.appendChild(roundedRect(at.x - 2, at.y - half, w + 4, 2 * half, 3, { fill: 'var(--tq-window)', 'fill-opacity': 0.75 }));
      root.appendChild(textEl(at.x, shows ? at.y - 7.5 : at.y, n.id, { anchor: 'start', size: 11, weight: 500, preserve: true }));
      if (shows) root.appendChild(textEl(at.x, at.y + 7.5, value, { anchor: 'start', size: 10, fill: 'var(--tq-secondary)' }));
    });
  }

  function drawTreemap(root, layout) {
    var t = layout.treemapLayout;
    if (!t) return;
    var defs = svg('defs');
    root.appendChild(defs);
    var tileAlpha = function (depth) { return Math.max(0.35, 0.85 - depth * 0.12); };
    (t.nodes || []).forEach(function (n) {
      // A tile shows over the tiles of its root around it, each over the last.
      var depth = Math.max(0, Math.min(Math.floor(num(n.depth)), 64)), layers = [];
      for (var d = 0; d <= depth; d++) layers.push([chartColor(n.colorIndex), tileAlpha(d)]);
      // A class's fill, outline and text colour over the palette's.
      var style = n.style || {}, ownFill = resolveColor(style.fill), ownStroke = resolveColor(style.stroke);
      var f = rectOf(n.frame), alpha = tileAlpha(num(n.depth));
      var ink = resolveColor(style.color) || (ownFill ? contrastInk(layered([[ownFill, 1]])) : contrastInk(layered(layers)));
      root.appendChild(roundedRect(f.x, f.y, f.w, f.h, 4, { fill: ownFill || chartColor(n.colorIndex),
        'fill-opacity': ownFill ? 1 : alpha, stroke: ownStroke || 'rgba(255, 255, 255, 0.35)',
        'stroke-width': ownStroke ? Math.min(8, Math.max(0.5, num(style.strokeWidth) || 1)) : 1,
        'stroke-dasharray': ownStroke && style.strokeDashArray ? String(style.strokeDashArray).replace(/[^0-9., ]/g, '') : null }));
      if (f.w <= 40 || f.h <= 16) return;
      var id = 'tq-treemap-tile-' + (++clipCounter), clip = svg('clipPath', { id: id });
      clip.appendChild(roundedRect(f.x, f.y, f.w, f.h, 4, {}));
      defs.appendChild(clip);
      var g = svg('g', { 'clip-path': 'url(#' + id + ')' });
      // A long name is set a size or two smaller, else shortened at a word (a size or two smaller
      // where that keeps a word whole), else cut by the tile's edge, as the image sets it.
      var fitted = function (text, size, weight, room) {
        text = String(text === undefined ? '' : text);
        var less;
        for (less = 0; less <= 2; less++)
          if (measureLabel(text, size - less, weight, false, -1)[0] <= room) return { text: text, size: size - less };
        for (less = 0; less <= 2; less++) {
          var words = wholeWordsThatFit(text, room, size - less, weight);
          if (words !== null) return { text: words, size: size - less, title: text };
        }
        return { text: text, size: size - 2, title: text };
      };
      var tipped = false, tipFor = function (title) {
        // The whole text as the tile's tooltip.
        if (title && !tipped) { var tip = svg('title'); tip.textContent = title; g.insertBefore(tip, g.firstChild || null); tipped = true; }
      };
      var put = function (y, text, size, weight, room) {
        var fit = fitted(text, size, weight, room === undefined ? f.w - 12 : room);
        tipFor(fit.title);
        g.appendChild(textEl(f.x + 6, y, fit.text, { anchor: 'start', size: fit.size, weight: weight, fill: ink }));
      };
      var valueText = typeof n.valueText === 'string' ? n.valueText : fmt(n.value);
      if (n.isLeaf) {
        put(f.y + 13, n.label, 11, 500);
        if (f.h > 34) put(f.y + 26, valueText, 10, 400);
      } else {
        // A section's total right of its name, when the name keeps room beside it.
        var hy = f.y + num(n.headerHeight, 20) / 2, nameRoom = f.w - 12 - measureLabel(valueText, 10, 400, false, -1)[0] - 8;
        if (nameRoom >= 24) {
          put(hy, n.label, 11, 600, nameRoom);
          g.appendChild(textEl(f.x + f.w - 6, hy, valueText, { anchor: 'end', size: 10, fill: ink }));
        } else {
          put(hy, n.label, 11, 600);
          tipFor(n.label + ' ' + valueText);
        }
      }
      root.appendChild(g);
    });
  }

  // A slice's share as written on it: whole percents, "<1%" for a sliver that would round to none.
  function pieShareText(share) {
    if (!(share > 0)) return '0%';
    var percent = Math.round(share * 100);
    return percent < 1 ? '<1%' : Math.min(percent, 100) + '%';
  }

  // Each slice's share of the whole: only positive finite values take one.
  function pieShares(slices) {
    var counts = function (v) { return typeof v === 'number' && isFinite(v) && v > 0; };
    var sum = 0, largest = 0, scaled = 0;
    slices.forEach(function (s) { if (counts(s.value)) { sum += s.value; largest = Math.max(largest, s.value); } });
    if (!(sum > 0)) return slices.map(function () { return 0; });
    if (!isFinite(sum)) slices.forEach(function (s) { if (counts(s.value)) scaled += s.value / largest; });
    return slices.map(function (s) {
      if (!counts(s.value)) return 0;
      return isFinite(sum) ? s.value / sum : s.value / largest / scaled;
    });
  }

  // The share labels: inside their slice at the text position when they fit there, else beside
  // the rim with a leader, those on one side a line apart.
  function placePieShares(shares, cx, cy, r, position, size) {
    var h = Math.ceil(size * 1.3), labels = [], start = 0;
    var on = function (a, d) { return { x: cx + d * Math.sin(a), y: cy - d * Math.cos(a) }; };
    shares.forEach(function (share, i) {
      if (!(share > 0)) return;
      var sweep = 2 * Math.PI * share, mid = start + sweep / 2, text = pieShareText(share);
      var w = measureLabel(text, size, 500, false, -1)[0], at = on(mid, r * position);
      var box = { x: at.x - w / 2, y: at.y - h / 2, w: w, h: h };
      var within = function (x, y) {
        var dx = x - cx, dy = y - cy;
        if (Math.sqrt(dx * dx + dy * dy) > r - 1) return false;
        if (sweep >= 2 * Math.PI - 1e-9) return true;
        var a = Math.atan2(dx, -dy);
        if (a < start) a += 2 * Math.PI;
        return a >= start && a <= start + sweep;
      };
      var label = { slice: i, text: text, box: box, outside: !(within(box.x, box.y) && within(box.x + w, box.y) && within(box.x, box.y + h) && within(box.x + w, box.y + h)) };
      if (label.outside) {
        label.rim = on(mid, r + 2);
        label.elbow = on(mid, r + 9);
        var right = Math.sin(mid) >= -1e-9;
        label.box = { x: label.elbow.x + (right ? 3 : -3 - w), y: label.elbow.y - h / 2, w: w, h: h };
      }
      labels.push(label);
      start += sweep;
    });
    [true, false].forEach(function (right) {
      var below = -Infinity;
      labels.filter(function (l) { return l.outside && (l.box.x >= cx) === right; })
        .sort(function (a, b) { return a.box.y - b.box.y; })
        .forEach(function (l) { if (l.box.y < below) l.box.y = below; below = l.box.y + l.box.h; });
    });
    return labels;
  }

  function drawPie(root, layout) {
    var pie = layout.pie, slices = (pie && pie.slices) || [];
    if (!slices.length) return;
    var b = rectOf(layout.bounds), W = b.w, H = b.h;
    var texts = slices.map(function (s) { return pie.showData ? s.label + ' (' + fmt(s.value) + ')' : String(s.label); });
    var L = 40;
    texts.forEach(function (t) { L = Math.max(L, measureLabel(t, 11, 400, false, -1)[0]); });
    var P = Math.max(W - (18 + L) - 8, W * 0.5), cx = (P - 36) / 2, cy = H / 2;
    var r = Math.max(Math.min((P - 36) / 2, H / 2) - 8, 20);
    var legendX = Math.max(P, cx + r + 36);
    var shares = pieShares(slices);
    var position = typeof pie.textPosition === 'number' && isFinite(pie.textPosition) ? Math.max(0, Math.min(1, pie.textPosition)) : 0.75;
    // Room beside the rim for labels outside their slices, when any are.
    var first = placePieShares(shares, cx, cy, r, position, 11);
    if (first.some(function (l) { return l.outside; })) {
      var widest = 0;
      first.forEach(function (l) { widest = Math.max(widest, l.box.w); });
      r = Math.max(20, r - widest - 14);
    }
    var angle = 0;
    var at = function (a) { return fmt(cx + r * Math.sin(a)) + ' ' + fmt(cy - r * Math.cos(a)); };
    slices.forEach(function (s, i) {
      var sweep = shares[i] * 2 * Math.PI;
      // An empty slice would leave its outline as a stray radius.
      if (!(sweep > 0)) return;
      // A whole circle is two half arcs: one arc from a point to itself draws nothing.
      var d = sweep >= 2 * Math.PI - 1e-9
        ? 'M' + at(0) + 'A' + fmt(r) + ' ' + fmt(r) + ' 0 1 1 ' + at(Math.PI) + 'A' + fmt(r) + ' ' + fmt(r) + ' 0 1 1 ' + at(0) + 'Z'
        : 'M' + fmt(cx) + ' ' + fmt(cy) + 'L' + at(angle) + 'A' + fmt(r) + ' ' + fmt(r) + ' 0 ' + (sweep > Math.PI ? 1 : 0) + ' 1 ' + at(angle + sweep) + 'Z';
      root.appendChild(svg('path', { d: d, fill: chartColor(i), stroke: 'var(--tq-bg)', 'stroke-width': 1.5 }));
      angle += sweep;
    });
    placePieShares(shares, cx, cy, r, position, 11).forEach(function (l) {
      var fill = 'var(--tq-secondary)';
      if (l.outside) root.appendChild(svg('line', { x1: fmt(l.rim.x), y1: fmt(l.rim.y), x2: fmt(l.elbow.x), y2: fmt(l.elbow.y), stroke: secondaryWash(0.6), 'stroke-width': 1 }));
      else fill = contrastInk(layered([[chartColor(l.slice), 1]]));
      root.appendChild(textEl(l.box.x + l.box.w / 2, l.box.y + l.box.h / 2, l.text, { size: 11, weight: 500, fill: fill }));
    });
    var x = legendX, top = H / 2 - slices.length * 11;
    slices.forEach(function (s, i) {
      var y = top + 22 * i;
      root.appendChild(roundedRect(x, y, 12, 12, 2, { fill: chartColor(i) }));
      root.appendChild(textEl(x + 18, y + 6, texts[i], { anchor: 'start', size: 11 }));
    });
  }

  // Round steps of 1, 2 or 5 times a power of ten, as the app's chart view uses.
  function roundStep(span, intervals) {
    var raw = span / intervals, power = Math.pow(10, Math.floor(Math.log10(raw)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) if (steps[i] * power >= raw) return steps[i] * power;
    return 10 * power;
  }

  function valueAxis(chart, values, includeZero) {
    var lo = Infinity, hi = -Infinity, yMin = chart.yMin, yMax = chart.yMax;
    var ticks = function (low, high, step) {
      var out = [], first = Math.ceil(low / step - 1e-9) * step;
      for (var i = 0; i < 12; i++) {
        var v = first + step * i;
        if (v > high + step * 1e-9) break;
        out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
      }
      return out;
    };
    if (typeof yMin === 'number' && typeof yMax === 'number' && isFinite(yMax - yMin) && yMax > yMin) {
      return { low: yMin, high: yMax, ticks: ticks(yMin, yMax, roundStep(yMax - yMin, 4)) };
    }
    values.forEach(function (v) { lo = Math.min(lo, v); hi = Math.max(hi, v); });
    if (!(lo <= hi)) { lo = 0; hi = 1; }
    if (includeZero) { lo = Math.min(lo, 0); hi = Math.max(hi, 0); }
    if (!isFinite(hi - lo)) { lo = -1e307; hi = 1e307; }
    if (hi === lo) {
      var pad = lo === 0 ? 1 : Math.abs(lo) * 0.5;
      lo -= pad; hi += pad;
      if (includeZero) { lo = Math.min(lo, 0); hi = Math.max(hi, 0); }
    }
    var step = roundStep(hi - lo, 4), low = Math.floor(lo / step) * step, high = Math.ceil(hi / step) * step;
    return { low: low, high: high, ticks: ticks(low, high, step) };
  }

  // A series value: a finite number, or null for a gap (an unreadable item is written as null).
  function seriesValue(v) { return typeof v === 'number' && isFinite(v) ? v : null; }

  function drawXYChart(root, layout) {
    var c = layout.chart;
    if (!c) return;
    var b = rectOf(layout.bounds), series = c.series || [], labels = c.xAxisLabels || [], horizontal = !!c.isHorizontal;
    var categories = Math.max(labels.length, 1), values = [], barSeries = 0;
    series.forEach(function (s) {
      var vs = s.values || [];
      categories = Math.max(categories, vs.length);
      vs.forEach(function (v) { v = seriesValue(v); if (v !== null) values.push(v); });
      if (s.kind !== 'line') barSeries++;
    });
    var axis = valueAxis(c, values, barSeries > 0), span = axis.high - axis.low || 1;
    var categoryLabel = function (i) { return i < labels.length ? String(labels[i]) : String(i + 1); };
    // The category axis runs along the bottom of a vertical chart and down the left of a
    // horizontal one, each with its title; the value axis takes the other side.
    var titleOf = function (t) { return t ? String(t) : ''; };
    var leftTitle = titleOf(horizontal ? c.xAxisLabel : c.yAxisLabel), bottomTitle = titleOf(horizontal ? c.yAxisLabel : c.xAxisLabel);
    // Labels beside the plot, the axis title and the legend push the plot inwards.
    var beside = 0;
    if (horizontal) for (var j = 0; j < categories; j++) beside = Math.max(beside, measureLabel(categoryLabel(j), 10, 400, false, -1)[0]);
    else axis.ticks.forEach(function (t) { beside = Math.max(beside, measureLabel(fmt(t), 10, 400, false, -1)[0]); });
    // The layout widened the card for its labels; the plot keeps its minimum width.
    var labelsLeft = 12 + (leftTitle ? 18 : 0);
    if (horizontal) beside = Math.min(beside, b.w - 20 - 220 - 6 - labelsLeft);
    var left = labelsLeft + Math.max(36, beside + 6), right = b.w - 20, top = 16;
    // Series carry no names, so the chart has no legend.
    var bottom = b.h - 12 - 28 - (bottomTitle ? 18 : 0);
    if (right <= left || bottom <= top) return;
    var pos = function (v) {
      var f = (v - axis.low) / span;
      return horizontal ? left + f * (right - left) : bottom - f * (bottom - top);
    };
    var band = (horizontal ? bottom - top : right - left) / categories;
    var start = horizontal ? top : left;
    var small = { size: 10, fill: 'var(--tq-secondary)' };
    var withAnchor = function (o, anchor) { var r = { anchor: anchor }; for (var k in o) r[k] = o[k]; return r; };
    axis.ticks.forEach(function (t) {
      var p = pos(t), line = horizontal ? { x1: p, y1: top, x2: p, y2: bottom } : { x1: left, y1: p, x2: right, y2: p };
      line.stroke = secondaryWash(0.12);
      root.appendChild(svg('line', line));
      root.appendChild(horizontal ? textEl(p, bottom + 13, fmt(t), small) : textEl(left - 6, p, fmt(t), withAnchor(small, 'end')));
    });
    for (var i = 0; i < categories; i++) {
      var mid = start + band * (i + 0.5), label = categoryLabel(i);
      root.appendChild(horizontal ? textEl(left - 6, mid, truncateToWidth(label, left - 6 - labelsLeft, 10), withAnchor(small, 'end'))
        : textEl(mid, bottom + 14, truncateToWidth(label, band - 2, 10), small));
    }
    var thickness = band * 0.7 / Math.max(1, barSeries), barIndex = 0, valued = [];
    var base = Math.min(Math.max(0, axis.low), axis.high);
    series.forEach(function (s, k) {
      if (s.kind === 'line') return;
      (s.values || []).forEach(function (raw, i) {
        var v = seriesValue(raw);
        if (v === null) return;
        var along = start + band * i + band * 0.15 + barIndex * thickness;
        var from = pos(base), to = pos(Math.min(Math.max(v, axis.low), axis.high));
        var lo = Math.min(from, to), len = Math.abs(to - from), t = Math.max(0, thickness - 2);
        root.appendChild(horizontal
          ? roundedRect(lo, along + 1, len, t, 2, { fill: chartColor(k), opacity: 0.85 })
          : roundedRect(along + 1, lo, t, len, 2, { fill: chartColor(k), opacity: 0.85 }));
        if (c.showsDataLabels) valued.push({ lo: lo, len: len, along: along + 1, t: t, value: v, k: k });
      });
      barIndex++;
    });
    series.forEach(function (s, k) {
      if (s.kind !== 'line') return;
      // A missing value breaks the line; each run between gaps is its own polyline.
      var runs = [[]];
      (s.values || []).forEach(function (raw, i) {
        var v = seriesValue(raw);
        if (v === null) { if (runs[runs.length - 1].length) runs.push([]); return; }
        var mid = start + band * (i + 0.5), p = pos(v);
        runs[runs.length - 1].push(horizontal ? [p, mid] : [mid, p]);
      });
      runs.forEach(function (points) {
        if (points.length > 1) {
          root.appendChild(svg('polyline', { points: points.map(function (p) { return fmt(p[0]) + ',' + fmt(p[1]); }).join(' '),
            fill: 'none', stroke: chartColor(k), 'stroke-width': 2, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }));
        }
        points.forEach(function (p) { root.appendChild(svg('circle', { cx: p[0], cy: p[1], r: 2.5, fill: chartColor(k) })); });
      });
    });
    // Each bar's value at its end: inside it, or past it when so asked or when the bar is too short.
    valued.forEach(function (bar) {
      var text = fmt(bar.value), w = measureLabel(text, 10, 500, false, -1)[0] + 2, up = bar.value >= base;
      var outside = !!c.dataLabelsOutside || bar.len < (horizontal ? w + 6 : 16), o = { size: 10, weight: 500 };
      o.fill = outside ? 'var(--tq-secondary)' : contrastInk(layered([[chartColor(bar.k), 0.85]]));
      if (horizontal) {
        var end = up ? bar.lo + bar.len : bar.lo, x = up !== outside ? end - 3 - w : end + 3;
        root.appendChild(textEl(x + w / 2, bar.along + bar.t / 2, text, o));
      } else {
        var top = up ? bar.lo : bar.lo + bar.len, y = up !== outside ? top + 1 : top - 15;
        root.appendChild(textEl(bar.along + bar.t / 2, y + 7, text, o));
      }
    });
    root.appendChild(svg('line', { x1: left, y1: bottom, x2: right, y2: bottom, stroke: secondaryWash(0.45) }));
    root.appendChild(svg('line', { x1: left, y1: top, x2: left, y2: bottom, stroke: secondaryWash(0.45) }));
    var titleLook = { size: 11, weight: 500, fill: 'var(--tq-secondary)' };
    if (bottomTitle) root.appendChild(textEl((left + right) / 2, bottom + 32, truncateToWidth(bottomTitle, right - left, 11, 500), titleLook));
    if (leftTitle) {
      var t = textEl(20, (top + bottom) / 2, truncateToWidth(leftTitle, bottom - top, 11, 500), titleLook);
      t.setAttribute('transform', 'rotate(-90 20 ' + fmt((top + bottom) / 2) + ')');
      root.appendChild(t);
    }
  }

  var QUADRANT_TINT = 0.12;

  function drawQuadrant(root, layout) {
    var q = layout.quadrant;
    if (!q) return;
    var b = rectOf(layout.bounds), left = 80, right = b.w - 18, top = 18, bottom = b.h - 34;
    var w = right - left, h = bottom - top, mx = left + w / 2, my = top + h / 2;
    // Top right, top left, bottom left, bottom right.
    var cells = [[mx, top], [left, top], [left, my], [mx, my]];
    var styles = q.quadrantStyles || [], titles = q.quadrantTitles || [];
    // The shading and the title both take the quadrant's hue; the title is moved toward the text
    // colour until it reads on the shading.
    var fills = cells.map(function (_, i) { return resolveColor((styles[i] || {}).fill); });
    cells.forEach(function (cell, i) {
      if (fills[i]) root.appendChild(svg('rect', { x: cell[0], y: cell[1], width: w / 2, height: h / 2, fill: fills[i], opacity: QUADRANT_TINT }));
    });
    root.appendChild(svg('rect', { x: left, y: top, width: w, height: h, fill: 'none', stroke: secondaryWash(0.35) }));
    root.appendChild(svg('line', { x1: mx, y1: top, x2: mx, y2: bottom, stroke: secondaryWash(0.25), 'stroke-dasharray': '4 3' }));
    root.appendChild(svg('line', { x1: left, y1: my, x2: right, y2: my, stroke: secondaryWash(0.25), 'stroke-dasharray': '4 3' }));
    // Titles and axis labels are kept clear of the point labels placed after them.
    var reserved = [];
    var reserve = function (x, y, lines, size, weight, anchor) {
      var widest = 0;
      lines.forEach(function (l) { widest = Math.max(widest, measureLabel(l, size, weight, false, -1)[0]); });
      var hh = lines.length * Math.ceil(size * 1.3);
      reserved.push({ x: anchor === 'start' ? x : anchor === 'end' ? x - widest : x - widest / 2, y: y - hh / 2, w: widest, h: hh });
    };
    // Centred in its quadrant, or at its top where a point would cover it there; where one still
    // does, on a veil of the page.
    var covered = function (x, y, bw, bh) {
      return (q.points || []).some(function (p) {
        var px = left + num(p.x) * w, py = bottom - num(p.y) * h, r = (typeof p.radius === 'number' ? p.radius : 5) + 2;
        return px + r > x && px - r < x + bw && py + r > y && py - r < y + bh;
      });
    };
    var titleBoxes = [];
    cells.forEach(function (cell, i) {
      if (!titles[i]) return;
      var cx = cell[0] + w / 4, cy = cell[1] + h / 4, tw = measureLabel(titles[i], 12, 600, false, -1)[0], th = Math.ceil(12 * 1.3);
      if (covered(cx - tw / 2, cy - th / 2, tw, th)) {
        cy = cell[1] + 6 + th / 2;
        if (covered(cx - tw / 2, cy - th / 2, tw, th)) titleBoxes.push(roundedRect(cx - tw / 2 - 4, cy - th / 2 - 1, tw + 8, th + 2, 3, { fill: 'var(--tq-bg)', 'fill-opacity': 0.75 }));
      }
      titleBoxes.push(textEl(cx, cy, titles[i], { size: 12, weight: 600, fill: fills[i] ? readableTint(styles[i].fill, QUADRANT_TINT) : 'var(--tq-secondary)' }));
      // The title's whole line: a label beside it would read as part of the title.
      var hh = Math.ceil(12 * 1.3), line = w / 2 - 16;
      reserved.push({ x: cx - line / 2, y: cy - hh / 2, w: line, h: hh });
    });
    var axisLabel = function (text, x, y, width, anchor) {
      if (!text) return;
      var lines = wrapWords(text, width, 10, 500).slice(0, 3);
      root.appendChild(textEl(x, y, lines, { anchor: anchor, size: 10, weight: 500, lineHeight: 1.3, centered: true, fill: 'var(--tq-secondary)' }));
      reserve(x, y, lines, 10, 500, anchor);
    };
    axisLabel(q.xAxisLeft, left + 4, bottom + 16, w / 2 - 12, 'start');
    axisLabel(q.xAxisRight, right - 4, bottom + 16, w / 2 - 12, 'end');
    axisLabel(q.yAxisTop, left - 8, top + 8, Math.max(left - 16, 32), 'end');
    axisLabel(q.yAxisBottom, left - 8, bottom - 8, Math.max(left - 16, 32), 'end');
    var dots = (q.points || []).map(function (p) {
      var x = left + num(p.x) * w, y = bottom - num(p.y) * h;
      var st = p.style || {}, r = typeof p.radius === 'number' ? p.radius : 5, stroke = resolveColor(st.stroke);
      root.appendChild(svg('circle', { cx: x, cy: y, r: r, fill: resolveColor(st.fill) || 'var(--tq-accent)',
        stroke: stroke || '#fff', 'stroke-width': typeof st.strokeWidth === 'number' ? st.strokeWidth : 1.5, 'stroke-opacity': stroke ? null : 0.85 }));
      // Dots drawn larger than the standard one keep the labels off them.
      if (r > 5) reserved.push({ x: x - r, y: y - r, w: 2 * r, h: 2 * r });
      return { x: x, y: y };
    });
    // Titles over the dots, as the image draws them.
    titleBoxes.forEach(function (el) { root.appendChild(el); });
    quadrantLabelBoxes(dots, (q.points || []).map(function (p) { return p.label ? measureLabel(p.label, 10, 400, false, -1)[0] + 2 : 0; }), reserved, b.w)
      .forEach(function (box, i) {
        var label = q.points[i].label;
        if (label) root.appendChild(textEl(box.x + box.w / 2, box.y + box.h / 2, label, { size: 10 }));
      });
  }

  // Each point's label above its dot, else below, right or left, then leaning off a corner: the
  // first spot clear of the labels placed before, the reserved boxes and the other dots, looking a
  // little farther out when none is near; else the least covered spot beside the dot.
  function quadrantLabelBoxes(dots, widths, reserved, canvasWidth) {
    var h = 14, gap = 12, dot = 6, step = 8, placed = [];
    var overlap = function (a, b) {
      var w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x), hh = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
      return w > 0 && hh > 0 ? Math.max(w * hh, 1e-9) : 0;
    };
    return dots.map(function (c, i) {
      var w = Math.min(widths[i], canvasWidth - 8);
      var box = function (x, y) { return { x: Math.max(4, Math.min(x, canvasWidth - 4 - w)), y: y, w: w, h: h }; };
      var covered = function (b) {
        var area = 0;
        placed.concat(reserved).forEach(function (r) { area += overlap(r, b); });
        dots.forEach(function (d, k) { if (k !== i) area += overlap({ x: d.x - dot, y: d.y - dot, w: 2 * dot, h: 2 * dot }, b); });
        return area;
      };
      var chosen = null, least = Infinity;
      [gap, gap + step, gap + 2 * step].some(function (reach) {
        var above = c.y - reach - h / 2, below = c.y + reach - h / 2;
        var candidates = [box(c.x - w / 2, above), box(c.x - w / 2, below), box(c.x + reach, c.y - h / 2), box(c.x - reach - w, c.y - h / 2),
          box(c.x + dot / 2, above), box(c.x - dot / 2 - w, above), box(c.x + dot / 2, below), box(c.x - dot / 2 - w, below)];
        return candidates.some(function (b) {
          var area = covered(b);
          if (area === 0 || (reach === gap && area < least)) { least = area; chosen = b; }
          return area === 0;
        });
      });
      placed.push(chosen);
      return chosen;
    });
  }
