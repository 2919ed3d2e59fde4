'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const count = (page, selector) => page.locator(selector).count();
const scaleOf = (page) => page.$eval('.tarlo-canvas', (c) => Number(c.getAttribute('data-scale')));
const stageTransform = (page) => page.$eval('.tarlo-stage', (s) => s.style.transform);
const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test('a lone flowchart is drawn on the canvas without a card', async () => {
  const { page, errors } = await browser.open('flowchart.tarlo.md');
  assert.equal(await count(page, '.tarlo-canvas'), 1);
  assert.equal(await count(page, '.tarlo-card'), 0);
  assert.equal(await count(page, 'svg.tarlo-diagram[data-kind=flowchart]'), 1);
  assert.equal(await count(page, 'g.tarlo-node'), 3);
  assert.equal(await count(page, 'clipPath[id^="tq-edge-label-clip-"]'), 1);
  assert.ok(!(await page.textContent('#tarlo')).includes('Tarlo renderer failed to load.'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a diagram\'s accessibility title and description name its figure and its drawing', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-described-'));
  const file = path.join(dir, 'described.tarlo.md');
  const described = '```mermaid\nflowchart LR\n  accTitle: Order flow\n  accDescr {\n    Orders go\n    to billing\n  }\n  A --> B\n```\n';
  for (const [doc, figure] of [[described, '.tarlo-canvas [role=figure]'], ['# Doc\n\nSome prose.\n\n' + described, '.tarlo-card']]) {
    fs.writeFileSync(file, doc);
    const { page, errors } = await browser.open(file);
    const facts = await page.$eval(figure, (f) => ({
      role: f.getAttribute('role'),
      label: f.getAttribute('aria-label'),
      description: f.getAttribute('aria-description'),
      svgRole: f.querySelector('svg.tarlo-diagram').getAttribute('role'),
      title: f.querySelector('svg.tarlo-diagram > title').textContent,
      desc: f.querySelector('svg.tarlo-diagram > desc').textContent,
    }));
    assert.deepEqual(facts, { role: 'figure', label: 'Order flow', description: 'Orders go\nto billing', svgRole: 'img',
      title: 'Order flow', desc: 'Orders go\nto billing' });
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('zoom buttons, limits and double-click reset', async () => {
  const { page } = await browser.open('flowchart.tarlo.md');
  await nextFrames(page);
  const start = await stageTransform(page);
  const s0 = await scaleOf(page);
  await page.click('button[title="Zoom in"]');
  assert.ok(Math.abs(await scaleOf(page) - s0 * 1.25) < 1e-9);
  await page.click('button[title="Zoom out"]');
  assert.ok(Math.abs(await scaleOf(page) - s0) < 1e-9);
  for (let i = 0; i < 12; i++) await page.click('button[title="Zoom in"]');
  assert.equal(await scaleOf(page), 5);
  for (let i = 0; i < 20; i++) await page.click('button[title="Zoom out"]');
  assert.equal(await scaleOf(page), 0.15);
  await page.mouse.move(300, 300);
  await page.mouse.down();
  await page.mouse.move(420, 360, { steps: 4 });
  await page.mouse.up();
  assert.notEqual(await stageTransform(page), start);
  await page.mouse.dblclick(300, 300);
  assert.equal(await stageTransform(page), start);
  await page.close();
});

test('a document with prose shows cards, literal prose and a modal', async () => {
  const { page, errors } = await browser.open('prose.tarlo.md');
  // The pipe table is a diagram of its own.
  assert.equal(await count(page, '.tarlo-card'), 3);
  assert.equal(await count(page, '.tarlo-card svg.tarlo-diagram[data-kind=table]'), 1);
  assert.equal(await page.textContent('.tarlo-doc-title'), 'Prose & diagrams');
  const prose = await page.textContent('.tarlo-prose');
  assert.ok(prose.includes('a literal </script> tag'), prose);
  // Raw HTML of the kept tags is markup, as on GitHub.
  assert.ok(prose.includes('code with markup & more'), prose);
  assert.equal(await page.textContent('.tarlo-prose b'), 'markup');

  await page.locator('.tarlo-expand-btn').first().click();
  assert.equal(await count(page, '.tarlo-modal-overlay [role=dialog]'), 1);
  // Under the open modal, so clicked from script: opening another closes the first.
  await page.locator('.tarlo-expand-btn').nth(1).evaluate((b) => b.click());
  assert.equal(await count(page, '.tarlo-modal-overlay'), 1);
  await page.keyboard.press('Escape');
  assert.equal(await count(page, '.tarlo-modal-overlay'), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('reading mode gives headings GitHub\'s anchors and adds an outline', async () => {
  const { page, errors } = await browser.open('reading.tarlo.md');
  await page.evaluate(() => {
    const doc = JSON.parse(document.getElementById('tarlo-doc').textContent);
    window.Tarlo.mount(document.getElementById('tarlo'), doc, { mode: 'reading' });
  });
  assert.deepEqual(await page.$$eval('.tarlo-reading-column h1, .tarlo-reading-column h2', (hs) => hs.map((h) => h.id)),
    ['user-content-x', 'user-content-x-1', 'user-content-later-section']);
  assert.deepEqual(await page.$$eval('.tarlo-outline a', (as) => as.map((a) => a.getAttribute('href'))),
    ['#x', '#x-1', '#later-section']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('edges leaving or reaching a group frame end on its border', async () => {
  const { page, errors } = await browser.open('groups.tarlo.md');
  const { frames, ends } = await page.evaluate(() => {
    const frames = Array.from(document.querySelectorAll('g.tarlo-group > rect')).map((r) =>
      ['x', 'y', 'width', 'height'].map((a) => Number(r.getAttribute(a))));
    const ends = Array.from(document.querySelectorAll('g.tarlo-edge > path')).map((p) => {
      const n = p.getAttribute('d').match(/-?\d+(\.\d+)?/g).map(Number);
      return [n.slice(0, 2), n.slice(-2)];
    });
    return { frames, ends };
  });
  assert.equal(frames.length, 2);
  assert.equal(ends.length, 3);
  // Each group holds one node and no edge inside it, so no line end may lie within a frame.
  const inside = ([x, y], [fx, fy, w, h]) => x > fx + 0.5 && x < fx + w - 0.5 && y > fy + 0.5 && y < fy + h - 0.5;
  for (const pair of ends)
    for (const point of pair)
      for (const f of frames) assert.ok(!inside(point, f), `${point} inside ${f}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('sequence messages end on activation bars and carry their numbers', async () => {
  const { page, errors } = await browser.open('sequence.tarlo.md');
  const facts = await page.evaluate(() => {
    const svg = document.querySelector('svg.tarlo-diagram[data-kind=sequence]');
    const lifelines = Array.from(svg.querySelectorAll('line[stroke-dasharray="4 4"]')).map((l) => Number(l.getAttribute('x1')));
    const bars = Array.from(svg.querySelectorAll('rect.tarlo-activation')).map((r) =>
      ['x', 'y', 'width', 'height'].map((a) => Number(r.getAttribute(a))));
    const messages = Array.from(svg.querySelectorAll('g.tarlo-edge')).map((g) => {
      const n = g.querySelector('path').getAttribute('d').match(/-?\d+(\.\d+)?/g).map(Number);
      const disc = g.querySelector('g.tarlo-message-number');
      return { start: n.slice(0, 2), end: n.slice(-2), number: disc && disc.textContent,
        discX: disc && Number(disc.querySelector('text').getAttribute('x')) };
    });
    return { lifelines, bars, messages };
  });
  assert.equal(facts.lifelines.length, 2);
  assert.equal(facts.bars.length, 1);
  const [x, y, w, h] = facts.bars[0], [call, done] = facts.messages;
  assert.equal(x + w / 2, facts.lifelines[1]);
  // The call ends on the bar's left side and the answer leaves from it, both within its height.
  assert.deepEqual([call.end[0], done.start[0]], [x, x]);
  for (const m of [call.end, done.start]) assert.ok(m[1] > y && m[1] < y + h, `${m} outside ${facts.bars[0]}`);
  assert.deepEqual([call.number, done.number], ['1', '2']);
  assert.deepEqual([call.discX, done.discX], [call.start[0], done.start[0]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('every other kind is drawn as SVG from its record', async () => {
  const { page, errors } = await browser.open('kinds.tarlo.md');
  const kinds = ['table', 'pie', 'xychart', 'gantt', 'timeline', 'journey', 'quadrant', 'gitgraph', 'treemap', 'diff', 'unknown'];
  for (const kind of kinds) assert.ok(await count(page, `svg.tarlo-diagram[data-kind=${kind}]`) >= 1, kind);
  assert.ok(!(await page.textContent('#tarlo')).includes('not available in this build'));
  const facts = await page.evaluate(() => {
    const kind = (k, i = 0) => document.querySelectorAll(`svg.tarlo-diagram[data-kind=${k}]`)[i];
    const texts = (svg) => Array.from(svg.querySelectorAll('text')).map((t) => t.textContent);
    const textAt = (svg, content) => Array.from(svg.querySelectorAll('text')).find((t) => t.textContent === content);
    const table = kind('table'), cut = texts(table).find((t) => t.startsWith('a very long'));
    const plot = kind('xychart').getBBox ? kind('xychart').viewBox.baseVal : null;
    const bars = Array.from(kind('xychart').querySelectorAll('rect')).map((r) => r.getBBox());
    const gantt = kind('gantt');
    const journeyFill = (score) => Array.from(kind('journey').querySelectorAll('circle'))
      .find((c) => c.nextSibling && c.nextSibling.textContent === String(score)).getAttribute('fill');
    return {
      cut,
      titles: Array.from(table.querySelectorAll('title')).map((t) => t.textContent),
      cutCount: texts(table).filter((t) => t.endsWith('…')).length,
      qtyAnchor: textAt(table, '1234').getAttribute('text-anchor'),
      shortAnchor: textAt(table, 'short').getAttribute('text-anchor'),
      markupCell: texts(table).some((t) => t.includes('<b>')),
      styled: Array.from(table.querySelectorAll('tspan'), (t) => [t.textContent, t.getAttribute('font-weight') || t.getAttribute('font-family')]).filter(([, f]) => f),
      boxes: Array.from(table.querySelectorAll('rect.tarlo-task-box'), (r) => [r.getAttribute('stroke'), !!(r.nextElementSibling && r.nextElementSibling.tagName === 'polyline')]),
      doneCell: texts(table).filter((t) => t.includes('done')),
      pieLegend: texts(kind('pie')), zeroLegend: texts(kind('pie', 1)), zeroSlices: kind('pie', 1).querySelectorAll('path').length,
      bars: bars.map((b) => [b.x, b.x + b.width]), plotWidth: plot.width,
      doneOutline: gantt.querySelector('g.tarlo-gantt-bar rect').getAttribute('stroke'),
      milestone: Array.from(gantt.querySelectorAll('g.tarlo-gantt-bar polygon')).map((p) => p.getAttribute('fill')),
      score3: journeyFill(3), score5: journeyFill(5),
      branchYs: ['main', 'dev'].map((n) => textAt(kind('gitgraph'), n).getAttribute('y')),
      tag: texts(kind('gitgraph', 1)).includes('<b>v2</b>'),
      eventFill: kind('timeline').querySelector('rect[rx="6"]').getAttribute('fill'),
      // Quadrant titles (semibold) and point labels (size 10, not semibold) as boxes.
      quadrantTexts: Array.from(kind('quadrant').querySelectorAll('text'), (t) => {
        const b = t.getBBox();
        return { text: t.textContent, title: t.getAttribute('font-weight') === '600', box: [b.x, b.y, b.width, b.height] };
      }),
      unknown: texts(kind('unknown')),
      injected: document.querySelectorAll('svg.tarlo-diagram b, svg.tarlo-diagram i, svg.tarlo-diagram img').length,
    };
  });
  assert.ok(facts.cut.startsWith('a very long note') && !/\s…$/.test(facts.cut), facts.cut);
  assert.ok(facts.titles.includes('a very long note that can never fit in its narrow column and must be cut'));
  assert.equal(facts.titles.length, facts.cutCount);
  assert.ok(!facts.titles.some((t) => ['Name', 'Widget', '12', 'short'].includes(t)));
  assert.equal(facts.qtyAnchor, 'end');
  assert.equal(facts.shortAnchor, 'start');
  assert.ok(!facts.markupCell, 'a bold tag styles its cell');
  // Inline Markdown (and the HTML tags that carry the same) is styled, not shown as its marks;
  // task boxes are drawn, ticked or not.
  assert.deepEqual(facts.styled.map(([t, f]) => [t, f && f.startsWith('ui-monospace') ? 'code' : f]), [['Gadget', '700'], ['Bolt', '700'], ['M4', 'code']]);
  assert.deepEqual(facts.boxes, [['var(--tq-accent)', true], ['rgba(var(--tq-secondary-rgb), 0.6)', false]]);
  assert.deepEqual(facts.doneCell, ['done']);
  // Each slice's share, then the legend.
  assert.deepEqual(facts.pieLegend, ['30%', '70%', 'A (30)', 'B <i> (70)']);
  assert.deepEqual(facts.zeroLegend, ['Zero', 'Nil']);
  assert.equal(facts.zeroSlices, 0, 'values of nothing draw no slice');
  assert.equal(facts.bars.length, 3);
  for (const [from, to] of facts.bars) assert.ok(from >= 48 && to <= facts.plotWidth - 20, JSON.stringify(facts.bars));
  assert.match(facts.doneOutline, /rgba\(var\(--tq-secondary-rgb\), 0.45\)/);
  assert.deepEqual(facts.milestone, ['var(--tq-orange)']);
  assert.equal(facts.score3, 'var(--tq-orange)');
  assert.equal(facts.score5, 'var(--tq-green)');
  assert.deepEqual(facts.branchYs, ['28', '28']);
  assert.ok(facts.tag);
  assert.equal(facts.eventFill, 'rgba(170, 187, 204, 0.18)');
  const overlaps = ([ax, ay, aw, ah], [bx, by, bw, bh]) => ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
  const titles = facts.quadrantTexts.filter((t) => t.title), points = facts.quadrantTexts.filter((t) => ['Alpha', 'Beta'].includes(t.text));
  assert.equal(points.length, 2);
  for (const p of points) for (const t of titles) assert.ok(!overlaps(p.box, t.box), `${p.text} over ${t.text}`);
  assert.deepEqual(facts.unknown, ['Unsupported diagram: eventmodeling', 'Renders on GitHub \u2014 native Tarlo support isn\u2019t here yet.']);
  assert.equal(facts.injected, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an unknown diagram word says what the app\'s card says, a slip with its nearest name', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-unknown-'));
  const file = path.join(dir, 'unknown.tarlo.md');
  const cases = [
    ['flowchat TD', ["Unknown diagram type 'flowchat'", "Did you mean 'flowchart'?"]],
    ['sequence', ["Unknown diagram type 'sequence'", "Did you mean 'sequenceDiagram'?"]],
    ['banana', ["Unknown diagram type 'banana'", 'The first line names the diagram type, as in \u201cflowchart TD\u201d.']],
  ];
  for (const [header, said] of cases) {
    fs.writeFileSync(file, '```mermaid\n' + header + '\n  a --> b\n```\n');
    const { page, errors } = await browser.open(file);
    const texts = await page.$$eval('svg.tarlo-diagram[data-kind=unknown] text', (ts) => ts.map((t) => t.textContent));
    assert.deepEqual(texts, said, header);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a bottom-to-top git graph grows upward, its branch names under the first commits and apart', async () => {
  const { page, errors } = await browser.open('kinds.tarlo.md');
  const facts = await page.evaluate(() => {
    const svg = document.querySelectorAll('svg.tarlo-diagram[data-kind=gitgraph]')[2];
    const dots = Array.from(svg.querySelectorAll('circle[r="7"]')).map((c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]);
    const names = ['main', 'hotfix/login'].map((n) => {
      const t = Array.from(svg.querySelectorAll('text')).find((e) => e.textContent === n), b = t.getBBox();
      return { x: b.x, y: b.y, width: b.width, height: b.height };
    });
    return { dots, names };
  });
  const [base, fix, next, merge] = facts.dots;
  assert.ok(fix[1] < base[1] && next[1] < fix[1] && merge[1] < next[1], JSON.stringify(facts.dots));
  assert.ok(fix[0] > base[0] && next[0] === base[0], JSON.stringify(facts.dots));
  const lowest = Math.max(...facts.dots.map((d) => d[1])) + 7;
  for (const n of facts.names) assert.ok(n.y >= lowest, JSON.stringify(facts));
  const [a, b] = facts.names;
  const apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
  assert.ok(apart, JSON.stringify(facts.names));
  assert.deepEqual(errors, []);
  await page.close();
});

test('hostile documents run no script, make no request and inject no rule', async () => {
  const { page, errors, requests, url } = await browser.open('hostile/xss.tarlo.md');
  await page.hover('.tarlo-hint-badge');
  await page.locator('.tarlo-hint-badge').first().click();
  await page.locator('.tarlo-hint-badge').nth(1).hover();
  await nextFrames(page);
  const report = await page.evaluate(() => ({
    pwned: typeof window.__pwned,
    badLinks: Array.from(document.querySelectorAll('a')).filter((a) => !/^(https?:|mailto:|file:)$/.test(a.protocol)).length,
    handlers: Array.from(document.querySelectorAll('*')).filter((e) => Array.from(e.attributes).some((a) => /^on/i.test(a.name))).length,
    // An image the page could not embed keeps its address, never fetched; none other is shown.
    images: Array.from(document.querySelectorAll('.tarlo-prose img'), (i) => [i.getAttribute('src'), i.className]),
    quoteHref: (document.querySelector('a[href^="https://example.test/"]') || {}).href,
    blue: getComputedStyle(document.getElementById('tarlo')).getPropertyValue('--tq-blue').trim(),
    accent: getComputedStyle(document.getElementById('tarlo')).getPropertyValue('--tq-accent').trim(),
    fills: Array.from(document.querySelectorAll('g.tarlo-node > rect')).map((r) => r.getAttribute('fill')),
    // Document text is shown as written, never parsed as markup.
    shown: ((lines) => ({
      tab: document.title, heading: document.querySelector('.tarlo-doc-title').textContent,
      edge: Array.from(document.querySelectorAll('g.tarlo-edge text'), lines),
      timeline: document.querySelector('svg[data-kind=timeline]').closest('.tarlo-card').querySelector('h2').textContent,
      event: Array.from(document.querySelectorAll('svg[data-kind=timeline] text'), lines).filter((t) => t.includes('event')),
    }))((t) => (t.querySelector('tspan') ? Array.from(t.querySelectorAll('tspan'), (s) => s.textContent).join(' ') : t.textContent)),
    scripts: document.scripts.length,
    markup: document.querySelectorAll('#tarlo svg img, #tarlo svg b, #tarlo .tarlo-card-header script').length,
  }));
  assert.equal(report.pwned, 'undefined');
  assert.equal(report.badLinks, 0);
  assert.equal(report.handlers, 0);
  assert.deepEqual(report.images, [['x', 'tarlo-image-missing']]);
  assert.equal(report.quoteHref, 'https://example.test/%22onmouseover=%22window.__pwned=1');
  assert.equal(report.blue, '#007AFF');
  assert.equal(report.accent, '#007aff');
  assert.deepEqual(report.fills, ['var(--tq-node-fill)', 'var(--tq-node-fill)']);
  const title = '<script>window.__pwned=1</script> "dq" & \'sq\'';
  assert.deepEqual(report.shown, {
    tab: title, heading: title,
    edge: ['<script>window.__pwned=1</script> "dq" \'sq\' <img src=x onerror=window.__pwned=1>'],
    timeline: '</script><script>window.__pwned=1</script> "dq" \'sq\'',
    event: ['<b onclick="window.__pwned=1">event</b> "dq" \'sq\''],
  });
  // The page's own three scripts: the document, the renderer and the start-up.
  assert.equal(report.scripts, 3);
  assert.equal(report.markup, 0);
  assert.deepEqual(requests.filter((r) => r !== url), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('images and links in prose and hints run nothing and fetch nothing', async () => {
  const { page, errors, requests, url } = await browser.open('hostile/inline.tarlo.md');
  for (let i = 0; i < 2; i++) {
    await page.locator('.tarlo-hint-badge').nth(i).hover();
    await nextFrames(page);
    const popover = await page.$eval('.tarlo-hint-popover', (p) => ({
      images: p.querySelectorAll('img').length,
      links: Array.from(p.querySelectorAll('a'), (a) => a.getAttribute('href')),
    }));
    assert.equal(popover.images, 0);
    assert.equal(popover.links.length, 1);
  }
  await page.mouse.move(5, 5);
  const report = await page.evaluate(() => ({
    images: document.querySelectorAll('img').length,
    placeholders: Array.from(document.querySelectorAll('.tarlo-prose .tarlo-image-placeholder a'), (a) => a.getAttribute('href')),
    handlers: Array.from(document.querySelectorAll('*')).filter((e) => Array.from(e.attributes).some((a) => /^on/i.test(a.name))).length,
    policy: (document.querySelector('meta[http-equiv="Content-Security-Policy"]') || {}).content,
  }));
  assert.equal(report.images, 0);
  assert.deepEqual(report.placeholders, [
    'https://invalid.invalid/%5By%5D(https://a/onerror=window.onerror=alert;throw-1//)',
    'https://invalid.invalid/%5By%5D(https://a/onerror=window.onerror=alert;throw-1//)',
    'https://tracker.invalid/pixel.png?user=me',
  ]);
  assert.equal(report.handlers, 0);
  for (const rule of ["default-src 'none'", 'img-src data:', "connect-src 'none'"]) assert.ok(report.policy.includes(rule), report.policy);
  assert.match(report.policy, /script-src 'sha256-[A-Za-z0-9+/]+=*' 'sha256-[A-Za-z0-9+/]+=*';/);
  assert.deepEqual(requests.filter((r) => r !== url), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page policy stops injected scripts, handlers and fetches', async () => {
  const { page, errors, requests, url } = await browser.open('flowchart.tarlo.md');
  const failed = new Map(), answered = [];
  page.on('requestfailed', (r) => failed.set(r.url(), r.failure() && r.failure().errorText));
  page.on('response', (r) => answered.push(r.url()));
  // Markup added behind the renderer's back, as a fault in it would add it.
  await page.evaluate(() => {
    const root = document.getElementById('tarlo');
    root.insertAdjacentHTML('beforeend', '<img src="https://tracker.invalid/p.png" onerror="window.__ran=1">' +
      '<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onload="window.__ran=2">');
    const s = document.createElement('script');
    s.textContent = 'window.__ran = 3';
    document.body.appendChild(s);
    fetch('https://tracker.invalid/f').catch(() => {});
  });
  await nextFrames(page);
  assert.equal(await page.evaluate(() => typeof window.__ran), 'undefined');
  // The browser may start a request that the policy then stops before it leaves.
  for (const r of requests.filter((r) => r !== url)) assert.match(String(failed.get(r)), /csp/i, r);
  assert.deepEqual(answered, []);
  // Each refusal is reported as a console error; nothing else is.
  assert.ok(errors.length > 0 && errors.every((e) => /Content Security Policy/.test(e)), errors.join('\n'));
  await page.close();
});

test('the palette file beside a document recolours its page', async () => {
  const { page, errors } = await browser.open('palette/themed.tarlo.md');
  const report = await page.evaluate(() => {
    const root = getComputedStyle(document.getElementById('tarlo'));
    const rect = document.querySelector('g.tarlo-node[data-id="A"] > rect');
    return {
      blue: root.getPropertyValue('--tq-blue').trim(),
      accentRgb: root.getPropertyValue('--tq-accent-rgb').trim(),
      fill: rect.getAttribute('fill'),
      painted: getComputedStyle(rect).fill,
    };
  });
  assert.deepEqual(report, { blue: '#112233', accentRgb: '255, 59, 48', fill: 'var(--tq-blue)', painted: 'rgb(17, 34, 51)' });
  assert.deepEqual(errors, []);
  await page.close();
});
