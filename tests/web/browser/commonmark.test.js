'use strict';
// The CommonMark and GitHub examples, each a document exported by the built tool and mounted by
// the page with a host that resolves every reference: the prose it shows, normalised as the
// CommonMark test runner does, against the HTML expected, and nothing unsafe in any of it.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('./chromium');
const { allExamples, exportedPages, compareInPage, assertMatches } = require('./commonmarkCases');

function pageSide({ cases, compare }) {
  const compareInPage = (0, eval)('(' + compare + ')');
  const host = document.createElement('div');
  document.body.appendChild(host);
  // A host that resolves every reference as written, as the app's repository does for its files.
  const resolveRef = (ref) => ({ href: ref, external: /^https?:/i.test(ref) });
  return cases.map(({ doc, html }) => {
    window.Tarlo.mount(host, doc, { mode: 'reading', resolveRef });
    const prose = Array.from(host.querySelectorAll('.tarlo-reading-prose'));
    const onlyProse = doc.blocks.every((b) => b.type === 'prose');
    const r = compareInPage({ prose, html });
    return { ...r, equal: onlyProse && r.got === r.want };
  });
}

let browser, dir;
before(async () => { browser = await launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-commonmark-')); });
after(async () => { if (browser) await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

test('the CommonMark and GitHub examples show on the page as expected, and nothing in them is unsafe', async (t) => {
  const all = allExamples();
  assert.equal(all.length, 699);
  const pages = await exportedPages(dir, all);
  const cases = all.map((e, i) => ({ doc: pages[i].doc, html: e.html }));
  const page = await browser.bundlePage();
  const results = await page.evaluate(pageSide, { cases, compare: compareInPage.toString() });
  assertMatches(t, all, results);
  assert.deepEqual(page.errors, []);
  await page.close();
});
