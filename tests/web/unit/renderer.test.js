'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadBundle } = require('./loadBundle');

const bundle = loadBundle();
const I = bundle._internal;
// Values made in the vm context have another realm's prototypes; compare them as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('module exports without a window', () => {
  assert.equal(bundle.version, '0.1.0');
  assert.equal(bundle.DEFAULT_ENGINE_URL, '/tarlo-engine.wasm');
  for (const name of ['mount', 'render', 'parseSource', 'preloadEngine', 'renderDiagram', 'ensureStyles',
    'applyTheme', 'parseTarloConfig', 'themeVars', 'themeOverrideCSS', 'InteractiveCanvas']) {
    assert.equal(typeof bundle[name], 'function', name);
  }
});

test('palette text becomes override rules', () => {
  const rows = [
    { name: 'comment cut, later key wins, names resolve', text: 'blue = #112233  # c\nBlue=teal', has: '--tq-blue: #30B0C7;' },
    { name: 'hex accent gives its channels', text: 'accent = #ff0000', has: '--tq-accent-rgb: 255, 0, 0;' },
    { name: 'named accent', text: 'accent = red', has: '--tq-accent-rgb: 255, 59, 48;' },
    { name: 'grey is gray', text: 'grey = #010203', has: '--tq-gray: #010203;' },
    { name: 'text wins over primary', text: 'text = #222222\nprimary = #111111', has: '--tq-text: #222222;' },
  ];
  for (const row of rows) {
    const css = bundle.themeOverrideCSS(bundle.parseTarloConfig(row.text), '.tarlo-root');
    assert.ok(css.startsWith('.tarlo-root {\n') && css.endsWith('\n}'), row.name);
    assert.ok(css.includes('\n  ' + row.has), `${row.name}: ${css}`);
  }
  assert.equal(bundle.themeOverrideCSS({}, '.x'), '');
  assert.deepEqual(plain(bundle.parseTarloConfig('bogus = #fff\nno equals sign\n# blue = #fff')), {});
});

test('colours that could fetch or inject make no colour', () => {
  const rows = [
    ['#abc', '#abc'], ['rgb(1, 2, 3)', 'rgb(1, 2, 3)'], ['hsl(120 50% 50% / 0.5)', 'hsl(120 50% 50% / 0.5)'],
    ['rebeccapurple', 'rebeccapurple'], ['Blue', 'var(--tq-blue)'], ['accent', 'var(--tq-accent)'],
    ['url(http://x/y.png)', null], ['red;}body{color:red', null], ['rgb(1,2,3);x', null],
    ['"red"', null], ['\\72 ed', null], ['rgb(url(x))', null], ['<b>', null], ['var(--x);a{}', null],
  ];
  for (const [input, expected] of rows) assert.equal(I.resolveColor(input), expected, input);
  const unsafe = bundle.themeVars(bundle.parseTarloConfig('blue = url(http://x)\nbg = red;}a{b:c'));
  assert.deepEqual(plain(unsafe), {});
});

test('a title on its own tint keeps a known colour\'s hue; an unknown one takes the text colour', () => {
  assert.equal(I.readableTint('rebeccapurple', 0.12), 'var(--tq-text)');
  assert.equal(I.readableTint('rgb(1, 2, 3)', 0.12), 'var(--tq-text)');
  // Yellow needs most of the text colour on light and none on dark; a hex fill mixes as its name does.
  assert.match(I.readableTint('yellow', 0.12), /^color-mix\(in srgb, var\(--tq-yellow\), var\(--tq-text\) calc\([1-9]\d*% \+ -[1-9]\d*% \* var\(--tq-dark\)\)\)$/);
  assert.equal(I.readableTint('#000', 0.12).replace('#000', 'x'), I.readableTint('black', 0.12).replace('var(--tq-black)', 'x'));
});

test('node colours derive stroke and text from the fill', () => {
  assert.deepEqual(plain(I.nodeColors({ fill: 'yellow' })), { fill: 'var(--tq-yellow)', stroke: '#b38f00', text: '#000000' });
  assert.equal(I.nodeColors({ fill: '#000' }).text, '#FFFFFF');
  assert.deepEqual(plain(I.nodeColors({})), { fill: 'var(--tq-node-fill)', stroke: 'var(--tq-node-stroke)', text: 'var(--tq-text)' });
});

