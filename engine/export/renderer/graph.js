  // ---- renderDiagram and the graph kinds ----

  var drawingCounter = 0;

  function drawNote(ln, sequence) {
    var note = ln.note || {}, f = rectOf(ln.frame), g = svg('g', { class: 'tarlo-note' });
    var leader = pointOf(ln.leaderTo);
    if (leader) {
      g.appendChild(svg('line', { x1: f.x + f.w / 2, y1: f.y + f.h / 2, x2: leader.x, y2: leader.y, 'stroke-width': 1,
        'stroke-dasharray': dashText(DRAWING.leaderDash), stroke: sequence ? secondaryWash(DRAWING.leaderAlpha) : 'var(--tq-note-stroke)' }));
    }
    // A sequence's notes too stand in their card, on the page colour over the lifelines behind.
    if (sequence) g.appendChild(roundedRect(f.x, f.y, f.w, f.h, DRAWING.noteRadius, { fill: 'var(--tq-bg)' }));
    g.appendChild(roundedRect(f.x, f.y, f.w, f.h, DRAWING.noteRadius, { fill: 'var(--tq-note-fill)', stroke: 'var(--tq-note-stroke)' }));
    // Centred in the frame's inset and broken as the layout measured it; a sequence note's frame
    // can be wider than the widest wrap (304) when it spans columns far apart.
    var lines = wrapWords(note.text || '', sequence ? Math.min(f.w - 16, 304) : f.w - 16, DRAWING.noteTextSize, 400);
    g.appendChild(textEl(f.x + f.w / 2, f.y + f.h / 2, lines, { size: DRAWING.noteTextSize, lineHeight: DRAWING.noteLineHeight / DRAWING.noteTextSize,
      fill: 'var(--tq-text)' }));
    return g;
  }

  function drawBand(band, bounds, lifelines) {
    var g = svg('g', { class: 'tarlo-band' }), minY = num(band.minY), maxY = num(band.maxY), mid = (minY + maxY) / 2;
    g.appendChild(svg('rect', { x: 0, y: minY, width: Math.max(0, bounds.w), height: Math.max(0, maxY - minY),
      fill: resolveColor(band.color) || 'var(--tq-secondary)', opacity: DRAWING.bandAlpha }));
    var left = Infinity;
    lifelines.forEach(function (l) { left = Math.min(left, rectOf(l.headFrame).x); });
    if (band.label) {
      var lines = wrapWords(band.label, Math.max(isFinite(left) ? left - 32 : 40, 40), DRAWING.bandLabelSize, 600).slice(0, 2);
      g.appendChild(textEl(16, band.caption ? mid - 8 : mid, lines, { anchor: 'start', size: DRAWING.bandLabelSize, weight: 600, fill: 'var(--tq-secondary)', lineHeight: 1.3 }));
    }
    if (band.caption) g.appendChild(textEl(16, mid + 9, band.caption, { anchor: 'start', size: DRAWING.bandCaptionSize, opacity: 0.8, fill: 'var(--tq-secondary)' }));
    return g;
  }

  // Participant boxes and highlights behind everything, their colour softened so the text over
  // them stays readable in light and dark.
  function drawBackgrounds(root, layout) {
    (layout.boxes || []).forEach(function (b) {
      var r = rectOf(b.rect), color = resolveColor(b.color), g = svg('g', { class: 'tarlo-seq-box' });
      if (color) g.appendChild(roundedRect(r.x, r.y, r.w, r.h, DRAWING.frameRadius, { fill: color, 'fill-opacity': 0.22 }));
      g.appendChild(roundedRect(r.x, r.y, r.w, r.h, DRAWING.frameRadius, { fill: 'none', stroke: color || secondaryWash(DRAWING.frameStrokeAlpha),
        'stroke-opacity': color ? 0.7 : 1, 'stroke-width': 1 }));
      if (b.label) g.appendChild(textEl(r.x + r.w / 2, r.y + 3 + 7, b.label, { size: DRAWING.frameCaptionSize, weight: 600, fill: 'var(--tq-secondary)' }));
      root.appendChild(g);
    });
    (layout.highlights || []).forEach(function (h) {
      var r = rectOf(h.rect), color = resolveColor(h.color) || 'var(--tq-secondary)';
      root.appendChild(roundedRect(r.x, r.y, r.w, r.h, 4, { class: 'tarlo-seq-highlight', fill: color, 'fill-opacity': 0.35 }));
    });
  }

  function drawFrame(frame) {
    var f = rectOf(frame.rect), g = svg('g', { class: 'tarlo-frame' });
    var resolved = resolveColor(frame.color), color = resolved || secondaryWash(DRAWING.frameStrokeAlpha);
    g.appendChild(roundedRect(f.x, f.y, f.w, f.h, DRAWING.frameRadius, { fill: 'none', stroke: color, 'stroke-width': 1 }));
    var kind = String(frame.kind || '');
    // The tab is the keyword's width and line; captions wrap where the layout measured them.
    var s = Math.ceil(measureLabel(kind, DRAWING.frameKeywordSize, 700, false, -1)[0]) + 10, th = 15, mid = f.y + th / 2;
    var tab = 'M' + fmt(f.x + 5) + ' ' + fmt(f.y) + 'H' + fmt(f.x + s) + 'V' + fmt(f.y + th - 6) +
      'A6 6 0 0 1 ' + fmt(f.x + s - 6) + ' ' + fmt(f.y + th) + 'H' + fmt(f.x) + 'V' + fmt(f.y + 5) + 'A5 5 0 0 1 ' + fmt(f.x + 5) + ' ' + fmt(f.y) + 'Z';
    g.appendChild(svg('path', { d: tab, fill: 'var(--tq-window)' }));
    g.appendChild(svg('path', { d: tab, fill: color, 'fill-opacity': DRAWING.frameTabAlpha }));
    g.appendChild(svg('path', { d: tab, fill: 'none', stroke: color, 'stroke-width': 1 }));
    g.appendChild(textEl(f.x + 5, mid, kind, { anchor: 'start', size: DRAWING.frameKeywordSize, weight: 700, fill: resolved || 'var(--tq-secondary)' }));
    var caption = function (text, x, y, width) {
      g.appendChild(textEl(x, y, wrapWords(text, Math.max(width, 1), DRAWING.frameCaptionSize, 400), { anchor: 'start', size: DRAWING.frameCaptionSize, lineHeight: 1.3,
        centered: false, fill: 'var(--tq-secondary)' }));
    };
    if (frame.label) caption(frame.label, f.x + s + 4, mid, f.w - s - 10);
    (frame.dividers || []).forEach(function (d) {
      var y = num(d.y);
      g.appendChild(svg('line', { x1: f.x, y1: y, x2: f.x + f.w, y2: y, stroke: color, 'stroke-width': 1,
        'stroke-dasharray': dashText(DRAWING.frameDividerDash) }));
      if (d.label) caption(d.label, f.x + 6, y + 2 + 6.5, f.w - 12);
    });
    if (frame.hint) g.appendChild(hintBadge(f.x + f.w, f.y, frame.hint));
    return g;
  }

  // A numbered message carries its number in a disc where it leaves its sender, inside a tail arrowhead.
  function messageNumber(pts, edge) {
    var text = String(edge.number), r = Math.max(8, measureLabel(text, 9, 600, false, -1)[0] / 2 + 3), x = pts[0].x;
    if (edge.tailArrow && edge.tailArrow !== 'none') x += (pts[1].x >= x ? 1 : -1) * (r + 12);
    var g = svg('g', { class: 'tarlo-message-number' });
    g.appendChild(roundedRect(x - r, pts[0].y - 8, 2 * r, 16, 8, { fill: 'var(--tq-edge)' }));
    g.appendChild(textEl(x, pts[0].y, text, { size: 9, weight: 600, fill: 'var(--tq-bg)' }));
    return g;
  }

  function drawGraph(root, layout) {
    // A concept map is a graph like any other: its relations keep their shapes, lines and arrows.
    var number = ++drawingCounter, mind = layout.kind === 'mindmap';
    var defs = svg('defs'), bounds = rectOf(layout.bounds), lifelines = layout.lifelines || [];
    root.appendChild(defs);
    drawBackgrounds(root, layout);
    (layout.seqBands || []).forEach(function (b) { root.appendChild(drawBand(b, bounds, lifelines)); });
    var state = layout.kind === 'state';
    (layout.groups || []).forEach(function (g) { if (!isRegion(g, state)) root.appendChild(drawGroup(g, state, layout.groups)); });
    lifelines.forEach(function (l) {
      root.appendChild(svg('line', { x1: l.x, y1: l.top, x2: l.x, y2: l.bottom, stroke: secondaryWash(DRAWING.lifelineAlpha),
        'stroke-width': DRAWING.lifelineWidth, 'stroke-dasharray': dashText(DRAWING.lifelineDash) }));
      // A destroyed participant's line ends in a cross at the message that destroyed it.
      if (l.destroyed) {
        var x = num(l.x), y = num(l.bottom), h = DRAWING.destroyedHalf;
        root.appendChild(svg('path', { class: 'tarlo-destroyed', d: 'M' + fmt(x - h) + ' ' + fmt(y - h) + 'L' + fmt(x + h) + ' ' + fmt(y + h) +
          'M' + fmt(x - h) + ' ' + fmt(y + h) + 'L' + fmt(x + h) + ' ' + fmt(y - h), stroke: 'var(--tq-edge)', 'stroke-width': DRAWING.destroyedWidth,
          'stroke-linecap': 'round', fill: 'none' }));
      }
    });
    (layout.activations || []).forEach(function (b) {
      var r = rectOf(b.rect);
      root.appendChild(svg('rect', { class: 'tarlo-activation', x: r.x, y: r.y, width: r.w, height: r.h, fill: 'var(--tq-bg)', stroke: secondaryWash(DRAWING.activationAlpha), 'stroke-width': 1 }));
    });
    // Over the activation bars, so a fragment's tab and captions stay readable.
    (layout.frames || []).forEach(function (f) { root.appendChild(drawFrame(f)); });
    (layout.edges || []).forEach(function (e) {
      var g = drawEdge(e, mind, number, defs);
      if (!g) return;
      root.appendChild(g);
      var edge = e.edge || {}, pts = pathPoints(e.path);
      if (edge.number !== undefined && edge.number !== null && pts.length > 1) g.appendChild(messageNumber(pts, edge));
    });
    (layout.nodes || []).forEach(function (n) { root.appendChild(drawNode(n, mind)); });
    // A sequence's participants again at the foot of their lifelines, unless its settings turn
    // the mirror off; a destroyed participant's line ends early, with nobody under it.
    if (layout.kind === 'sequence' && !/mirrorActors["']?\s*:\s*false/.test(String(layout.rawSource || ''))) {
      var end = -Infinity;
      lifelines.forEach(function (l) { end = Math.max(end, num(l.bottom)); });
      lifelines.forEach(function (l) {
        if (l.destroyed || num(l.bottom) < end - 0.5) return;
        var head = rectOf(l.headFrame), foot = [[head.x, num(l.bottom)], [head.w, head.h]];
        (layout.nodes || []).forEach(function (n) {
          if (n.id === l.id) root.appendChild(drawNode(Object.assign({}, n, { frame: foot }), mind));
        });
      });
    }
  }

  // What assistive tools read for a drawing: its accessibility title and description, first in it.
  function describeDrawing(root, diagram) {
    if (!diagram.accTitle && !diagram.accDescription) return;
    root.setAttribute('role', 'img');
    if (diagram.accTitle) root.appendChild(svg('title')).textContent = diagram.accTitle;
    if (diagram.accDescription) root.appendChild(svg('desc')).textContent = diagram.accDescription;
  }

  // notice: what the engine says in place of a diagram no reader takes, or of one whose lines gave
  // nothing to draw (the page's blocks carry it).
  function renderDiagram(layout, diagram, notice) {
    layout = layout || {};
    var b = rectOf(layout.bounds), W = Math.max(1, Math.ceil(b.w)), H = Math.max(1, Math.ceil(b.h));
    var root = svg('svg', { class: 'tarlo-diagram', viewBox: fmt(b.x) + ' ' + fmt(b.y) + ' ' + W + ' ' + H,
      width: W, height: H, preserveAspectRatio: 'xMidYMid meet' });
    root.setAttribute('data-kind', String(layout.kind || ''));
    describeDrawing(root, diagram || {});
    var kindDrawing = notice ? drawUnknown : KIND_DRAWINGS[layout.kind];
    if (kindDrawing) kindDrawing(root, layout, diagram, notice); else drawGraph(root, layout);
    (layout.notes || []).forEach(function (n) { root.appendChild(drawNote(n, layout.kind === 'sequence')); });
    return root;
  }
