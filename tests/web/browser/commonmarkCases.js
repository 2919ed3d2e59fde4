'use strict';
// The CommonMark and GitHub examples as documents exported by the built tool, and the in-page
// pieces that compare what a page shows with the HTML expected.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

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

function allExamples() {
  return [...examples('commonmark-examples.txt'), ...examples('gfm-examples.txt')];
}

// An example exported: the page's file and the export document it carries.
async function exportedPage(dir, example, index) {
  const source = path.join(dir, `example-${index}.tarlo.md`), page = path.join(dir, `example-${index}.html`);
  fs.writeFileSync(source, example.markdown);
  await promisify(execFile)(process.env.TARLO_BIN, ['export-html', source, '-o', page]);
  const html = fs.readFileSync(page, 'utf8');
  const json = /<script id="tarlo-doc" type="application\/json">([\s\S]*?)<\/script>/.exec(html)[1];
  return { file: page, doc: JSON.parse(json) };
}

// Every example exported, as many at once as the machine has cores: one after another they take
// most of the suite's time.
async function exportedPages(dir, all) {
  const pages = new Array(all.length);
  let next = 0;
  const worker = async () => {
    while (next < all.length) {
      const i = next++;
      pages[i] = await exportedPage(dir, all[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, os.availableParallelism()) }, worker));
  return pages;
}

// In the page: { got, want, unsafe } for the prose elements shown against the HTML expected.
// HTML is normalised as the CommonMark test runner's normaliser does (collapsed white space
// outside pre, none around block tags, sorted attributes, void tags closed), leaving out the
// attributes the page adds of its own (class, data-*, id, target, rel, aria-*, and the srcset
// that frames a picture it could not embed).
function compareInPage({ prose, html }) {
  const BLOCK = new Set(('article header aside hgroup blockquote hr iframe body li map button object canvas ol caption ' +
    'output col p colgroup pre dd progress div section dl table td dt tbody embed textarea fieldset tfoot ' +
    'figcaption th figure thead footer tr form ul h1 h2 h3 h4 h5 h6 video script style').split(' '));
  const VOID = new Set(['br', 'hr', 'img', 'input', 'col', 'wbr']);
  const OWN = (name) => name === 'class' || name === 'id' || name === 'target' || name === 'rel' || name === 'srcset' || name.startsWith('data-') || name.startsWith('aria-');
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
  // forms, links of another scheme, and images other than embedded pictures.
  function unsafe(elements) {
    const bad = [];
    elements.flatMap((p) => Array.from(p.querySelectorAll('*'))).forEach((el) => {
      if (/^(script|style|iframe|object|embed|form|textarea|svg|math|link|meta|base|frame)$/.test(el.localName)) bad.push(el.localName);
      for (const a of el.attributes) {
        if (/^on|^style$|^srcdoc$|^formaction$/i.test(a.name)) bad.push(`${el.localName} ${a.name}`);
        const picture = el.localName === 'img' && a.name === 'src' && /^data:image\/(png|jpeg|gif|webp|svg\+xml);base64,/.test(a.value);
        if ((a.name === 'href' || a.name === 'src') && /^\s*[a-z][a-z0-9+.-]*:/i.test(a.value) && !/^(https?|mailto):/i.test(a.value.trim()) && !picture)
          bad.push(`${el.localName} ${a.name}=${a.value}`);
      }
    });
    return bad;
  }
  const shown = [];
  prose.forEach((p) => shown.push(...p.childNodes));
  const expected = document.createElement('template');
  expected.innerHTML = html;
  const want = normalise(Array.from(expected.content.childNodes));
  return { got: normalise(shown), want, unsafe: unsafe(prose) };
}

// Nothing unsafe in any example, and at least nine in ten shown as expected; the rate is said
// either way, and with TARLO_COMMONMARK_REPORT set every miss with what it showed.
function assertMatches(t, all, results) {
  const unsafe = results.flatMap((r, i) => r.unsafe.map((u) => `${all[i].name}: ${u}`));
  assert.deepEqual(unsafe, []);
  const failed = results.map((r, i) => ({ ...r, name: all[i].name })).filter((r) => !r.equal);
  const matched = all.length - failed.length;
  const line = `${matched} of ${all.length} examples match (${((matched / all.length) * 100).toFixed(1)} %)`;
  t.diagnostic(line);
  if (process.env.TARLO_COMMONMARK_REPORT)
    for (const f of failed) console.log(`${f.name}\n  got:  ${f.got}\n  want: ${f.want}`);
  assert.ok(failed.length <= all.length * 0.1, line);
}

module.exports = { allExamples, exportedPages, compareInPage, assertMatches };
