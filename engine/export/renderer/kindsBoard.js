  // ---- kanban boards and radar charts ----

  // Urgent red, high orange, low blue, the least urgent teal: the image's palette colours.
  var PRIORITY_COLOURS = { 'Very High': 5, 'High': 2, 'Low': 0, 'Very Low': 6 };

  // Columns as washed panels titled at the top; cards with their text as the layout broke it, a
  // stripe in their priority's colour, their ticket (a link where it leads somewhere) and assignee.
  function drawKanban(root, layout) {
    var k = layout.kanbanLayout, b = rectOf(layout.bounds);
    if (!k || !(k.columns || []).length) {
      root.appendChild(textEl(b.x + b.w / 2, b.y + b.h / 2, 'No columns', { size: 13, fill: 'var(--tq-secondary)' }));
      return;
    }
    k.columns.forEach(function (column) {
      var f = rectOf(column.frame), t = rectOf(column.titleFrame);
      root.appendChild(roundedRect(f.x, f.y, f.w, f.h, 8, { fill: secondaryWash(0.06), stroke: secondaryWash(0.25), 'stroke-width': 1 }));
      root.appendChild(textEl(t.x, t.y + t.h / 2, truncateToWidth(column.title, t.w, 12, 600), { anchor: 'start', size: 12, weight: 600 }));
    });
    (k.cards || []).forEach(function (placed) {
      var f = rectOf(placed.frame), card = placed.card || {}, g = svg('g', { class: 'tarlo-kanban-card' });
      g.appendChild(roundedRect(f.x, f.y, f.w, f.h, 6, { fill: 'var(--tq-bg)', stroke: secondaryWash(0.35), 'stroke-width': 1 }));
      if (PRIORITY_COLOURS[card.priority] !== undefined) {
        g.appendChild(roundedRect(f.x + 1, f.y + 4, 4, Math.max(0, f.h - 8), 2, { fill: chartColor(PRIORITY_COLOURS[card.priority]) }));
      }
      var t = rectOf(placed.textFrame), lines = placed.lines || [], pitch = lines.length ? t.h / lines.length : t.h;
      lines.forEach(function (line, i) {
        g.appendChild(textEl(t.x, t.y + (i + 0.5) * pitch, truncateToWidth(line, t.w, 13, 500), { anchor: 'start', size: 13, weight: 500, preserve: true }));
      });
      if (placed.metaFrame) {
        var m = rectOf(placed.metaFrame), y = m.y + m.h / 2;
        var linked = typeof placed.link === 'string' && /^https?:\/\/[^\s"<>]+$/i.test(placed.link);
        if (card.ticket) {
          var ticket = textEl(m.x, y, truncateToWidth(card.ticket, m.w / 2, 11), { anchor: 'start', size: 11, fill: linked ? 'var(--tq-accent)' : 'var(--tq-secondary)' });
          if (linked) {
            var a = svg('a', { href: placed.link, target: '_blank', rel: 'noopener noreferrer', class: 'tarlo-ticket-link' });
            a.appendChild(ticket);
            ticket = a;
          }
          g.appendChild(ticket);
        }
        if (card.assigned) g.appendChild(textEl(m.x + m.w, y, truncateToWidth(card.assigned, m.w / 2, 11), { anchor: 'end', size: 11, fill: 'var(--tq-secondary)' }));
      }
      root.appendChild(g);
    });
  }

  // A closed curve through every point, each side a cubic whose handles follow the neighbours.
  function roundCurve(pts, t) {
    var n = pts.length, at = function (i) { return pts[i % n]; }, d = 'M' + fmt(pts[0][0]) + ' ' + fmt(pts[0][1]);
    for (var i = 0; i < n; i++) {
      var a = at(i), b = at(i + 1), before = at(i + n - 1), after = at(i + 2);
      d += ' C' + [a[0] + t * (b[0] - before[0]), a[1] + t * (b[1] - before[1]), b[0] - t * (after[0] - a[0]),
        b[1] - t * (after[1] - a[1]), b[0], b[1]].map(fmt).join(' ');
    }
    return d + ' Z';
  }

  // The graticule's rings, a spoke per axis with its name outside, each curve a washed polygon in
  // its palette colour, and the legend.
  function drawRadar(root, layout) {
    var r = layout.radarLayout, b = rectOf(layout.bounds);
    if (!r || !(r.axes || []).length) {
      root.appendChild(textEl(b.x + b.w / 2, b.y + b.h / 2, 'No axes', { size: 13, fill: 'var(--tq-secondary)' }));
      return;
    }
    var c = pointOf(r.centre), radius = num(r.radius, 1), ring = { fill: 'none', stroke: secondaryWash(0.3), 'stroke-width': 1 };
    var ends = r.axes.map(function (a) { return pointOf(a.end); });
    (r.rings || []).forEach(function (k) {
      k = num(k);
      if (r.graticule === 'polygon') {
        root.appendChild(polygon(ends.map(function (e) { return [c.x + (e.x - c.x) * k / radius, c.y + (e.y - c.y) * k / radius]; }), ring));
      } else {
        root.appendChild(svg('circle', Object.assign({ cx: c.x, cy: c.y, r: k }, ring)));
      }
    });
    var spoke = num(r.axisScale, 1), tension = num(r.curveTension, 0);
    ends.forEach(function (e) {
      root.appendChild(svg('line', { x1: c.x, y1: c.y, x2: c.x + (e.x - c.x) * spoke, y2: c.y + (e.y - c.y) * spoke, stroke: secondaryWash(0.55), 'stroke-width': 1 }));
    });
    (r.curves || []).forEach(function (curve) {
      var colour = chartColor(curve.colorIndex), paint = { fill: colour, 'fill-opacity': 0.25, stroke: colour, 'stroke-width': 2 };
      var pts = (curve.points || []).map(function (p) { p = pointOf(p); return [p.x, p.y]; });
      root.appendChild(tension > 0 && pts.length >= 3 ? svg('path', Object.assign({ d: roundCurve(pts, tension) }, paint)) : polygon(pts, paint));
      if (!curve.swatch) return;
      var s = rectOf(curve.swatch);
      root.appendChild(roundedRect(s.x, s.y, s.w, s.h, 2, { fill: colour }));
      root.appendChild(textEl(s.x + s.w + 6, s.y + s.h / 2, curve.label, { anchor: 'start', size: 11 }));
    });
    r.axes.forEach(function (a) {
      var f = rectOf(a.labelFrame);
      root.appendChild(textEl(f.x + f.w / 2, f.y + f.h / 2, a.label, { size: 11 }));
    });
  }
