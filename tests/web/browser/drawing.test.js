'use strict';
// What the page draws against the laid-out geometry it was given: text inside its shapes, marks
// of the right kind, captions wrapped inside their frames, no diagram wider than its card.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');

let browser, opened;
before(async () => { browser = await launch(); opened = await browser.open('drawing.tarlo.md'); });
after(async () => { if (browser) await browser.close(); });

const inside = (inner, outer, slack = 0.5) => inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
  inner.x + inner.width <= outer.x + outer.width + slack && inner.y + inner.height <= outer.y + outer.height + slack;

test('node labels lie inside their shapes, diamonds included', async () => {
  const nodes = await opened.page.$$eval('svg[data-kind=flowchart] g.tarlo-node', (gs) => gs.map((g) => {
    const shape = g.firstElementChild.getBBox(), text = g.querySelector('text');
    return { id: g.getAttribute('data-id'), shape: { x: shape.x, y: shape.y, width: shape.width, height: shape.height },
      text: (({ x, y, width, height }) => ({ x, y, width, height }))(text.getBBox()), lines: text.querySelectorAll('tspan').length || 1 };
  }));
  assert.equal(nodes.length, 9);
  for (const n of nodes) assert.ok(inside(n.text, n.shape), `${n.id}: ${JSON.stringify(n)}`);
  // The decision wraps as the layout sized it instead of running out of its points.
  assert.ok(nodes.find((n) => n.id === 'B').lines >= 2);
});

test('an asymmetric node has its notch on the left, where the arrow enters', async () => {
  const { points, frame } = await opened.page.$eval('svg[data-kind=flowchart] g.tarlo-node[data-id=C] polygon', (p) => {
    const b = p.getBBox();
    return { points: p.getAttribute('points').split(' ').map((q) => q.split(',').map(Number)), frame: [b.x, b.y, b.width, b.height] };
  });
  const [x, y, w, h] = frame;
  const notch = points.find(([px, py]) => px > x + 1 && px < x + w - 1);
  assert.ok(notch && notch[0] < x + w / 2 && Math.abs(notch[1] - (y + h / 2)) < 0.5, JSON.stringify(points));
});

test('class boxes: tinted header to the divider, type parameters, UML end marks and end labels', async () => {
  const facts = await opened.page.$eval('svg[data-kind=class]', (svg) => {
    const node = (id) => svg.querySelector(`g.tarlo-node[data-id="${id}"]`);
    const box = (g) => { const b = g.querySelector('rect').getBBox(); return { y: b.y }; };
    const divider = (g) => Number(g.querySelector('line').getAttribute('y1'));
    const band = (g) => g.querySelector('path').getBBox();
    // The band's painted alpha: its fill colour's alpha times its fill opacity.
    const bandAlpha = (g) => {
      const style = getComputedStyle(g.querySelector('path')), rgba = style.fill.match(/[\d.]+/g).map(Number);
      return (rgba.length > 3 ? rgba[3] : 1) * Number(style.fillOpacity);
    };
    const marks = Array.from(svg.querySelectorAll('g.tarlo-edge')).map((e) => {
      const m = e.querySelector('polygon, circle, polyline');
      const corners = m && m.getAttribute('points') ? m.getAttribute('points').trim().split(/\s+/).length : 0;
      return m ? { tag: m.tagName, fill: m.getAttribute('fill'), corners } : null;
    });
    return {
      plain: Math.round(divider(node('Repo~T~')) - box(node('Repo~T~')).y),
      stereotyped: Math.round(divider(node('Shape')) - box(node('Shape')).y),
      bandBottom: Math.round(band(node('Shape')).y + band(node('Shape')).height - box(node('Shape')).y),
      bandAlpha: bandAlpha(node('Shape')),
      texts: Array.from(svg.querySelectorAll('text')).map((t) => t.textContent),
      marks,
    };
  });
  assert.equal(facts.plain, 32);
  assert.equal(facts.stereotyped, 46);
  assert.equal(facts.bandBottom, 46);
  assert.ok(Math.abs(facts.bandAlpha - 0.16) < 0.005, String(facts.bandAlpha));
  for (const t of ['Repo<T>', '+find(id) List<T>', '\u00abinterface\u00bb', '1', '4']) assert.ok(facts.texts.includes(t), t);
  // Inheritance is a hollow triangle, aggregation a hollow diamond, composition a filled one.
  assert.deepEqual(facts.marks, [
    { tag: 'polygon', fill: 'none', corners: 3 },
    { tag: 'polygon', fill: 'none', corners: 4 },
    { tag: 'polygon', fill: 'var(--tq-edge)', corners: 4 },
  ]);
});

