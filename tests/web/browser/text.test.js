'use strict';
// The text module in Chromium: structure only (line counts, heights, limits, breaks), never glyph widths.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');

let browser, page;
before(async () => { browser = await launch(); page = await browser.bundlePage(); });
after(async () => { if (browser) await browser.close(); });

test('measureLabel lays out lines with the browser metrics', async () => {
  const r = await page.evaluate(() => {
    const I = TarloBundle._internal, m = I.measureLabel;
    const words = 'the quick brown fox jumps over the lazy dog';
    return {
      twoLines: m('a\nb', 13, 400, false, -1), empty: m('', 11, 400, false, -1),
      crlf: m('a\r\nb\rc', 13, 400, false, -1),
      oneLine: m(words, 11, 400, false, -1), wrapped: m(words, 11, 400, false, 60),
      tight: m('Supercalifragilistic', 11, 400, false, 30),
      cjk: I.joinPieces('日本語の文章。次です「引用」'),
      url: I.joinPieces('see https://example.com/a/b?x=1&y=2 now'),
      mixed: I.joinPieces('call 555-1234 at 12:30, pay $45.00 (now)!'),
      trailing: [m('word', 12, 400, false, -1)[0], m('word   ', 12, 400, false, -1)[0]],
      tabs: [m('a\tb', 12, 400, false, -1)[0] > m('a b', 12, 400, false, -1)[0]],
    };
  });
  assert.deepEqual(r.twoLines[1], 34);
  assert.deepEqual(r.empty, [0, 15]);
  assert.equal(r.crlf[1], 51);
  assert.equal(r.oneLine[1], 15);
  assert.ok(r.wrapped[1] > 15 * 2 && r.wrapped[0] <= 60, JSON.stringify(r.wrapped));
  assert.ok(r.tight[1] >= 30 && r.tight[0] <= 30, JSON.stringify(r.tight));
  assert.ok(r.cjk.every((p) => !p.startsWith('。') && !p.startsWith('」') && !p.endsWith('「')), r.cjk.join('|'));
  assert.ok(r.cjk.includes('章。'));
  assert.deepEqual(r.url.filter((p) => p.trim()), ['see', 'https://example.com/a/b?', 'x=1&y=2', 'now']);
  assert.deepEqual(r.mixed.filter((p) => p.trim()), ['call', '555-', '1234', 'at', '12:30,', 'pay', '$45.00', '(now)!']);
  assert.equal(r.trailing[0], r.trailing[1]);
  assert.deepEqual(r.tabs, [true]);
});

test('plain words break where the segmenter would, and sum to the canvas width', async () => {
  const r = await page.evaluate(() => {
    const I = TarloBundle._internal;
    const texts = ['Service 1234 — handles “orders”, v5.3', '"quoted" (aside), done!', '  lead and trail  ', 'Grüße Ωmega Привет',
      'e.g. 1,000.5 items', 'a.b x.5 5.x', "don’t 'tis dogs’", 'www.example.com', 'well-known', 'a,b', '¿Qué? ¡Sí!',
      '3.14159 and 2,5', '(“nested”)', 'office fluffy', 'AVATAR Typography',
      // Contextual forms and script runs: "x" between digits, marks beside capitals, mixed scripts.
      '2x3 mm', 'A-B (Ж) [Z] «Q»', 'Ж7A', 'ID: (X)'];
    // Random texts over letters, digits, spaces and the marks the plain path admits or refuses.
    const alphabet = 'aZ9 .,!?:;()[]{}%"\'“”‘’«»—–-…/$éЖ';
    let seed = 7;
    const next = () => (seed = (seed * 48271) % 2147483647);
    for (let i = 0; i < 400; i++) {
      let t = '';
      for (let n = 1 + next() % 12; n > 0; n--) t += alphabet[next() % alphabet.length];
      texts.push(t);
    }
    const differ = texts.filter((t) => {
      const plain = I.plainPieces(t);
      return plain && JSON.stringify(plain) !== JSON.stringify(I.segmentedPieces(t));
    });
    const widths = texts.filter((t) => !/ff/.test(t)).map((t) => I.canvasWidth(t, 13)).filter(([canvas, sum]) => Math.abs(canvas - sum) > 0.01);
    return { plain: texts.filter((t) => I.plainPieces(t)).length, differ, widths };
  });
  assert.ok(r.plain > 100, `only ${r.plain} texts took the plain path`);
  assert.deepEqual(r.differ, []);
  assert.deepEqual(r.widths, []);
});

