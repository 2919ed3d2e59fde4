  // ---- text measurement ----
  // Until the line-breaking text module sits behind it, measurement is the character estimate,
  // which is the same in every browser and in node.

  var TEXT_FONT = '-apple-system, BlinkMacSystemFont, "SF Pro Text", "SF Pro Display", system-ui, "Segoe UI", Roboto, sans-serif';
  var CODE_FONT = 'ui-monospace, "SF Mono", Menlo, Monaco, "Cascadia Mono", "Roboto Mono", monospace';

  function chars(text) { return Array.from(text).length; }

  // [width, height] of a label; a negative maxWidth means no limit.
  function measureLabel(text, size, weight, monospace, maxWidth) {
    size = num(size, 13);
    var lineHeight = Math.ceil(size * 1.3);
    var cw = size * (monospace ? 0.6 : 0.55);
    var lines = String(text === undefined || text === null ? '' : text).split('\n');
    var limit = maxWidth === undefined || maxWidth === null || num(maxWidth, -1) < 0 ? -1 : Math.max(1, num(maxWidth));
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

  function truncateToWidth(text, width, size, weight, monospace) {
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

  internal.measureLabel = measureLabel;
  internal.truncateToWidth = truncateToWidth;
