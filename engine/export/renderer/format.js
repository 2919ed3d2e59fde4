  // ---- numbers, escaping and element helpers ----

  // Attribute numbers: two decimals, halves towards +infinity, never "-0" or "NaN".
  function fmt(value) {
    var v = Number(value);
    if (!isFinite(v)) return '0';
    var r = Math.floor(v * 100 + 0.5) / 100;
    if (r === 0) return '0';
    return String(r);
  }

  function escapeHTML(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // For attribute values, which may be quoted either way.
  function escapeAttr(text) {
    return escapeHTML(text).replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  function num(value, fallback) {
    var v = Number(value);
    return isFinite(v) ? v : (fallback === undefined ? 0 : fallback);
  }

  // A rectangle [[x, y], [w, h]]; absent parts count as zero.
  function rectOf(r) {
    var o = (r && r[0]) || [], s = (r && r[1]) || [];
    return { x: num(o[0]), y: num(o[1]), w: num(s[0]), h: num(s[1]) };
  }

  function pointOf(p) {
    return p ? { x: num(p[0]), y: num(p[1]) } : null;
  }

  // An SVG element; numeric attribute values go through the number format.
  function svg(tag, attrs) {
    var node = document.createElementNS(SVG_NS, tag);
    if (attrs) {
      for (var k in attrs) {
        var v = attrs[k];
        if (v === undefined || v === null) continue;
        node.setAttribute(k, typeof v === 'number' ? fmt(v) : String(v));
      }
    }
    return node;
  }

  function html(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  internal.fmt = fmt;
  internal.escapeHTML = escapeHTML;
  internal.escapeAttr = escapeAttr;
