'use strict';
// A GitHub-style README exported from its repository and opened as a file: its links keep their
// addresses, the picture of the repository comes embedded, footnotes, alerts and the table of
// contents work on the page.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('./chromium');

// The document's own text, apart from the page's outline and controls.
const PROSE = ':is(.tarlo-prose, .tarlo-reading-prose)';
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const README = `# Demo

## Contents

- [Install](#install)
- [Usage notes](#usage-notes)
- [Install again](#install-1)

See [the guide](docs/guide.md), [its setup](/docs/guide.md#setup), [the site](https://example.com/x)
and <https://example.com/auto>.

![logo](img/logo.png) ![missing](img/none.png)

[script](javascript:alert(1)) [data](data:text/html,x) [file](file:///etc/passwd)

## Install

Run it.[^1]

> [!WARNING]
> Back up first.

${'Filler paragraph.\n\n'.repeat(60)}
## Usage notes

> [!TIP]
> Use it.

${'More filler.\n\n'.repeat(60)}
## Install

Again.[^note]

${'Closing filler.\n\n'.repeat(60)}
[^1]: The first note.
[^note]: The second note.
`;

let browser, repo;
before(async () => {
  browser = await launch();
  repo = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-readme-'));
  fs.mkdirSync(path.join(repo, '.git'));
  fs.mkdirSync(path.join(repo, 'img'));
  fs.mkdirSync(path.join(repo, 'docs'));
  fs.writeFileSync(path.join(repo, 'img', 'logo.png'), Buffer.from(PIXEL, 'base64'));
  fs.writeFileSync(path.join(repo, 'docs', 'guide.md'), '# Guide\n');
  fs.writeFileSync(path.join(repo, 'README.md'), README);
});
after(async () => { if (browser) await browser.close(); fs.rmSync(repo, { recursive: true, force: true }); });

test('a README shows its links, picture, footnotes, alerts and table of contents on the page', async () => {
  const { page, errors, requests, url } = await browser.open(path.join(repo, 'README.md'));
  // The page is written in a folder of its own: its relative links lead back to the repository.
  const back = path.relative(browser.out, repo).split(path.sep).join('/');
  const links = await page.$$eval(`${PROSE} a`, (as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(links.filter((h) => !h.startsWith('#')), [
    `${back}/docs/guide.md`, `${back}/docs/guide.md#setup`, 'https://example.com/x', 'https://example.com/auto']);
  assert.deepEqual(links.filter((h) => h.startsWith('#')), ['#install', '#usage-notes', '#install-1', '#fn-1', '#fn-note', '#fnref-1', '#fnref-note']);
  // Refused links are their text.
  assert.match(await page.textContent('#tarlo'), /script data file/);
  const picture = await page.$eval('#tarlo img', (img) => ({ src: img.getAttribute('src'), shown: img.complete && img.naturalWidth }));
  assert.equal(picture.src, `data:image/png;base64,${PIXEL}`);
  assert.equal(picture.shown, 1);
  // The picture missing from the repository keeps its address, never fetched: a frame with its
  // text stands in its place.
  const missing = await page.$eval('img.tarlo-image-missing', (img) => ({ src: img.getAttribute('src'), alt: img.alt,
    shown: img.currentSrc.startsWith('data:image/svg+xml,') && decodeURIComponent(img.currentSrc).includes('>missing</text>') }));
  assert.deepEqual(missing, { src: 'img/none.png', alt: 'missing', shown: true });
  const alerts = await page.$$eval('.markdown-alert', (as) => as.map((a) => [a.className, a.querySelector('.markdown-alert-title').textContent]));
  assert.deepEqual(alerts, [['markdown-alert markdown-alert-warning', 'Warning'], ['markdown-alert markdown-alert-tip', 'Tip']]);
  const notes = await page.$$eval('section.footnotes li', (lis) => lis.map((li) => [li.id, li.textContent.trim()]));
  assert.deepEqual(notes, [['user-content-fn-1', 'The first note. ↩'], ['user-content-fn-note', 'The second note. ↩']]);
  assert.deepEqual(await page.$$eval('sup.footnote-ref', (s) => s.map((e) => e.textContent)), ['1', '2']);
  // Each link of the table of contents brings its heading to the top of the view.
  for (const [href, id] of [['#install-1', 'user-content-install-1'], ['#usage-notes', 'user-content-usage-notes'], ['#install', 'user-content-install']]) {
    await page.click(`${PROSE} a[href="${href}"]`);
    const place = await page.evaluate((id) => {
      const h = document.getElementById(id), view = document.querySelector('.tarlo-canvas, .tarlo-reading-scroll');
      return h.getBoundingClientRect().top - view.getBoundingClientRect().top;
    }, id);
    assert.ok(place > -2 && place < 60, `${href} lands ${place} px below the top`);
    assert.equal(page.url(), url);
  }
  // A note's reference brings the note into view, at the document's end.
  await page.click(`${PROSE} a[href="#fn-note"]`);
  const note = await page.evaluate(() => document.getElementById('user-content-fn-note').getBoundingClientRect().top);
  assert.ok(note >= 0 && note < 780, `the note lands at ${note}`);
  assert.deepEqual(requests.filter((r) => !r.startsWith('file:') && !r.startsWith('data:')), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a picture too large for the page is left out with a note in the page and on stderr', () => {
  const big = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-readme-big-'));
  try {
    const png = Buffer.from(PIXEL, 'base64');
    fs.writeFileSync(path.join(big, 'huge.png'), Buffer.concat([png, Buffer.alloc(5 << 20)]));
    fs.writeFileSync(path.join(big, 'doc.md'), '![Huge](huge.png)\n');
    const out = path.join(big, 'doc.html');
    const run = spawnSync(process.env.TARLO_BIN, ['export-html', path.join(big, 'doc.md'), '-o', out], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stderr, /huge\.png left out of the page: larger than 4 MiB/);
    const page = fs.readFileSync(out, 'utf8');
    assert.match(page, /tarlo-image-missing.*Huge \(huge\.png left out of the page: larger than 4 MiB\)/);
    assert.ok(page.length < 1 << 20);
  } finally {
    fs.rmSync(big, { recursive: true, force: true });
  }
});
