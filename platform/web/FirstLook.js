// Koerper run at build time under node, to write the window's first look
// into the page: the program builds Form1 from its description through the
// same backend (Dom.js), here into a small document of plain objects that
// measures text by the face's own metrics, and when the window is shown its
// markup, its stylesheet and the buttons' pictures are written out. The
// page shows them until the module takes the window over.
//
// The document models what Dom.js does while it builds and shows the
// window, and nothing else: a call, property or style it does not model
// throws, so a change in Dom.js cannot write another first look unnoticed.
// To model more, add the property to the object below (an element's
// attributes go through setAttribute and need nothing new).
//
// Environment: KOERPER_FIRST_LOOK_PAGE (the page with a "<!-- Form1 -->"
// line), KOERPER_FIRST_LOOK_METRICS (the face's metrics, FontMetrics.py),
// KOERPER_FIRST_LOOK_SITE (where index.html, Form1.css and Form1.png go).
'use strict';

var firstLookFs = require('fs');
var firstLookMetrics =
  JSON.parse(firstLookFs.readFileSync(process.env.KOERPER_FIRST_LOOK_METRICS, 'utf8'));

// An object of the model that throws on anything it does not have; the
// backend's own properties (kdom...) may be added.
function firstLookStrict(object, name) {
  return new Proxy(object, {
    get: function (target, property, receiver) {
      if (typeof property === 'symbol' || property in target)
        return Reflect.get(target, property, receiver);
      throw new Error('the first look does not model ' + name + '.' + property);
    },
    set: function (target, property, value, receiver) {
      if (property in target || /^kdom/.test(property))
        return Reflect.set(target, property, value, receiver);
      throw new Error('the first look does not model setting ' + name + '.' + property);
    },
  });
}

// Pixels of a face's metric at a font's size ("11px ..."), unrounded.
function firstLookScale(font) {
  return parseFloat(font) / firstLookMetrics.unitsPerEm;
}

// The inline styles Dom.js sets, as CSS properties.
var firstLookProperties = [['font', 'font'], ['lineHeight', 'line-height'], ['left', 'left'],
                           ['top', 'top'], ['width', 'width'], ['height', 'height']];

function FirstLookElement(tag) {
  this.tagName = tag.toUpperCase();
  this.id = '';
  this.className = '';
  var style = {};
  firstLookProperties.forEach(function (p) { style[p[0]] = ''; });
  this.style = firstLookStrict(style, tag + '.style');
  this.attributes = {};
  this.childNodes = [];
  this.parentNode = null;
  this.hidden = false;
  this.disabled = false;
  this.pixels = null;
  this.value = '';
  this.scrollLeft = 0;
  this.listeners = [];
  return firstLookStrict(this, tag);
}
FirstLookElement.prototype = {
  get firstChild() { return this.childNodes[0] || null; },
  get lastChild() { return this.childNodes[this.childNodes.length - 1] || null; },
  get isConnected() { return true; },
  set textContent(text) { this.childNodes = text === '' ? [] : [String(text)]; },
  set tabIndex(index) { this.attributes.tabindex = String(index); },
  set type(type) { this.attributes.type = type; },
  set spellcheck(on) { this.attributes.spellcheck = on ? 'true' : 'false'; },
  set autocomplete(value) { this.attributes.autocomplete = value; },
  set width(value) { this.attributes.width = String(value); },
  set height(value) { this.attributes.height = String(value); },
  setAttribute: function (name, value) { this.attributes[name] = String(value); },
  // The first look does nothing: the module's listeners are its own.
  addEventListener: function (type, listener) { this.listeners.push(type); },
  appendChild: function (child) {
    return this.insertBefore(child, null);
  },
  insertBefore: function (child, before) {
    if (child.parentNode)
      throw new Error('the first look does not model moving an element');
    var at = before === null ? this.childNodes.length : this.childNodes.indexOf(before);
    if (at < 0)
      throw new Error('insertBefore: not a child');
    child.parentNode = this;
    this.childNodes.splice(at, 0, child);
    return child;
  },
  replaceChildren: function () {
    this.childNodes = [];
    for (var i = 0; i < arguments.length; ++i)
      if (typeof arguments[i] === 'string') {
        if (arguments[i] !== '')
          this.childNodes.push(arguments[i]);
      } else {
        this.appendChild(arguments[i]);
      }
  },
  focus: function () { document.activeElement = this; },
  // A page starts without a selection.
  select: function () {},
  setSelectionRange: function () {},
  getContext: function (kind) {
    if (kind !== '2d')
      throw new Error('the first look models only a 2d context');
    var canvas = this;
    return firstLookStrict({
      font: '10px sans-serif',
      putImageData: function (image) { canvas.pixels = image; },
      measureText: function (text) {
        // The face's advances alone, without kerning, as Dom.js measures.
        var scale = firstLookScale(this.font);
        var width = 0;
        for (var i = 0; i < text.length; ++i)
          width += firstLookMetrics.advances[text.charCodeAt(i)] || firstLookMetrics.missing;
        return firstLookStrict({
          width: width * scale,
          fontBoundingBoxAscent: firstLookMetrics.ascent * scale,
          fontBoundingBoxDescent: firstLookMetrics.descent * scale,
        }, 'TextMetrics');
      },
    }, 'CanvasRenderingContext2D');
  },
};

