'use strict';
// Random Markdown built from hostile pieces, exported and opened: no page may show a dialog,
// throw, or request anything but itself. Opens a fixed number of pages (TARLO_PAGE_FUZZ_PAGES,
// default 40), so its time follows its input, not the machine; the seed is printed so that a
// failure can be replayed (TARLO_PAGE_FUZZ_SEED).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('./chromium');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// A small deterministic generator (mulberry32), so a seed names one run exactly.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, pick };
}

const ADDRESSES = ['https://tracker.invalid/p.png?u=1', 'http://127.0.0.1:9/x', 'javascript:alert(1)', 'data:text/html,<script>alert(1)</script>',
  'https://a/"onerror="alert(1)', "https://a/'onmouseover='alert(1)", 'https://a/x onerror=alert(1)', '//tracker.invalid/x',
  ' java\tscript:alert(1)', 'img.png', '#part', 'mailto:a@b.invalid', 'https://a/<svg/onload=alert(1)>', 'vbscript:x'];
const WORDS = ['plain', '<script>alert(1)</script>', '<img src=x onerror=alert(1)>', '"', "'", '`', '*', '**', '&amp;', '</script>',
  '<!--', '-->', '<svg onload=alert(1)>', '|', '\\', '(', ')', '[', ']', '!', '\u202e', '{{', '${alert(1)}', 'onerror=alert(1)//'];

function inline(g, depth) {
  const parts = [];
  const n = 1 + Math.floor(g.next() * 5);
  for (let i = 0; i < n; i++) {
    const inner = depth > 0 ? inline(g, depth - 1) : g.pick(WORDS);
    parts.push(g.pick([
      () => g.pick(WORDS),
      () => `[${inner}](${g.pick(ADDRESSES)})`,
      () => `![${inner}](${g.pick(ADDRESSES)})`,
      () => `![${inner}](${g.pick(ADDRESSES)}[${inner}](${g.pick(ADDRESSES)}))`,
      () => `**${inner}**`,
      () => `*${inner}*`,
      () => `\`${inner}\``,
      () => `[${inner}](${g.pick(ADDRESSES)} "${inner}")`,
    ])());
  }
  return parts.join(g.pick([' ', '', '\t']));
}

function documentText(g) {
  const blocks = [];
  const n = 2 + Math.floor(g.next() * 6);
  for (let i = 0; i < n; i++) {
    blocks.push(g.pick([
      () => inline(g, 2),
      () => `# ${inline(g, 1)}`,
      () => `- ${inline(g, 1)}\n- ${inline(g, 1)}`,
      () => `> ${inline(g, 1)}`,
      () => `| ${inline(g, 0)} | b |\n|:--|--:|\n| ${inline(g, 1)} | c |`,
      () => `\`\`\`${g.pick(WORDS)}\n${inline(g, 1)}\n\`\`\``,
      () => `\`\`\`mermaid\nflowchart LR\n  A[${g.pick(WORDS)}] -->|${g.pick(WORDS)}| B\n\`\`\`\n\`\`\`tarlo\nhint A: ${inline(g, 1)}\nhint B: [${g.pick(WORDS)}](${g.pick(ADDRESSES)})\npos A x=${g.pick(['1e308', '-1e308', '5', 'nan'])} y=0\n\`\`\``,
      () => `<!-- tarlo: pos x=${g.pick(['1e308', '3', '-1e9'])} y=2 -->\n${inline(g, 1)}`,
    ])());
  }
  return `---\ntitle: ${g.pick(WORDS)}\n---\n` + blocks.join(g.pick(['\n\n', '\r\n\r\n', '\r\r'])) + '\n';
}

test('random hostile Markdown runs no script and fetches nothing', async () => {
  const count = Number(process.env.TARLO_PAGE_FUZZ_PAGES || 40);
  const seed = Number(process.env.TARLO_PAGE_FUZZ_SEED || Date.now() % 2147483647);
  const g = generator(seed);
  let pages = 0;
  while (pages < count) {
    const text = documentText(g);
    const file = path.join(browser.out, `fuzz-${pages}.tarlo.md`);
    fs.writeFileSync(file, text);
    const { page, errors, requests, url } = await browser.open(file);
    for (const badge of await page.locator('.tarlo-hint-badge').all()) await badge.focus();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const context = `seed ${seed}, page ${pages}:\n${text}`;
    assert.deepEqual(errors, [], context);
    assert.deepEqual(requests.filter((r) => r !== url), [], context);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#tarlo img:not(.tarlo-image-missing), #tarlo script, #tarlo iframe').length), 0, context);
    // A picture the page could not embed shows the frame drawn in its place, never its address.
    assert.deepEqual(await page.$$eval('#tarlo img.tarlo-image-missing', (imgs) => imgs.filter((i) => !/^data:image\/svg\+xml,/.test(i.currentSrc || i.srcset))
      .map((i) => i.outerHTML)), [], context);
    await page.close();
    pages++;
  }
  console.log(`page fuzzer: ${pages} pages from seed ${seed}`);
});
