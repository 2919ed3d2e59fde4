  // ---- text measurement ----
  // The text module measures with the browser's metrics; without a document (node), or once it
  // has failed, the character estimate stands in, the same everywhere.

  // The layout measures with the system font, Inter where there is none (Linux): a page that fell
  // to another sans would wrap and overflow the laid-out boxes.
  var TEXT_FONT = '-apple-system, BlinkMacSystemFont, "SF Pro Text", "SF Pro Display", Inter, system-ui, "Segoe UI", Roboto, sans-serif';
  var CODE_FONT = 'ui-monospace, "SF Mono", Menlo, Monaco, "Cascadia Mono", "Roboto Mono", monospace';

  function chars(text) { return Array.from(text).length; }

  var textModuleUsable = true;

  // [width, height] of a label; a negative maxWidth means no limit.
  function measureLabel(text, size, weight, monospace, maxWidth) {
    size = num(size, 13);
    var lineHeight = Math.ceil(size * 1.3);
    var str = String(text === undefined || text === null ? '' : text);
    var max = maxWidth === undefined || maxWidth === null ? -1 : num(maxWidth, -1);
    if (textModuleUsable && hasDocument) {
      try {
        var laid = measuredLines(str, size, num(weight, 400), !!monospace, max);
        return [max < 0 ? laid[1] : Math.min(laid[1], Math.max(1, max)), Math.max(1, laid[0]) * lineHeight];
      } catch (e) {
        textModuleUsable = false;
      }
    }
    return estimateLabel(str, size, lineHeight, monospace, max);
  }

  function estimateLabel(text, size, lineHeight, monospace, maxWidth) {
    var cw = size * (monospace ? 0.6 : 0.55);
    var lines = text.split('\n');
    var limit = maxWidth < 0 ? -1 : Math.max(1, maxWidth);
    if (limit < 0) {
      var longest = 0;
      lines.forEach(function (l) { longest = Math.max(longest, chars(l)); });
      return [longest * cw, lines.length * lineHeight];
    }
    var count = 0, widest = 0;
    lines.forEach(function (line) {
      var width = 0;
      count++;
      line.split(' ').forEach(function (word) {
        var w = (chars(word) + 1) * cw;
        if (width > 0 && width + w > limit) {
          widest = Math.max(widest, width);
          count++;
          width = 0;
        }
        width += w;
      });
      widest = Math.max(widest, width);
    });
    return [Math.min(widest, limit), Math.max(1, count) * lineHeight];
  }

  // text cut between characters with an ellipsis where wider than width.
  function truncateChars(text, width, size, weight, monospace) {
    size = size === undefined ? 12.5 : size;
    text = String(text);
    if (width <= 0) return '';
    var fits = function (t) { return measureLabel(t, size, weight || 400, !!monospace, -1)[0] <= width; };
    if (fits(text)) return text;
    var points = Array.from(text), lo = 0, hi = points.length;
    while (lo < hi) {
      var mid = Math.ceil((lo + hi) / 2);
      if (fits(points.slice(0, mid).join('') + '…')) lo = mid; else hi = mid - 1;
    }
    return lo === 0 ? '…' : points.slice(0, lo).join('').replace(/\s+$/, '') + '…';
  }

  // text cut after its last whole word that fits width, with an ellipsis, as the image cuts it;
  // null when not even the first word fits. Words end at spaces and before the dots, slashes,
  // colons and hyphens of a dotted or joined name.
  var WORD_END = /[ .\/:-]/;
  function wholeWordsThatFit(text, width, size, weight, monospace) {
    var fits = function (t) { return measureLabel(t, size, weight || 400, !!monospace, -1)[0] <= width; };
    var ends = [];
    for (var at = 1; at < text.length; at++)
      if (WORD_END.test(text.charAt(at)) && !WORD_END.test(text.charAt(at - 1)) && text.slice(0, at).trim()) ends.push(at);
    var words = function (k) { return text.slice(0, ends[k]).replace(/\s+$/, '') + '…'; };
    var lo = 0, hi = ends.length;
    while (lo < hi) {
      var mid = Math.ceil((lo + hi) / 2);
      if (fits(words(mid - 1))) lo = mid; else hi = mid - 1;
    }
    return lo > 0 ? words(lo - 1) : null;
  }

  // text as it fits width: whole, else its whole words that fit; a first word too wide is cut
  // between its characters.
  function truncateToWidth(text, width, size, weight, monospace) {
    size = size === undefined ? 12.5 : size;
    text = String(text);
    if (width <= 0) return '';
    if (measureLabel(text, size, weight || 400, !!monospace, -1)[0] <= width) return text;
    var words = wholeWordsThatFit(text, width, size, weight, monospace);
    if (words !== null) return words;
    var first = text.search(/.[ .\/:-]/);
    return truncateChars(text.slice(0, first < 0 ? text.length : first + 1) + ' …', width, size, weight, monospace);
  }
  internal.wholeWordsThatFit = wholeWordsThatFit;
  internal.measureLabel = measureLabel;
  internal.estimateLabel = function (text, size, weight, monospace, maxWidth) {
    size = num(size, 13);
    return estimateLabel(String(text), size, Math.ceil(size * 1.3), monospace, num(maxWidth, -1));
  };
  internal.truncateToWidth = truncateToWidth;
