'use strict';
// The engine bridge once in Chromium: the page is served over http (fetch fails on file://).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launch } = require('./chromium');
const { serve } = require('../wasm/server');

let browser, server;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { if (browser) await browser.close(); if (server) await server.close(); });

test('Tarlo.render with the copy module mounts the document', async () => {
  const page = await browser.bundlePage({ url: server.url('/page.html') });
  const source = JSON.stringify({ schemaVersion: 1, frontmatter: { title: 'Bridged' },
    blocks: [{ type: 'prose', text: 'Hello from the <engine> ✓' }] });
  const shown = await page.evaluate(async (src) => {
    const root = document.getElementById('root');
    const doc = await window.Tarlo.render(root, src, { wasmUrl: '/wasm/copy.wasm', mode: 'reading' });
    return { version: doc.schemaVersion, text: root.textContent };
  }, source);
  assert.equal(shown.version, 1);
  assert.ok(shown.text.includes('Bridged') && shown.text.includes('Hello from the <engine> ✓'), shown.text);
  const failed = await page.evaluate(() => window.Tarlo.render(document.getElementById('root'), 'x', { wasmUrl: '/missing.wasm' })
    .then(() => 'mounted', (e) => e.message));
  assert.equal(failed, `Tarlo engine fetch failed: 404 /missing.wasm`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
