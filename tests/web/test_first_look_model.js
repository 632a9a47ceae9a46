// The first look's document (platform/web/FirstLook.js) models what Dom.js
// does and throws on anything else, so a change in Dom.js cannot silently
// write another first look.
//
//   node test_first_look_model.js FaceMetrics.json
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(
  path.join(__dirname, '..', '..', 'platform', 'web', 'FirstLook.js'), 'utf8');
const metrics = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const model = vm.createContext({
  require, Buffer, setTimeout,
  process: { env: { KOERPER_FIRST_LOOK_METRICS: process.argv[2] } },
});
vm.runInContext(source, model);
const { document, window, navigator } = model;

let failed = 0;
function check(name, test) {
  try {
    test();
    console.log('ok ' + name);
  } catch (error) {
    ++failed;
    console.log('FAILED ' + name + ': ' + (error && error.stack || error));
  }
}

// What Dom.js does not do at build time throws, each with what it was.
const unmodelled = [
  ['an element method', () => document.createElement('div').closest('main'), /div\.closest/],
  ['an element property', () => { document.createElement('input').onclick = null; },
   /setting input\.onclick/],
  ['a style property', () => { document.createElement('span').style.color = 'red'; },
   /span\.style\.color/],
  ['a document method', () => document.querySelector('#Form1'), /document\.querySelector/],
  ['a window method', () => window.matchMedia('(display-mode: standalone)'),
   /window\.matchMedia/],
  ['a navigator property', () => navigator.languages, /navigator\.languages/],
  ['a canvas context property', () =>
    document.createElement('canvas').getContext('2d').fillStyle, /fillStyle/],
  ['a text metric', () =>
    document.createElement('canvas').getContext('2d').measureText('0').actualBoundingBoxLeft,
   /TextMetrics\.actualBoundingBoxLeft/],
  ['moving an element', () => {
    const a = document.createElement('div');
    document.createElement('div').appendChild(a);
    document.createElement('div').appendChild(a);
  }, /moving an element/],
];
for (const [name, call, message] of unmodelled)
  check('throws on ' + name, () => assert.throws(call, message));

check('insertBefore puts the element before the reference', () => {
  const body = document.createElement('body');
  const second = body.appendChild(document.createElement('span'));
  const first = body.insertBefore(document.createElement('main'), body.firstChild);
  assert.strictEqual(body.firstChild, first);
  assert.strictEqual(body.lastChild, second);
});

check('getElementById finds an element of the document by its id', () => {
  assert.strictEqual(document.getElementById('Form1'), null);
  const form = document.createElement('main');
  form.id = 'Form1';
  const field = document.createElement('input');
  field.id = 'Eingabe1';
  form.appendChild(field);
  document.body.appendChild(form);
  assert.strictEqual(document.getElementById('Eingabe1'), field);
});

check('any attribute and the backend\'s own properties may be set', () => {
  const button = document.createElement('button');
  button.setAttribute('aria-keyshortcuts', 'Alt+W');
  button.kdomId = 3;
  assert.strictEqual(button.attributes['aria-keyshortcuts'], 'Alt+W');
  assert.strictEqual(button.kdomId, 3);
});

check('text is the sum of the face\'s advances, without kerning', () => {
  const context = document.createElement('canvas').getContext('2d');
  context.font = '1000px "Koerper Sans"';
  const scale = 1000 / metrics.unitsPerEm;
  const advance = (c) => metrics.advances[c.charCodeAt(0)] * scale;
  assert.strictEqual(context.measureText('AV').width, advance('A') + advance('V'));
  assert.strictEqual(context.measureText('Volumen').width,
                     [...'Volumen'].reduce((sum, c) => sum + advance(c), 0));
});

process.exit(failed ? 1 : 0);
