  // ---- diagram cards and the expand modal ----

  var closeOpenModal = null;

  function diagramTitle(block) {
    var layout = block.layout || {}, diagram = block.diagram || {};
    return layout.title || diagram.title || '';
  }

  // The diagram's title and subtitle over its drawing; null when it has neither.
  function titleHeader(block) {
    var title = diagramTitle(block), subtitle = (block.diagram || {}).subtitle || '';
    if (!title && !subtitle) return null;
    var header = html('div', 'tarlo-card-header');
    if (title) header.appendChild(html('h2', null, title));
    if (subtitle) header.appendChild(html('p', null, subtitle));
    return header;
  }

  // A diagram's figure, named and described for assistive tools as its author wrote.
  function describeFigure(element, diagram) {
    if (!diagram.accTitle && !diagram.accDescription) return;
    element.setAttribute('role', 'figure');
    if (diagram.accTitle) element.setAttribute('aria-label', diagram.accTitle);
    if (diagram.accDescription) element.setAttribute('aria-description', diagram.accDescription);
  }

  function expandIcon() {
    var icon = svg('svg', { width: 13, height: 13, viewBox: '0 0 13 13', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' });
    icon.appendChild(svg('path', { d: 'M8 1.5h3.5V5M11.5 1.5 7.5 5.5M5 11.5H1.5V8M1.5 11.5l4-4' }));
    return icon;
  }

  // The widest card a document column grows to; a wider drawing is scaled down to it, and its
  // expand button shows it whole.
  var WIDEST_CARD = 1800;

  // A card. With later, the drawing is built when later calls back (when the card comes near the
  // view); till then a blank of the drawing's size holds its place.
  function diagramCard(block, forReading, later) {
    var layout = block.layout || {}, diagram = block.diagram || {};
    var isDiff = layout.kind === 'diff';
    var bounds = rectOf(layout.bounds), tooWide = bounds.w > WIDEST_CARD;
    var card = html('section', 'tarlo-card' + (isDiff ? ' tarlo-card--diff' : ''));
    describeFigure(card, diagram);
    var header = titleHeader(block);
    if (header) {
      // The drawing is centred in its card; its title starts where the drawing does.
      var drawn = Math.max(1, Math.ceil(rectOf(layout.bounds).w));
      header.style.paddingLeft = 'max(0px, calc((100% - ' + drawn + 'px) / 2))';
      card.appendChild(header);
    }
    if (bounds.w > 1200) card.classList.add('tarlo-card--wide');
    var wrap = html('div', 'tarlo-diagram-wrap');
    var fitted = function (el) {
      if (tooWide) el.style.height = 'auto';
      else if (!forReading && !isDiff) el.style.maxWidth = 'none';
      return el;
    };
    var draw = function () {
      wrap.textContent = '';
      wrap.appendChild(fitted(renderDiagram(layout, diagram, block.notice)));
    };
    if (later) {
      var W = Math.max(1, Math.ceil(bounds.w)), H = Math.max(1, Math.ceil(bounds.h));
      var blank = fitted(html('div', 'tarlo-diagram-pending'));
      blank.style.width = W + 'px';
      // As high as the drawing will be: scaled with its width when it is scaled into the card.
      if (tooWide) blank.style.aspectRatio = W + ' / ' + H;
      else blank.style.height = H + 'px';
      wrap.appendChild(blank);
      later(card, draw);
    } else {
      draw();
    }
    card.appendChild(wrap);
    var button = html('button', 'tarlo-expand-btn');
    button.type = 'button';
    button.title = 'Expand diagram';
    button.setAttribute('aria-label', 'Expand diagram');
    button.appendChild(expandIcon());
    button.addEventListener('click', function (e) { e.stopPropagation(); openModal(block, card); });
    card.appendChild(button);
    return card;
  }

  function closeModal() {
    if (closeOpenModal) closeOpenModal();
  }

  function openModal(block, from) {
    closeModal();
    var root = from.closest('.tarlo-root');
    var overlay = html('div', 'tarlo-root tarlo-modal-overlay');
    if (root) {
      overlay.setAttribute('style', root.getAttribute('style') || '');
      if (resolvers && resolvers.has(root)) resolvers.set(overlay, resolvers.get(root));
    }
    var modal = html('div', 'tarlo-modal');
    modal.setAttribute('role', 'dialog');
    modal.setAttribute('aria-modal', 'true');
    modal.setAttribute('aria-label', diagramTitle(block) || 'Diagram');
    var layout = block.layout || {}, b = rectOf(layout.bounds);
    var wrap = html('div', 'tarlo-diagram-wrap');
    var svgEl = renderDiagram(layout, block.diagram || {}, block.notice);
    svgEl.style.maxWidth = 'none';
    wrap.appendChild(svgEl);
    var canvas = new InteractiveCanvas(wrap, { contentW: b.w, contentH: b.h, center: true });
    canvas.root.style.height = '100%';
    modal.appendChild(canvas.root);
    var close = html('button', 'tarlo-modal-close', '✕');
    close.type = 'button';
    close.title = 'Close (Esc)';
    close.setAttribute('aria-label', 'Close');
    modal.appendChild(close);
    overlay.appendChild(modal);
    var onKey = function (e) { if (e.key === 'Escape') done(); };
    var done = function () {
      document.removeEventListener('keydown', onKey);
      if (overlay.parentNode) overlay.parentNode.removeChild(overlay);
      if (closeOpenModal === done) closeOpenModal = null;
    };
    close.addEventListener('click', done);
    overlay.addEventListener('pointerdown', function (e) { if (e.target === overlay) done(); });
    document.addEventListener('keydown', onKey);
    document.body.appendChild(overlay);
    closeOpenModal = done;
  }
