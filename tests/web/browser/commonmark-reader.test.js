'use strict';
// The CommonMark and GitHub examples as a reader sees them: each exported by the built tool and
// the page opened as a file, with its own policy and no host to resolve anything. What its prose
// shows, normalised as the CommonMark test runner does, against the HTML expected, and nothing
// unsafe in any of it.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch } = require('./chromium');
const { allExamples, exportedPages, compareInPage, assertMatches } = require('./commonmarkCases');

let browser, dir;
before(async () => { browser = await launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-commonmark-reader-')); });
after(async () => { if (browser) await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

// Opens every page in a few tabs; the result of each as compareInPage gives it.
async function readPages(pages, examples) {
  const results = new Array(pages.length), errors = [];
  let next = 0;
  const tab = async () => {
    const page = await browser.context.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    while (next < pages.length) {
      const i = next++;
      await page.goto(pathToFileURL(pages[i].file).href);
      await page.waitForSelector('#tarlo > *');
      // Everything drawn, as for printing, so no block waits for the reader to scroll to it.
      results[i] = await page.evaluate(`(() => {
        window.dispatchEvent(new Event('beforeprint'));
        const prose = Array.from(document.querySelectorAll('#tarlo .tarlo-prose, #tarlo .tarlo-reading-prose'));
        return (${compareInPage})({ prose, html: ${JSON.stringify(examples[i].html)} });
      })()`);
      results[i].equal = pages[i].doc.blocks.every((b) => b.type === 'prose') && results[i].got === results[i].want;
    }
    await page.close();
  };
  await Promise.all(Array.from({ length: 4 }, tab));
  return { results, errors };
}

test('the CommonMark and GitHub examples read on their own pages as expected, and nothing in them is unsafe', async (t) => {
  const all = allExamples();
  const pages = await exportedPages(dir, all);
  const { results, errors } = await readPages(pages, all);
  assertMatches(t, all, results);
  assert.deepEqual(errors, []);
});
