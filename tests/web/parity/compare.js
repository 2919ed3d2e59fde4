// Holds the page's primitives against the image's: shapes and lines by their box, outline,
// fills and strokes; text by its words, place, font and colour. Each difference found is a
// { code, cls, detail } record; `cls` is the page's element class, where there is one.
'use strict';

const near = (a, b, tol) => Math.abs(a - b) <= tol;
const boxNear = (a, b, tol) => a.every((v, i) => near(v, b[i], tol));

function parseColor(c) {
  if (!c) return null;
  const [name, alpha] = c.split('@');
  return { name, alpha: Number(alpha) };
}

function sameColor(a, b) {
  const x = parseColor(a), y = parseColor(b);
  if (!x || !y) return !x && !y;
  if (!near(x.alpha, y.alpha, 0.03)) return false;
  if (x.name[0] === '#' && y.name[0] === '#') {
    const ch = (s, i) => parseInt(s.slice(1 + 2 * i, 3 + 2 * i), 16);
    return [0, 1, 2].every((i) => near(ch(x.name, i), ch(y.name, i), 48));
  }
  return x.name === y.name;
}

// Primitives painted over the same box (a fill, then an outline) count as one.
function grouped(list, kind) {
  const groups = [];
  list.filter((p) => p.k === kind).forEach((p) => {
    const g = groups.find((q) => boxNear(q.box, p.box, 0.5) && near(q.loss, p.loss, 3) && q.cls === (p.cls || q.cls));
    const paint = { fill: p.fill, stroke: p.stroke, width: p.width, dash: p.dash };
    if (g) g.paints.push(paint); else groups.push({ box: p.box, loss: p.loss, cls: p.cls || '', paints: [paint] });
  });
  groups.forEach((g) => {
    g.fills = g.paints.map((p) => p.fill).filter(Boolean);
    g.strokes = g.paints.filter((p) => p.stroke);
  });
  return groups;
}

// The image's text runs joined into lines: runs of one font and colour on one baseline.
function textLines(list) {
  const lines = [];
  list.filter((p) => p.k === 'text').forEach((r) => {
    const font = r.size + '/' + r.weight + '/' + r.italic + '/' + r.fill;
    const line = lines[lines.length - 1];
    if (line && line.font === font && near(line.box[1], r.box[1], 0.5) && near(line.box[0] + line.box[2], r.box[0], 2)) {
      line.text += r.text;
      line.box = [line.box[0], line.box[1], r.box[0] + r.box[2] - line.box[0], line.box[3]];
    } else {
      lines.push({ font, text: r.text, box: r.box.slice(), size: r.size, weight: r.weight, italic: r.italic, fill: r.fill });
    }
  });
  return lines;
}

// Spaces and emoji presentation selectors (which a painted run may drop) are not compared.
const squeeze = (s) => s.replace(/[\s\uFE0F]+/g, '');

// A text shortened with an ellipsis: what is left of it before the ellipsis, else null.
function shortenedPart(text) {
  const t = String(text).trim();
  return t.endsWith('…') ? t.slice(0, -1).trim() : null;
}

// Whether a and b show one text, either or both shortened at a place where a word ends: the
// sides measure with their own font metrics, so each may stop a word earlier or later.
function sameWords(a, b) {
  const x = shortenedPart(a), y = shortenedPart(b);
  const begins = (whole, part) => part.length > 0 && squeeze(whole).startsWith(squeeze(part));
  if (x === null && y === null) return false;
  if (x === null) return begins(a, y);
  if (y === null) return begins(b, x);
  return x.length < y.length ? begins(y, x) : begins(x, y);
}

// The image's lines from the i-th on that hold the words of text, as one block; null when none do.
// A block of mixed runs (strong or emphasised words) spans lines of several fonts.
function blockAt(lines, i, text, used, mixed) {
  const want = squeeze(text);
  let got = '';
  for (let j = i; j < lines.length && !used.has(j); j++) {
    if (j > i && !mixed && lines[j].font !== lines[i].font) return null;
    got += squeeze(lines[j].text);
    if (got === want) {
      const part = lines.slice(i, j + 1), last = lines[j].box;
      return { from: i, to: j, left: Math.min(...part.map((l) => l.box[0])), right: Math.max(...part.map((l) => l.box[0] + l.box[2])),
        y: (lines[i].box[1] + last[1] + last[3]) / 2, size: lines[i].size, weight: lines[i].weight, italic: lines[i].italic, fill: lines[i].fill };
    }
    if (!want.startsWith(got)) return null;
  }
  return null;
}