test('"。" never starts a line, at any width', async () => {
  const starts = await page.evaluate(() => {
    const m = TarloBundle._internal.measureLabel, text = '日本語の文章。次の文章。';
    const one = m('日', 13, 400, false, -1)[0], bad = [];
    // With each width the line count must equal a walk that never breaks before "。".
    for (let chars = 1; chars <= 12; chars++) {
      const width = one * chars + 0.5, lines = m(text, 13, 400, false, width)[1] / 17;
      const cells = ['日', '本', '語', 'の', '文', '章。', '次', 'の', '文', '章。'].map((c) => c.length);
      let n = 1, used = 0;
      cells.forEach((c) => { if (used && used + c > chars) { n++; used = 0; } used += c; });
      if (chars >= 2 && lines !== n) bad.push([chars, lines, n]);
    }
    return bad;
  });
  assert.deepEqual(starts, []);
});

test('the prepared-text cache keeps the 2,000 newest', async () => {
  const size = await page.evaluate(() => {
    const I = TarloBundle._internal;
    for (let i = 0; i < 2500; i++) I.measureLabel('label ' + i, 12, 400, false, -1);
    return I.preparedCacheSize();
  });
  assert.equal(size, 2000);
});

test('truncateToWidth', async () => {
  const r = await page.evaluate(() => {
    const t = TarloBundle._internal.truncateToWidth, m = TarloBundle._internal.measureLabel;
    const cut = t('hello world and more', 70);
    return { fits: t('hi', 100), zero: t('hello', 0), cut, cutWidth: m(cut, 12.5, 400, false, -1)[0], none: t('hello', 3) };
  });
  assert.equal(r.fits, 'hi');
  assert.equal(r.zero, '');
  assert.ok(r.cut.endsWith('…') && !/\s…$/.test(r.cut) && r.cut.length > 1 && r.cutWidth <= 70, r.cut);
  assert.equal(r.none, '…');
});

test('without Intl.Segmenter every measurement is the estimate', async () => {
  const other = await browser.bundlePage({ before: () => { delete Intl.Segmenter; } });
  const r = await other.evaluate(() => {
    const I = TarloBundle._internal;
    const cases = [['a\nb', 13, -1], ['', 11, -1], ['the quick brown fox', 11, 40], ['Wörter und 日本語', 12, -1], ['abcdefghij', 10, -1]];
    return cases.map(([t, s, w]) => [I.measureLabel(t, s, 400, false, w), I.estimateLabel(t, s, 400, false, w)]);
  });
  for (const [got, estimate] of r) assert.deepEqual(got, estimate);
  assert.deepEqual(r[4][0], [55, 13]);
  await other.close();
});

test('hand-made layouts: missing records draw nothing, null values leave gaps', async () => {
  const r = await page.evaluate(() => {
    const draw = (layout) => TarloBundle.renderDiagram(Object.assign({ bounds: [[0, 0], [400, 300]] }, layout));
    const empty = ['table', 'pie', 'xychart', 'timeline', 'journey', 'quadrant', 'gitgraph', 'diff', 'treemap']
      .filter((kind) => draw({ kind }).childElementCount !== 0);
    const chart = draw({ kind: 'xychart', chart: { series: [{ kind: 'bar', values: [1, null, 3] }, { kind: 'line', values: [2, null, 4] }] } });
    const broken = draw({ kind: 'xychart', chart: { series: [{ kind: 'line', values: [1, 2, null, 4, 5] }] } });
    const runs = Array.from(broken.querySelectorAll('polyline')).map((p) => p.getAttribute('points').split(' ').length);
    const ticks = Array.from(chart.querySelectorAll(':scope > text')).map((t) => t.textContent);
    const legend = Array.from(chart.querySelectorAll('g.tarlo-legend-item text')).map((t) => t.textContent);
    const noted = draw({ kind: 'pie', notes: [{ note: { text: 'n' }, frame: [[0, 0], [50, 20]], anchorFrame: [[0, 0], [1, 1]] }] });
    return { empty, bars: chart.querySelectorAll('rect').length, dots: chart.querySelectorAll(':scope > circle').length,
      lines: chart.querySelectorAll('polyline').length, runs, ticks, legend, noted: noted.querySelectorAll('g.tarlo-note').length };
  });
  assert.deepEqual(r.empty, []);
  assert.equal(r.bars, 2);
  assert.equal(r.dots, 2);
  // A line breaks where a value is missing: lone points either side of the gap, no segment across it.
  assert.equal(r.lines, 0);
  assert.deepEqual(r.runs, [2, 2]);
  // Series carry no names: no legend.
  assert.deepEqual(r.legend, []);
  assert.deepEqual(r.ticks.slice(-3), ['1', '2', '3']);
  assert.equal(r.noted, 1);
});
