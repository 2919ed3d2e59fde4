// The primitives the page draws for one laid-out diagram: the bundle builds its SVG against a
// small stand-in document, and the tree is read back as shapes, lines and text blocks in
// diagram points, each colour named by its role.
'use strict';
const fs = require('node:fs');
const vm = require('node:vm');

class Element {
  constructor(tag) { this.tag = tag; this.attrs = {}; this.children = []; this.style = {}; this.text = null; }
  setAttribute(k, v) { this.attrs[k] = String(v); }
  setAttributeNS(ns, k, v) { this.attrs[k] = String(v); }
  getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
  removeAttribute(k) { delete this.attrs[k]; }
  appendChild(c) { this.children.push(c); return c; }
  insertBefore(c, ref) { const i = this.children.indexOf(ref); this.children.splice(i < 0 ? this.children.length : i, 0, c); return c; }
  addEventListener() {}
  set textContent(t) { this.children = []; this.text = String(t); }
  // Children appended after the text was set follow it, as in a document.
  get textContent() { return (this.text || '') + this.children.map((c) => c.textContent).join(''); }
  set className(v) { this.attrs.class = v; }
}

const fakeDocument = {
  createElementNS: (ns, tag) => new Element(tag),
  createElement: (tag) => new Element(tag),
  createTextNode: (t) => { const n = new Element('#text'); n.text = String(t); return n; },
};

function loadPageBundle(path) {
  const context = vm.createContext({ document: fakeDocument, TextEncoder, TextDecoder });
  vm.runInContext(fs.readFileSync(path, 'utf8') + '\nthis.TarloBundle = TarloBundle;', context, { filename: path });
  return context.TarloBundle;
}

// Colour roles as the image names them (dark appearance); null when the value names none.
const ROLE_VARS = { text: 'text', secondary: 'secondary', edge: 'edge', bg: 'bg', card: 'surface', 'node-fill': 'surface',
  window: 'window', accent: 'blue', gray: 'gray', grey: 'gray' };
const PALETTE = ['red', 'orange', 'yellow', 'green', 'mint', 'teal', 'cyan', 'blue', 'indigo', 'purple', 'pink', 'brown'];

function role(value, alpha) {
  if (value === undefined || value === null) return null;
  let v = String(value).trim();
  if (!v || v === 'none' || v === 'transparent') return null;
  let m;
  if ((m = /^color-mix\(in srgb, (.*) ([0-9.]+)%, transparent\)$/.exec(v))) return role(m[1], alpha * Number(m[2]) / 100);
  if ((m = /^rgba\(var\(--tq-(secondary|accent)-rgb\), ([0-9.]+)\)$/.exec(v))) {
    return (m[1] === 'accent' ? 'blue' : 'secondary') + '@' + round(alpha * Number(m[2]));
  }
  if (v === 'var(--tq-node-stroke)') return 'secondary@' + round(alpha * 0.55);
  if (v === 'var(--tq-note-fill)') return 'yellow@' + round(alpha * 0.16);
  if (v === 'var(--tq-mind-root-stroke)') return 'secondary@' + round(alpha * 0.65);
  if (v === 'var(--tq-note-stroke)') return 'yellow@' + round(alpha * 0.5);
  if ((m = /^var\(--tq-([a-z-]+?)(?:-\d+)?(?:, (.*))?\)$/.exec(v))) {
    const name = m[1];
    if (ROLE_VARS[name]) return ROLE_VARS[name] + '@' + round(alpha);
    if (PALETTE.includes(name)) return name + '@' + round(alpha);
    if (m[2]) return role(m[2], alpha);
    return null;
  }
  if ((m = /^#([0-9a-f]{6})$/i.exec(v))) return '#' + m[1].toLowerCase() + '@' + round(alpha);
  if ((m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(v))) return '#' + (m[1] + m[1] + m[2] + m[2] + m[3] + m[3]).toLowerCase() + '@' + round(alpha);
  if (v === 'black') return '#000000@' + round(alpha);
  if (v === 'white') return '#ffffff@' + round(alpha);
  return null;
}

function round(v) { return Math.round(v * 100) / 100; }
const num = (v, d = 0) => (v === undefined || v === null || v === '' || !isFinite(Number(v)) ? d : Number(v));

// A path's points, curves and arcs flattened; one polygon per subpath.
function flatten(d) {
  const tokens = String(d).match(/[MLHVCQAZ]|-?[0-9]*\.?[0-9]+(?:e-?\d+)?/gi) || [];
  const out = [];
  let i = 0, cmd = '', x = 0, y = 0, sx = 0, sy = 0, current = null;
  const next = () => Number(tokens[i++]);
  const closed = [];
  while (i < tokens.length) {
    if (/[A-Z]/i.test(tokens[i])) cmd = tokens[i++];
    switch (cmd) {
      case 'M': x = next(); y = next(); sx = x; sy = y; current = [[x, y]]; out.push(current); closed.push(false); cmd = 'L'; break;
      case 'L': x = next(); y = next(); current.push([x, y]); break;
      case 'H': x = next(); current.push([x, y]); break;
      case 'V': y = next(); current.push([x, y]); break;
      case 'C': {
        const c = [next(), next(), next(), next(), next(), next()];
        for (let t = 1; t <= 16; t++) {
          const s = t / 16, u = 1 - s;
          current.push([u * u * u * x + 3 * u * u * s * c[0] + 3 * u * s * s * c[2] + s * s * s * c[4],
            u * u * u * y + 3 * u * u * s * c[1] + 3 * u * s * s * c[3] + s * s * s * c[5]]);
        }
        x = c[4]; y = c[5];
        break;
      }
      case 'Q': {
        const c = [next(), next(), next(), next()];
        for (let t = 1; t <= 16; t++) {
          const s = t / 16, u = 1 - s;
          current.push([u * u * x + 2 * u * s * c[0] + s * s * c[2], u * u * y + 2 * u * s * c[1] + s * s * c[3]]);
        }
        x = c[2]; y = c[3];
        break;
      }
      case 'A': {
        const r = next(); next(); next(); next(); const sweep = next(); const ex = next(), ey = next();
        // Quarter-circle corners only: the centre lies off the chord's midpoint by the sweep side.
        const mx = (x + ex) / 2, my = (y + ey) / 2, dx = ex - x, dy = ey - y, len = Math.hypot(dx, dy) || 1;
        const h = Math.sqrt(Math.max(0, r * r - (len / 2) * (len / 2))), sgn = sweep ? 1 : -1;
        const cx = mx - sgn * h * dy / len, cy = my + sgn * h * dx / len;
        let a0 = Math.atan2(y - cy, x - cx), a1 = Math.atan2(ey - cy, ex - cx);
        if (sweep && a1 < a0) a1 += 2 * Math.PI;
        if (!sweep && a1 > a0) a1 -= 2 * Math.PI;
        for (let t = 1; t <= 8; t++) { const a = a0 + (a1 - a0) * t / 8; current.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]); }
        x = ex; y = ey;
        break;
      }
      case 'Z': case 'z': x = sx; y = sy; closed[closed.length - 1] = true; cmd = ''; break;
      default: i++;
    }
  }
  return { polygons: out, closed };
}

