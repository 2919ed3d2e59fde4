// The page's git graph links, as the image's: none passes within a dot's radius and 2 of a
// commit it does not join, in the merge-heavy graphs of the fixture.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadPageBundle, flatten } = require('./pageList');

function segmentDistance(p, a, b) {
  const dx = b[0] - a[0], dy = b[1] - a[1], len = dx * dx + dy * dy;
  const t = len ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len)) : 0;
  return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

function collect(el, out) {
  if (el.tag === 'circle' && Number(el.attrs.r) === 7) out.dots.push([Number(el.attrs.cx), Number(el.attrs.cy)]);
  if (el.tag === 'path' && el.attrs.fill === 'none' && el.attrs['stroke-width'] === '2') out.links.push(flatten(el.attrs.d).polygons[0]);
  (el.children || []).forEach((c) => collect(c, out));
  return out;
}

test('git graph links pass over no commit they do not join', () => {
  const bundle = loadPageBundle(process.env.TARLO_BUNDLE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-gitlinks-'));
  const out = path.join(dir, 'doc.json');
  execFileSync(process.env.TARLO_BIN, ['export-json', path.join(process.env.TARLO_SOURCE, 'tests/web/fixtures/gitlinks.tarlo.md'), '-o', out], { stdio: 'pipe' });
  const blocks = JSON.parse(fs.readFileSync(out, 'utf8')).blocks.filter((b) => b.type === 'diagram');
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(blocks.length, 4);
  let bent = 0;
  blocks.forEach((block, k) => {
    const { dots, links } = collect(bundle.renderDiagram(block.layout, block.diagram), { dots: [], links: [] });
    assert.ok(links.length >= 3, 'graph ' + k + ' has links');
    links.forEach((pts) => {
      const from = pts[0], to = pts[pts.length - 1];
      if (pts.length > 17) bent++;
      dots.forEach((dot) => {
        if (segmentDistance(dot, from, from) < 0.5 || segmentDistance(dot, to, to) < 0.5) return;
        let nearest = Infinity;
        for (let i = 1; i < pts.length; i++) nearest = Math.min(nearest, segmentDistance(dot, pts[i - 1], pts[i]));
        assert.ok(nearest >= 9, 'graph ' + k + ': the link ' + from + ' to ' + to + ' passes over the commit at ' + dot);
      });
    });
  });
  assert.ok(bent > 0, 'some links had to go round');
});
