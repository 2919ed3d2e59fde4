  // ---- hint badges and their popover ----

  var popover = null, popoverAnchor = null, hideTimer = null;

  function openInNewTab(href) {
    var w = window.open(href, '_blank', 'noopener');
    if (w) w.opener = null;
  }

  function hidePopover() {
    clearTimeout(hideTimer);
    if (popover) popover.style.display = 'none';
    popoverAnchor = null;
  }

  function scheduleHide() {
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hidePopover, 140);
  }

  function ensurePopover() {
    if (popover) return popover;
    popover = html('div', 'tarlo-hint-popover');
    popover.setAttribute('role', 'tooltip');
    popover.style.display = 'none';
    popover.addEventListener('pointerenter', function () { clearTimeout(hideTimer); });
    popover.addEventListener('pointerleave', scheduleHide);
    document.body.appendChild(popover);
    document.addEventListener('pointerdown', function (e) {
      if (!popover.contains(e.target) && !(e.target.closest && e.target.closest('.tarlo-hint-badge'))) hidePopover();
    }, true);
    document.addEventListener('keydown', function (e) { if (e.key === 'Escape') hidePopover(); });
    window.addEventListener('scroll', hidePopover, true);
    return popover;
  }

  function linkTo(resolved, text) {
    var a = html('a', null, text);
    a.setAttribute('href', resolved.href);
    if (resolved.external) { a.setAttribute('target', '_blank'); a.setAttribute('rel', 'noopener'); }
    return a;
  }

  function showPopover(badge, hint) {
    var p = ensurePopover(), resolver = resolverFor(badge);
    var target = hint.target ? resolveLink(hint.target, resolver) : null;
    clearTimeout(hideTimer);
    p.textContent = '';
    if (hint.title) {
      var title = html('div', 'tarlo-hint-title');
      if (target) title.appendChild(linkTo(target, hint.title)); else title.textContent = hint.title;
      p.appendChild(title);
    }
    if (hint.text) {
      var body = html('div', 'tarlo-hint-text');
      body.innerHTML = renderInlineMarkdown(hint.text, resolver);
      p.appendChild(body);
    }
    if (hint.target && !/^https?:\/\//i.test(cleanRef(hint.target))) {
      var line = html('div', 'tarlo-hint-target', '→ ');
      if (target) line.appendChild(linkTo(target, hint.target)); else line.appendChild(document.createTextNode(hint.target));
      p.appendChild(line);
    }
    p.style.display = 'block';
    popoverAnchor = badge;
    var b = badge.getBoundingClientRect(), r = p.getBoundingClientRect();
    var top = b.bottom + 6;
    if (top + r.height > window.innerHeight - 8) top = b.top - 6 - r.height;
    var left = Math.min(Math.max(8, b.left), window.innerWidth - 8 - r.width);
    p.style.left = Math.max(8, left) + 'px';
    p.style.top = Math.max(8, top) + 'px';
  }

  // compact: the smaller badge that fits a member row.
  function hintBadge(x, y, hint, compact) {
    hint = hint || {};
    var g = svg('g', { class: 'tarlo-hint-badge', tabindex: '0', role: 'button', transform: 'translate(' + fmt(x) + ' ' + fmt(y) + ')' });
    g.setAttribute('aria-label', hint.title || 'hint');
    g.appendChild(svg('circle', { r: compact ? 6.5 : 8.5, fill: 'var(--tq-card)', stroke: 'var(--tq-accent)', 'stroke-width': compact ? 1 : 1.25 }));
    var glyph = (hint.target ? 10 : 11) - (compact ? 2 : 0);
    g.appendChild(textEl(0, 0, hint.target ? '↗' : 'i', { size: glyph, weight: 700, fill: 'var(--tq-accent)' }));
    var show = function () { showPopover(g, hint); };
    g.addEventListener('pointerenter', show);
    g.addEventListener('focus', show);
    g.addEventListener('pointerleave', scheduleHide);
    g.addEventListener('blur', scheduleHide);
    var activate = function (e) {
      e.preventDefault();
      e.stopPropagation();
      var target = hint.target ? resolveLink(hint.target, resolverFor(g)) : null;
      if (target) openInNewTab(target.href);
      else if (popoverAnchor === g && popover && popover.style.display !== 'none') hidePopover();
      else show();
    };
    g.addEventListener('click', activate);
    g.addEventListener('keydown', function (e) { if (e.key === 'Enter' || e.key === ' ') activate(e); });
    return g;
  }
