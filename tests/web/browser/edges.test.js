'use strict';
// The page drawn as the image is: edge labels whole in chips that fit the page's own text,
// concept-map links with their arrows, a lone diagram's title, treemap ink that stands out.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');

let browser, opened;
before(async () => { browser = await launch(); opened = await browser.open('edges.tarlo.md'); });
after(async () => { if (browser) await browser.close(); });

const inside = (inner, outer, slack = 0.5) => inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
  inner.x + inner.width <= outer.x + outer.width + slack && inner.y + inner.height <= outer.y + outer.height + slack;

// The chip of each labelled edge: its rectangle, the text in it, and the hole its clip path cuts.
const chipsOf = (root) => Array.from(root.querySelectorAll('g.tarlo-edge')).filter((g) => g.querySelector(':scope > rect')).map((g) => {
  const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
  const rect = g.querySelector(':scope > rect'), text = rect.nextElementSibling;
  const clip = g.querySelector('path[clip-path]');
  const hole = clip ? document.getElementById(clip.getAttribute('clip-path').slice(5, -1)).firstElementChild.getAttribute('d') : '';
  return {
    chip: box(rect), text: box(text), anchor: [Number(text.getAttribute('x')), Number(text.getAttribute('y'))],
    lines: text.querySelectorAll('tspan').length ? Array.from(text.querySelectorAll('tspan'), (t) => t.textContent) : [text.textContent],
    hole: hole.slice(hole.indexOf('Z') + 1),
  };
});

const words = (s) => s.split(/\s+/).filter(Boolean).join(' ');

test('long edge and message labels are drawn whole inside their chips', async () => {
  const { page, errors } = opened;
  await page.evaluate(`window.chipsOf = ${chipsOf}`);
  const cases = [
    { name: 'flowchart edge', kind: 'flowchart', label: 'a label that keeps going well past two lines of text so it must wrap over three or four lines' },
    { name: 'sequence message', kind: 'sequence', label: 'a message label that goes on and on, far longer than any column gap could ever hold on one line, so it wraps' },
    { name: 'class relation', kind: 'class', label: 'has a long association label that wraps onto more lines than two, and then some more' },
  ];
  for (const c of cases) {
    const chips = await page.$eval(`svg[data-kind=${c.kind}]`, (svg) => window.chipsOf(svg));
    assert.equal(chips.length, 1, c.name);
    const [chip] = chips;
    assert.equal(words(chip.lines.join(' ')), c.label, c.name);
    assert.ok(chip.lines.length >= 3, `${c.name}: ${JSON.stringify(chip.lines)}`);
    assert.ok(inside(chip.text, chip.chip), `${c.name}: ${JSON.stringify(chip)}`);
  }
  assert.deepEqual(errors, []);
});

test('a concept map draws its nodes and pointed links as a graph; a mind map keeps plain branches', async () => {
  const facts = await opened.page.evaluate(() => {
    const edges = (kind) => Array.from(document.querySelectorAll(`svg[data-kind=${kind}] g.tarlo-edge`), (g) => ({
      label: (g.querySelector('text') || {}).textContent || '', head: !!g.querySelector('polygon'),
      dash: g.querySelector('path').getAttribute('stroke-dasharray'), width: Number(g.querySelector('path').getAttribute('stroke-width')),
    }));
    const node = document.querySelector('svg[data-kind=conceptmap] g.tarlo-node[data-id=Left]');
    return { concept: edges('conceptmap'), mind: edges('mindmap'),
      left: { fill: node.firstElementChild.getAttribute('fill'), weight: node.querySelector('text').getAttribute('font-weight') } };
  });
  const feeds = facts.concept.find((e) => e.label === 'feeds');
  assert.deepEqual(feeds && { head: feeds.head, dash: feeds.dash }, { head: true, dash: '6 4' }, JSON.stringify(facts.concept));
  assert.deepEqual(facts.left, { fill: 'var(--tq-node-fill)', weight: '500' });
  assert.ok(facts.mind.length === 2 && facts.mind.every((e) => !e.head && e.width >= 2), JSON.stringify(facts.mind));
});

