'use strict';
// The engine bridge against hand-made WebAssembly modules served from 127.0.0.1.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { loadBundle } = require('./loadBundle');
const { serve } = require('../wasm/server');

let server;
before(async () => { server = await serve(); });
after(async () => { if (server) await server.close(); });

const documentText = JSON.stringify({ schemaVersion: 1, blocks: [{ type: 'prose', text: 'héllo → ✓' }] });

test('each module gives its result or its exact message', async () => {
  const bundle = loadBundle();
  const rows = [
    { name: 'missing', url: '/missing.wasm', error: `Tarlo engine fetch failed: 404 ${server.url('/missing.wasm')}` },
    { name: 'no output', url: '/wasm/no-output.wasm', error: 'Tarlo engine produced no output' },
    { name: 'stderr only', url: '/wasm/stderr-only.wasm', error: 'Tarlo engine produced no output: boom' },
    { name: 'schema 2', url: '/wasm/schema2.wasm', error: 'Tarlo engine schema mismatch: expected 1, got 2' },
    { name: 'trap after stderr', url: '/wasm/trap.wasm', error: 'Tarlo engine crashed: boom' },
    { name: 'copy, streamed', url: '/wasm/copy.wasm', doc: JSON.parse(documentText) },
    { name: 'copy, from bytes', url: '/bytes/copy.wasm', doc: JSON.parse(documentText) },
    { name: 'measureText writes two f64', url: '/wasm/measure.wasm', doc: { schemaVersion: 1, blocks: [] } },
  ];
  for (const row of rows) {
    const run = bundle.parseSource(documentText, server.url(row.url));
    if (row.error) {
      await assert.rejects(run, (e) => { assert.equal(e.message, row.error, row.name); return true; });
    } else {
      assert.deepEqual(JSON.parse(JSON.stringify(await run)), row.doc, row.name);
    }
  }
});

test('one fetch per URL; a failed fetch is not kept', async () => {
  const bundle = loadBundle();
  const url = server.url('/wasm/copy.wasm?once'), path = '/wasm/copy.wasm';
  const before = server.count(path);
  await Promise.all([bundle.preloadEngine(url), bundle.preloadEngine(url)]);
  await bundle.parseSource(documentText, url);
  assert.equal(server.count(path) - before, 1);

  const missing = server.url('/missing.wasm?again');
  const misses = server.count('/missing.wasm');
  await assert.rejects(bundle.preloadEngine(missing));
  await assert.rejects(bundle.preloadEngine(missing));
  assert.equal(server.count('/missing.wasm') - misses, 2);
});

test('a large source runs through a fresh instance each time', async () => {
  const bundle = loadBundle();
  const big = JSON.stringify({ schemaVersion: 1, blocks: [{ type: 'prose', text: 'x'.repeat(100000) }] });
  const url = server.url('/wasm/copy.wasm');
  const first = await bundle.parseSource(big, url);
  const second = await bundle.parseSource(documentText, url);
  assert.equal(first.blocks[0].text.length, 100000);
  assert.equal(second.blocks[0].text, 'héllo → ✓');
});
