'use strict';
// The CommonMark and GitHub examples, each a document exported by the built tool and mounted by
// the page: the prose it shows, normalised as the CommonMark test runner does, against the HTML expected,
// and nothing unsafe in any of it.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('./chromium');

const EXAMPLES = path.join(__dirname, '..', '..', 'fixtures', 'commonmark');
const FENCE = '`'.repeat(32);

// The examples of a file: [{ name, markdown, html }], tabs written as arrows in the file.
function examples(file) {
  const lines = fs.readFileSync(path.join(EXAMPLES, file), 'utf8').split('\n');
  const out = [];
  let section = '', state = 0, md = [], html = [];
  for (const line of lines) {
    if (state === 0 && /^#+ /.test(line)) section = line.replace(/^#+ /, '');
    // Examples marked disabled are ones GitHub's reader no longer holds to.
    if (state === 0 && line.startsWith(FENCE + ' example')) { state = line.includes('disabled') ? 3 : 1; md = []; html = []; continue; }
    if (state === 3) { if (line === FENCE) state = 0; continue; }
    if (state === 1 && line === '.') { state = 2; continue; }
    if (state === 2 && line === FENCE) {
      const tabs = (s) => s.join('\n').replace(/\u2192/g, '\t');
      out.push({ name: `${file} ${out.length + 1} (${section})`, markdown: tabs(md) + (md.length ? '\n' : ''), html: tabs(html) + (html.length ? '\n' : '') });
      state = 0;
      continue;
    }
    if (state === 1) md.push(line);
    if (state === 2) html.push(line);
  }
  return out;
}

// The page's JSON of an exported document.
async function exportedDoc(dir, example, index) {
  const source = path.join(dir, `example-${index}.tarlo.md`), page = path.join(dir, `example-${index}.html`);
  fs.writeFileSync(source, example.markdown);
  await promisify(execFile)(process.env.TARLO_BIN, ['export-html', source, '-o', page]);
  const html = fs.readFileSync(page, 'utf8');
  const json = /<script id="tarlo-doc" type="application\/json">([\s\S]*?)<\/script>/.exec(html)[1];
  return JSON.parse(json);
}

// Every example exported, as many at once as the machine has cores: one after another they take
// most of the suite's time.
async function exportedDocs(dir, all) {
  const docs = new Array(all.length);
  let next = 0;
  const worker = async () => {
    while (next < all.length) {
      const i = next++;
      docs[i] = await exportedDoc(dir, all[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, os.availableParallelism()) }, worker));
  return docs;
}

// In the page: normalise HTML as the CommonMark test runner's normaliser does (collapsed white space outside
// pre, none around block tags, sorted attributes, void tags closed), leaving out the attributes
// the page adds of its own (class, data-*, id, target, rel).
function pageSide(cases) {
  const BLOCK = new Set(('article header aside hgroup blockquote hr iframe body li map button object canvas ol caption ' +
    'output col p colgroup pre dd progress div section dl table td dt tbody embed textarea fieldset tfoot ' +
    'figcaption th figure thead footer tr form ul h1 h2 h3 h4 h5 h6 video script style').split(' '));
  const VOID = new Set(['br', 'hr', 'img', 'input', 'col', 'wbr']);
  const OWN = (name) => name === 'class' || name === 'id' || name === 'target' || name === 'rel' || name.startsWith('data-');
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  function normalise(nodes) {
    let out = '', last = 'starttag', lastTag = '', inPre = false;
    const walk = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        let data = node.data;
        const afterTag = last === 'endtag' || last === 'starttag';
        if (afterTag && lastTag === 'br') data = data.replace(/^\n+/, '');
        if (!inPre) data = data.replace(/\s+/g, ' ');
        if (afterTag && BLOCK.has(lastTag) && !inPre) data = last === 'starttag' ? data.trimStart() : data.trim();
        out += esc(data);
        last = 'data';
      } else if (node.nodeType === Node.COMMENT_NODE) {
        out += '<!--' + node.data + '-->';
        last = 'comment';
      } else if (node.nodeType === Node.ELEMENT_NODE) {
        const tag = node.localName;
        if (tag === 'pre') inPre = true;
        if (BLOCK.has(tag)) out = out.trimEnd();
        const attrs = Array.from(node.attributes).filter((a) => !OWN(a.name)).sort((a, b) => (a.name < b.name ? -1 : 1));
        out += '<' + tag + attrs.map((a) => ` ${a.name}="${esc(a.value)}"`).join('') + '>';
        lastTag = tag;
        last = 'starttag';
        if (VOID.has(tag)) { last = 'endtag'; return; }
        (node.content || node).childNodes.forEach(walk);
        if (tag === 'pre') inPre = false;
        else if (BLOCK.has(tag)) out = out.trimEnd();
        out += '</' + tag + '>';
        lastTag = tag;
        last = 'endtag';
      }
    };
    nodes.forEach(walk);
    return out;
  }
  // What the page shows or would load that it must not: scripts, handlers, styles, frames,
  // forms, and links or images of another scheme.
  function unsafe(prose) {
    const bad = [];
    prose.flatMap((p) => Array.from(p.querySelectorAll('*'))).forEach((el) => {
      if (/^(script|style|iframe|object|embed|form|textarea|svg|math|link|meta|base|frame)$/.test(el.localName)) bad.push(el.localName);
      for (const a of el.attributes) {
        if (/^on|^style$|^srcdoc$|^formaction$/i.test(a.name)) bad.push(`${el.localName} ${a.name}`);
        if ((a.name === 'href' || a.name === 'src') && /^\s*[a-z][a-z0-9+.-]*:/i.test(a.value) && !/^(https?|mailto):/i.test(a.value.trim()))
          bad.push(`${el.localName} ${a.name}=${a.value}`);
      }
    });
    return bad;
  }
  const host = document.createElement('div');
  document.body.appendChild(host);
  // A host that resolves every reference as written, as the app's repository does for its files.
  const resolveRef = (ref) => ({ href: ref, external: /^https?:/i.test(ref) });
  return cases.map(({ doc, html }) => {
    window.Tarlo.mount(host, doc, { mode: 'reading', resolveRef });
    const prose = Array.from(host.querySelectorAll('.tarlo-reading-prose')), shown = [];
    prose.forEach((p) => shown.push(...p.childNodes));
    const expected = document.createElement('template');
    expected.innerHTML = html;
    const onlyProse = doc.blocks.every((b) => b.type === 'prose');
    return { equal: onlyProse && normalise(shown) === normalise(Array.from(expected.content.childNodes)),
      got: normalise(shown), want: normalise(Array.from(expected.content.childNodes)), unsafe: unsafe(prose) };
  });
}