test('attribute numbers', () => {
  const rows = [[1.234, '1.23'], [2.5, '2.5'], [-0.004, '0'], [3, '3'], [NaN, '0'], [Infinity, '0'], [-1.005, '-1'], [0.125, '0.13']];
  for (const [value, text] of rows) assert.equal(I.fmt(value), text, String(value));
});

test('measurement estimate, wrapping and truncation', () => {
  assert.deepEqual(plain(I.measureLabel('abcdefghij', 10, 400, false, -1)), [55, 13]);
  assert.deepEqual(plain(I.measureLabel('', 10, 400, false, -1)), [0, 13]);
  assert.deepEqual(plain(I.measureLabel('ab\ncd', 10, 400, true, -1)), [12, 26]);
  // Each word costs (letters + 1) x 5.5, so no two words share a line of 40.
  assert.deepEqual(plain(I.measureLabel('one two three four', 10, 400, false, 40)), [33, 4 * 13]);
  assert.deepEqual(plain(I.measureLabel('one two three four', 10, 400, false, 1000)), [104.5, 13]);
  assert.deepEqual(plain(I.wrapWords('alpha beta gamma', 60, 10)), ['alpha beta', 'gamma']);
  assert.deepEqual(plain(I.wrapWords('a\n\nb', 100)), ['a', '', 'b']);
  // A word wider than the line breaks between graphemes; joined emoji and accents stay whole.
  const long = 'x'.repeat(120) + '\u{1F469}\u200D\u{1F4BB}e\u0301' + 'y'.repeat(40);
  assert.deepEqual(plain(I.wrapWords('short ' + long, 80, 10)), ['short', long]);
  const pieces = plain(I.wrapWords('short ' + long, 80, 10, 400, 90));
  assert.equal(pieces[0], 'short');
  assert.equal(pieces.slice(1).join(''), long);
  assert.ok(pieces.length > 3);
  for (const p of pieces) assert.ok(I.measureLabel(p, 10, 400, false, -1)[0] <= 80, p);
  assert.ok(pieces.some((p) => p.includes('\u{1F469}\u200D\u{1F4BB}')));
  assert.ok(pieces.some((p) => p.includes('e\u0301')));
  assert.equal(I.truncateToWidth('abcdefghij', 30, 10), 'abcd…');
  assert.equal(I.truncateToWidth('abc', 0, 10), '');
});

test('inline Markdown escapes text and keeps only safe links', () => {
  const place = (alt, href) => '<span class="tarlo-image-placeholder">' + alt + ' \u2014 <a href="' + href + '" target="_blank" rel="noopener">' + href + '</a></span>';
  const rows = [
    { name: 'text literal', md: 'a < b & c', html: 'a &lt; b &amp; c' },
    { name: 'markup literal', md: '<img src=x onerror=alert(1)>', html: '&lt;img src=x onerror=alert(1)&gt;' },
    { name: 'https link', md: '[x](https://e.test/a)', html: '<a href="https://e.test/a" target="_blank" rel="noopener">x</a>' },
    { name: 'quote in href', md: '[x](https://e.test/"a\'b)', html: '<a href="https://e.test/%22a%27b" target="_blank" rel="noopener">x</a>' },
    { name: 'javascript', md: '[x](javascript:alert(1))', html: 'x' },
    { name: 'parentheses in the address', md: '[t](https://e.test/Tree_(graph)) end', html: '<a href="https://e.test/Tree_(graph)" target="_blank" rel="noopener">t</a> end' },
    { name: 'outside image as a link', md: '![p](https://e.test/a_(b).png)', html: place('p', 'https://e.test/a_(b).png') },
    { name: 'relative without resolver', md: '[x](docs/a.md)', html: 'x' },
    { name: 'image alt escaped', md: '![a"<b](https://e.test/i.png)', html: place('a"&lt;b', 'https://e.test/i.png') },
    { name: 'emphasis', md: '**b** *i* `c`', html: '<strong>b</strong> <em>i</em> <code>c</code>' },
    { name: 'link inside an image address', md: '![x](https://i.test/[y](https://a/onerror=alert;throw-1//))',
      html: place('x', 'https://i.test/[y](https://a/onerror=alert;throw-1//)') },
    { name: 'link inside a code span', md: '`[y](https://a/"x)`', html: '<code>[y](https://a/"x)</code>' },
    { name: 'spaces and angle brackets encoded', md: '[x](https://e.test/a b<c>)', html: '<a href="https://e.test/a%20b%3Cc%3E" target="_blank" rel="noopener">x</a>' },
    { name: 'emphasis in a link', md: '[**b**](https://e.test/)', html: '<a href="https://e.test/" target="_blank" rel="noopener"><strong>b</strong></a>' },
  ];
  for (const row of rows) assert.equal(I.renderInlineMarkdown(row.md), row.html, row.name);
});

