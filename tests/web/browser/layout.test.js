'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('on a narrow window a document opens fitted to its width, at its top', async () => {
  const { page, errors } = await browser.open('prose.tarlo.md', { width: 390, height: 300 });
  await nextFrames(page);
  const view = await page.evaluate(() => {
    const canvas = document.querySelector('.tarlo-canvas'), column = document.querySelector('.tarlo-document');
    const m = /translate\(([-\d.]+)px, ([-\d.]+)px\)/.exec(document.querySelector('.tarlo-stage').style.transform);
    return { scale: Number(canvas.getAttribute('data-scale')), width: canvas.clientWidth, column: column.scrollWidth,
      left: Number(m[1]), top: Number(m[2]) };
  });
  assert.ok(Math.abs(view.scale - (view.width - 40) / view.column) < 1e-6, JSON.stringify(view));
  assert.ok(Math.abs(view.left - (view.width - view.column * view.scale) / 2) < 0.5, JSON.stringify(view));
  assert.equal(view.top, 20);
  assert.deepEqual(errors, []);
  await page.close();
});

// Where the browser set two words: which one stands further left.
test('text whose first letter is right-to-left reads right to left, in prose and in diagrams', async () => {
  const { page, errors } = await browser.open('rtl.tarlo.md');
  const order = await page.evaluate(() => {
    const latinLeftOf = (node, text, latin) => {
      const at = (word) => {
        const r = document.createRange(), i = text.indexOf(word);
        r.setStart(node, i); r.setEnd(node, i + word.length);
        return r.getBoundingClientRect().left;
      };
      return at(latin) < at('مرحبا');
    };
    const para = (start) => Array.from(document.querySelectorAll('.tarlo-prose p')).find((p) => p.textContent.startsWith(start));
    const label = (start) => Array.from(document.querySelectorAll('g.tarlo-node text')).find((t) => t.textContent.startsWith(start));
    const cell = (start) => Array.from(document.querySelectorAll('svg[data-kind=table] text')).find((t) => t.textContent.startsWith(start));
    const svgOrder = (t) => {
      const a = t.textContent.indexOf('Start'), b = t.textContent.indexOf('مرحبا');
      return t.getStartPositionOfChar(a).x < t.getStartPositionOfChar(b).x;
    };
    const box = (t) => { const b = t.getBBox(); return [b.x, b.x + b.width]; };
    const frame = (t) => { const r = t.closest('g.tarlo-node').querySelector('rect').getBBox(); return [r.x, r.x + r.width]; };
    const arabicLabel = label('مرحبا'), latinLabel = label('Start');
    return {
      arabicProse: latinLeftOf(para('مرحبا').firstChild, para('مرحبا').textContent, 'Tarlo'),
      latinProse: latinLeftOf(para('Tarlo').firstChild, para('Tarlo').textContent, 'Tarlo'),
      arabicLabel: svgOrder(arabicLabel), latinLabel: svgOrder(latinLabel),
      arabicCell: svgOrder(cell('مرحبا')), latinCell: svgOrder(cell('Start')),
      // Both cells start 10 from their column's left side, whichever way they read.
      cellsStart: [cell('مرحبا'), cell('Start')].map((t) => Math.round(t.getBBox().x)),
      columns: Array.from(document.querySelectorAll('svg[data-kind=table] line')).slice(0, 2).map((l) => Math.round(Number(l.getAttribute('x1'))) + 10),
      inside: [arabicLabel, latinLabel].every((t) => box(t)[0] >= frame(t)[0] && box(t)[1] <= frame(t)[1]),
    };
  });
  assert.deepEqual(order.cellsStart, order.columns);
  delete order.cellsStart; delete order.columns;
  assert.deepEqual(order, { arabicProse: true, latinProse: true, arabicLabel: true, latinLabel: true, arabicCell: true, latinCell: true, inside: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a long address or identifier breaks inside its prose block, in the document and reading views', async () => {
  const { page, errors } = await browser.open('long-words.tarlo.md');
  const overflow = async () => page.$$eval('.tarlo-prose, .tarlo-reading-prose', (blocks) => blocks.map((b) => b.scrollWidth - b.clientWidth));
  const documentView = await overflow();
  await page.evaluate(() => {
    window.Tarlo.mount(document.getElementById('tarlo'), JSON.parse(document.getElementById('tarlo-doc').textContent), { mode: 'reading' });
  });
  const readingView = await overflow();
  assert.ok(documentView.length > 0 && readingView.length > 0);
  assert.deepEqual([...documentView, ...readingView].filter((d) => d > 0), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a card title starts where its centred drawing starts', async () => {
  const { page, errors } = await browser.open('prose.tarlo.md');
  await page.evaluate(() => {
    const doc = JSON.parse(document.getElementById('tarlo-doc').textContent);
    doc.blocks.filter((b) => b.type === 'diagram').forEach((b, i) => { b.diagram.title = 'Drawing ' + i; });
    window.Tarlo.mount(document.getElementById('tarlo'), doc, {});
  });
  const cards = await page.$$eval('.tarlo-card', (all) => all.map((card) => {
    const h2 = card.querySelector('.tarlo-card-header h2'), range = document.createRange();
    range.selectNodeContents(h2);
    const drawing = card.querySelector('svg.tarlo-diagram').getBoundingClientRect();
    return { room: card.clientWidth - 40 - drawing.width, title: Math.round(range.getBoundingClientRect().left), drawing: Math.round(drawing.left) };
  }));
  // Drawings far narrower than their cards, so a title at the card's edge would stand apart.
  assert.ok(cards.length >= 2 && cards.every((c) => c.room > 100), JSON.stringify(cards));
  for (const c of cards) assert.ok(Math.abs(c.title - c.drawing) <= 1, JSON.stringify(c));
  assert.deepEqual(errors, []);
  await page.close();
});