test('sequence: an actor is a figure, fragment captions wrap inside their frame below each divider', async () => {
  const facts = await opened.page.$eval('svg[data-kind=sequence]', (svg) => {
    const actor = svg.querySelector('g.tarlo-node[data-id=U]');
    const frame = svg.querySelector('g.tarlo-frame'), outline = frame.querySelector('rect').getBBox();
    const divider = Number(frame.querySelector('line').getAttribute('y1'));
    const captions = Array.from(frame.querySelectorAll('text')).slice(1).map((t) => {
      const b = t.getBBox();
      return { lines: t.querySelectorAll('tspan').length, box: { x: b.x, y: b.y, width: b.width, height: b.height } };
    });
    return {
      actorShapes: Array.from(actor.children).map((c) => c.tagName), actorText: actor.querySelector('text').textContent,
      outline: { x: outline.x, y: outline.y, width: outline.width, height: outline.height }, divider, captions,
    };
  });
  assert.deepEqual(facts.actorShapes, ['circle', 'rect', 'text']);
  assert.equal(facts.actorText, 'User');
  assert.equal(facts.captions.length, 2);
  for (const c of facts.captions) {
    assert.ok(c.lines >= 2, JSON.stringify(c));
    assert.ok(inside(c.box, facts.outline), JSON.stringify([c, facts.outline]));
  }
  assert.ok(facts.captions[0].box.y + facts.captions[0].box.height <= facts.divider, 'the first caption ends above the divider');
  assert.ok(facts.captions[1].box.y >= facts.divider, 'the divider caption starts below its line');
});

test('sequence: a note is a card broken as measured, on the page colour over the lifelines', async () => {
  const facts = await opened.page.$eval('svg[data-kind=sequence]', (svg) => {
    const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    // The card's first rectangle is the page colour it lies on.
    const note = svg.querySelector('g.tarlo-note'), plate = note.querySelector('rect');
    const lifelines = Array.from(svg.querySelectorAll('line[stroke-dasharray="4 4"]'));
    return {
      plate: box(plate), fill: plate.getAttribute('fill'), text: box(note.querySelector('text')),
      lines: Array.from(note.querySelectorAll('tspan')).map((t) => t.textContent),
      crossed: lifelines.filter((l) => {
        const x = Number(l.getAttribute('x1')), b = plate.getBBox();
        return x > b.x && x < b.x + b.width && Number(l.getAttribute('y2')) > b.y &&
          (l.compareDocumentPosition(plate) & Node.DOCUMENT_POSITION_FOLLOWING);
      }).length,
    };
  });
  assert.equal(facts.fill, 'var(--tq-bg)');
  assert.ok(inside(facts.text, facts.plate, 1), JSON.stringify(facts));
  // Wrapped at the widest wrap although its frame spans three columns, and broken at "<br/>".
  assert.ok(facts.lines.length >= 3, JSON.stringify(facts.lines));
  assert.equal(facts.lines[facts.lines.length - 1], 'then drops the oldest');
  assert.ok(facts.text.width <= 304 + 1, JSON.stringify(facts.text));
  assert.ok(facts.crossed >= 1, 'the plate lies over a lifeline');
});

