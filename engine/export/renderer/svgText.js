  // ---- SVG text primitives ----

  // One text element; line feeds become tspans at the same x.
  function textEl(x, y, text, o) {
    o = o || {};
    var lineHeight = o.lineHeight || 1.2;
    var t = svg('text', {
      x: x, y: y,
      'text-anchor': o.anchor || 'middle',
      'dominant-baseline': o.baseline || 'central',
      'font-family': o.code ? CODE_FONT : TEXT_FONT,
      'font-size': o.size || 13,
      'font-weight': o.weight || 400,
      'font-style': o.italic ? 'italic' : null,
      fill: o.fill || 'var(--tq-text)',
      opacity: o.opacity
    });
    if (o.preserve) {
      t.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'xml:space', 'preserve');
      t.style.whiteSpace = 'pre';
    }
    var lines = Array.isArray(text) ? text : String(text === undefined || text === null ? '' : text).split('\n');
    if (lines.length === 1) {
      t.textContent = lines[0];
      return t;
    }
    lines.forEach(function (line, i) {
      var dy = i === 0 ? (o.centered === false ? 0 : -((lines.length - 1) * lineHeight) / 2) : lineHeight;
      var span = svg('tspan', { x: x, dy: fmt(dy) + 'em' });
      span.textContent = line;
      t.appendChild(span);
    });
    return t;
  }

  function wrapWords(text, width, size, weight) {
    size = size === undefined ? 11 : size;
    var out = [];
    String(text === undefined || text === null ? '' : text).split('\n').forEach(function (line) {
      var words = line.split(/\s+/).filter(Boolean), current = '';
      words.forEach(function (word) {
        var joined = current ? current + ' ' + word : word;
        if (current && measureLabel(joined, size, weight || 400, false, -1)[0] > width) {
          out.push(current);
          current = word;
        } else {
          current = joined;
        }
      });
      out.push(current);
    });
    return out.length ? out : [String(text)];
  }

  internal.wrapWords = wrapWords;
