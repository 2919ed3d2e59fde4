// On-demand figures of the page renderer in Chromium (not a test):
//   measureLabel over 10,000 distinct labels, cold and again, and over labels in the cache;
//   parseSource with the copy module on a 100 kB source once preloaded.
// Run: TARLO_BUNDLE=build/renderer/tarlo-renderer.js node bench/web/text-and-bridge.js
'use strict';
const path = require('node:path');
const web = path.join(__dirname, '..', '..', 'tests', 'web');
const { launch } = require(path.join(web, 'browser', 'chromium'));
const { serve } = require(path.join(web, 'wasm', 'server'));

(async () => {
  const server = await serve(), browser = await launch();
  try {
    const page = await browser.bundlePage({ url: server.url('/page.html') });
    const figures = await page.evaluate(async () => {
      const m = TarloBundle._internal.measureLabel, labels = [];
      // Diagram-like labels: mostly short, every fourth one long enough to wrap.
      for (let i = 0; i < 10000; i++) labels.push(i % 4 ? `Service ${i}` : `Service ${i} — handles “orders”, v${i % 97}.${i % 13}`);
      const time = (f) => { const t = performance.now(); f(); return performance.now() - t; };
      const cold = time(() => labels.forEach((l) => m(l, 13, 400, false, 160)));
      const again = time(() => labels.forEach((l) => m(l, 13, 400, false, 160)));
      const recent = labels.slice(-2000);
      const cached = time(() => { for (let k = 0; k < 5; k++) recent.forEach((l) => m(l, 13, 400, false, 160)); });
      const source = JSON.stringify({ schemaVersion: 1, blocks: [{ type: 'prose', text: 'x'.repeat(100000) }] });
      await TarloBundle.preloadEngine('/wasm/copy.wasm');
      await TarloBundle.parseSource(source, '/wasm/copy.wasm');
      const runs = 50, t = performance.now();
      for (let i = 0; i < runs; i++) await TarloBundle.parseSource(source, '/wasm/copy.wasm');
      return { cold, again, cached, parse: (performance.now() - t) / runs };
    });
    console.log(`measureLabel, 10,000 distinct labels: cold ${figures.cold.toFixed(1)} ms, again ${figures.again.toFixed(1)} ms`);
    console.log(`measureLabel, 10,000 calls over 2,000 cached labels: ${figures.cached.toFixed(1)} ms`);
    console.log(`parseSource, copy module, 100 kB source, preloaded: ${figures.parse.toFixed(2)} ms a call`);
  } finally {
    await browser.close();
    await server.close();
  }
})();