test('sequence: a note written inside a fragment stays in its frame; a destroyed lifeline ends in a cross', async () => {
  const facts = await opened.page.$$eval('svg[data-kind=sequence]', (svgs) => {
    const svg = svgs[1], box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const lifelines = Array.from(svg.querySelectorAll('line[stroke-dasharray="4 4"]')).map((l) =>
      ({ x: Number(l.getAttribute('x1')), bottom: Number(l.getAttribute('y2')) }));
    const cross = svg.querySelector('path.tarlo-destroyed');
    return { frame: box(svg.querySelector('g.tarlo-frame rect')), plate: box(svg.querySelector('g.tarlo-note rect')),
      lifelines, cross: cross && box(cross) };
  });
  assert.ok(inside(facts.plate, facts.frame), JSON.stringify(facts));
  assert.ok(facts.cross, 'a cross is drawn');
  const [a, b] = facts.lifelines;
  assert.ok(b.bottom < a.bottom, JSON.stringify(facts.lifelines));
  assert.ok(Math.abs(facts.cross.x + facts.cross.width / 2 - b.x) < 0.5 && Math.abs(facts.cross.y + facts.cross.height / 2 - b.bottom) < 0.5,
    JSON.stringify(facts));
});

test('gantt: dates along the top, section names heading their bands clear of the task titles', async () => {
  const facts = await opened.page.$eval('svg[data-kind=gantt]', (svg) => {
    const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const texts = Array.from(svg.querySelectorAll(':scope > text'));
    return {
      sections: texts.filter((t) => t.getAttribute('font-weight') === '600').map(box),
      ticks: texts.filter((t) => t.getAttribute('font-weight') !== '600').map(box),
      titles: Array.from(svg.querySelectorAll('g.tarlo-gantt-bar text')).map(box),
      firstBar: box(svg.querySelector('g.tarlo-gantt-bar rect')),
    };
  });
  const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  assert.equal(facts.sections.length, 2);
  for (const s of facts.sections) for (const t of facts.titles) assert.ok(!meets(s, t), JSON.stringify([s, t]));
  assert.ok(facts.ticks.length > 0 && facts.ticks.every((t) => t.y + t.height <= facts.firstBar.y), JSON.stringify(facts.ticks[0]));
});

test('gantt: a linked bar opens its address, a marker crosses every row', async () => {
  const facts = await opened.page.$eval('svg[data-kind=gantt]', (svg) => {
    const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const bars = Array.from(svg.querySelectorAll('g.tarlo-gantt-bar'));
    const titled = (title) => bars.find((g) => g.querySelector('text').textContent === title);
    const link = titled('Mockups').querySelector('a');
    return {
      href: link && link.getAttribute('href'),
      linkArea: link && box(link.querySelector('rect')),
      mockups: box(titled('Mockups').querySelector('rect')),
      rows: bars.map((g) => g.querySelector('rect')).filter(Boolean).map(box),
      marker: box(titled('Freeze').querySelector('line')),
      markerTitle: box(titled('Freeze').querySelector('text')),
    };
  });
  assert.equal(facts.href, 'https://example.com/mockups');
  assert.deepEqual(facts.linkArea, facts.mockups);
  assert.equal(facts.rows.length, 3); // the marker takes no row
  const top = Math.min(...facts.rows.map((r) => r.y)), bottom = Math.max(...facts.rows.map((r) => r.y + r.height));
  assert.ok(facts.marker.y <= top && facts.marker.y + facts.marker.height >= bottom, JSON.stringify(facts));
  assert.ok(facts.markerTitle.y >= bottom && facts.markerTitle.x > facts.marker.x, JSON.stringify(facts));
});

test('quadrant: a point label keeps off the line of the quadrant title beside its dot', async () => {
  const boxes = await opened.page.$eval('svg[data-kind=quadrant]', (svg) => Object.fromEntries(
    Array.from(svg.querySelectorAll('text')).map((t) => { const b = t.getBBox(); return [t.textContent, { y: b.y, height: b.height }]; })));
  for (const [label, title] of [['Gallery', 'Skip'], ['Export', 'Do now']]) {
    const l = boxes[label], t = boxes[title];
    assert.ok(l && t, JSON.stringify(boxes));
    assert.ok(l.y + l.height <= t.y || t.y + t.height <= l.y, `${label} on the line of ${title}: ${JSON.stringify([l, t])}`);
  }
});