// The lines from the i-th on (of one font, at most four) as a block when they show text
// shortened otherwise; null when they do not.
function shortenedBlockAt(lines, i, text, used) {
  let joined = '';
  for (let j = i; j < lines.length && j < i + 4 && !used.has(j) && lines[j].font === lines[i].font; j++) {
    joined += (j > i ? ' ' : '') + lines[j].text;
    if (!sameWords(text, joined)) continue;
    const part = lines.slice(i, j + 1), last = lines[j].box;
    return { from: i, to: j, left: Math.min(...part.map((l) => l.box[0])), right: Math.max(...part.map((l) => l.box[0] + l.box[2])),
      y: (lines[i].box[1] + last[1] + last[3]) / 2, size: lines[i].size, weight: lines[i].weight, italic: lines[i].italic, fill: lines[i].fill,
      shortened: true };
  }
  return null;
}

// Texts cut short between the letters of a word: each shortened text against the whole texts it
// begins, one difference per text; a text no whole begins is not judged.
function cutMidWord(texts, wholes, side, diffs) {
  texts.forEach((text) => {
    const part = shortenedPart(text);
    if (!part) return;
    const longer = wholes.filter((w) => w.length > part.length && w.startsWith(part));
    if (longer.length && !longer.some((w) => /[\s.\/:-]/.test(w.charAt(part.length))))
      diffs.push({ code: 'text cut mid-word', cls: '', detail: side + ' ' + JSON.stringify(text) + ' of ' + JSON.stringify(longer[0]) });
  });
}

function describe(box) { return '[' + box.map((v) => Math.round(v)).join(', ') + ']'; }

function compareShapes(kind, page, image, diffs) {
  const theirs = grouped(image, kind), used = new Set();
  grouped(page, kind).forEach((p) => {
    let best = -1, bestD = Infinity;
    theirs.forEach((q, i) => {
      if (used.has(i) || !boxNear(p.box, q.box, 2)) return;
      const d = p.box.reduce((s, v, k) => s + Math.abs(v - q.box[k]), 0) + Math.abs(p.loss - q.loss) / 10;
      if (d < bestD) { bestD = d; best = i; }
    });
    let sized = false;
    if (best < 0) {
      // A box sized by its text: centred alike, as wide as each side measures the text.
      const centre = (b) => [b[0] + b[2] / 2, b[1] + b[3] / 2];
      best = theirs.findIndex((q, i) => !used.has(i) && centre(p.box).every((v, k) => near(v, centre(q.box)[k], 2.5)) &&
        near(p.box[2], q.box[2], Math.max(6, 0.25 * p.box[2])) && near(p.box[3], q.box[3], 3));
      sized = best >= 0;
    }
    if (best < 0) {
      diffs.push({ code: kind + ' only on the page', cls: p.cls, box: p.box, detail: describe(p.box) + ' ' + p.fills.concat(p.strokes.map((x) => x.stroke)).join('+') });
      return;
    }
    used.add(best);
    const q = theirs[best];
    if (sized) diffs.push({ code: 'text-sized box', cls: p.cls, detail: describe(p.box) + ' vs ' + describe(q.box) });
    if (kind === 'shape' && !sized && !near(p.loss, q.loss, Math.max(2, 0.03 * Math.max(p.loss, q.loss))))
      diffs.push({ code: 'outline', cls: p.cls, box: p.box, detail: describe(p.box) + ' corners ' + p.loss + ' vs ' + q.loss });
    const unmatched = (a, b) => a.filter((x) => !b.some((y) => sameColor(x, y)));
    const fills = unmatched(p.fills, q.fills).concat(unmatched(q.fills, p.fills));
    if (fills.length) diffs.push({ code: 'fill', cls: p.cls, detail: describe(p.box) + ' ' + p.fills.join('+') + ' vs ' + q.fills.join('+') });
    const strokeText = (s) => s.stroke + ' ' + s.width + (s.dash.length ? ' dash ' + s.dash.join(' ') : '');
    const sameStroke = (x, y) => sameColor(x.stroke, y.stroke) && near(x.width, y.width, 0.05) &&
      x.dash.length === y.dash.length && x.dash.every((v, i) => near(v, y.dash[i], 0.1));
    if (p.strokes.some((x) => !q.strokes.some((y) => sameStroke(x, y))) || q.strokes.some((y) => !p.strokes.some((x) => sameStroke(x, y))))
      diffs.push({ code: 'stroke', cls: p.cls, detail: describe(p.box) + ' ' + p.strokes.map(strokeText).join('+') + ' vs ' + q.strokes.map(strokeText).join('+') });
  });
  theirs.forEach((q, i) => {
    if (!used.has(i)) diffs.push({ code: kind + ' only in the image', cls: '', box: q.box, detail: describe(q.box) + ' ' + q.fills.concat(q.strokes.map((x) => x.stroke)).join('+') });
  });
}

