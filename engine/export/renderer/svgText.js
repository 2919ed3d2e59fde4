  // ---- SVG text primitives ----

  // A text whose first letter is Hebrew, Arabic or another right-to-left script reads right to
  // left as a whole, as the image sets it; other letters, digits and emoji leave it left to right.
  var FIRST_LETTER = (function () {
    try { return new RegExp('\\p{L}', 'u'); } catch (e) { return /[A-Za-z\u00C0-\uFFFF]/; }
  })();
  var RTL_LETTER = /^[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]/;
  var FLIPPED_ANCHOR = { start: 'end', end: 'start', middle: 'middle' };

  function readsRightToLeft(text) {
    var m = FIRST_LETTER.exec(text);
    return !!m && RTL_LETTER.test(m[0]);
  }

  // One text element; line feeds become tspans at the same x.
  function textEl(x, y, text, o) {
    o = o || {};
    var lineHeight = o.lineHeight || 1.2;
    var lines = Array.isArray(text) ? text : String(text === undefined || text === null ? '' : text).split('\n');
    // `reads`: the text that tspans added later will show, when `text` is left empty for them.
    var rtl = readsRightToLeft(o.reads !== undefined ? o.reads : lines.join('\n')), anchor = o.anchor || 'middle';
    var t = svg('text', {
      x: x, y: y,
      // The anchor keeps its side of the box whichever way the text reads.
      'text-anchor': rtl ? FLIPPED_ANCHOR[anchor] || anchor : anchor,
      direction: rtl ? 'rtl' : null,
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

  // Made on first use: setting a segmenter up loads break rules, which most pages never need.
  var graphemeBreaks = null;

  function graphemes(word) {
    if (graphemeBreaks === null) graphemeBreaks = typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : false;
    return graphemeBreaks ? Array.from(graphemeBreaks.segment(word), function (s) { return s.segment; }) : Array.from(word);
  }

  // Lines break between words. With `breakBeyond`, a word wider than that breaks between its
  // graphemes into lines of `width`, as the image breaks it; the page measures a little apart
  // from the layout, so words only slightly wider stay whole.
  function wrapWords(text, width, size, weight, breakBeyond) {
    size = size === undefined ? 11 : size;
    var fits = function (t) { return measureLabel(t, size, weight || 400, false, -1)[0] <= width; };
    var out = [];
    String(text === undefined || text === null ? '' : text).split('\n').forEach(function (line) {
      var words = line.split(/\s+/).filter(Boolean), current = '';
      words.forEach(function (word) {
        var joined = current ? current + ' ' + word : word;
        if (current && !fits(joined)) {
          out.push(current);
          current = word;
        } else {
          current = joined;
        }
        if (!breakBeyond || current !== word || measureLabel(word, size, weight || 400, false, -1)[0] <= breakBeyond) return;
        var piece = '';
        graphemes(word).forEach(function (g) {
          if (piece && !fits(piece + g)) {
            out.push(piece);
            piece = g;
          } else {
            piece += g;
          }
        });
        current = piece;
      });
      out.push(current);
    });
    return out.length ? out : [String(text)];
  }

  internal.wrapWords = wrapWords;
  internal.readsRightToLeft = readsRightToLeft;
