// On demand: how soon Chromium shows the first screen of a document's standalone page, and how
// smoothly the whole page scrolls, from the browser's own clocks.
//   node bench/web/first-screen.js build/app/tarlo <document.tarlo.md | page.html> [runs]
// First screen: first contentful paint and the first frame after the page's script mounted the
// document, both from navigation start. Scroll: the page is wheeled through to its end in steps
// of 600 px; the gaps between animation frames meanwhile give the longest frame, the 95th
// percentile and the frames over 50 ms. (For the figure: everyKindDocument() of
// bench/LargeDocument.h written to a file, 200 diagrams of every kind.)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require(path.join(__dirname, '../../tests/web/node_modules/playwright-core'));

const FLAGS = ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

async function once(context, url) {
  const tab = await context.newPage();
  await tab.addInitScript(() => {
    // The first frame that paints after the page's own script has run.
    window.__firstFrame = new Promise((resolve) => {
      document.addEventListener('DOMContentLoaded', () =>
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))));
    });
  });
  await tab.goto(url);
  const first = await tab.evaluate(async () => {
    const frame = await window.__firstFrame, svgs = document.querySelectorAll('svg.tarlo-diagram').length;
    const fcp = await new Promise((resolve) => {
      new PerformanceObserver((list) => {
        const e = list.getEntriesByName('first-contentful-paint')[0];
        if (e) resolve(e.startTime);
      }).observe({ type: 'paint', buffered: true });
      setTimeout(() => resolve(NaN), 3000);
    });
    return { frame, fcp, svgs };
  });
  await tab.mouse.move(700, 450);
  await tab.evaluate(() => {
    window.__gaps = [];
    let last = performance.now();
    const tick = (t) => { window.__gaps.push(t - last); last = t; if (!window.__stop) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  // Till the page's end comes into view (the canvas would pan on past it).
  const bottom = () => tab.$eval('.tarlo-stage', (s) => s.getBoundingClientRect().bottom);
  for (let i = 0; i < 2000 && (await bottom()) > 900; i++) {
    await tab.mouse.wheel(0, 600);
    await tab.waitForTimeout(16);
  }
  const scroll = await tab.evaluate(() => {
    window.__stop = true;
    const gaps = window.__gaps.slice(1).sort((a, b) => a - b);
    return { frames: gaps.length, max: gaps[gaps.length - 1], p95: gaps[Math.floor(gaps.length * 0.95)],
      over50: gaps.filter((g) => g > 50).length, svgs: document.querySelectorAll('svg.tarlo-diagram').length };
  });
  await tab.close();
  return { first, scroll };
}

async function main() {
  const [tarlo, docArg, runsArg] = process.argv.slice(2);
  if (!tarlo || !docArg) throw new Error('usage: node bench/web/first-screen.js <tarlo> <document.tarlo.md> [runs]');
  const runs = Number(runsArg) || 5;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-bench-'));
  try {
    // A page exported before (by another build, say) is taken as it is.
    const page = docArg.endsWith('.html') ? path.resolve(docArg) : path.join(dir, 'large.html');
    if (!docArg.endsWith('.html')) execFileSync(tarlo, ['export-html', docArg, '-o', page], { stdio: 'pipe' });
    const context = await chromium.launchPersistentContext(path.join(dir, 'profile'), {
      executablePath: process.env.TARLO_CHROMIUM || '/usr/bin/chromium', headless: true, args: FLAGS,
      viewport: { width: 1400, height: 900 },
    });
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await once(context, pathToFileURL(page).href));
    await context.close();
    const pick = (f) => median(all.map(f)).toFixed(1);
    console.log(`first screen: first frame ${pick((r) => r.first.frame)} ms, first contentful paint ${pick((r) => r.first.fcp)} ms ` +
      `(medians of ${runs}; ${all[0].first.svgs} drawings built by then)`);
    console.log(`scroll to the end: longest frame ${pick((r) => r.scroll.max)} ms, 95th percentile ${pick((r) => r.scroll.p95)} ms, ` +
      `frames over 50 ms ${pick((r) => r.scroll.over50)} of ${pick((r) => r.scroll.frames)}; ${all[0].scroll.svgs} drawings built`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e.message); process.exit(1); });