let browser, dir;
before(async () => { browser = await launch(); dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarlo-commonmark-')); });
after(async () => { if (browser) await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

test('the CommonMark and GitHub examples show on the page as expected, and nothing in them is unsafe', async (t) => {
  const all = [...examples('commonmark-examples.txt'), ...examples('gfm-examples.txt')];
  assert.equal(all.length, 699);
  const docs = await exportedDocs(dir, all);
  const cases = all.map((e, i) => ({ doc: docs[i], html: e.html }));
  const page = await browser.bundlePage();
  const results = await page.evaluate(pageSide, cases);
  const unsafe = results.flatMap((r, i) => r.unsafe.map((u) => `${all[i].name}: ${u}`));
  assert.deepEqual(unsafe, []);
  const failed = results.map((r, i) => ({ ...r, name: all[i].name })).filter((r) => !r.equal);
  const rate = (all.length - failed.length) / all.length;
  t.diagnostic(`${all.length - failed.length} of ${all.length} examples match (${(rate * 100).toFixed(1)} %)`);
  if (process.env.TARLO_COMMONMARK_REPORT)
    for (const f of failed) console.log(`${f.name}\n  got:  ${f.got}\n  want: ${f.want}`);
  assert.ok(rate >= 0.9, `${all.length - failed.length} of ${all.length} examples match (${(rate * 100).toFixed(1)} %)`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
