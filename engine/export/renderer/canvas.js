  // ---- InteractiveCanvas: the pannable, zoomable surface ----

  var MIN_SCALE = 0.15, MAX_SCALE = 5;

  function InteractiveCanvas(content, options) {
    options = options || {};
    this.root = html('div', 'tarlo-canvas');
    this.stage = html('div', 'tarlo-stage');
    this.content = content;
    this.scale = 1;
    this.tx = 0;
    this.ty = 0;
    this.cw = num(options.contentW, 0);
    this.ch = num(options.contentH, 0);
    this.fitOnLoad = options.fitOnLoad !== false;
    this.wheelPan = options.wheelPan !== false;
    this.centerOnLoad = !!options.center;
    // A document column starts fitted to its width at its top: fitting its whole height would
    // shrink a long document on a narrow window to an unreadable strip.
    this.column = !!options.column;
    this.rafHandle = null;
    this.stage.appendChild(content);
    this.root.appendChild(this.stage);
    this.root.appendChild(this.buildControls());
    this.attach();
    this.apply();
    var self = this;
    var raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : function (f) { f(); };
    raf(function () { self.reset(); });
  }

  InteractiveCanvas.prototype.buildControls = function () {
    var self = this, bar = html('div', 'tarlo-controls');
    [['−', 'Zoom out', function () { self.zoomBy(0.8); }],
     ['+', 'Zoom in', function () { self.zoomBy(1.25); }],
     ['⤢', 'Fit', function () { self.fit(); }],
     ['1:1', 'Actual size', function () { self.oneToOne(); }]].forEach(function (c) {
      var b = html('button', null, c[0]);
      b.type = 'button';
      b.title = c[1];
      b.setAttribute('aria-label', c[1]);
      b.addEventListener('click', function (e) { e.stopPropagation(); c[2](); });
      bar.appendChild(b);
    });
    return bar;
  };

  InteractiveCanvas.prototype.attach = function () {
    var self = this, root = this.root, pointers = new Map(), last = null, pinch = null;
    var rootPoint = function (e) { var r = root.getBoundingClientRect(); return { x: e.clientX - r.left, y: e.clientY - r.top }; };
    root.addEventListener('pointerdown', function (e) {
      if (e.target.closest && e.target.closest('.tarlo-controls, a, .tarlo-hint-badge, .tarlo-expand-btn, button')) return;
      pointers.set(e.pointerId, rootPoint(e));
      if (root.setPointerCapture) { try { root.setPointerCapture(e.pointerId); } catch (err) { /* synthetic pointer */ } }
      root.classList.add('grabbing');
      last = rootPoint(e);
      pinch = null;
    });
    root.addEventListener('pointermove', function (e) {
      if (!pointers.has(e.pointerId)) return;
      var p = rootPoint(e);
      pointers.set(e.pointerId, p);
      if (pointers.size >= 2) {
        var two = Array.from(pointers.values()).slice(0, 2);
        var dist = Math.hypot(two[0].x - two[1].x, two[0].y - two[1].y), mid = { x: (two[0].x + two[1].x) / 2, y: (two[0].y + two[1].y) / 2 };
        if (pinch && pinch.dist > 0) self.zoomAbout(mid.x, mid.y, dist / pinch.dist, false);
        pinch = { dist: dist };
        return;
      }
      self.tx += p.x - last.x;
      self.ty += p.y - last.y;
      last = p;
      self.scheduleApply();
    });
    var release = function (e) {
      pointers.delete(e.pointerId);
      pinch = null;
      if (pointers.size) last = Array.from(pointers.values())[0];
      else root.classList.remove('grabbing');
      self.flushScheduledApply();
    };
    root.addEventListener('pointerup', release);
    root.addEventListener('pointercancel', release);
    root.addEventListener('wheel', function (e) {
      if (e.ctrlKey || e.metaKey) {
        e.preventDefault();
        var p = rootPoint(e);
        self.zoomAbout(p.x, p.y, Math.exp(-e.deltaY * 0.01), false);
      } else if (self.wheelPan) {
        e.preventDefault();
        self.tx -= e.deltaX;
        self.ty -= e.deltaY;
        self.scheduleApply();
      }
    }, { passive: false });
    root.addEventListener('dblclick', function (e) {
      if (e.target.closest && e.target.closest('.tarlo-controls')) return;
      self.reset();
    });
  };

  InteractiveCanvas.prototype.apply = function () {
    this.stage.style.transform = 'translate(' + this.tx + 'px, ' + this.ty + 'px) scale(' + this.scale + ')';
    var cell = 20 * this.scale, alpha = this.scale <= 0.35 ? 0 : Math.min(1, (this.scale - 0.35) / 0.25);
    var rs = this.root.style;
    if (alpha > 0) {
      var dot = alpha < 1 ? 'color-mix(in srgb, var(--tq-dot) ' + fmt(alpha * 100) + '%, transparent)' : 'var(--tq-dot)';
      rs.backgroundImage = 'radial-gradient(circle, ' + dot + ' 1px, transparent 1.4px)';
      rs.backgroundSize = cell + 'px ' + cell + 'px';
      rs.backgroundPosition = this.tx + 'px ' + this.ty + 'px';
    } else {
      rs.backgroundImage = 'none';
    }
    this.root.setAttribute('data-scale', String(this.scale));
  };

  InteractiveCanvas.prototype.scheduleApply = function () {
    var self = this;
    if (typeof requestAnimationFrame !== 'function') { this.apply(); return; }
    if (this.rafHandle !== null) return;
    this.rafHandle = requestAnimationFrame(function () { self.rafHandle = null; self.apply(); });
  };

  InteractiveCanvas.prototype.flushScheduledApply = function () {
    if (this.rafHandle !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(this.rafHandle);
    this.rafHandle = null;
    this.apply();
  };

  InteractiveCanvas.prototype.clampScale = function (s) { return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s)); };

  InteractiveCanvas.prototype.zoomBy = function (factor) {
    this.zoomAbout(this.root.clientWidth / 2, this.root.clientHeight / 2, factor);
  };

  // Keeps the content point under (x, y) where it is.
  InteractiveCanvas.prototype.zoomAbout = function (x, y, factor, now) {
    var next = this.clampScale(this.scale * factor), k = next / this.scale;
    this.tx = x - (x - this.tx) * k;
    this.ty = y - (y - this.ty) * k;
    this.scale = next;
    if (now === false) this.scheduleApply(); else this.flushScheduledApply();
  };

  InteractiveCanvas.prototype.contentSize = function () {
    var w = this.content.scrollWidth || this.cw, h = this.content.scrollHeight || this.ch;
    return { w: w, h: h };
  };

  InteractiveCanvas.prototype.fit = function () {
    var W = this.root.clientWidth, H = this.root.clientHeight, c = this.contentSize();
    this.scale = this.clampScale(Math.min((W - 40) / Math.max(c.w, 1), (H - 40) / Math.max(c.h, 1), 1.4));
    this.tx = (W - c.w * this.scale) / 2;
    this.ty = Math.max(20, (H - c.h * this.scale) / 2);
    this.flushScheduledApply();
  };

  InteractiveCanvas.prototype.oneToOne = function () {
    var W = this.root.clientWidth, c = this.contentSize();
    this.scale = 1;
    this.tx = Math.max(20, (W - c.w) / 2);
    this.ty = 20;
    this.flushScheduledApply();
  };

  InteractiveCanvas.prototype.reset = function () {
    var W = this.root.clientWidth, H = this.root.clientHeight;
    if (!W) return;
    var c = this.contentSize();
    if (this.centerOnLoad) {
      this.scale = this.clampScale(Math.min((W - 40) / Math.max(c.w, 1), (H - 40) / Math.max(c.h, 1), 1));
      this.tx = (W - c.w * this.scale) / 2;
      this.ty = (H - c.h * this.scale) / 2;
      this.flushScheduledApply();
    } else if (this.fitOnLoad && c.w > W - 40 && this.column) {
      this.scale = this.clampScale((W - 40) / c.w);
      this.tx = (W - c.w * this.scale) / 2;
      this.ty = 20;
      this.flushScheduledApply();
    } else if (this.fitOnLoad && c.w > W - 40) {
      this.fit();
    } else {
      this.oneToOne();
    }
  };
