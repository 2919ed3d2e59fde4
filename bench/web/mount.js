// On demand: how long Chromium takes to mount the standalone page of a large document.
//   node bench/web/mount.js build/app/tarlo <document.tarlo.md>
// (for the figure: the document of bench/LargeDocument.h written to a file).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require(path.join(__dirname, '../../tests/web/node_modules/playwright-core'));

const FLAGS = ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function main() {
  const [tarlo, docArg] = process.argv.slice(2);
  if (!tarlo || !docArg) throw new Error('usage: node bench/web/mount.js <tarlo> <document.tarlo.md>');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-bench-'));
  try {
    const page = path.join(dir, 'large.html');
    execFileSync(tarlo, ['export-html', docArg, '-o', page], { stdio: 'pipe' });
    const context = await chromium.launchPersistentContext(path.join(dir, 'profile'), {
      executablePath: process.env.TARLO_CHROMIUM || '/usr/bin/chromium', headless: true, args: FLAGS,
      viewport: { width: 1400, height: 900 },
    });
    const tab = await context.newPage();
    await tab.goto(pathToFileURL(page).href);
    const runs = [];
    for (let i = 0; i < 7; i++) {
      runs.push(await tab.evaluate(() => {
        const doc = JSON.parse(document.getElementById('tarlo-doc').textContent);
        const el = document.getElementById('tarlo');
        const t0 = performance.now();
        window.Tarlo.mount(el, doc, { theme: doc.themeConfig });
        el.getBoundingClientRect(); // include style and layout of what was mounted
        return { ms: performance.now() - t0, svgs: el.querySelectorAll('svg.tarlo-diagram').length };
      }));
    }
    await context.close();
    const ms = runs.map((r) => r.ms).sort((a, b) => a - b);
    console.log(`mount of ${runs[0].svgs} diagrams: median ${ms[3].toFixed(1)} ms, min ${ms[0].toFixed(1)} ms, max ${ms[6].toFixed(1)} ms`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e.message); process.exit(1); });
