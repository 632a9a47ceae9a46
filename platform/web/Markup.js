// Koerper run at build time under node, to write the window's first look
// into the page: the program builds Form1 from its description through the
// same backend (Dom.js), here into a small document of plain objects that
// measures text by the face's own metrics, and when the window is shown its
// markup, its stylesheet and the buttons' pictures are written out. The
// page shows them until the module takes the window over.
//
// Environment: KOERPER_MARKUP_PAGE (the page with a "<!-- Form1 -->" line),
// KOERPER_MARKUP_METRICS (the face's metrics, FontMetrics.py),
// KOERPER_MARKUP_SITE (where index.html, Form1.css and Form1.png go).
'use strict';

var markupFs = require('fs');
var markupMetrics = JSON.parse(markupFs.readFileSync(process.env.KOERPER_MARKUP_METRICS, 'utf8'));

// Pixels of a face's metric at a font's size ("11px ..."), unrounded.
function markupScale(font) {
  return parseFloat(font) / markupMetrics.unitsPerEm;
}

function MarkupStyle() {}

function MarkupElement(tag) {
  this.tagName = tag.toUpperCase();
  this.id = '';
  this.className = '';
  this.style = new MarkupStyle();
  this.attributes = {};
  this.childNodes = [];
  this.parentNode = null;
  this.hidden = false;
  this.pixels = null;
  this.value = '';
}
MarkupElement.prototype = {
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
  addEventListener: function () {},
  appendChild: function (child) {
    child.parentNode = this;
    this.childNodes.push(child);
    return child;
  },
  insertBefore: function (child) { return this.appendChild(child); },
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
  select: function () {},
  setSelectionRange: function () {},
  closest: function () { return null; },
  getContext: function () {
    var canvas = this;
    return {
      font: '10px sans-serif',
      putImageData: function (image) { canvas.pixels = image; },
      measureText: function (text) {
        var scale = markupScale(this.font);
        var width = 0;
        for (var i = 0; i < text.length; ++i)
          width += markupMetrics.advances[text.charCodeAt(i)] || markupMetrics.missing;
        return {
          width: width * scale,
          fontBoundingBoxAscent: markupMetrics.ascent * scale,
          fontBoundingBoxDescent: markupMetrics.descent * scale,
        };
      },
    };
  },
  getBoundingClientRect: function () {
    // A measuring line of text: the face's height.
    var scale = markupScale(this.style.font);
    return { height: (markupMetrics.ascent + markupMetrics.descent) * scale };
  },
};

var document = {
  title: '',
  activeElement: null,
  body: new MarkupElement('body'),
  fonts: { load: function () { return Promise.resolve(); } },
  createElement: function (tag) { return new MarkupElement(tag); },
  getElementById: function () { return null; },
};
var window = { addEventListener: function () {}, removeEventListener: function () {} };
var navigator = { language: 'de-DE' };
function ImageData(data, width, height) {
  this.data = data;
  this.width = width;
  this.height = height;
}

function markupEscape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

// CSS declarations of an element's inline style, as the backend set them.
var markupProperties = [['font', 'font'], ['lineHeight', 'line-height'], ['left', 'left'],
                        ['top', 'top'], ['width', 'width'], ['height', 'height']];
function markupDeclarations(style) {
  return markupProperties.filter(function (p) { return style[p[0]]; }).map(function (p) {
    return p[1] + ': ' + style[p[0]] + ';';
  }).join(' ');
}

// The pictures side by side in one PNG (Png.js), each at its place in the strip.
function markupPng(images) {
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

function markupWrite(form) {
  var css = ['/* Written by the program at build time from its window\'s description. */'];
  var pictures = [];
  function html(node) {
    if (typeof node === 'string')
      return markupEscape(node);
    var attributes = '';
    if (node.id)
      attributes += ' id="' + node.id + '"';
    if (node.className)
      attributes += ' class="' + node.className + '"';
    Object.keys(node.attributes).forEach(function (name) {
      attributes += ' ' + name + '="' + markupEscape(node.attributes[name]) + '"';
    });
    if (node === form)
      attributes += ' hidden';
    if (node === document.activeElement)
      attributes += ' data-first';
    var selector = node.id ? '#' + node.id : html.parent + ' > ' + node.tagName.toLowerCase();
    var declarations = markupDeclarations(node.style);
    if (node.pixels) {
      declarations += ' background: url("Form1.png") ' + -18 * pictures.length + 'px 0;';
      pictures.push(node.pixels);
    }
    if (declarations)
      css.push(selector + ' { ' + declarations.trim() + ' }');
    if (node.tagName === 'INPUT')
      return '<input' + attributes + ' value="' + markupEscape(node.value) + '">';
    var outer = html.parent;
    html.parent = selector;
    var inner = node.childNodes.map(html).join('');
    html.parent = outer;
    var tag = node.tagName.toLowerCase();
    return '<' + tag + attributes + '>' + inner + '</' + tag + '>';
  }
  var markup = html(form);
  var site = process.env.KOERPER_MARKUP_SITE;
  var page = markupFs.readFileSync(process.env.KOERPER_MARKUP_PAGE, 'utf8');
  if (page.indexOf('<!-- Form1 -->') < 0)
    throw new Error('the page has no place for Form1');
  markupFs.writeFileSync(site + '/index.html', page.replace('<!-- Form1 -->', markup));
  markupFs.writeFileSync(site + '/Form1.css', css.join('\n') + '\n');
  markupFs.writeFileSync(site + '/Form1.png', markupPng(pictures));
}

var Koerper = {
  // Written once the program has also put the focus where it starts.
  shown: function () {
    setTimeout(function () { markupWrite(document.body.firstChild); }, 0);
  },
  end: function () {},
  boxOpen: function () { return false; },
  showBox: function (caption, text) {
    throw new Error(caption + ': ' + text);
  },
};