test('a text reads right to left when its first letter is of a right-to-left script', () => {
  const rows = [
    ['Arabic first', 'مرحبا Start', true], ['Hebrew after emoji and digits', '🚀 42 שלום', true],
    ['Latin first', 'Start مرحبا', false], ['no letters', '12 + 3 🚀', false], ['empty', '', false],
  ];
  for (const [name, text, rtl] of rows) assert.equal(I.readsRightToLeft(text), rtl, name);
});

test('resolved references pass the scheme check after what browsers ignore', () => {
  const resolver = (ref) => ({ href: ref, external: false });
  const rows = [
    ['docs/a.md', 'docs/a.md'], ['#part', '#part'], ['mailto:a@b.test', 'mailto:a@b.test'],
    [' javascript:alert(1)', null], ['java\tscript:alert(1)', null], ['\u0001javascript:x', null],
    ['jav\nascript:x', null], ['data:text/html,x', null], ['a\u0007b', null], ['   ', null],
  ];
  for (const [ref, href] of rows) {
    const r = I.resolveLink(ref, resolver);
    assert.equal(r ? r.href : null, href, JSON.stringify(ref));
  }
  // An image the host resolves to its own address is drawn; its address is percent-encoded.
  assert.equal(I.renderInlineMarkdown('![p](img/a b".png)', resolver), '<img src="img/a%20b%22.png" alt="p">');
});

test('the title shows once: prose that opens with it as a heading stands for it', () => {
  const doc = (title, first) => ({ frontmatter: title === undefined ? {} : { title }, blocks: first === undefined ? [] : [first] });
  const prose = (text) => ({ type: 'prose', text });
  const rows = [
    { name: 'no title', doc: doc(undefined, prose('# Plan')), shown: null },
    { name: 'no blocks', doc: doc('Plan'), shown: 'Plan' },
    { name: 'same heading', doc: doc('Plan', prose('# Plan\n\nText.')), shown: null },
    { name: 'after blank lines, closed with hashes', doc: doc('Plan', prose('\n\n# Plan ##\n')), shown: null },
    { name: 'another heading', doc: doc('Plan', prose('# Overview')), shown: 'Plan' },
    { name: 'a lower heading', doc: doc('Plan', prose('## Plan')), shown: 'Plan' },
    { name: 'a heading later', doc: doc('Plan', prose('Intro.\n\n# Plan')), shown: 'Plan' },
    { name: 'a diagram first', doc: doc('Plan', { type: 'diagram' }), shown: 'Plan' },
  ];
  for (const row of rows) assert.equal(I.shownDocTitle(row.doc), row.shown, row.name);
});


test('edge lines start and end where the image draws them', () => {
  const P = (x, y) => ({ x, y });
  const rows = [
    { name: 'an end with no trim stays on the border it was laid to', pts: [P(0, 0), P(100, 0)], start: [0, 0], end: [100, 0] },
    { name: 'a trimmed head stops short toward the previous point', pts: [P(0, 0), P(100, 0)], head: 10, start: [0, 0], end: [90, 0] },
    { name: 'a trimmed tail starts short', pts: [P(0, 0), P(0, 50), P(40, 50)], tail: 5, start: [0, 5], end: [40, 50] },
    { name: 'a cubic trims toward its control point', pts: [P(0, 0), P(0, 30), P(30, 60), P(60, 60)], curved: true, head: 6, start: [0, 0], end: [54, 60] },
    { name: 'a smooth run keeps its untrimmed start', pts: [P(0, 0), P(20, 0), P(40, 0), P(60, 0), P(80, 0)], curved: true, head: 2, start: [0, 0], end: [78, 0] },
    { name: 'a trim longer than the segment stops at its guide', pts: [P(0, 0), P(8, 0)], head: 20, start: [0, 0], end: [0, 0] },
  ];
  const ends = (d) => {
    const nums = d.match(/-?\d+(\.\d+)?/g).map(Number);
    return [nums.slice(0, 2), nums.slice(-2)];
  };
  for (const row of rows) {
    const [start, end] = ends(I.edgePathData(row.pts, !!row.curved, row.head, row.tail));
    assert.deepEqual(start, row.start, row.name);
    assert.deepEqual(end, row.end, row.name);
  }
});

