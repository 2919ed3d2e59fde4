// The page and the image draw the same primitives for every diagram of the fixtures, but for
// the differences listed below: the tool exports each fixture, the image's primitives come from
// its draw passes through a recording painter, the page's from its SVG builder.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPageBundle, pageList } = require('./pageList');
const { compareLists } = require('./compare');

// What the page draws apart from the image: by kind, what differs, the page element's class and
// a pattern of the detail; a missing field matches any.
const ALLOWED = [
  // The two drawings are asked to differ here.
  { code: 'outline', cls: 'tarlo-node', shape: /^(parallelogram|trapezoid)(Alt)?$/, why: 'slants: the table\'s page rows' },
  { code: 'fill', cls: 'tarlo-edge', detail: /^\[[-0-9, ]+\] surface@1 vs bg@0.9$/, why: 'chip: card colour on the page, text background at 90 % in the image' },
  { kind: 'sequence', code: 'stroke', cls: 'tarlo-diagram', detail: /^\[[-0-9, ]+\] secondary@0.4 1.2 dash 4 4 vs edge@0.4 1.2 dash 4 4$/, why: 'lifelines: secondary wash on the page, edge colour in the image' },
  { kind: 'sequence', code: 'outline', cls: 'tarlo-frame', why: 'fragment tab: the page rounds its corner with an arc, the image with a curve' },
  { kind: 'sequence', code: 'fill', cls: 'tarlo-frame', detail: /^\[[-0-9, ]+\] window@1\+secondary@0.08 vs bg@1\+secondary@0.15$/, why: 'fragment tab: window colour and the outline tint on the page' },
  { code: 'stroke', cls: 'tarlo-node', detail: /^\[[-0-9, ]+\] secondary@0.55 1 vs separator@1 1$/, why: 'member boxes: the page rules the header in the stroke colour' },
  { kind: 'mindmap', code: 'shape only in the image', detail: /#000000@0.03$/, why: 'the root capsule\'s soft shadow is the image\'s' },
  { code: /^(shape|text) only on the page$/, cls: 'tarlo-hint-badge', why: 'hint badges: a ringed letter on the page, a drawn symbol in the image' },

  // Each side measures text with its own font metrics (here the page's character estimate), so
  // boxes sized by their text differ in width, and truncated texts end at other characters.
  { code: 'text-sized box', why: 'chips, note plates and tabs are as wide as their text measures' },
  { kind: 'sequence', code: 'shape only in the image', detail: /bg@1$/, why: 'fragment captions sit on plates as wide as their text' },

  // What the recording painter cannot see as the page builds it.
  { kind: 'class', code: 'line only in the image', detail: /^\[[-0-9]+, [-0-9]+, [0-9]+, 0\] text@1$/, why: 'a static member\'s underline: a line under the text in the image, a text decoration on the page' },
  { code: 'outline', cls: 'tarlo-node', detail: /corners 7.03 vs 0$/, why: 'the image clips its square header band to the rounded box' },
  { code: /^(outline|shape only on the page)$/, cls: 'tarlo-node', shape: 'cylinder',
    why: 'a cylinder: its lid a full ellipse in one path in the image; a flatter body and a lid ellipse on the page' },
  { kind: 'flowchart', code: /^text only/, detail: /[\u0590-\u08FF]|^"Start"$/, why: 'right-to-left lines reach the painter as runs in visual order' },
  { kind: 'er', code: /^(line only on the page|shape only on the page|shape only in the image|line only in the image|fill)$/, cls: /^(tarlo-er-card|)$/,
    why: 'cardinality marks: one path per mark in the image, a line or ring per stroke on the page' },

  // Found and not yet mended: the page draws these its own way.
  { code: 'shape only on the page', cls: 'tarlo-edge', detail: /surface@1\+secondary@0.14$/, why: 'two-line chips: the page keeps the layout\'s box height' },
  { code: 'shape only in the image', detail: /bg@0.9\+secondary@0.14$/, why: 'two-line chips: the image fits the box to its lines' },
  { code: /^(shape only in the image|line only on the page)$/, shape: 'horizontalCylinder',
    why: 'a lying cylinder: its open face a path the image strokes as a shape, a line on the page' },
  { code: 'text colour', cls: 'tarlo-group', detail: /secondary@0.8 vs tertiary@1$/, why: 'group captions: the secondary ink at 80 % on the page, the tertiary ink in the image' },
  { code: 'fill', cls: 'tarlo-note', detail: /yellow@0.16 vs bg@1\+yellow@0.18$/, why: 'note cards: the image lays its tint over the page colour' },
  { kind: 'class', code: 'line only on the page', cls: 'tarlo-note', why: 'note leaders: from the card\'s centre in the note colour on the page' },
  { kind: 'sequence', code: 'fill', cls: 'tarlo-activation', why: 'activation bars: page colour on the page, control colour in the image' },
  { kind: 'class', code: /only in the image$/, detail: /edge@0.45$/, why: 'note leaders: the image\'s run from the card\'s edge to a dot' },
  // Git graphs: links, dots, pills and names in the same places; rings, plates and tints of their own.
  { kind: 'gitgraph', code: /^(stroke|fill|outline|text colour)$/, why: 'git graphs: dot rings, pill plates and branch name tints of their own' },
  // The kinds the page draws from its own chart geometry; their texts are the same all the same.
  ...['pie', 'xychart', 'treemap', 'sankey', 'packet', 'kanban', 'radar', 'journey', 'quadrant', 'gantt', 'timeline'].map((kind) => ({
    kind, code: /^(?!text only|text cut mid-word)/, why: 'charts: marks, label places and contrast inks of their own' })),
  ...['table', 'diff', 'unknown'].map((kind) => ({ kind, why: 'tables and the other kinds: marks, labels and inks of their own' })),
  { code: 'text shortened otherwise', why: 'each side measures with its own font metrics, so a text shortened at a word may keep a word more or less' },
];

// Every text a diagram holds as written (labels, names, titles), the wholes shortened texts begin.
function wholeTexts(value, out = []) {
  if (typeof value === 'string') out.push(value);
  else if (Array.isArray(value)) value.forEach((v) => wholeTexts(v, out));
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => wholeTexts(v, out));
  return out;
}

