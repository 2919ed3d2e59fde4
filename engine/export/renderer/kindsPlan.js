  // ---- gantt, timeline, journey and git graph ----

  // The date axis runs along the top; each section's name heads its band, each task's title sits
  // in its label frame left of the bars.
  function drawGantt(root, layout) {
    var b = rectOf(layout.bounds), W = b.w, H = b.h, bars = layout.bars || [], ticks = layout.ticks || [];
    if (!bars.length) {
      root.appendChild(textEl(W / 2, H / 2, 'No tasks', { size: 12, fill: 'var(--tq-secondary)' }));
      return;
    }
    var edge = rectOf(bars[0].labelFrame).w + 12;
    (layout.ganttExcluded || []).forEach(function (r) {
      var f = rectOf(r);
      root.appendChild(svg('rect', { x: f.x, y: f.y, width: f.w, height: f.h, fill: secondaryWash(0.09) }));
    });
    (layout.bands || []).forEach(function (band, i) {
      var minY = num(band.minY), maxY = num(band.maxY);
      if (i % 2) root.appendChild(svg('rect', { x: edge, y: minY, width: Math.max(0, W - edge), height: Math.max(0, maxY - minY), fill: secondaryWash(0.05) }));
    });
    ticks.forEach(function (t) {
      root.appendChild(svg('line', { x1: num(t.x), y1: 28, x2: num(t.x), y2: H - 8, stroke: secondaryWash(0.15) }));
    });
    root.appendChild(svg('line', { x1: edge, y1: 28, x2: edge, y2: H - 8, stroke: secondaryWash(0.28) }));
    if (typeof layout.todayX === 'number') {
      // The written style, where there is one, over the theme's dashed orange line; it is solid
      // unless it sets dashes.
      var today = layout.todayStyle || {}, line = today.line || {};
      var dash = line.strokeDashArray ? String(line.strokeDashArray).replace(/[^0-9., ]/g, '') : layout.todayStyle ? 'none' : '3 3';
      root.appendChild(svg('line', { x1: layout.todayX, y1: 26, x2: layout.todayX, y2: H - 8, stroke: resolveColor(line.stroke) || 'var(--tq-orange)',
        'stroke-width': Math.min(20, Math.max(0.5, num(line.strokeWidth) || 1.5)), 'stroke-dasharray': dash,
        opacity: typeof today.opacity === 'number' ? today.opacity : 0.7 }));
    }
    bars.forEach(function (bar) {
      var task = bar.task || {}, f = rectOf(bar.barFrame), l = rectOf(bar.labelFrame), status = task.status;
      var g = svg('g', { class: 'tarlo-gantt-bar' });
      if (status === 'vert') {
        g.appendChild(svg('line', { x1: f.x + f.w / 2, y1: f.y, x2: f.x + f.w / 2, y2: f.y + f.h, stroke: 'var(--tq-purple)', 'stroke-width': 2 }));
      } else if (status === 'milestone') {
        var cx = f.x + f.w / 2, cy = f.y + f.h / 2;
        g.appendChild(polygon([[cx, f.y], [f.x + f.w, cy], [cx, f.y + f.h], [f.x, cy]], { fill: 'var(--tq-orange)' }));
      } else {
        var paint = status === 'active' ? { fill: 'var(--tq-green)', opacity: 0.8 }
          : status === 'crit' ? { fill: 'var(--tq-red)', opacity: 0.8 }
          : status === 'done' ? { fill: secondaryWash(0.4), stroke: secondaryWash(0.45) }
          : { fill: accentWash(0.75) };
        g.appendChild(roundedRect(f.x, f.y, Math.max(2, f.w), f.h, 4, paint));
      }
      g.appendChild(textEl(l.x, l.y + l.h / 2, truncateToWidth(task.title || '', l.w, 11), { anchor: 'start', size: 11 }));
      // A link from the chart opens only an http(s) address, in a new tab.
      if (typeof task.link === 'string' && /^https?:\/\/[^\s"<>]+$/i.test(task.link)) {
        var link = svg('a', { href: task.link, target: '_blank', rel: 'noopener noreferrer', class: 'tarlo-node-link' });
        link.appendChild(svg('rect', { x: f.x, y: f.y, width: Math.max(2, f.w), height: f.h, fill: 'transparent' }));
        g.appendChild(link);
      }
      root.appendChild(g);
    });
    // Tick labels share the axis: each keeps to the room between its neighbours.
    ticks.forEach(function (t, i) {
      var x = num(t.x), room = W;
      if (i > 0) room = Math.min(room, x - num(ticks[i - 1].x));
      if (i + 1 < ticks.length) room = Math.min(room, num(ticks[i + 1].x) - x);
      root.appendChild(textEl(x, 16, truncateToWidth(t.label || '', Math.max(0, room - 4), 10), { size: 10, fill: 'var(--tq-secondary)' }));
    });
    (layout.bands || []).forEach(function (band) {
      if (band.label) root.appendChild(textEl(7, num(band.minY) + 13, truncateToWidth(band.label, edge - 14, 11, 600), { anchor: 'start', size: 11, weight: 600, fill: 'var(--tq-secondary)' }));
    });
  }

  // A colour at an alpha: hex colours as rgba, anything else mixed with transparency.
  function tint(color, alpha) {
    var resolved = resolveColor(color), rgb = resolved && hexChannels(resolved);
    if (rgb) return 'rgba(' + rgb.join(', ') + ', ' + alpha + ')';
    return 'color-mix(in srgb, ' + (resolved || 'var(--tq-accent)') + ' ' + Math.round(alpha * 100) + '%, transparent)';
  }

  function drawColumnBands(root, bands, H) {
    (bands || []).forEach(function (band, i) {
      var minX = num(band.minX), maxX = num(band.maxX);
      root.appendChild(svg('rect', { x: minX, y: 0, width: Math.max(0, maxX - minX), height: H, fill: sectionColor(i), opacity: 0.06 }));
      // Wrapped whole within the band, from 6 below the top in lines 15 high.
      var lines = wrapWords(band.label === undefined ? '' : String(band.label), Math.max(1, maxX - minX - 8), 11, 600);
      root.appendChild(textEl((minX + maxX) / 2, 6 + lines.length * 7.5, lines, { size: 11, weight: 600, fill: 'var(--tq-secondary)', lineHeight: 15 / 11 }));
    });
  }

  function drawTimeline(root, layout) {
    var t = layout.timelineLaid;
    if (!t) return;
    var b = rectOf(layout.bounds), axis = secondaryWash(0.45);
    drawColumnBands(root, t.bands, b.h);
    root.appendChild(svg('line', { x1: t.axisMinX, y1: t.axisY, x2: t.axisMaxX, y2: t.axisY, stroke: axis, 'stroke-width': 2 }));
    root.appendChild(svg('polyline', { points: [[t.axisMaxX - 8, t.axisY - 5], [t.axisMaxX, t.axisY], [t.axisMaxX - 8, t.axisY + 5]].map(function (q) { return fmt(q[0]) + ',' + fmt(q[1]); }).join(' '),
      fill: 'none', stroke: axis, 'stroke-width': 2, 'stroke-linejoin': 'round' }));
    (t.periods || []).forEach(function (p) {
      var period = p.period || {}, style = period.style || {}, fill = resolveColor(style.fill), stroke = resolveColor(style.stroke);
      var at = pointOf(p.axisPoint) || { x: 0, y: 0 }, l = rectOf(p.labelFrame), frames = p.eventFrames || [];
      if (frames.length) root.appendChild(svg('line', { x1: at.x, y1: at.y, x2: at.x, y2: rectOf(frames[0]).y, stroke: secondaryWash(0.3) }));
      root.appendChild(svg('circle', { cx: at.x, cy: at.y, r: 5, fill: fill || 'var(--tq-accent)' }));
      root.appendChild(textEl(l.x + l.w / 2, l.y + l.h / 2, wrapWords(period.label === undefined ? '' : String(period.label), Math.max(1, l.w - 4), 12, 600), { size: 12, weight: 600, lineHeight: 16 / 12 }));
      if (period.caption) root.appendChild(textEl(l.x + l.w / 2, l.y + l.h + 7, period.caption, { size: 9, fill: 'var(--tq-secondary)', opacity: 0.8 }));
      // Each box was sized for its event's lines at the box width less the padding.
      frames.forEach(function (frame, i) {
        var f = rectOf(frame), text = (period.events || [])[i];
        root.appendChild(roundedRect(f.x, f.y, f.w, f.h, 6, { fill: fill ? tint(fill, 0.18) : accentWash(0.12),
          stroke: stroke ? tint(stroke, 0.6) : fill ? tint(fill, 0.5) : accentWash(0.35) }));
        root.appendChild(textEl(f.x + f.w / 2, f.y + f.h / 2, wrapWords(text === undefined ? '' : text, Math.max(f.w - 20, 1), 11, 400), { size: 11, lineHeight: 15 / 11 }));
      });
      if (period.hint) root.appendChild(hintBadge(l.x + l.w, l.y, period.hint));
    });
  }

  function drawJourney(root, layout) {
    var j = layout.journeyLaid;
    if (!j) return;
    var b = rectOf(layout.bounds);
    drawColumnBands(root, j.bands, b.h);
    var xs = (j.steps || []).map(function (s) { return (pointOf(s.markerPoint) || { x: 0 }).x; });
    var minX = Math.min.apply(null, xs), maxX = Math.max.apply(null, xs);
    if (xs.length) {
      [j.topY, j.baselineY].forEach(function (y) {
        if (typeof y === 'number') root.appendChild(svg('line', { x1: minX, y1: y, x2: maxX, y2: y, stroke: secondaryWash(0.15) }));
      });
    }
    var line = (j.linePoints || []).map(pointOf).filter(Boolean);
    if (line.length >= 2) {
      root.appendChild(svg('polyline', { points: line.map(function (p) { return fmt(p.x) + ',' + fmt(p.y); }).join(' '), fill: 'none',
        stroke: accentWash(0.6), 'stroke-width': 2, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' }));
    }
    (j.steps || []).forEach(function (s) {
      var step = s.step || {}, m = pointOf(s.markerPoint) || { x: 0, y: 0 }, l = rectOf(s.labelFrame), a = rectOf(s.actorFrame);
      var score = num(step.score);
      var fill = resolveColor((step.style || {}).fill) || (score <= 2 ? 'var(--tq-red)' : score <= 4 ? 'var(--tq-orange)' : 'var(--tq-green)');
      root.appendChild(svg('circle', { cx: m.x, cy: m.y, r: 9, fill: fill, stroke: '#fff', 'stroke-width': 1.5, 'stroke-opacity': 0.8 }));
      root.appendChild(textEl(m.x, m.y, fmt(score), { size: 10, weight: 700, fill: contrastInk(fill) }));
      // Every line: the layout made the row tall enough.
      var lines = wrapWords(step.label || '', Math.max(l.w, 1), 11, 500);
      root.appendChild(textEl(l.x + l.w / 2, l.y + l.h / 2, lines, { size: 11, weight: 500, lineHeight: 1.3 }));
      // The actors wrap in the box the layout sized for them.
      if ((step.actors || []).length) {
        root.appendChild(textEl(a.x + a.w / 2, a.y + a.h / 2, wrapWords(step.actors.join(', '), Math.max(a.w, 1), 10),
          { size: 10, fill: 'var(--tq-secondary)', lineHeight: 1.3 }));
      }
      if (step.caption) root.appendChild(textEl(l.x + l.w / 2, l.y + l.h + 7, step.caption, { size: 9, opacity: 0.8 }));
      if (step.hint) root.appendChild(hintBadge(l.x + l.w, l.y, step.hint));
    });
  }

  // A branch name broken after "/", "-", "_" and "." into at most maxLines lines no wider than
  // width; the last line takes what is left, and a piece too wide stands alone.
  function branchNameLines(name, width, maxLines) {
    var pieces = String(name).match(/[^/\-_.]*[/\-_.]|[^/\-_.]+$/g) || [], lines = [];
    pieces.forEach(function (piece) {
      if (!piece) return;
      var last = lines.length - 1;
      if (lines.length && (lines.length === maxLines || measureLabel(lines[last] + piece, 10, 600, false, -1)[0] <= width)) lines[last] += piece;
      else lines.push(piece);
    });
    return lines;
  }
  internal.branchNameLines = branchNameLines;

  // The link from a parent's dot to a child's, as the image routes it: straight on one lane or
  // column; else one curve leaving along the parent's lane and arriving along the child's; where
  // that passes over another dot, a bend onto the child's lane right after the parent, a run
  // along the parent's lane bending just before the child, or a run in a gap between lanes,
  // whichever first passes over no other dot (over fewest when none is clear).
  var GIT_STEP = 58, GIT_LANE = 46, GIT_CLEARANCE = 7 + 2.5;
  function gitLinkPath(parent, child, vertical, dots) {
    var u = function (p) { return vertical ? p[1] : p[0]; }, v = function (p) { return vertical ? p[0] : p[1]; };
    var point = function (along, across) { return vertical ? [across, along] : [along, across]; };
    var bend = function (a, b) { var mid = (u(a) + u(b)) / 2; return { c1: point(mid, v(a)), c2: point(mid, v(b)), to: b }; };
    var same = function (a, b) { return Math.abs(a[0] - b[0]) < 0.5 && Math.abs(a[1] - b[1]) < 0.5; };
    var pu = u(parent), pv = v(parent), cu = u(child), cv = v(child);
    var sameLane = Math.abs(pv - cv) < 0.5, sameColumn = Math.abs(pu - cu) < 0.5;
    var crossed = function (path) {
      return dots.filter(function (dot) { return !same(dot, parent) && !same(dot, child) && gitLinkDistance(path, dot) < GIT_CLEARANCE; }).length;
    };
    var plain = { from: parent, pieces: [sameLane || sameColumn ? { to: child } : bend(parent, child)] };
    if (sameColumn) return plain;
    var best = plain, fewest = crossed(plain);
    if (fewest === 0) return best;
    var d = cu > pu ? 1 : -1, span = Math.abs(cu - pu);
    var along = function (track) {
      var onLane = Math.abs(track - pv) < 0.5, offLane = Math.abs(track - cv) < 0.5;
      var reach = Math.min(GIT_STEP, span) * (onLane || offLane ? 1 : 0.5), path = { from: parent, pieces: [] };
      var on = onLane ? parent : point(pu + d * reach, track), off = offLane ? child : point(cu - d * reach, track);
      if (on !== parent) path.pieces.push(bend(parent, on));
      if (Math.abs(u(off) - u(on)) > 0.01) path.pieces.push({ to: off });
      if (off !== child) path.pieces.push(bend(off, child));
      return path;
    };
    var tracks = sameLane ? [] : [cv, pv], gaps = [];
    for (var g = Math.min(pv, cv) - GIT_LANE / 2; g <= Math.max(pv, cv) + GIT_LANE / 2 + 0.01; g += GIT_LANE) gaps.push(g);
    gaps.map(function (g, i) { return [g, i]; })
      .sort(function (a, b) { return Math.abs(a[0] - cv) - Math.abs(b[0] - cv) || a[1] - b[1]; })
      .forEach(function (gi) { tracks.push(gi[0]); });
    for (var i = 0; i < tracks.length && fewest > 0; i++) {
      var path = along(tracks[i]), n = crossed(path);
      if (n < fewest) { best = path; fewest = n; }
    }
    return best;
  }
  // The nearest a link comes to at, from points along it no more than a point apart.
  function gitLinkDistance(path, at) {
    var nearest = Infinity, from = path.from;
    var visit = function (x, y) { nearest = Math.min(nearest, Math.hypot(x - at[0], y - at[1])); };
    visit(from[0], from[1]);
    path.pieces.forEach(function (piece) {
      var to = piece.to, c1 = piece.c1, c2 = piece.c2;
      var reach = Math.hypot(to[0] - from[0], to[1] - from[1]) +
        (c1 ? Math.hypot(c1[0] - from[0], c1[1] - from[1]) + Math.hypot(c2[0] - c1[0], c2[1] - c1[1]) + Math.hypot(to[0] - c2[0], to[1] - c2[1]) : 0);
      var steps = Math.min(Math.max(Math.ceil(reach), 1), 4096);
      for (var i = 1; i <= steps; i++) {
        var t = i / steps, s = 1 - t;
        if (!c1) { visit(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t); continue; }
        var a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
        visit(a * from[0] + b * c1[0] + c * c2[0] + e * to[0], a * from[1] + b * c1[1] + c * c2[1] + e * to[1]);
      }
      from = to;
    });
    return nearest;
  }
  internal.gitLinkPath = gitLinkPath;

  function drawGitGraph(root, layout) {
    var gg = layout.gitGraph;
    if (!gg) return;
    var vertical = !!gg.isVertical, upward = vertical && gg.isBottomToTop === true, lanes = {}, places = {};
    // An upward graph mirrors a downward one: column 0 at the bottom, the names under it.
    var lastColumn = (gg.commits || []).reduce(function (m, c) { return Math.max(m, num(c.column)); }, 0);
    var place = function (lane, column) {
      if (!vertical) return [78 + 58 * column, 30 + 46 * lane];
      return [78 + 46 * lane, upward ? 26 + 58 * (lastColumn - column) : 46 + 58 * column];
    };
    (gg.branches || []).forEach(function (br) { lanes[br.name] = num(br.lane); });
    var commits = (gg.commits || []).map(function (c, i) {
      var lane = typeof c.lane === 'number' ? c.lane : lanes[c.branch] !== undefined ? lanes[c.branch] : 0;
      var column = typeof c.column === 'number' ? c.column : i, at = place(lane, column);
      places[c.id] = { lane: lane, at: at };
      return { c: c, lane: lane, at: at };
    });
    var dots = commits.map(function (k) { return k.at; });
    // Each branch's lane, faint, from the first column to the last.
    if (lastColumn > 0) (gg.branches || []).forEach(function (br) {
      var from = place(num(br.lane), 0), to = place(num(br.lane), lastColumn);
      root.appendChild(svg('line', { x1: fmt(from[0]), y1: fmt(from[1]), x2: fmt(to[0]), y2: fmt(to[1]), stroke: gitColor(num(br.lane)), 'stroke-opacity': 0.25, 'stroke-width': 1, 'stroke-dasharray': '3 3' }));
    });
    commits.forEach(function (k) {
      (k.c.parents || []).forEach(function (pid) {
        var p = places[pid];
        if (!p) return;
        var route = gitLinkPath(p.at, k.at, vertical, dots), d = 'M' + fmt(route.from[0]) + ' ' + fmt(route.from[1]);
        route.pieces.forEach(function (piece) {
          d += piece.c1 ? 'C' + [piece.c1, piece.c2, piece.to].map(function (q) { return fmt(q[0]) + ' ' + fmt(q[1]); }).join(' ')
            : 'L' + fmt(piece.to[0]) + ' ' + fmt(piece.to[1]);
        });
        root.appendChild(svg('path', { d: d, fill: 'none', stroke: gitColor(k.lane), 'stroke-width': 2, 'stroke-linecap': 'round', opacity: 0.8 }));
      });
    });
    // Branch names, in their lane's hue moved toward the text colour until they read, keep to the margin beside (or the lane above, or under when upward) their first
    // commit; down the page, names wider than a lane take turns between two rows.
    var nameWidth = function (br) { return measureLabel(br.name || '', 10, 600, false, -1)[0] + 1; };
    var twoRows = vertical && (gg.branches || []).some(function (br) { return nameWidth(br) > 42; });
    (gg.hidesBranches ? [] : gg.branches || []).forEach(function (br) {
      var lane = num(br.lane), at = place(lane, 0), o = { size: 10, weight: 600, fill: readableTint(SEQUENCES.git[seqIndex(lane, 6)], 0) };
      var row = twoRows ? ((lane % 2) + 2) % 2 : 0, offset = 18 + 16 * row;
      if (!vertical) {
        // Across the page a long name breaks after its separators into up to three lines, as the image does.
        var left = 4, width = Math.max(0, at[0] - 14 - left);
        var lines = branchNameLines(br.name || '', width, 3).map(function (line) { return truncateToWidth(line, width, 10, 600); });
        if (lines.length) root.appendChild(textEl(left + width / 2, at[1], lines, Object.assign({ lineHeight: 1.2 }, o)));
        return;
      }
      var cx = at[0], room = twoRows ? 88 : 42, cy = upward ? at[1] + offset : at[1] - offset;
      root.appendChild(textEl(cx, cy, truncateToWidth(br.name || '', room, 10, 600), o));
    });
    var tagEnds = {};
    commits.forEach(function (k) {
      var tagUnder = false;
      var c = k.c, x = k.at[0], y = k.at[1], color = gitColor(k.lane), topEdge = y - 7;
      if (c.isMerge) {
        root.appendChild(svg('circle', { cx: x, cy: y, r: 7, fill: 'var(--tq-bg)', stroke: color, 'stroke-width': 2.5 }));
        root.appendChild(svg('circle', { cx: x, cy: y, r: 3.85, fill: color }));
      } else if (c.type === 'highlight') {
        // A highlighted commit is a square.
        root.appendChild(svg('rect', { x: x - 7, y: y - 7, width: 14, height: 14, fill: color }));
        root.appendChild(svg('rect', { x: x - 9, y: y - 9, width: 18, height: 18, fill: 'none', stroke: color, 'stroke-width': 2.5 }));
      } else {
        root.appendChild(svg('circle', { cx: x, cy: y, r: 7, fill: color, stroke: '#fff', 'stroke-width': 1.5, 'stroke-opacity': 0.85 }));
      }
      if (c.type === 'reverse') {
        var s = 4.9;
        root.appendChild(svg('path', { d: 'M' + fmt(x - s) + ' ' + fmt(y - s) + 'L' + fmt(x + s) + ' ' + fmt(y + s) + 'M' + fmt(x + s) + ' ' + fmt(y - s) + 'L' + fmt(x - s) + ' ' + fmt(y + s),
          stroke: '#fff', 'stroke-width': 1.6, 'stroke-linecap': 'round' }));
      }
      if (c.tag) {
        // Across the page a pill that would run into the one before it on its lane goes under its commit.
        var tag = String(c.tag), w = measureLabel(tag, 9, 500, false, -1)[0] + 1, ty = y - 17;
        // Over the dot but never past the left edge; down the page, where the branch names stand
        // over the lanes, right of the dot.
        var px = vertical ? x + 11 + w / 2 + 4 : Math.max(x, 2 + w / 2 + 4);
        if (vertical) ty = y;
        else if (tagEnds[k.lane] !== undefined && px - w / 2 - 4 < tagEnds[k.lane] + 2) { ty = y + 17; tagUnder = true; }
        else tagEnds[k.lane] = px + w / 2 + 4;
        root.appendChild(roundedRect(px - w / 2 - 4, ty - 7, w + 8, 14, 3, { fill: 'var(--tq-bg)' }));
        root.appendChild(roundedRect(px - w / 2 - 4, ty - 7, w + 8, 14, 3, { fill: 'rgba(255,204,0,0.35)', stroke: 'rgba(255,204,0,0.6)', 'stroke-width': 0.5 }));
        root.appendChild(textEl(px, ty, tag, { size: 9, weight: 500 }));
      }
      if (c.label) root.appendChild(textEl(x, topEdge - 8, c.label, { size: 9, fill: 'var(--tq-secondary)' }));
      // A written commit id, whole: aslant down the page from under its dot (or its tag pill when
      // that went under), level under it, or down the page left of it (right where the margin is narrow).
      if (c.hasWrittenID && c.id && !gg.hidesCommitLabels) {
        var idOpts = { size: 9, fill: 'var(--tq-secondary)' }, id = String(c.id), iw = measureLabel(id, 9, 400, false, -1)[0] + 2;
        var start = tagUnder ? 26 : 9;
        if (gg.rotatesCommitLabels && !vertical) {
          var slant = textEl(x, y + start, id, Object.assign({ anchor: 'start' }, idOpts));
          slant.setAttribute('transform', 'rotate(45 ' + fmt(x) + ' ' + fmt(y + start) + ')');
          root.appendChild(slant);
        } else if (vertical) {
          var leftRoom = x - 11 - iw >= 2;
          root.appendChild(textEl(leftRoom ? x - 11 : x + 11, y, id, Object.assign({ anchor: leftRoom ? 'end' : 'start' }, idOpts)));
        } else {
          if (iw > 50) root.appendChild(roundedRect(x - iw / 2 - 2, y + start, iw + 4, 12, 3, { fill: 'var(--tq-bg)', 'fill-opacity': 0.85 }));
          root.appendChild(textEl(x, y + start + 6, id, idOpts));
        }
      }
    });
  }