test('regions of a composite state are parted by dashed lines between neighbours', () => {
  const group = (id, parent, label, x, y, w, h) => ({ id, group: { id, label, parent }, frame: [[x, y], [w, h]] });
  const rows = [
    { name: 'side by side, listed out of order', groups: [group('A', undefined, 'A', 0, 0, 300, 200), group('r2', 'A', '', 160, 50, 100, 120),
      group('r1', 'A', '', 20, 50, 100, 120)], lines: [{ x1: 140, y1: 50, x2: 140, y2: 200 }] },
    { name: 'stacked', groups: [group('A', undefined, 'A', 0, 0, 200, 300), group('r1', 'A', '', 20, 50, 150, 100),
      group('r2', 'A', '', 20, 170, 150, 100)], lines: [{ x1: 0, y1: 160, x2: 200, y2: 160 }] },
    { name: 'one region parts nothing', groups: [group('A', undefined, 'A', 0, 0, 300, 200), group('r1', 'A', '', 20, 50, 100, 120)], lines: [] },
  ];
  for (const row of rows) assert.deepEqual(plain(I.regionDividers(row.groups[0], row.groups)), row.lines, row.name);
});

test('table cells read inline Markdown and task boxes as the image does', () => {
  // Each run as its text and the styles it carries (b bold, i italic, c code, s strike, l link).
  const flags = ['bold', 'italic', 'code', 'strike', 'link'];
  const runs = (text) => plain(I.tableRuns(text)).map((r) => {
    const f = flags.filter((k) => r[k]).map((k) => k[0]).join('');
    return f ? `${r.text}/${f}` : r.text;
  });
  const rows = [
    { name: 'strong and plain', text: '**Parse** the input', runs: ['Parse/b', ' the input'] },
    { name: 'code keeps its stars', text: 'Lay out `a*b*`', runs: ['Lay out ', 'a*b*/c'] },
    { name: 'emphasis inside strong', text: '**a *b* c**', runs: ['a /b', 'b/bi', ' c/b'] },
    { name: 'strike and link text', text: '~~old~~ [docs](https://e.test)', runs: ['old/s', ' ', 'docs/l'] },
    { name: 'underscore inside a word', text: 'snake_case_name', runs: ['snake_case_name'] },
    { name: 'escaped star', text: '\\*not\\* emphasis', runs: ['*not* emphasis'] },
    { name: 'unclosed stays literal', text: '**open and `tick', runs: ['**open and `tick'] },
    { name: 'bold tag styles its text', text: '<b>x</b> <STRONG>y</STRONG>', runs: ['x/b', ' ', 'y/b'] },
    { name: 'markdown inside a tag', text: '<del>**x**</del>', runs: ['x/bs'] },
    { name: 'break tag is a space', text: 'a<br>b', runs: ['a', ' ', 'b'] },
    { name: 'other markup stays literal', text: '<u>x</u> <b>open', runs: ['<u>x</u> <b>open'] },
  ];
  for (const row of rows) assert.deepEqual(runs(row.text), row.runs, row.name);
  const boxes = [
    { name: 'checked with label', text: ' [x] shipped ', box: { checked: true, label: 'shipped' } },
    { name: 'capital mark', text: '[X]', box: { checked: true, label: '' } },
    { name: 'empty box', text: '[ ]', box: { checked: false, label: '' } },
    { name: 'no space after', text: '[x]shipped', box: null },
    { name: 'other mark', text: '[-] x', box: null },
  ];
  for (const row of boxes) assert.deepEqual(plain(I.taskCheckbox(row.text)), row.box, row.name);
});