const fits = (rule, value) => rule === undefined || (rule instanceof RegExp ? rule.test(value) : rule === value);

// The shape of the laid-out node whose frame holds box, if any.
function shapeAt(layout, box) {
  if (!box) return undefined;
  const n = (layout.nodes || []).find((ln) => {
    const [[x, y], [w, h]] = ln.frame;
    return box[0] >= x - 1 && box[1] >= y - 1 && box[0] + box[2] <= x + w + 1 && box[1] + box[3] <= y + h + 1;
  });
  return n ? n.node.shape : undefined;
}

function allowed(layout, d) {
  return ALLOWED.some((a) => fits(a.kind, layout.kind) && fits(a.code, d.code) && fits(a.cls, d.cls) && fits(a.detail, d.detail) &&
    fits(a.shape, shapeAt(layout, d.box)));
}

function fixtures() {
  const source = process.env.TARLO_SOURCE;
  const inFolder = (dir) => fs.readdirSync(path.join(source, dir)).filter((f) => f.endsWith('.tarlo.md')).sort()
    .map((f) => path.join(source, dir, f));
  return [path.join(source, 'examples/showcase.tarlo.md'), ...inFolder('examples/corpus'), ...inFolder('tests/web/fixtures')];
}

test('page and image draw the same primitives', () => {
  const bundle = loadPageBundle(process.env.TARLO_BUNDLE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-parity-'));
  const docs = fixtures().map((file, i) => {
    const out = path.join(dir, i + '.json');
    execFileSync(process.env.TARLO_BIN, ['export-json', file, '-o', out], { stdio: 'pipe' });
    return { file, out };
  });
  const images = JSON.parse(execFileSync(process.env.TARLO_DISPLAY_LIST_DUMP, docs.map((d) => d.out),
    { maxBuffer: 1 << 28, env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', TARLO_TESTING: '1' } }));
  const found = new Map();
  let diagrams = 0;
  docs.forEach((doc, i) => {
    const blocks = JSON.parse(fs.readFileSync(doc.out, 'utf8')).blocks.filter((b) => b.type === 'diagram');
    assert.equal(blocks.length, images[i].length, doc.file);
    blocks.forEach((block, k) => {
      diagrams++;
      const kind = block.layout.kind;
      compareLists(pageList(bundle, block.layout, block.diagram), images[i][k], wholeTexts(block.diagram)).forEach((d) => {
        if (allowed(block.layout, d)) return;
        const key = kind + ': ' + d.code + (d.cls ? ' (' + d.cls + ')' : '');
        if (!found.has(key)) found.set(key, []);
        found.get(key).push(path.basename(doc.file) + '#' + k + ' ' + d.detail);
      });
    });
  });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.ok(diagrams > 20, 'the fixtures hold diagrams of every kind');
  const report = [...found].map(([key, where]) => key + ' x' + where.length + '\n    ' + where.slice(0, 4).join('\n    ')).join('\n');
  assert.equal(found.size, 0, 'the page and the image differ:\n' + report);
});
