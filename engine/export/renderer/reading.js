  // ---- reading view, outline and scroll rail ----

  var mountDisposers = typeof WeakMap !== 'undefined' ? new WeakMap() : null;

  function headingSlug(text) {
    var slug = String(text).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
    return slug || 'section';
  }

  function uniqueId(base, taken) {
    var id = base, n = 2;
    while (taken[id] || document.getElementById(id)) id = base + '-' + n++;
    taken[id] = true;
    return id;
  }

  function headingPreview(heading) {
    var parts = [], el = heading.nextElementSibling;
    while (el && !/^H[1-3]$/.test(el.tagName)) { parts.push(el.textContent); el = el.nextElementSibling; }
    var text = parts.join(' ').replace(/\s+/g, ' ').trim();
    return text.length > 150 ? text.slice(0, 150) + '…' : text;
  }

  var RAIL_CSS = '.scroll-rail { position: absolute; top: 50%; transform: translateY(-50%); right: 6px; display: flex; flex-direction: column; gap: 6px; z-index: 2; }' +
    '\n.scroll-rail button { width: 18px; height: 4px; border: 0; padding: 0; border-radius: 2px; background: rgba(var(--tq-secondary-rgb), 0.45); cursor: pointer; }' +
    '\n.scroll-rail button[data-level="2"] { width: 13px; margin-left: 5px; } .scroll-rail button[data-level="3"], .scroll-rail button[data-level="4"] { width: 9px; margin-left: 9px; }' +
    '\n.scroll-rail button.hot { background: var(--tq-accent); }' +
    '\n.scroll-rail-card { position: absolute; right: 30px; width: 240px; padding: 8px 10px; border-radius: 8px; background: var(--tq-card); box-shadow: 0 4px 16px rgba(0, 0, 0, 0.2); font-size: 12px; display: none; }' +
    '\n.scroll-rail-card strong { display: block; margin-bottom: 4px; }';

  function scrollRail(headings, scroller) {
    if (!document.getElementById('scroll-rail-styles')) {
      var style = document.createElement('style');
      style.id = 'scroll-rail-styles';
      style.textContent = RAIL_CSS;
      document.head.appendChild(style);
    }
    var nav = html('nav', 'scroll-rail scroll-rail--right');
    nav.setAttribute('aria-label', 'Scroll navigation');
    var card = html('div', 'scroll-rail-card'), ticks = [];
    headings.forEach(function (h) {
      var tick = html('button');
      tick.type = 'button';
      tick.setAttribute('data-level', String(Math.min(4, Math.max(1, Number(h.tagName[1])))));
      tick.setAttribute('aria-label', h.textContent);
      tick.addEventListener('click', function () { h.scrollIntoView({ behavior: 'smooth', block: 'start' }); });
      ticks.push(tick);
      nav.appendChild(tick);
    });
    nav.appendChild(card);
    nav.addEventListener('pointermove', function (e) {
      var best = 0, bestD = Infinity;
      ticks.forEach(function (t, i) { var r = t.getBoundingClientRect(), d = Math.abs(r.top + r.height / 2 - e.clientY); if (d < bestD) { bestD = d; best = i; } });
      ticks.forEach(function (t, i) { t.classList.toggle('hot', i === best); });
      card.textContent = '';
      card.appendChild(html('strong', null, headings[best].textContent));
      card.appendChild(document.createTextNode(headingPreview(headings[best])));
      card.style.display = 'block';
      card.style.top = (ticks[best].offsetTop - 10) + 'px';
    });
    nav.addEventListener('pointerleave', function () { card.style.display = 'none'; ticks.forEach(function (t) { t.classList.remove('hot'); }); });
    return nav;
  }

  function readingView(element, doc, options) {
    var root = html('div', 'tarlo-reading');
    if (options.height) root.style.height = options.height;
    var scroller = html('div', 'tarlo-reading-scroll'), column = html('div', 'tarlo-reading-column');
    var title = shownDocTitle(doc);
    if (title) column.appendChild(html('h1', 'tarlo-doc-title', title));
    root.appendChild(scroller);
    scroller.appendChild(column);
    element.appendChild(root);
    doc.blocks.forEach(function (block) {
      if (block.type === 'prose') {
        var prose = html('div', 'tarlo-reading-prose');
        fillProse(prose, block, element);
        column.appendChild(prose);
      } else if (block.type === 'diagram') {
        var figure = html('figure', 'tarlo-reading-figure');
        figure.appendChild(diagramCard(block, true));
        column.appendChild(figure);
      }
    });
    var headings = Array.from(column.querySelectorAll('h1, h2, h3')).filter(function (h) { return !h.classList.contains('tarlo-doc-title'); });
    var taken = {};
    headings.forEach(function (h) { if (!h.id) h.id = uniqueId(headingSlug(h.textContent), taken); else taken[h.id] = true; });
    if (headings.length < 2) return;
    var nav = html('nav', 'tarlo-outline');
    nav.setAttribute('aria-label', 'Document outline');
    var list = html('ul', 'tarlo-outline-list'), links = [], emphasisTimer = null;
    headings.forEach(function (h) {
      var li = html('li'), a = html('a', 'tarlo-outline-lvl' + h.tagName[1], h.textContent);
      // The anchor as the document's own links write it, without the prefix of prose ids.
      a.setAttribute('href', '#' + h.id.replace(/^user-content-/, ''));
      a.addEventListener('click', function (e) {
        e.preventDefault();
        h.scrollIntoView({ behavior: 'smooth', block: 'start' });
        nav.classList.add('emphasised');
        clearTimeout(emphasisTimer);
        emphasisTimer = setTimeout(function () { nav.classList.remove('emphasised'); }, 1400);
      });
      links.push(a);
      li.appendChild(a);
      list.appendChild(li);
    });
    nav.appendChild(list);
    root.appendChild(nav);
    root.appendChild(scrollRail(headings, scroller));
    var update = function () {
      var top = scroller.getBoundingClientRect().top, active = 0;
      headings.forEach(function (h, i) { if (h.getBoundingClientRect().top - top <= 96) active = i; });
      links.forEach(function (a, i) { a.classList.toggle('active', i === active); });
    };
    scroller.addEventListener('scroll', update);
    requestAnimationFrame(update);
    var observer = null;
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(function () {
        var w = root.clientWidth;
        root.classList.toggle('tarlo-reading--rail', w > 0 && w < 1240);
      });
      observer.observe(root);
    }
    mountDisposers.set(element, function () {
      if (observer) observer.disconnect();
      scroller.removeEventListener('scroll', update);
    });
  }
