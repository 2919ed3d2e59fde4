// Starts Debian's Chromium through playwright-core (no browser download) and opens pages made by
// the built `tarlo export-html`.
'use strict';
const { chromium } = require('playwright-core');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const FLAGS = ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const FIXTURES = path.join(__dirname, '..', 'fixtures');

// A fresh profile per launch, so no state of an earlier run or of the user leaks in.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.TARLO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    viewport: { width: 1200, height: 800 },
  });
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-pages-'));
  return {
    context,
    out,
    // Exports a fixture (or a document at an absolute path) with the built tool and opens it;
    // collects page errors, dialogs and requests.
    // `viewport` (optional) sizes the page before it loads. Cards out of view are drawn as the
    // reader nears them; the page is then told it prints, which draws them all, unless
    // `keepPending` is set. With `idleFill` false the page never gets idle time, so only the
    // reader's moves draw cards, however slowly the page came up.
    async open(fixture, viewport, { keepPending = false, idleFill = true } = {}) {
      const bin = process.env.TARLO_BIN;
      if (!bin) throw new Error('TARLO_BIN names the built tarlo executable (run through ctest)');
      const file = path.join(out, fixture.replace(/[\\/]/g, '-') + '.html');
      const source = path.isAbsolute(fixture) ? fixture : path.join(FIXTURES, fixture);
      execFileSync(bin, ['export-html', source, '-o', file], { stdio: 'pipe' });
      const page = await context.newPage();
      if (!idleFill) await page.addInitScript(() => { window.requestIdleCallback = () => 0; });
      if (viewport) await page.setViewportSize(viewport);
      const errors = [], requests = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
      page.on('request', (r) => requests.push(r.url()));
      page.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss().catch(() => {}); });
      const url = pathToFileURL(file).href;
      await page.goto(url);
      await page.waitForSelector('#tarlo > *');
      if (!keepPending) await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
      return { page, errors, requests, url };
    },
    // A blank page holding only the built renderer bundle; `before` runs ahead of it.
    async bundlePage(options = {}) {
      const bundle = process.env.TARLO_BUNDLE;
      if (!bundle) throw new Error('TARLO_BUNDLE names the built tarlo-renderer.js (run through ctest)');
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(options.url || 'about:blank');
      if (options.before) await page.evaluate(options.before);
      await page.addScriptTag({ content: fs.readFileSync(bundle, 'utf8') });
      page.errors = errors;
      return page;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(out, { recursive: true, force: true });
    },
  };
}

module.exports = { launch };
