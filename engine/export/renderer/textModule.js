  // ---- text module: line breaking with the browser's own text metrics ----
  // A text is prepared once per font (split into unbreakable pieces, each measured by the canvas)
  // and then laid out greedily at any width. Any failure throws; measureLabel then falls back to
  // the estimate for good.

  var PREPARED_LIMIT = 2000;
  var prepared = new Map();
  var pieceWidths = new Map();
  var emojiCorrections = new Map();
  var measureContext = null, contextFont = '';
  var wordSegmenter = null, graphemeSegmenter = null;

  var CLOSING = /^[.,!?:;)\]}%"”’»›…\u0589\u061F\u06D4\u0964\u0965\u104A\u104B、。，．：；！？）］｝〉》」』】〕〗〙〛ヽヾゝゞ々〻ーぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ・‐–—]+$/;
  var OPENING = /^["“‘«‹(\[{¡¿'（［｛〈《「『【〔〖〘〚]+$/;
  var CURRENCY = /^[$€£¥₹₩₽₺₴₦฿¢]+$/;
  var GLUE = /^[\u00A0\u202F\u2060\uFEFF]+$/;
  var CJK = /[\u1100-\u11FF\u2E80-\u9FFF\uAC00-\uD7AF\uF900-\uFAFF\uFF00-\uFFEF]|[\uD840-\uD87F][\uDC00-\uDFFF]/;
  var NUMERIC = /^[0-9:\-\/×,.+–—]+$/;
  var EMOJI = /\p{Extended_Pictographic}/u;

  function fontString(size, weight, monospace) {
    return weight + ' ' + size + 'px ' + (monospace ? CODE_FONT : TEXT_FONT);
  }

  function context2d() {
    if (measureContext) return measureContext;
    var canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
    var ctx = canvas.getContext('2d');
    if (!ctx || typeof ctx.measureText !== 'function') throw new Error('no canvas text metrics');
    measureContext = ctx;
    return ctx;
  }

  function graphemes(text) {
    if (!graphemeSegmenter) graphemeSegmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
    return Array.from(graphemeSegmenter.segment(text), function (s) { return s.segment; });
  }

  // Some browsers' canvases draw colour emoji wider than the page does; measured once per font.
  function emojiCorrection(font, size) {
    if (emojiCorrections.has(font)) return emojiCorrections.get(font);
    var ctx = context2d(), correction = 0;
    if (contextFont !== font) ctx.font = contextFont = font;
    var canvasWidth = ctx.measureText('\uD83D\uDE00').width;
    if (canvasWidth > size + 0.5 && typeof document !== 'undefined' && document.body) {
      var span = document.createElement('span');
      span.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font:' + font;
      span.textContent = '\uD83D\uDE00';
      document.body.appendChild(span);
      var domWidth = span.getBoundingClientRect().width;
      span.remove();
      if (canvasWidth - domWidth > 0.5) correction = canvasWidth - domWidth;
    }
    emojiCorrections.set(font, correction);
    return correction;
  }

  // Latin, Greek and Cyrillic letters, digits, common punctuation and currency: texts whose
  // width is the sum of their characters' advances and of each adjacent pair's kerning. No marks,
  // no emoji, no joining scripts. "ff" starts three-letter ligatures, which pairs do not model.
  var PAIRWISE = /^[\u0020-\u007E\u00A1-\u00A8\u00AA-\u00AC\u00AF-\u024F\u0384-\u03CE\u0400-\u0482\u048A-\u04FF\u1E00-\u1EFF\u2010-\u2027\u2030-\u203B\u20A0-\u20BF]*$/;
  var PAIR_CODES = 0x2100; // every character PAIRWISE admits is below this
  var pairTables = new Map();

  // Every distinct text costs the canvas a fresh shaping run; characters and pairs repeat, so a
  // page of thousands of distinct labels needs only a few hundred canvas calls.
  // Fonts with contextual forms (Inter's raised brackets and dashes beside capitals, "2x3" as a
  // times sign) and the shaper's script runs break the pair model; such texts are measured whole.
  var CONTEXTUAL = /["'()*+\-<=>?[\]^{}~\u00AB\u00BB\u2010-\u201F\u2039\u203A]|[0-9]x[0-9]/;
  var SCRIPTS = [/[A-Za-z\u00C0-\u024F\u1E00-\u1EFF]/, /[\u0384-\u03CE]/, /[\u0400-\u04FF]/];
  function isPairwise(text) {
    if (!PAIRWISE.test(text) || text.indexOf('ff') >= 0 || CONTEXTUAL.test(text)) return false;
    var scripts = 0;
    for (var i = 0; i < SCRIPTS.length; i++) if (SCRIPTS[i].test(text)) scripts++;
    return scripts <= 1;
  }

  function pairwiseWidth(font, text) {
    var table = pairTables.get(font);
    if (!table) {
      table = { advances: new Float64Array(PAIR_CODES).fill(NaN), kerning: new Map() };
      pairTables.set(font, table);
    }
    var ctx = null;
    var measure = function (t) {
      if (!ctx) { ctx = context2d(); if (contextFont !== font) ctx.font = contextFont = font; }
      return ctx.measureText(t).width;
    };
    var w = 0, prev = -1;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i), a = table.advances[c];
      if (a !== a) a = table.advances[c] = measure(text[i]);
      w += a;
      if (prev >= 0) {
        var key = prev * PAIR_CODES + c, k = table.kerning.get(key);
        if (k === undefined) {
          k = measure(text[i - 1] + text[i]) - table.advances[prev] - a;
          table.kerning.set(key, k);
        }
        w += k;
      }
      prev = c;
    }
    return w;
  }

  function measureWidth(font, size, text) {
    if (isPairwise(text)) return pairwiseWidth(font, text);
    var ctx = context2d();
    if (contextFont !== font) ctx.font = contextFont = font;
    var w = ctx.measureText(text).width, correction = EMOJI.test(text) ? emojiCorrection(font, size) : 0;
    if (correction) graphemes(text).forEach(function (g) { if (EMOJI.test(g)) w -= correction; });
    return w;
  }

  function pieceWidth(font, size, text) {
    if (isPairwise(text)) return pairwiseWidth(font, text);
    var table = pieceWidths.get(font);
    if (!table) { table = new Map(); pieceWidths.set(font, table); }
    var w = table.get(text);
    if (w === undefined) { w = measureWidth(font, size, text); table.set(text, w); }
    return w;
  }

  function runKind(ch) {
    if (ch === ' ') return 'space';
    if (ch === '\t') return 'tab';
    if (ch === '\n') return 'hard';
    if (ch === '\u200B') return 'zwsp';
    if (ch === '\u00AD') return 'shy';
    if (GLUE.test(ch)) return 'glue';
    return 'text';
  }

  // A word of letters and digits (a decimal point or comma inside a number) with opening marks
  // before it and closing marks after it is one piece, whatever the segmenter makes of it.
  var PLAIN_WORD = '"?[“‘«‹(\\[{¡¿\']*(?:[A-Za-z0-9\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F\u0391-\u03A9\u03B1-\u03C9\u0400-\u0481\u048A-\u04FF]|[0-9][.,](?=[0-9]))*[.,!?:;)\\]}%"”’»›…‐–—]*';
  var PLAIN_WORDS = new RegExp('^ *(?:' + PLAIN_WORD + '(?: +|$))*$');

  // Pieces of a text of plain words and spaces, found without the segmenter, which is slow.
  function plainPieces(text) {
    // "www." may start a URL, which the segmenter path keeps whole.
    if (!PLAIN_WORDS.test(text) || /www\./i.test(text)) return null;
    var pieces = [];
    for (var start = 0, i = 1; i <= text.length; i++) {
      if (i < text.length && (text.charCodeAt(i) === 32) === (text.charCodeAt(start) === 32)) continue;
      pieces.push({ kind: text.charCodeAt(start) === 32 ? 'space' : 'text', text: text.slice(start, i) });
      start = i;
    }
    return pieces;
  }

  // The segmenter's words split into runs of one kind.
  function rawRuns(text) {
    if (!wordSegmenter) wordSegmenter = new Intl.Segmenter(undefined, { granularity: 'word' });
    var runs = [];
    for (var it = wordSegmenter.segment(text)[Symbol.iterator](), s = it.next(); !s.done; s = it.next()) {
      var seg = s.value.segment, start = 0;
      for (var i = 1; i <= seg.length; i++) {
        if (i < seg.length && runKind(seg[i]) === runKind(seg[start]) && runKind(seg[start]) !== 'hard') continue;
        runs.push({ kind: runKind(seg[start]), text: seg.slice(start, i) });
        start = i;
      }
    }
    return runs;
  }

  function isURLStart(runs, i) {
    var t = runs[i].text;
    if (/^www$/i.test(t) && runs[i + 1] && runs[i + 1].text[0] === '.') return true;
    if (/^www\./i.test(t)) return true;
    return /^[a-z][a-z0-9+.-]*$/i.test(t) && runs[i + 1] && runs[i + 1].text === ':' &&
      runs[i + 2] && runs[i + 2].text === '/' && runs[i + 3] && runs[i + 3].text === '/';
  }

  // Joins runs so that no piece boundary falls where a line must not break.
  function joinPieces(runs) {
    var out = [];
    var prevText = function () { var p = out[out.length - 1]; return p && p.kind === 'text' ? p : null; };
    for (var i = 0; i < runs.length; i++) {
      var r = runs[i];
      if (r.kind === 'text' && isURLStart(runs, i)) {
        var url = '';
        while (i < runs.length && runs[i].kind === 'text') url += runs[i++].text;
        i--;
        var q = url.indexOf('?');
        var whole = q >= 0 && q < url.length - 1 ? [url.slice(0, q + 1), url.slice(q + 1)] : [url];
        whole.forEach(function (t) { out.push({ kind: 'text', text: t }); });
        continue;
      }
      if (r.kind === 'text' && CJK.test(r.text)) {
        graphemes(r.text).forEach(function (g) {
          var p = prevText();
          if (p && (CLOSING.test(g) || p.open)) { p.text += g; p.open = OPENING.test(g); }
          else out.push({ kind: 'text', text: g, open: OPENING.test(g) });
        });
        continue;
      }
      var p = prevText();
      if (r.kind === 'glue') {
        if (p) { p.text += r.text; p.open = true; } else out.push({ kind: 'text', text: r.text, open: true });
        continue;
      }
      if (r.kind !== 'text') { out.push(r); continue; }
      // After text, a straight quote closes; after a space or at the start it opens (below).
      if (p && (p.open || CLOSING.test(r.text) ||
                (NUMERIC.test(r.text) && NUMERIC.test(p.text) && !/-$/.test(p.text)) ||
                (CURRENCY.test(p.text) && /^[0-9]/.test(r.text)))) {
        p.text += r.text;
        p.open = OPENING.test(r.text) && !CLOSING.test(r.text);
        continue;
      }
      out.push({ kind: 'text', text: r.text, open: OPENING.test(r.text) || CURRENCY.test(r.text) });
    }
    // A hyphenated number may break after each hyphen.
    var pieces = [];
    out.forEach(function (piece) {
      if (piece.kind === 'text' && /^[0-9][0-9-]*-[0-9]/.test(piece.text) && NUMERIC.test(piece.text)) {
        piece.text.split(/(?<=-)/).forEach(function (t) { pieces.push({ kind: 'text', text: t }); });
      } else {
        pieces.push({ kind: piece.kind, text: piece.text });
      }
    });
    return pieces;
  }

  // The whole text's width comes first: a label on one line that fits needs no pieces at all.
  function prepareText(text, font, size) {
    if (/[\r\f]/.test(text)) text = text.replace(/\r\n/g, '\n').replace(/[\r\f]/g, '\n');
    var simple = !/[\n\t\u00AD\u200B]/.test(text);
    var ink = text.charCodeAt(text.length - 1) === 32 ? text.replace(/ +$/, '') : text;
    return { text: text, font: font, size: size, whole: simple ? measureWidth(font, size, ink) : -1, pieces: null };
  }

  function piecesOf(p) {
    if (!p.pieces) {
      p.pieces = plainPieces(p.text) || joinPieces(rawRuns(p.text));
      p.pieces.forEach(function (piece) { piece.width = piece.kind === 'text' || piece.kind === 'space' ? pieceWidth(p.font, p.size, piece.text) : 0; });
      p.space = pieceWidth(p.font, p.size, ' ');
      p.hyphen = pieceWidth(p.font, p.size, '-');
    }
    return p.pieces;
  }

  function preparedFor(text, size, weight, monospace) {
    if (typeof Intl === 'undefined' || typeof Intl.Segmenter !== 'function') throw new Error('no word segmenter');
    var font = fontString(size, weight, monospace), key = font + ' ' + text, hit = prepared.get(key);
    if (hit) { prepared.delete(key); prepared.set(key, hit); return hit; }
    hit = prepareText(text, font, size);
    prepared.set(key, hit);
    if (prepared.size > PREPARED_LIMIT) prepared.delete(prepared.keys().next().value);
    return hit;
  }

  var SAFARI = typeof navigator !== 'undefined' && /Safari\//.test(navigator.userAgent || '') &&
    !/Chrome\/|Chromium\/|Android/.test(navigator.userAgent || '');
  var TOLERANCE = SAFARI ? 1 / 64 : 0.005;

  // Greedy layout: [line count, widest line]. Trailing spaces of a line do not count.
  function layoutPrepared(p, maxWidth) {
    if (p.lastMax === maxWidth) return p.lastResult;
    var result = p.whole >= 0 && (maxWidth < 0 || p.whole <= Math.max(1, maxWidth) + TOLERANCE) ? [1, p.whole] : layoutPieces(p, maxWidth);
    p.lastMax = maxWidth;
    p.lastResult = result;
    return result;
  }

  function layoutPieces(p, maxWidth) {
    var limit = maxWidth < 0 ? Infinity : Math.max(1, maxWidth) + TOLERANCE;
    var lines = 0, widest = 0, width = 0, ink = 0, content = false, hyphenAtEnd = false;
    var endLine = function (extra) { widest = Math.max(widest, ink + (extra || 0)); lines++; width = ink = 0; content = false; };
    piecesOf(p).forEach(function (piece) {
      if (piece.kind === 'hard') { endLine(); hyphenAtEnd = false; return; }
      if (piece.kind === 'space') { width += piece.width; return; }
      if (piece.kind === 'zwsp') return;
      if (piece.kind === 'shy') { hyphenAtEnd = true; return; }
      if (piece.kind === 'tab') { width = (Math.floor(width / (8 * p.space)) + 1) * 8 * p.space; ink = width; content = true; return; }
      var shy = hyphenAtEnd;
      hyphenAtEnd = false;
      if (content && width + piece.width > limit) endLine(shy ? p.hyphen : 0);
      if (piece.width > limit) {
        // Wider than a whole line: broken between graphemes, after a hyphen when one fits.
        var widths = [], hyphenAt = -1;
        graphemes(piece.text).forEach(function (g) {
          var w = pieceWidth(p.font, p.size, g), used = widths.reduce(function (a, b) { return a + b; }, 0);
          if ((content || widths.length) && width + used + w > limit) {
            // Break after the last hyphen of this line when there is one, else before this grapheme.
            var keep = hyphenAt > 0 ? hyphenAt : widths.length, carried = widths.slice(keep);
            ink = width + widths.slice(0, keep).reduce(function (a, b) { return a + b; }, 0);
            endLine();
            widths = carried;
            hyphenAt = -1;
          }
          widths.push(w);
          if (g === '-') hyphenAt = widths.length;
        });
        var runWidth = widths.reduce(function (a, b) { return a + b; }, 0);
        width += runWidth;
        ink = width;
        content = true;
        return;
      }
      width += piece.width;
      ink = width;
      content = true;
    });
    endLine();
    return [lines, widest];
  }

  // Results are a few bytes each and a page lays out the same labels on every render, so far
  // more of them are kept than prepared texts; the table is emptied when full.
  var LAID_OUT_LIMIT = 20000;
  var laidOut = new Map(), laidOutCount = 0;

  // [line count, widest line] of a text in a font at a width.
  function measuredLines(text, size, weight, monospace, maxWidth) {
    var style = maxWidth + ' ' + size + ' ' + weight + (monospace ? ' m' : ' p'), table = laidOut.get(style);
    var hit = table && table.get(text);
    if (hit) return hit;
    hit = layoutPrepared(preparedFor(text, size, weight, monospace), maxWidth);
    if (laidOutCount >= LAID_OUT_LIMIT) { laidOut.clear(); laidOutCount = 0; table = null; }
    if (!table) { table = new Map(); laidOut.set(style, table); }
    table.set(text, hit);
    laidOutCount++;
    return hit;
  }

  internal.preparedCacheSize = function () { return prepared.size; };
  internal.joinPieces = function (text) { return (plainPieces(text) || joinPieces(rawRuns(text))).map(function (p) { return p.text; }); };
  internal.segmentedPieces = function (text) { return joinPieces(rawRuns(text)).map(function (p) { return p.text; }); };
  internal.plainPieces = function (text) { var p = plainPieces(text); return p && p.map(function (q) { return q.text; }); };
  internal.canvasWidth = function (text, size) {
    var font = fontString(size, 400, false), ctx = context2d();
    if (contextFont !== font) ctx.font = contextFont = font;
    return [ctx.measureText(text).width, measureWidth(font, size, text)];
  };