function area(points) {
  let twice = 0;
  for (let i = 0; i < points.length; i++) {
    const a = points[i], b = points[(i + 1) % points.length];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return Math.abs(twice) / 2;
}

function boxOf(points) {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  points.forEach(([x, y]) => { x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y); });
  return [x0, y0, x1 - x0, y1 - y0];
}

// Paint inherited from the enclosing groups, as SVG does.
function paintOf(el, inherited) {
  const get = (k) => (el.attrs[k] !== undefined ? el.attrs[k] : inherited[k]);
  return { fill: get('fill'), stroke: get('stroke'), 'stroke-width': get('stroke-width'), 'stroke-dasharray': get('stroke-dasharray'),
    'fill-opacity': get('fill-opacity'), opacity: num(inherited.opacity, 1) * num(el.attrs.opacity, 1), dx: inherited.dx, dy: inherited.dy,
    cls: el.attrs.class || inherited.cls };
}

function primitive(kind, el, paint, box, loss, fills) {
  const fill = fills ? role(paint.fill === undefined ? 'black' : paint.fill, paint.opacity * num(paint['fill-opacity'], 1)) : null;
  const stroke = role(paint.stroke, paint.opacity);
  const width = stroke ? num(paint['stroke-width'], 1) : 0;
  const dash = stroke && paint['stroke-dasharray'] ? String(paint['stroke-dasharray']).split(/[ ,]+/).filter(Boolean).map(Number) : [];
  if (!fill && !stroke) return null;
  return { k: kind, box: box.map(round), loss: round(loss), fill: fill || '', stroke: stroke || '', width, dash, cls: paint.cls || '' };
}

// The runs of a text element in reading order: words of one weight and slant each, adjacent
// runs alike joined, spaces dropped.
function textRuns(el, weight, italic, out) {
  const a = el.attrs || {};
  const w = num(a['font-weight'], weight), it = a['font-style'] ? a['font-style'] === 'italic' : italic;
  const text = (el.text || '').replace(/\s+/g, ''), last = out[out.length - 1];
  if (text && last && last.weight === w && last.italic === it) last.text += text;
  else if (text) out.push({ text, weight: w, italic: it });
  el.children.forEach((c) => textRuns(c, w, it, out));
  return out;
}