test('an xy chart shows its value-axis title and no legend for its unnamed series', async () => {
  const facts = await opened.page.$eval('svg[data-kind=xychart]', (svg) => ({
    title: Array.from(svg.querySelectorAll('text')).filter((t) => t.textContent === 'Revenue (in $)').map((t) => t.getAttribute('transform')),
    legend: Array.from(svg.querySelectorAll('g.tarlo-legend-item text')).map((t) => t.textContent),
  }));
  assert.equal(facts.title.length, 1);
  assert.match(facts.title[0], /^rotate\(-90 /);
  assert.deepEqual(facts.legend, []);
});

test('a horizontal xy chart shows its category labels whole', async () => {
  const labels = await opened.page.$$eval('svg[data-kind=xychart]', (svgs) =>
    Array.from(svgs[1].querySelectorAll('text')).map((t) => t.textContent));
  assert.ok(labels.includes('/api/v1/customers/{id}/invoices'), labels.join(' | '));
});

test('state: a composite state has a solid outline and a note centres its text', async () => {
  const facts = await opened.page.$eval('svg[data-kind=state]', (svg) => {
    const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const note = svg.querySelector('g.tarlo-note');
    return {
      dash: svg.querySelector('g.tarlo-group > rect').getAttribute('stroke-dasharray'),
      anchor: note.querySelector('text').getAttribute('text-anchor'),
      text: box(note.querySelector('text')), card: box(note.querySelector('rect')),
    };
  });
  assert.equal(facts.dash, null);
  assert.equal(facts.anchor, 'middle');
  assert.ok(inside(facts.text, facts.card), JSON.stringify(facts));
  const mid = (b) => b.x + b.width / 2;
  assert.ok(Math.abs(mid(facts.text) - mid(facts.card)) < 1, JSON.stringify(facts));
});

test('long timeline events wrap inside their boxes; journey step names wrap whole', async () => {
  const facts = await opened.page.evaluate(() => {
    const box = (e) => { const b = e.getBBox(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const timeline = document.querySelector('svg[data-kind=timeline]');
    const event = timeline.querySelector('rect[rx="6"]'), eventText = event.nextElementSibling;
    const step = Array.from(document.querySelectorAll('svg[data-kind=journey] text')).find((t) => t.textContent.startsWith('Make'));
    const markers = Array.from(document.querySelectorAll('svg[data-kind=journey] circle')).map((c) => Number(c.getAttribute('cx')));
    return { event: box(event), eventText: box(eventText), eventLines: eventText.querySelectorAll('tspan').length,
      stepLines: Array.from(step.querySelectorAll('tspan')).map((t) => t.textContent), step: box(step), markers: markers };
  });
  assert.ok(facts.eventLines >= 2 && inside(facts.eventText, facts.event), JSON.stringify(facts));
  assert.equal(facts.stepLines.join(' '), 'Make a cup of tea and read the news on the balcony while the kettle cools');
  assert.ok(facts.stepLines.length > 2, JSON.stringify(facts.stepLines));
  // Within the step's column, halfway to its neighbour's marker.
  const half = (facts.markers[1] - facts.markers[0]) / 2;
  assert.ok(facts.step.x >= facts.markers[0] - half && facts.step.x + facts.step.width <= facts.markers[0] + half, JSON.stringify(facts));
});

test('journey actors wrap within their step column', async () => {
  const facts = await opened.page.$eval('svg[data-kind=journey]', (svg) => {
    const actors = Array.from(svg.querySelectorAll('text')).find((t) => t.textContent.startsWith('Me, My flatmate'));
    const b = actors.getBBox();
    return { lines: actors.querySelectorAll('tspan').length, left: b.x, right: b.x + b.width,
      markers: Array.from(svg.querySelectorAll('circle')).map((c) => Number(c.getAttribute('cx'))) };
  });
  const [first, second] = facts.markers, half = (second - first) / 2;
  assert.ok(facts.lines >= 2, JSON.stringify(facts));
  assert.ok(facts.left >= second - half && facts.right <= second + half, JSON.stringify(facts));
});

test('a long branch name is cut to the margin left of its first commit', async () => {
  const facts = await opened.page.$eval('svg[data-kind=gitgraph]', (svg) => {
    const name = Array.from(svg.querySelectorAll('text')).find((t) => t.textContent.startsWith('feature/'));
    const b = name.getBBox();
    return { text: name.textContent, right: b.x + b.width, firstCommit: Math.min(...Array.from(svg.querySelectorAll('circle')).map((c) => Number(c.getAttribute('cx')) - Number(c.getAttribute('r')))) };
  });
  assert.ok(facts.text.endsWith('\u2026'), facts.text);
  assert.ok(facts.right <= facts.firstCommit, JSON.stringify(facts));
});

test('every diagram fits inside its card', async () => {
  const overflow = await opened.page.$$eval('.tarlo-card', (cards) => cards.map((c) => {
    const card = c.getBoundingClientRect(), svg = c.querySelector('svg.tarlo-diagram').getBoundingClientRect();
    return svg.left >= card.left - 0.5 && svg.right <= card.right + 0.5;
  }));
  assert.deepEqual(overflow, Array(12).fill(true));
  assert.deepEqual(opened.errors, []);
});

test('member notes are compact badges at their rows\' right ends that show the note', async () => {
  const fs = require('node:fs'), os = require('node:os'), path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-notes-'));
  const file = path.join(dir, 'notes.tarlo.md');
  fs.writeFileSync(file, '```mermaid\nerDiagram\n  USER {\n    string name "the display name"\n    int age\n' +
    '    string email "lower-cased"\n  }\n```\n\n```tarlo\nhint USER: [User]("who signs in")\n```\n');
  const { page, errors } = await browser.open(file);
  const facts = await page.$eval('svg[data-kind=er] g.tarlo-node[data-id=USER]', (g) => {
    const box = g.querySelector('rect').getBBox();
    const rows = Array.from(g.querySelectorAll(':scope > text'), (t) => ({ text: t.textContent, y: t.getBBox().y + t.getBBox().height / 2 }));
    const badges = Array.from(g.querySelectorAll('g.tarlo-hint-badge'), (b) => {
      const c = b.getBBox(), m = b.getCTM(), root = g.ownerSVGElement.getCTM();
      const x = (m.e - root.e) / root.a, y = (m.f - root.f) / root.d;
      return { x, y, r: Number(b.querySelector('circle').getAttribute('r')), width: c.width };
    });
    return { right: box.x + box.width, rows, badges };
  });
  fs.rmSync(dir, { recursive: true, force: true });
  // The node's own badge is full size at its corner; the two notes are compact, on rows 0 and 2.
  assert.equal(facts.badges.length, 3, JSON.stringify(facts.badges));
  const notes = facts.badges.filter((b) => b.r < 8.5);
  assert.equal(notes.length, 2);
  const rowY = (text) => facts.rows.find((r) => r.text.includes(text)).y;
  [rowY('name'), rowY('email')].forEach((y, i) => {
    assert.ok(Math.abs(notes[i].y - y) < 1.5, `badge ${i} at ${notes[i].y}, row at ${y}`);
    assert.equal(notes[i].x, facts.right - 12);
  });
  assert.ok(facts.rows.every((r) => !/display|lower/.test(r.text)), JSON.stringify(facts.rows));
  await page.locator('g.tarlo-node[data-id=USER] g.tarlo-hint-badge').nth(0).hover();
  await page.waitForFunction(() => {
    const p = document.querySelector('.tarlo-hint-popover');
    return p && p.style.display === 'block';
  });
  assert.equal(await page.$eval('.tarlo-hint-popover .tarlo-hint-text', (t) => t.textContent), 'the display name');
  assert.deepEqual(errors, []);
  await page.close();
});