function firstLookFind(node, id) {
  if (typeof node === 'string')
    return null;
  if (node.id === id)
    return node;
  for (var i = 0; i < node.childNodes.length; ++i) {
    var found = firstLookFind(node.childNodes[i], id);
    if (found)
      return found;
  }
  return null;
}

var document = firstLookStrict({
  title: '',
  activeElement: null,
  body: new FirstLookElement('body'),
  createElement: function (tag) { return new FirstLookElement(tag); },
  getElementById: function (id) { return firstLookFind(document.body, id); },
}, 'document');
var window = firstLookStrict({
  listeners: [],
  addEventListener: function (type) { this.listeners.push(type); },
}, 'window');
var navigator = firstLookStrict({ language: 'de-DE' }, 'navigator');
function ImageData(data, width, height) {
  this.data = data;
  this.width = width;
  this.height = height;
}

function firstLookEscape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

// CSS declarations of an element's inline style, as the backend set them.
function firstLookDeclarations(style) {
  return firstLookProperties.filter(function (p) { return style[p[0]]; }).map(function (p) {
    return p[1] + ': ' + style[p[0]] + ';';
  }).join(' ');
}

// The pictures side by side in one PNG (Png.js), each at its place in the strip.
function firstLookPng(images) {
  var width = 18 * images.length;
  var strip = Buffer.alloc(width * 18 * 4);
  for (var y = 0; y < 18; ++y) {
    images.forEach(function (image, n) {
      Buffer.from(image.data.buffer, image.data.byteOffset + y * 18 * 4, 18 * 4)
        .copy(strip, (y * width + n * 18) * 4);
    });
  }
  return pngEncode(width, 18, strip);
}

function firstLookWrite(form) {
  var css = ['/* Written by the program at build time from its window\'s description. */'];
  var pictures = [];
  function html(node) {
    if (typeof node === 'string')
      return firstLookEscape(node);
    var attributes = '';
    if (node.id)
      attributes += ' id="' + node.id + '"';
    if (node.className)
      attributes += ' class="' + node.className + '"';
    Object.keys(node.attributes).forEach(function (name) {
      attributes += ' ' + name + '="' + firstLookEscape(node.attributes[name]) + '"';
    });
    if (node === form)
      attributes += ' hidden';
    if (node === document.activeElement)
      attributes += ' data-first';
    var selector = node.id ? '#' + node.id : html.parent + ' > ' + node.tagName.toLowerCase();
    var declarations = firstLookDeclarations(node.style);
    if (node.pixels) {
      declarations += ' background: url("Form1.png") ' + -18 * pictures.length + 'px 0;';
      pictures.push(node.pixels);
    }
    if (declarations)
      css.push(selector + ' { ' + declarations.trim() + ' }');
    if (node.tagName === 'INPUT')
      return '<input' + attributes + ' value="' + firstLookEscape(node.value) + '">';
    var outer = html.parent;
    html.parent = selector;
    var inner = node.childNodes.map(html).join('');
    html.parent = outer;
    var tag = node.tagName.toLowerCase();
    return '<' + tag + attributes + '>' + inner + '</' + tag + '>';
  }
  var markup = html(form);
  var site = process.env.KOERPER_FIRST_LOOK_SITE;
  var page = firstLookFs.readFileSync(process.env.KOERPER_FIRST_LOOK_PAGE, 'utf8');
  if (page.indexOf('<!-- Form1 -->') < 0)
    throw new Error('the page has no place for Form1');
  firstLookFs.writeFileSync(site + '/index.html', page.replace('<!-- Form1 -->', markup));
  firstLookFs.writeFileSync(site + '/Form1.css', css.join('\n') + '\n');
  firstLookFs.writeFileSync(site + '/Form1.png', firstLookPng(pictures));
}

var Koerper = {
  // Written once the program has also put the focus where it starts.
  shown: function () {
    setTimeout(function () { firstLookWrite(document.body.firstChild); }, 0);
  },
  end: function () {},
  boxOpen: function () { return false; },
  showBox: function (caption, text) {
    throw new Error(caption + ': ' + text);
  },
};