// Each text element is one block: its words, where its middle sits, its font and colour.
function textBlock(el, paint) {
  const lines = el.children.length ? el.children.map((c) => c.textContent) : [el.text || ''];
  const size = num(el.attrs['font-size'], 13), anchor = el.attrs['text-anchor'] || 'start';
  const first = el.children[0];
  const firstDy = first && first.attrs && first.attrs.dy ? parseFloat(first.attrs.dy) : 0;
  const lineHeight = el.children[1] && el.children[1].attrs.dy ? parseFloat(el.children[1].attrs.dy) : 0;
  // The middle of the block, from the first line's centre and the line height.
  const y = num(el.attrs.y) + (firstDy + (lines.length - 1) * lineHeight / 2) * size;
  return { k: 'text', text: lines.join(' ').replace(/\s+/g, ' ').trim(), x: round(num(el.attrs.x) + num(paint.dx)), y: round(y + num(paint.dy)),
    anchor: el.attrs.direction === 'rtl' ? ({ start: 'end', end: 'start' }[anchor] || anchor) : anchor,
    size, weight: num(el.attrs['font-weight'], 400), italic: el.attrs['font-style'] === 'italic',
    fill: role(el.attrs.fill, paint.opacity) || '', rotated: !!el.attrs.transform, cls: paint.cls || '',
    runs: textRuns(el, num(el.attrs['font-weight'], 400), el.attrs['font-style'] === 'italic', []) };
}

function walk(el, inherited, out) {
  if (el.tag === 'defs' || el.tag === 'clipPath' || el.tag === '#text') return;
  const paint = paintOf(el, inherited);
  const a = el.attrs;
  let m;
  if (a.transform && (m = /^translate\(([-0-9.]+)[ ,]+([-0-9.]+)\)$/.exec(a.transform))) {
    paint.dx = num(inherited.dx) + Number(m[1]);
    paint.dy = num(inherited.dy) + Number(m[2]);
  }
  const dx = num(paint.dx), dy = num(paint.dy);
  const push = (p) => { if (p) out.push(p); };
  switch (el.tag) {
    case 'rect': {
      const w = num(a.width), h = num(a.height), r = Math.min(num(a.rx, num(a.ry)), w / 2, h / 2);
      push(primitive('shape', el, paint, [num(a.x) + dx, num(a.y) + dy, w, h], (4 - Math.PI) * r * r, true));
      return;
    }
    case 'circle': {
      const r = num(a.r);
      push(primitive('shape', el, paint, [num(a.cx) - r + dx, num(a.cy) - r + dy, 2 * r, 2 * r], (4 - Math.PI) * r * r, true));
      return;
    }
    case 'ellipse': {
      const rx = num(a.rx), ry = num(a.ry);
      push(primitive('shape', el, paint, [num(a.cx) - rx + dx, num(a.cy) - ry + dy, 2 * rx, 2 * ry], (4 - Math.PI) * rx * ry, true));
      return;
    }
    case 'polygon': case 'polyline': {
      const pts = String(a.points || '').trim().split(/\s+/).map((p) => p.split(',').map(Number)).map(([x, y]) => [x + dx, y + dy]);
      const box = boxOf(pts), shape = el.tag === 'polygon';
      push(primitive(shape ? 'shape' : 'line', el, paint, box, shape ? box[2] * box[3] - area(pts) : 0, shape));
      return;
    }
    case 'line':
      push(primitive('line', el, paint, boxOf([[num(a.x1) + dx, num(a.y1) + dy], [num(a.x2) + dx, num(a.y2) + dy]]), 0, false));
      return;
    case 'path': {
      const f = flatten(a.d);
      const pts = [].concat(...f.polygons).map(([x, y]) => [x + dx, y + dy]);
      if (!pts.length) return;
      const box = boxOf(pts), fills = paint.fill !== 'none' && paint.fill !== undefined;
      const shape = fills || f.closed.some(Boolean);
      const covered = f.polygons.reduce((s, p) => s + area(p), 0);
      push(primitive(shape ? 'shape' : 'line', el, paint, box, shape ? box[2] * box[3] - covered : 0, fills));
      return;
    }
    case 'text':
      out.push(textBlock(el, paint));
      return;
    case 'image': case 'foreignObject':
      out.push({ k: 'image', box: [num(a.x) + dx, num(a.y) + dy, num(a.width), num(a.height)].map(round), cls: paint.cls || '' });
      return;
    default:
      el.children.forEach((c) => walk(c, paint, out));
  }
}

function pageList(bundle, layout, diagram) {
  const root = bundle.renderDiagram(layout, diagram);
  const out = [];
  walk(root, { opacity: 1 }, out);
  return out;
}

module.exports = { loadPageBundle, pageList, role, flatten };
