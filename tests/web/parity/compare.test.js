// The parity comparison itself: it tells text runs apart by content and weight.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { compareLists } = require('./compare');

const pageBlock = (runs) => ({
  k: 'text', text: runs.map((r) => r.text).join(' '), x: 58, y: 20, anchor: 'middle', size: 16, weight: 600, italic: false,
  fill: 'text@1', rotated: false, cls: 'tarlo-node', runs: runs.map((r) => ({ ...r, text: r.text.replace(/\s+/g, '') })),
});
const imageRun = (text, x, weight, italic = false) =>
  ({ k: 'text', text, box: [x, 10, text.length * 8, 20], size: 16, weight, italic, fill: 'text@1' });

test('strong words drawn as markup pass; drawn with their asterisks or unweighted they fail', () => {
  const page = [pageBlock([{ text: 'Release', weight: 700, italic: false }, { text: ' plan', weight: 600, italic: false }])];
  const styled = [imageRun('Release', 10, 700), imageRun(' plan', 66, 600)];
  assert.deepEqual(compareLists(page, styled), []);
  const marks = [imageRun('**Release** plan', 10, 600)];
  const found = compareLists(page, marks).map((d) => d.code);
  assert.ok(found.includes('text only on the page') && found.includes('text only in the image'), found.join());
  const flat = [imageRun('Release plan', 10, 600)];
  assert.deepEqual(compareLists(page, flat).map((d) => d.code), ['text runs']);
});

test('a text shortened at a word on either side passes; one cut between letters fails', () => {
  const page = (text) => [{ k: 'text', text, x: 10, y: 20, anchor: 'start', size: 11, weight: 600, italic: false, fill: 'text@1',
    rotated: false, cls: 'tarlo-group', runs: [] }];
  const image = (text) => [{ k: 'text', text, box: [10, 10, text.length * 6, 20], size: 11, weight: 600, italic: false, fill: 'text@1' }];
  const wholes = ['Company.Engineering.Frontend', 'Company C'];
  const codes = (p, i) => compareLists(page(p), image(i), wholes).map((d) => d.code);
  assert.deepEqual(codes('Company.Engineering.Frontend', 'Company.Engineering…'), ['text shortened otherwise']);
  assert.deepEqual(codes('Company C', 'Company…'), ['text shortened otherwise']);
  assert.deepEqual(codes('Company.Engineering.Frontend', 'Company.Engineering.Fronte…'), ['text shortened otherwise', 'text cut mid-word']);
  assert.deepEqual(codes('Company C', 'Com…'), ['text shortened otherwise', 'text cut mid-word']);
  assert.deepEqual(codes('categoriesX', 'valuesY'), ['text only on the page', 'text only in the image']);
});