test('a chip fits the text the page draws, centred on the label point, whatever size the layout measured', async () => {
  const page = await browser.bundlePage();
  await page.evaluate(`window.chipsOf = ${chipsOf}`);
  const text = 'data ready to ship';
  const cases = [
    { name: 'laid out too narrow', size: [30, 19] },
    { name: 'laid out too wide and tall', size: [320, 49] },
    { name: 'no size laid out', size: null },
  ];
  for (const c of cases) {
    const chips = await page.evaluate(([size, label]) => {
      const layout = { kind: 'flowchart', bounds: [[0, 0], [400, 200]], nodes: [], edges: [{
        edge: { id: 'e', from: 'a', to: 'b', label, arrow: 'normal' }, path: [[0, 100], [400, 100]], labelPoint: [200, 100],
        labelSize: size || undefined }] };
      const svg = TarloBundle.renderDiagram(layout, {});
      document.body.appendChild(svg);
      const found = window.chipsOf(svg);
      svg.remove();
      return found;
    }, [c.size, text]);
    const [chip] = chips;
    assert.equal(words(chip.lines.join(' ')), text, c.name);
    assert.ok(inside(chip.text, chip.chip), `${c.name}: ${JSON.stringify(chip)}`);
    // Only the padding around the text: 6 each side, 2 above and below a line of 15.
    const widest = await page.evaluate(([lines]) => Math.max(...lines.map((l) => TarloBundle._internal.measureLabel(l, 11, 400, false, -1)[0])), [chip.lines]);
    assert.ok(Math.abs(chip.chip.width - (Math.ceil(widest) + 12)) < 0.01, `${c.name}: ${JSON.stringify(chip)}`);
    assert.ok(Math.abs(chip.chip.height - (chip.lines.length * 15 + 4)) < 0.01, `${c.name}: ${JSON.stringify(chip)}`);
    assert.ok(Math.abs(chip.chip.x + chip.chip.width / 2 - 200) < 0.01 && Math.abs(chip.chip.y + chip.chip.height / 2 - 100) < 0.01, c.name);
    assert.deepEqual(chip.anchor, [200, 100], c.name);
    // The line is cut where the chip lies, not where the layout's box was.
    const [hx, hy] = chip.hole.slice(1).split(/[ A-Z]/).map(Number);
    assert.ok(Math.abs(hx - 4 - chip.chip.x) < 0.02 && Math.abs(hy - chip.chip.y) < 0.02, `${c.name}: ${chip.hole} ${JSON.stringify(chip.chip)}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a lone diagram on the canvas shows its title above the drawing', async () => {
  const { page, errors } = await browser.open('timeline.tarlo.md');
  const facts = await page.evaluate(() => {
    const header = document.querySelector('.tarlo-stage .tarlo-card-header'), svg = document.querySelector('.tarlo-stage svg.tarlo-diagram');
    if (!header) return null;
    const h = header.getBoundingClientRect(), s = svg.getBoundingClientRect();
    return { cards: document.querySelectorAll('.tarlo-card').length, title: header.querySelector('h2').textContent, headerBottom: h.bottom, svgTop: s.top };
  });
  assert.ok(facts, 'no title header on the canvas');
  assert.equal(facts.cards, 0);
  assert.equal(facts.title, 'History of the web');
  assert.ok(facts.headerBottom <= facts.svgTop + 0.5, JSON.stringify(facts));
  assert.deepEqual(errors, []);
  await page.close();
});

test('treemap text takes the ink that stands out from its tile, in light and dark', async () => {
  const { page, errors } = await browser.open('treemap.tarlo.md');
  // Each tile text's painted ink, as light or dark by its brightness.
  const inks = () => page.$$eval('svg[data-kind=treemap] text', (ts) => Object.fromEntries(ts.map((t) => {
    const fill = getComputedStyle(t).fill, scale = fill.startsWith('rgb') ? 255 : 1;
    const [r, g, b] = fill.match(/[\d.]+/g).slice(0, 3).map((v) => Number(v) / scale);
    return [t.textContent, 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5 ? 'light' : 'dark'];
  })));
  const light = await inks();
  assert.deepEqual(new Set(Object.values(light)), new Set(['dark']), JSON.stringify(light));
  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await inks();
  // Saturated blue takes white; a blue tile laid on its parent's blue shows brighter and takes
  // black, as does bright green; values as their labels.
  assert.deepEqual([dark.Engine, dark.Layout, dark['60'], dark.App, dark.Draw, dark['50']],
    ['light', 'dark', 'dark', 'dark', 'dark', 'dark'], JSON.stringify(dark));
  assert.deepEqual(errors, []);
  await page.close();
});

test('treemap text reaches 4.5:1 against the tiles it sits on, in light and dark', async () => {
  const { page, errors } = await browser.open('treemap.tarlo.md');
  // The text's ink against what shows under its first letter: every tile there, each laid over
  // the last at its opacity, on the page colour.
  const ratios = () => page.$eval('svg[data-kind=treemap]', (svg) => {
    const channels = (css) => {
      const probe = document.createElement('canvas').getContext('2d');
      probe.fillStyle = '#000';
      probe.fillStyle = css;
      probe.fillRect(0, 0, 1, 1);
      return Array.from(probe.getImageData(0, 0, 1, 1).data).slice(0, 3).map((v) => v / 255);
    };
    const lum = (c) => { const f = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4); return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
    const page = channels(getComputedStyle(svg.closest('.tarlo-root')).getPropertyValue('--tq-bg').trim());
    const tiles = Array.from(svg.querySelectorAll('rect')).filter((r) => r.getAttribute('fill-opacity'));
    return Array.from(svg.querySelectorAll('text')).map((t) => {
      const box = t.getBBox(), x = box.x + 2, y = box.y + box.height / 2;
      let seen = page;
      for (const r of tiles) {
        const b = r.getBBox();
        if (x < b.x || x > b.x + b.width || y < b.y || y > b.y + b.height) continue;
        const c = channels(getComputedStyle(r).fill), a = Number(r.getAttribute('fill-opacity'));
        seen = seen.map((v, i) => c[i] * a + v * (1 - a));
      }
      const ink = lum(channels(getComputedStyle(t).fill)), under = lum(seen);
      return [t.textContent, (Math.max(ink, under) + 0.05) / (Math.min(ink, under) + 0.05)];
    });
  });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    const found = await ratios();
    assert.ok(found.length >= 6, JSON.stringify(found));
    for (const [text, ratio] of found) assert.ok(ratio >= 4.5, `${scheme} ${text}: ${ratio.toFixed(2)}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('quadrant titles reach 4.5:1 on the cells their colour tints, in light and dark', async () => {
  const { page, errors } = await browser.open('quadrant-tints.tarlo.md');
  // Each title's painted colour against its cell's tint at its opacity over what the chart sits on.
  const ratios = () => page.$$eval('svg[data-kind=quadrant]', (svgs) => {
    const channels = (css) => {
      const probe = document.createElement('canvas').getContext('2d');
      probe.fillStyle = '#000';
      probe.fillStyle = css;
      probe.fillRect(0, 0, 1, 1);
      return Array.from(probe.getImageData(0, 0, 1, 1).data).slice(0, 3).map((v) => v / 255);
    };
    const lum = (c) => { const f = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4); return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
    return svgs.flatMap((svg) => {
      // What the chart sits on: the first ancestor with a background of its own.
      const alpha = (el) => { const c = getComputedStyle(el).backgroundColor.match(/[\d.]+/g); return c.length > 3 ? Number(c[3]) : 1; };
      let holder = svg.parentElement;
      while (holder && alpha(holder) === 0) holder = holder.parentElement;
      const bg = channels(holder ? getComputedStyle(holder).backgroundColor : '#fff');
      const cells = Array.from(svg.querySelectorAll('rect[opacity]'));
      return Array.from(svg.querySelectorAll('text')).filter((t) => t.textContent.endsWith(' title')).map((t) => {
        const box = t.getBBox(), x = box.x + box.width / 2, y = box.y + box.height / 2;
        const cell = cells.find((r) => { const b = r.getBBox(); return x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height; });
        if (!cell) return [t.textContent, 0];
        const c = channels(getComputedStyle(cell).fill), a = Number(cell.getAttribute('opacity'));
        const ink = lum(channels(getComputedStyle(t).fill)), under = lum(c.map((v, i) => v * a + bg[i] * (1 - a)));
        return [t.textContent, (Math.max(ink, under) + 0.05) / (Math.min(ink, under) + 0.05)];
      });
    });
  });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    const found = await ratios();
    assert.equal(found.length, 13, JSON.stringify(found));
    for (const [text, ratio] of found) assert.ok(ratio >= 4.5, `${scheme} ${text}: ${ratio.toFixed(2)}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});
