'use strict';
// A long page draws what the first screen shows at once and the rest as the reader nears it;
// a drawn card takes the place its blank held, and no drawing widens the column past the widest
// card.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('./chromium');

let browser, dir;
before(async () => { browser = await launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-lazy-')); });
after(async () => { if (browser) await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

// Forty small flowcharts, then a chain of sixty nodes, far wider than any card.
function longDocument() {
  let text = '---\ntitle: Long\n---\n';
  for (let i = 0; i < 40; i++) text += `## Section ${i}\n\nSome words.\n\n\`\`\`mermaid\nflowchart TD\n  A${i}[Start ${i}] --> B${i}[Next] --> C${i}[End]\n\`\`\`\n\n`;
  text += '```mermaid\nflowchart LR\n' + Array.from({ length: 60 }, (_, k) => `  N${k}[Step number ${k}] --> N${k + 1}[Step number ${k + 1}]\n`).join('') + '```\n';
  const file = path.join(dir, 'long.tarlo.md');
  fs.writeFileSync(file, text);
  return file;
}

const cards = (page) => page.$$eval('.tarlo-card', (cs) => cs.map((c) => ({
  drawn: !!c.querySelector('svg.tarlo-diagram'), pending: !!c.querySelector('.tarlo-diagram-pending'),
  height: c.querySelector('.tarlo-diagram-wrap').getBoundingClientRect().height,
})));

test('cards are drawn as they come near the view, each in the place its blank held', async () => {
  const { page, errors } = await browser.open(longDocument(), undefined, { keepPending: true, idleFill: false });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const first = await cards(page);
  assert.equal(first.length, 41);
  assert.ok(first[0].drawn && !first[0].pending, 'the first screen is drawn at once');
  assert.ok(first.every((c) => c.drawn !== c.pending), JSON.stringify(first));
  assert.ok(first[40].pending && first[39].pending, 'cards screens away wait');
  // Wheel down to the end: every card is drawn by the time it is near.
  await page.mouse.move(600, 400);
  for (let i = 0; i < 200 && (await page.$('.tarlo-diagram-pending')); i++) {
    await page.mouse.wheel(0, 500);
    await page.waitForTimeout(20);
  }
  const last = await cards(page);
  assert.ok(last.every((c) => c.drawn && !c.pending), JSON.stringify(last));
  for (let i = 0; i < last.length; i++) assert.ok(Math.abs(last[i].height - first[i].height) < 1, `drawing ${i}: ${first[i].height} then ${last[i].height}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('printing draws every card; a drawing wider than the widest card is scaled into its card', async () => {
  const { page, errors } = await browser.open(longDocument(), undefined, { keepPending: true });
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  assert.equal(await page.locator('.tarlo-diagram-pending').count(), 0);
  assert.equal(await page.locator('section.tarlo-prose:empty').count(), 0, 'every prose block has its text');
  const facts = await page.evaluate(() => {
    const column = document.querySelector('.tarlo-document'), cardsList = document.querySelectorAll('.tarlo-card');
    const wide = cardsList[cardsList.length - 1], svg = wide.querySelector('svg.tarlo-diagram');
    const scale = Number(document.querySelector('.tarlo-canvas').getAttribute('data-scale')) || 1;
    return { column: column.offsetWidth, drawing: Number(svg.getAttribute('width')), svg: svg.getBoundingClientRect().width / scale,
      card: wide.getBoundingClientRect().width / scale };
  });
  assert.ok(facts.drawing > 1800, JSON.stringify(facts));
  assert.ok(facts.column <= 1800 + 90, JSON.stringify(facts));
  assert.ok(facts.svg <= facts.card + 0.5, JSON.stringify(facts));
  assert.deepEqual(errors, []);
  await page.close();
});

// Labels of cards not yet drawn cannot be found; once the page has settled every card is drawn
// without the reader scrolling, and the browser's find reaches the last drawing.
test('cards and prose left waiting are filled in idle time, so find reaches them', async () => {
  const { page, errors } = await browser.open(longDocument(), undefined, { keepPending: true });
  assert.ok(await page.$('.tarlo-diagram-pending'), 'some cards wait at first');
  assert.ok(await page.evaluate(() => !!document.querySelector('.tarlo-prose').firstChild), 'the first prose block is filled at once');
  assert.equal(await page.evaluate(() => window.find('Step number 59')), false);
  assert.equal(await page.evaluate(() => window.find('Section 39')), false);
  await page.waitForFunction(() => !document.querySelector('.tarlo-diagram-pending, section.tarlo-prose:empty'), null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => window.find('Step number 59')), true);
  assert.equal(await page.evaluate(() => window.find('Section 39')), true);
  assert.equal(await page.locator('svg.tarlo-diagram').count(), 41);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the find shortcut draws every waiting card at once', async () => {
  const { page, errors } = await browser.open(longDocument(), undefined, { keepPending: true });
  assert.ok(await page.$('.tarlo-diagram-pending'), 'some cards wait at first');
  await page.keyboard.press('Control+f');
  assert.equal(await page.locator('.tarlo-diagram-pending').count(), 0);
  assert.equal(await page.evaluate(() => window.find('Step number 59')), true);
  assert.deepEqual(errors, []);
  await page.close();
});