test('class member classifiers become styles, as in the image', () => {
  const rows = [
    { name: 'static field', member: '+MAX_ITEMS: int$', text: '+MAX_ITEMS: int', isStatic: true, isAbstract: false },
    { name: 'static method', member: '+create()$ Order', text: '+create() Order', isStatic: true, isAbstract: false },
    { name: 'abstract before the type', member: '+process(o: Order)* Result', text: '+process(o: Order) Result', isStatic: false, isAbstract: true },
    { name: 'price sign in the text', member: '+price: $ amount', text: '+price: $ amount', isStatic: false, isAbstract: false },
    { name: 'pointer parameter', member: '+read(char* buf) int', text: '+read(char* buf) int', isStatic: false, isAbstract: false },
    { name: 'lone sign', member: '*', text: '*', isStatic: false, isAbstract: false },
  ];
  for (const row of rows) {
    const m = plain(I.classMember(row.member));
    assert.deepEqual(m, { text: row.text, isStatic: row.isStatic, isAbstract: row.isAbstract }, row.name);
  }
});

test('long branch names break after their separators', () => {
  const rows = [
    { name: 'fits', branch: 'main', width: 64 },
    { name: 'many pieces keep to three lines', branch: 'feature/auth-flow-with-oauth2-token-refresh-and-more', width: 64 },
    { name: 'unbreakable', branch: 'averyveryverylongbranchnamewithoutseparators', width: 64 },
    { name: 'empty', branch: '', width: 64 },
  ];
  for (const row of rows) {
    const lines = plain(I.branchNameLines(row.branch, row.width, 3));
    assert.equal(lines.join(''), row.branch, row.name + ': nothing lost');
    assert.ok(lines.length <= 3, row.name);
  }
  assert.equal(I.branchNameLines('feature/auth-flow-with-oauth2-token-refresh-and-more', 64, 3).length, 3);
  assert.deepEqual(plain(I.branchNameLines('feature/auth-fix', 64, 3)), ['feature/', 'auth-fix']);
  assert.deepEqual(plain(I.branchNameLines('a/b/c', 64, 3)), ['a/b/c']);
});

test('chart colours past the twelfth are new shades, never a repeat', () => {
  for (let i = 0; i < 12; i++) assert.match(I.chartColor(i), new RegExp('^var\\(--tq-chart-' + i + ', '), String(i));
  const seen = new Map();
  for (let i = 0; i < 120; i++) {
    const c = I.chartColor(i);
    assert.ok(!seen.has(c), `${i} repeats ${seen.get(c)}: ${c}`);
    seen.set(c, i);
  }
  // Rounds alternate darker and lighter, and a round's first hue is not the previous one's last.
  assert.match(I.chartColor(12), /, black\)$/);
  assert.match(I.chartColor(24), /, white\)$/);
  assert.ok(!I.chartColor(12).includes('--tq-chart-11,'));
});

test('process symbols draw as the image draws them, back to front', () => {
  const f = { x: 0, y: 0, w: 100, h: 60 };
  const parts = (shape) => plain(I.outlineParts(shape, f));
  assert.deepEqual(parts('triangle'), [{ d: 'M50 0L100 60L0 60Z', filled: true }]);
  assert.deepEqual(parts('notchedRectangle'), [{ d: 'M12 0L100 0L100 60L0 60L0 12Z', filled: true }]);
  assert.deepEqual(parts('textBlock'), []);
  assert.deepEqual(parts('datastore').map((p) => p.filled), [false, false]);
  assert.deepEqual(parts('braces').map((p) => p.filled), [false, false]);
  assert.deepEqual(parts('stackedDocument').map((p) => p.filled), [true, true, true]);
  assert.equal(parts('stackedRectangle')[2].d, 'M0 10L90 10L90 60L0 60Z', 'the front layer is drawn last');
  assert.deepEqual(parts('crossedCircle').map((p) => p.filled), [true, false, false]);
  assert.equal(I.outlineParts('diamond', f), null, 'the older shapes keep their own outlines');
});
