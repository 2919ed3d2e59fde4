// The page names every treemap tile with room for text, as the image does: whole, shortened at
// a word, or cut by the tile's edge; none of the budget example's tiles shows its value alone.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPageBundle } = require('./pageList');

function texts(el, out) {
  if (el.tag === 'text') out.push({ x: Number(el.attrs.x), y: Number(el.attrs.y), text: el.textContent });
  (el.children || []).forEach((c) => texts(c, out));
  return out;
}

test('every treemap tile with room for text shows its name on the page', () => {
  const bundle = loadPageBundle(process.env.TARLO_BUNDLE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-treemap-'));
  const out = path.join(dir, 'doc.json');
  execFileSync(process.env.TARLO_BIN, ['export-json', path.join(process.env.TARLO_SOURCE, 'examples/corpus/treemap-budget.tarlo.md'), '-o', out], { stdio: 'pipe' });
  const blocks = JSON.parse(fs.readFileSync(out, 'utf8')).blocks.filter((b) => b.type === 'diagram');
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(blocks.length, 1);
  const drawn = texts(bundle.renderDiagram(blocks[0].layout, blocks[0].diagram), []);
  let named = 0;
  blocks[0].layout.treemapLayout.nodes.forEach((n) => {
    const [[x, y], [w, h]] = n.frame;
    if (w <= 40 || h <= 16) return;
    const shown = drawn.some((t) => {
      const words = t.text.replace(/\u2026/g, '').trim();
      return words && Math.abs(t.x - (x + 6)) < 1 && t.y > y && t.y < y + h && n.label.startsWith(words);
    });
    assert.ok(shown, n.label + ' in a tile ' + Math.round(w) + 'x' + Math.round(h));
    named++;
  });
  assert.ok(named > 10, 'the example has tiles of every size: ' + named);
});
