// Loads the built renderer bundle in a fresh node:vm context: no window, no DOM; the host's
// fetch, text coders, timer and random source, as a worker would have.
'use strict';
const fs = require('node:fs');
const vm = require('node:vm');

function loadBundle() {
  const path = process.env.TARLO_BUNDLE;
  if (!path) throw new Error('TARLO_BUNDLE names the built tarlo-renderer.js (run through ctest)');
  const context = vm.createContext({ fetch, TextEncoder, TextDecoder, performance, crypto });
  vm.runInContext(fs.readFileSync(path, 'utf8') + '\nthis.TarloBundle = TarloBundle;', context, { filename: path });
  return context.TarloBundle;
}

module.exports = { loadBundle };