function compareText(page, image, diffs) {
  const lines = textLines(image), used = new Set();
  page.filter((p) => p.k === 'text' && squeeze(p.text)).forEach((p) => {
    const xOf = (q) => (p.anchor === 'middle' ? (q.left + q.right) / 2 : p.anchor === 'end' ? q.right : q.left);
    let q = null, bestD = Infinity;
    const mixed = (p.runs || []).length > 1;
    const nearest = (find) => lines.forEach((l, i) => {
      const b = used.has(i) ? null : find(i);
      if (!b) return;
      const d = Math.abs(xOf(b) - p.x) + Math.abs(b.y - p.y);
      if (d < bestD) { bestD = d; q = b; }
    });
    nearest((i) => blockAt(lines, i, p.text, used, mixed));
    if (!q) nearest((i) => shortenedBlockAt(lines, i, p.text, used));
    if (!q) { diffs.push({ code: 'text only on the page', cls: p.cls, detail: JSON.stringify(p.text) }); return; }
    for (let i = q.from; i <= q.to; i++) used.add(i);
    if (q.shortened) diffs.push({ code: 'text shortened otherwise', cls: p.cls, detail: JSON.stringify(p.text) + ' vs ' + JSON.stringify(lines.slice(q.from, q.to + 1).map((l) => l.text).join(' ')) });
    if (p.rotated) return;
    const x = xOf(q), what = JSON.stringify(p.text);
    if (!near(x, p.x, 3) || !near(q.y, p.y, 3))
      diffs.push({ code: 'text place', cls: p.cls, detail: what + ' at ' + p.anchor + ' ' + p.x + ', ' + p.y + ' vs ' + Math.round(x) + ', ' + Math.round(q.y) });
    if (mixed) {
      // Content and weight run by run: strong words bold in both, no marks drawn in either.
      const theirs = [];
      lines.slice(q.from, q.to + 1).forEach((l) => {
        const last = theirs[theirs.length - 1], text = squeeze(l.text);
        if (last && last.weight === l.weight && last.italic === l.italic) last.text += text;
        else if (text) theirs.push({ text, weight: l.weight, italic: l.italic });
      });
      const show = (runs) => runs.map((r) => r.weight + (r.italic ? 'i' : '') + ':' + r.text).join(' ');
      if (show(theirs) !== show(p.runs)) diffs.push({ code: 'text runs', cls: p.cls, detail: show(p.runs) + ' vs ' + show(theirs) });
    } else if (!near(q.size, p.size, 0.3) || q.weight !== p.weight || q.italic !== p.italic)
      diffs.push({ code: 'font', cls: p.cls, detail: what + ' ' + [p.size, p.weight, p.italic] + ' vs ' + [q.size, q.weight, q.italic] });
    if (!sameColor(p.fill, q.fill)) diffs.push({ code: 'text colour', cls: p.cls, detail: what + ' ' + p.fill + ' vs ' + q.fill });
  });
  lines.forEach((l, i) => { if (!used.has(i) && squeeze(l.text)) diffs.push({ code: 'text only in the image', cls: '', detail: JSON.stringify(l.text) }); });
}

// A filled bar a point thin is a rule: the image fills what the page strokes.
function rulesAsLines(list) {
  return list.map((p) => {
    if (p.k !== 'shape' || p.stroke || !p.fill || Math.min(p.box[2], p.box[3]) > 1.5) return p;
    const across = p.box[3] <= p.box[2];
    const box = across ? [p.box[0], p.box[1] + p.box[3] / 2, p.box[2], 0] : [p.box[0] + p.box[2] / 2, p.box[1], 0, p.box[3]];
    return { k: 'line', box, loss: 0, fill: '', stroke: p.fill, width: Math.min(p.box[2], p.box[3]), dash: [], cls: p.cls };
  });
}

// wholes: the texts of the diagram as written, which shortened texts are held against.
function compareLists(page, image, wholes = []) {
  const diffs = [];
  image = rulesAsLines(image);
  compareShapes('shape', page, image, diffs);
  compareShapes('line', page, image, diffs);
  compareText(page, image, diffs);
  cutMidWord(page.filter((p) => p.k === 'text').map((p) => p.text), wholes, 'page', diffs);
  cutMidWord(textLines(image).map((l) => l.text), wholes, 'image', diffs);
  return diffs;
}

module.exports = { compareLists };
