  // ---- mount: canvas, document and reading views ----

  // Per mount: the document's canvas (when it has one) and what draws every block not drawn yet.
  var documentCanvases = typeof WeakMap !== 'undefined' ? new WeakMap() : null;
  var blockFillers = typeof WeakMap !== 'undefined' ? new WeakMap() : null;
  var anchorWatched = typeof WeakSet !== 'undefined' ? new WeakSet() : null;

  // The prose element a "#name" link names: a heading's anchor or a footnote, as GitHub names them.
  function anchorTarget(element, fragment) {
    var name = fragment;
    try { name = decodeURIComponent(fragment); } catch (e) { /* kept as written */ }
    var quote = function (id) { return '[id="' + id.replace(/["\\]/g, '\\$&') + '"]'; };
    return element.querySelector(quote('user-content-' + name)) || element.querySelector(quote(name));
  }

  // Brings the place a "#name" link names to the top of the view; false when there is none.
  function goToAnchor(element, fragment) {
    var target = anchorTarget(element, fragment);
    var fill = blockFillers && blockFillers.get(element);
    if (!target && fill) { fill(); target = anchorTarget(element, fragment); }
    if (!target) return false;
    var canvas = documentCanvases && documentCanvases.get(element);
    if (canvas) {
      canvas.ty += 20 - (target.getBoundingClientRect().top - canvas.root.getBoundingClientRect().top);
      canvas.flushScheduledApply();
    } else if (target.scrollIntoView) {
      target.scrollIntoView({ block: 'start' });
    }
    return true;
  }

  function watchAnchors(element) {
    if (!anchorWatched || anchorWatched.has(element)) return;
    anchorWatched.add(element);
    element.addEventListener('click', function (e) {
      var a = e.target && e.target.closest ? e.target.closest('a[href^="#"]') : null;
      if (!a || e.defaultPrevented || !element.contains(a)) return;
      if (goToAnchor(element, a.getAttribute('href').slice(1))) e.preventDefault();
    });
  }

  function proseSection(block, element) {
    var section = html('section', 'tarlo-prose');
    fillProse(section, block, element);
    return section;
  }

  function canvasView(element, block, options) {
    var layout = block.layout || {}, b = rectOf(layout.bounds);
    var wrap = html('div', 'tarlo-diagram-wrap'), svgEl = renderDiagram(layout, block.diagram || {}, block.notice);
    svgEl.style.maxWidth = 'none';
    describeFigure(wrap, block.diagram || {});
    // With no card around it, the drawing carries its own title, as the image does.
    var header = titleHeader(block);
    if (header) wrap.appendChild(header);
    wrap.appendChild(svgEl);
    var canvas = new InteractiveCanvas(wrap, { contentW: b.w, contentH: b.h });
    canvas.root.style.height = options.height || '100%';
    element.appendChild(canvas.root);
  }

  function storedPosition(block) {
    return block.type === 'prose' ? pointOf(block.position) : pointOf((block.diagram || {}).cardPosition);
  }

  // A block's likely size before it is drawn: a card is its drawing plus padding and title.
  function estimatedSize(block, base) {
    if (block.type === 'diagram') {
      var b = rectOf((block.layout || {}).bounds);
      return Math.ceil(b.w + 40) + 'px auto ' + Math.ceil(b.h + 40 + (diagramTitle(block) || (block.diagram || {}).subtitle ? 31 : 0)) + 'px';
    }
    return Math.min(760, base) + 'px auto ' + proseHeight(block) + 'px';
  }

  function proseHeight(block) {
    return 28 + String(block.text || '').split('\n').length * 24;
  }

  // Fills each block (a card's drawing, a prose block's text) as it comes within a screen of the
  // view: the first screen at once, in document order, the rest as the reader gets near them, a
  // few per frame so a fast scroll never stalls a frame. Once the page has settled the remaining
  // blocks are filled in idle time, so that the browser's find sees every word; a find shortcut or
  // printing fills them all at once. Without an IntersectionObserver every block is filled at once.
  function lazyDrawing(element, root, firstScreen) {
    var pending = new Map(), budget = firstScreen, observer = null, near = [], frame = null, idle = null, settle = null;
    var hasWindow = typeof window === 'object' && !!window.addEventListener;
    var now = function () { return typeof performance === 'object' ? performance.now() : Date.now(); };
    var take = function (card) {
      var draw = pending.get(card);
      if (!draw) return;
      pending.delete(card);
      if (observer) observer.unobserve(card);
      draw();
    };
    var stop = function () {
      if (observer) observer.disconnect();
      if (frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
      if (idle !== null) (typeof cancelIdleCallback === 'function' ? cancelIdleCallback : clearTimeout)(idle);
      if (settle !== null) clearTimeout(settle);
      frame = idle = settle = null;
      near = [];
    };
    var drawAll = function () { Array.from(pending.keys()).forEach(take); stop(); };
    // What came near is drawn within a frame's share of time; the rest waits for the next frame.
    var drawNear = function () {
      frame = null;
      var until = now() + 8;
      while (near.length && now() < until) take(near.shift());
      if (near.length) frame = requestAnimationFrame(drawNear);
    };
    var whenIdle = typeof requestIdleCallback === 'function' ? requestIdleCallback
      : function (f) { return setTimeout(function () { f({ timeRemaining: function () { return 8; } }); }, 50); };
    var drawIdle = function (deadline) {
      idle = null;
      // A short slice, even in a long idle period: a wheel turn may arrive at any moment.
      var until = now() + 6;
      while (pending.size && deadline.timeRemaining() > 2 && now() < until) take(pending.keys().next().value);
      if (pending.size) idle = whenIdle(drawIdle);
    };
    var onKey = function (e) {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && String(e.key).toLowerCase() === 'f') drawAll();
    };
    if (typeof IntersectionObserver === 'function' && typeof requestAnimationFrame === 'function') {
      observer = new IntersectionObserver(function (entries) {
        entries.forEach(function (e) { if (e.isIntersecting && pending.has(e.target) && near.indexOf(e.target) < 0) near.push(e.target); });
        if (near.length && frame === null) drawNear();
      }, { root: root, rootMargin: '100% 0px 100% 0px' });
      // The first seconds belong to the first screen and the reader's first moves.
      settle = setTimeout(function () { settle = null; if (pending.size) idle = whenIdle(drawIdle); }, 2000);
    }
    if (blockFillers) blockFillers.set(element, drawAll);
    if (hasWindow) {
      window.addEventListener('beforeprint', drawAll);
      window.addEventListener('keydown', onKey, true);
    }
    var previous = mountDisposers && mountDisposers.get(element);
    if (mountDisposers) {
      mountDisposers.set(element, function () {
        if (previous) previous();
        stop();
        if (hasWindow) {
          window.removeEventListener('beforeprint', drawAll);
          window.removeEventListener('keydown', onKey, true);
        }
        pending.clear();
      });
    }
    return function (card, draw, height) {
      // What fills the first screen is drawn now; so is everything when nothing can watch.
      if (!observer || budget > 0) { budget -= height; draw(); return; }
      pending.set(card, draw);
      observer.observe(card);
    };
  }

  function documentView(element, doc, options) {
    var div = html('div', 'tarlo-document');
    var title = shownDocTitle(doc), titleEl = null;
    if (title) { titleEl = html('h1', 'tarlo-doc-title', title); div.appendChild(titleEl); }
    var base = 720;
    // No drawing widens the column past the widest card: wider ones are scaled into it.
    doc.blocks.forEach(function (b) { if (b.type === 'diagram') base = Math.max(base, Math.min(rectOf((b.layout || {}).bounds).w, WIDEST_CARD)); });
    var positioned = doc.blocks.some(function (b) { return storedPosition(b); });
    var columnWidth = Math.ceil(base) + 48 + 42;
    // The canvas goes in first, so the blocks are measured where they stay: one layout.
    var canvas = new InteractiveCanvas(div, { contentW: columnWidth, contentH: 0, column: !positioned });
    canvas.root.style.height = '100%';
    element.appendChild(canvas.root);
    if (documentCanvases) documentCanvases.set(element, canvas);
    // The first screen in column units: a column wider than the window starts scaled down to it.
    var screenW = typeof window === 'object' && window.innerWidth ? window.innerWidth : 1200;
    // Half a screen more, as prose estimates do not know how its lines wrap.
    var screen = 1.5 * (typeof window === 'object' && window.innerHeight ? window.innerHeight : 900) /
      canvas.clampScale(Math.min(1, (screenW - 40) / columnWidth));
    var later = lazyDrawing(element, canvas.root, positioned ? Infinity : screen);
    var blockEl = function (b) {
      if (b.type === 'prose') {
        // Positioned blocks are measured where they stand, so their text goes in at once.
        if (positioned) return proseSection(b, element);
        var section = html('section', 'tarlo-prose');
        later(section, function () { fillProse(section, b, element); }, proseHeight(b));
        return section;
      }
      if (b.type !== 'diagram') return null;
      var h = rectOf((b.layout || {}).bounds).h + 71;
      return diagramCard(b, false, function (card, draw) { later(card, draw, h); });
    };
    if (!positioned) {
      doc.blocks.forEach(function (b) {
        var e = blockEl(b);
        if (!e) return;
        // Blocks out of sight skip layout and paint, so a long document opens at once; the
        // estimate holds a block's place until it is first drawn.
        e.style.contentVisibility = 'auto';
        e.style.containIntrinsicSize = 'auto ' + estimatedSize(b, base);
        div.appendChild(e);
      });
      // As wide as the widest diagram, so no diagram runs out of its card.
      div.style.width = columnWidth + 'px';
      div.style.maxWidth = 'none';
    } else {
      div.style.position = 'relative';
      div.style.maxWidth = 'none';
      // Room for the widest block while measuring: the stage itself has no width to give.
      div.style.width = columnWidth + 'px';
      if (titleEl) { titleEl.style.position = 'absolute'; titleEl.style.left = '0'; titleEl.style.top = '0'; }
      var minX = 0, minY = 0;
      doc.blocks.forEach(function (b) { var p = storedPosition(b); if (p) { minX = Math.min(minX, p.x); minY = Math.min(minY, p.y); } });
      // All blocks go in before any is measured, so the page lays out once, not once per block.
      var placed = [];
      doc.blocks.forEach(function (b) {
        var e = blockEl(b);
        if (!e) return;
        e.style.position = 'absolute';
        e.style.margin = '0';
        div.appendChild(e);
        placed.push({ block: b, el: e });
      });
      var titleH = titleEl ? (titleEl.offsetHeight || 46) : 0;
      placed.forEach(function (p) { p.w = p.el.offsetWidth; p.h = p.el.offsetHeight; });
      var top = titleEl ? titleH + 30 : 0, right = 0, bottom = titleH;
      placed.forEach(function (p) {
        var b = p.block, bounds = rectOf((b.layout || {}).bounds);
        var w = p.w || (b.type === 'diagram' ? bounds.w + 42 : Math.min(760, base));
        var h = p.h || (b.type === 'diagram' ? bounds.h + 42 : 120);
        var at = storedPosition(b), x = at ? at.x - minX : 0, y = at ? at.y - minY : top;
        p.el.style.left = x + 'px';
        p.el.style.top = y + 'px';
        top += h + 30;
        right = Math.max(right, x + w);
        bottom = Math.max(bottom, y + h);
      });
      div.style.width = Math.ceil(right) + 'px';
      div.style.height = Math.ceil(bottom) + 'px';
      canvas.cw = Math.max(columnWidth, Math.ceil(right) + 48);
    }
  }

  function mount(element, doc, options) {
    options = options || {};
    ensureStyles();
    var dispose = mountDisposers && mountDisposers.get(element);
    if (dispose) { mountDisposers.delete(element); dispose(); }
    closeModal();
    clearCodeHighlights();
    if (documentCanvases) documentCanvases.delete(element);
    if (blockFillers) blockFillers.delete(element);
    watchAnchors(element);
    element.classList.add('tarlo-root');
    if (resolvers) {
      if (typeof options.resolveRef === 'function') resolvers.set(element, options.resolveRef);
      else resolvers.delete(element);
    }
    var theme = options.theme;
    applyTheme(element, typeof theme === 'string' ? parseTarloConfig(theme) : theme && typeof theme === 'object' ? theme : {});
    element.textContent = '';
    if (!doc || !Array.isArray(doc.blocks)) throw new Error('Tarlo: the document has no blocks');
    var diagrams = doc.blocks.filter(function (b) { return b.type === 'diagram'; });
    var prose = doc.blocks.filter(function (b) { return b.type === 'prose'; });
    var mode = options.mode || (diagrams.length === 1 && prose.length === 0 ? 'canvas'
      : mostlyProse(diagrams, prose) ? 'reading' : 'document');
    if (mode === 'reading') readingView(element, doc, options);
    else if (mode === 'canvas' && diagrams.length) canvasView(element, diagrams[0], options);
    else documentView(element, doc, options);
    // Ahead of the view: after it, the switch would stop the browser's find from wrapping round.
    if (mode !== 'canvas' || !diagrams.length) element.insertBefore(viewSwitch(element, doc, options, mode === 'reading'), element.firstChild);
  }

  // A document that reads as text: no diagram, or a screen of prose or more for each one.
  function mostlyProse(diagrams, prose) {
    var chars = prose.reduce(function (n, b) { return n + String(b.text || '').length; }, 0);
    return prose.length > 0 && chars >= 2000 * diagrams.length;
  }

  // The switch between the reading column and the canvas, over the page's top left corner.
  function viewSwitch(element, doc, options, reading) {
    if (typeof getComputedStyle === 'function' && getComputedStyle(element).position === 'static') element.style.position = 'relative';
    var bar = html('div', 'tarlo-view-switch');
    bar.setAttribute('role', 'group');
    bar.setAttribute('aria-label', 'View');
    [['Reading', 'reading'], ['Canvas', 'document']].forEach(function (choice) {
      var b = html('button', null, choice[0]), on = (choice[1] === 'reading') === reading;
      b.type = 'button';
      b.setAttribute('aria-pressed', String(on));
      b.addEventListener('click', function () {
        if (on) return;
        var next = {};
        Object.keys(options).forEach(function (k) { next[k] = options[k]; });
        next.mode = choice[1];
        mount(element, doc, next);
      });
      bar.appendChild(b);
    });
    return bar;
  }
