// Assembles the hand-written engine modules (wat2wasm) and serves them from 127.0.0.1 on a free
// port: /wasm/<name>.wasm as application/wasm, /bytes/<name>.wasm as plain bytes, /page.html as a
// blank page, anything else 404. Counts requests per path.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

function assemble() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-wasm-'));
  const modules = {};
  try {
    for (const file of fs.readdirSync(__dirname).filter((f) => f.endsWith('.wat'))) {
      const target = path.join(out, file.replace(/\.wat$/, '.wasm'));
      try {
        execFileSync('wat2wasm', [path.join(__dirname, file), '-o', target], { stdio: 'pipe' });
      } catch (e) {
        throw new Error(e.code === 'ENOENT' ? 'wat2wasm is missing; run scripts/install-deps' : `wat2wasm ${file}: ${e.stderr}`);
      }
      modules[file.replace(/\.wat$/, '')] = fs.readFileSync(target);
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
  return modules;
}

async function serve() {
  const modules = assemble(), counts = new Map();
  const server = http.createServer((req, res) => {
    const url = req.url.split('?')[0];
    counts.set(url, (counts.get(url) || 0) + 1);
    const m = /^\/(wasm|bytes)\/([a-z0-9-]+)\.wasm$/.exec(url);
    if (m && modules[m[2]]) {
      res.writeHead(200, { 'content-type': m[1] === 'wasm' ? 'application/wasm' : 'application/octet-stream' });
      res.end(modules[m[2]]);
    } else if (url === '/page.html') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><html><body><div id="root"></div></body></html>');
    } else {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    url: (p) => base + p,
    count: (p) => counts.get(p) || 0,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

module.exports = { serve };
