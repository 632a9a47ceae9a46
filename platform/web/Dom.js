// The page's side of the browser backend (WebDom.h): the form's window as
// DOM elements, text measurement, the page's key and click events handed to
// the program, the locale's decimal symbol. The program decides; this only
// carries out.

mergeInto(LibraryManager.library, {
  $kdom: {
    form: null,
    firstLook: false,
    shown: false,
    controls: [],
    measure: null,
    widths: null,
    advances: {},
    lineHeights: {},
    // Where MS Sans Serif is not installed the Linux build's face stands in:
    // its height at 11 px is the 13 px the layout is drawn for.
    families: '"MS Sans Serif", "Koerper Sans"',
    font: function (height) {
      return height + 'px ' + kdom.families;
    },
    // The canvas that measures text at 1000 px, where an engine's rounding
    // is a thousandth.
    measurer: function () {
      if (!kdom.widths)
        kdom.widths = document.createElement('canvas').getContext('2d');
      kdom.widths.font = kdom.font(1000);
      return kdom.widths;
    },
    // UTF-16 code units from the module's memory, any character included.
    text: function (ptr, length) {
      var units = HEAPU16.subarray(ptr >> 1, (ptr >> 1) + length);
      var parts = [];
      for (var i = 0; i < units.length; i += 8192)
        parts.push(String.fromCharCode.apply(null, units.subarray(i, i + 8192)));
      return parts.join('');
    },
    write: function (text, ptr) {
      var base = ptr >> 1;
      for (var i = 0; i < text.length; ++i)
        HEAPU16[base + i] = text.charCodeAt(i);
    },
    // The browser's number formats cost more on their first use than
    // building the window, so the start leaves the separator to the full
    // stop; the program reads it once the page is idle after the start, or
    // before a key or a click reaches it if that comes first.
    localeRead: false,
    readLocale: function () {
      if (kdom.localeRead)
        return;
      kdom.localeRead = true;
      _koerper_locale_changed();
    },
    onKey: function (event) {
      if (!kdom.form || event.isComposing || Koerper.boxOpen())
        return;
      kdom.readLocale();
      // Translated as the page's script does before the module runs.
      if (_koerper_key(koerperKeys.keyOf(event), koerperKeys.characterOf(event), event.shiftKey,
                       event.ctrlKey, event.altKey)) {
        event.preventDefault();
        event.stopPropagation();
      }
    },
  },

  // The code address that raised an error: the offset in the module that
  // the engine's stack trace gives a WebAssembly frame, or 0 where it gives
  // none. Read from the trace itself, so the module compiles as it arrives.
  emscripten_return_address__deps: [],
  emscripten_return_address: function (level) {
    var frames = new Error().stack.split('\n');
    if (frames[0] === 'Error')
      frames.shift();
    var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frames[level + 2] || '');
    return match ? +match[1] : 0;
  },

  kdom_set_title__deps: ['$kdom'],
  kdom_set_title: function (ptr, length) {
    document.title = kdom.text(ptr, length);
  },

  kdom_create_form__deps: ['$kdom'],
  kdom_create_form: function (ptr, length) {
    // The window's first look may be in the page already (written at build
    // time from the same description): the program takes its elements over.
    var form = document.getElementById('Form1');
    kdom.firstLook = !!form;
    if (!form) {
      form = document.createElement('main');
      form.id = 'Form1';
      form.hidden = true;
    }
    form.setAttribute('aria-label', kdom.text(ptr, length));
    // A press on a label, a panel or the window's surface keeps the focus
    // where it is, as on the desktop.
    form.addEventListener('mousedown', function (event) {
      var target = event.target;
      if (!(target.closest('button') || target.tagName === 'INPUT'))
        event.preventDefault();
    });
    form.addEventListener('click', function (event) {
      var button = event.target.closest('button');
      if (button && button.kdomId !== undefined) {
        kdom.readLocale();
        _koerper_click(button.kdomId);
      }
    });
    if (!kdom.firstLook)
      document.body.insertBefore(form, document.body.firstChild);
    window.addEventListener('keydown', kdom.onKey, true);
    window.addEventListener('languagechange', function () {
      kdom.localeRead = true;
      _koerper_locale_changed();
    });
    kdom.form = form;
  },

  kdom_create_control__deps: ['$kdom', 'kdom_line_height'],
  kdom_create_control: function (id, kind, objectName, fontHeight) {
    var tags = ['span', 'div', 'input', 'button'];
    var name = UTF8ToString(objectName);
    // A control of the first look keeps what is inside it: the same code
    // made it from the same description.
    var element = kdom.firstLook ? document.getElementById(name) : null;
    var firstLook = !!element;
    if (!firstLook)
      element = document.createElement(tags[kind]);
    element.kdomFirstLook = firstLook;
    // What screen readers have been told of it (kdom_set_accessibility).
    element.kdomTold = {};
    element.id = name;
    element.className = ['label', 'panel', 'edit', 'button'][kind];
    element.style.font = kdom.font(fontHeight);
    element.kdomId = id;
    if (kind === 1) {
      // Arrows reach a panel; Tab and the mouse do not.
      element.tabIndex = -1;
      element.setAttribute('role', 'group');
      var caption = firstLook ? element.firstChild : document.createElement('span');
      caption.style.lineHeight = _kdom_line_height(fontHeight) + 'px';
      if (!firstLook)
        element.appendChild(caption);
    } else if (kind === 2) {
      element.type = 'text';
      // Numbers as typed: nothing corrected, capitalised, checked or filled
      // in. The full keyboard, as the numeric ones lack the exponent's "E"
      // and some the minus.
      element.spellcheck = false;
      element.autocomplete = 'off';
      element.setAttribute('autocapitalize', 'off');
      element.setAttribute('autocorrect', 'off');
      element.setAttribute('inputmode', 'text');
    } else if (kind === 3) {
      element.type = 'button';
      if (!firstLook) {
        var glyph = document.createElement('canvas');
        glyph.width = glyph.height = 18;
        glyph.setAttribute('aria-hidden', 'true');
        element.appendChild(glyph);
        element.appendChild(document.createElement('span'));
      }
    } else {
      element.style.lineHeight = _kdom_line_height(fontHeight) + 'px';
    }
    kdom.controls[id] = element;
    if (element.parentNode !== kdom.form)
      kdom.form.appendChild(element);
  },

  // Only what changed is written: the first look carries the same from the
  // build, where attributes are only ever set.
  kdom_set_accessibility__deps: ['$kdom'],
  kdom_set_accessibility: function (id, namePtr, nameLength, descriptionPtr, descriptionLength,
                                    shortcutPtr, shortcutLength) {
    var element = kdom.controls[id];
    var told = element.kdomTold;
    function put(attribute, value) {
      if (value === (told[attribute] || ''))
        return;
      if (value)
        element.setAttribute(attribute, value);
      else
        element.removeAttribute(attribute);
      told[attribute] = value;
    }
    // A field is named by its label's caption as it stands, a panel (a
    // group, which is not named by its content) by its caption; the others
    // by their own text.
    if (element.tagName === 'INPUT' || element.tagName === 'DIV')
      put('aria-label', kdom.text(namePtr, nameLength));
    put('aria-description', kdom.text(descriptionPtr, descriptionLength));
    put('aria-keyshortcuts', kdom.text(shortcutPtr, shortcutLength));
  },

  // The page's polite live region (index.html), made here if the page has
  // none. A new text node each time: the same sentence after a second
  // command is spoken again.
  kdom_announce__deps: ['$kdom'],
  kdom_announce: function (ptr, length) {
    var region = document.getElementById('announcement');
    if (!region) {
      region = document.createElement('div');
      region.id = 'announcement';
      region.className = 'unseen';
      region.setAttribute('role', 'status');
      document.body.appendChild(region);
    }
    region.replaceChildren(document.createTextNode(kdom.text(ptr, length)));
  },

  kdom_set_glyph__deps: ['$kdom'],
  kdom_set_glyph: function (id, rgba) {
    var canvas = kdom.controls[id].firstChild;
    var pixels = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + 18 * 18 * 4)), 18, 18);
    canvas.getContext('2d').putImageData(pixels, 0, 0);
  },

  // The first look shows the same picture, drawn at build time from the
  // same data (Form1.png).
  kdom_in_first_look__deps: ['$kdom'],
  kdom_in_first_look: function (id) {
    return kdom.controls[id].kdomFirstLook ? 1 : 0;
  },

  kdom_set_text__deps: ['$kdom'],
  kdom_set_text: function (id, ptr, length, underlined) {
    var element = kdom.controls[id];
    var text = kdom.text(ptr, length);
    if (element.tagName === 'INPUT') {
      // A field of the first look that the user has edited before the
      // program was ready keeps what the user typed while the program
      // builds the window with the same start text.
      if (element.kdomFirstLook && !kdom.shown && element.value !== element.defaultValue &&
          element.defaultValue === text)
        return;
      element.value = text;
      // A new text is shown from its start (a field without the focus
      // shows its start anyway).
      if (document.activeElement === element) {
        element.setSelectionRange(0, 0);
        element.scrollLeft = 0;
      }
      return;
    }
    var target = element.tagName === 'SPAN' ? element : element.lastChild;
    if (underlined < 0) {
      target.textContent = text;
    } else {
      var mark = document.createElement('u');
      mark.textContent = text.charAt(underlined);
      target.replaceChildren(text.slice(0, underlined), mark, text.slice(underlined + 1));
    }
  },

  kdom_text_length__deps: ['$kdom'],
  kdom_text_length: function (id) {
    return kdom.controls[id].value.length;
  },

  kdom_copy_text__deps: ['$kdom'],
  kdom_copy_text: function (id, out) {
    kdom.write(kdom.controls[id].value, out);
  },

  kdom_set_bounds__deps: ['$kdom'],
  kdom_set_bounds: function (id, left, top, width, height) {
    var element = kdom.controls[id];
    var style = element.style;
    style.left = left + 'px';
    style.top = top + 'px';
    style.width = width + 'px';
    style.height = height + 'px';
    if (element.tagName === 'DIV') {
      // A line as high as the font's is centred vertically, the odd pixel
      // dropped; the bevel is inside the bounds.
      var caption = element.firstChild;
      var line = parseInt(caption.style.lineHeight, 10);
      caption.style.top = Math.floor((height - line) / 2) - 1 + 'px';
    }
  },

  kdom_focus__deps: ['$kdom'],
  kdom_focus: function (id, selectAll) {
    var element = kdom.controls[id];
    // Selected before it is focused too, so that a screen reader meets the
    // field with its text selected instead of hearing the selection first;
    // and after, where the focus alone tells no reader of the selection.
    if (selectAll)
      element.setSelectionRange(0, element.value.length);
    element.focus();
    if (selectAll)
      element.select();
  },

  kdom_has_focus__deps: ['$kdom'],
  kdom_has_focus: function (id) {
    return document.activeElement === kdom.controls[id] ? 1 : 0;
  },

  kdom_usable__deps: ['$kdom'],
  kdom_usable: function (id) {
    var element = kdom.controls[id];
    return !kdom.form.hidden && !element.hidden && !element.disabled ? 1 : 0;
  },

  kdom_focused_control__deps: ['$kdom'],
  kdom_focused_control: function () {
    var focus = document.activeElement;
    return focus && focus.kdomId !== undefined && kdom.controls[focus.kdomId] === focus
      ? focus.kdomId : -1;
  },

  kdom_text_width__deps: ['$kdom'],
  kdom_text_width: function (height, ptr, length) {
    // At 1000 px and scaled, as the height: an engine that rounds each
    // character's advance to whole pixels (WebKitGTK) then measures a caption
    // as the others do. Character by character, so without kerning, as the
    // first look measures at build time (a canvas's fontKerning does not
    // turn it off in WebKitGTK): the layout is then the same in both and in
    // every engine.
    var text = kdom.text(ptr, length);
    var width = 0;
    for (var i = 0; i < text.length; ++i) {
      var character = text.charAt(i);
      if (!(character in kdom.advances))
        kdom.advances[character] = kdom.measurer().measureText(character).width;
      width += kdom.advances[character];
    }
    return Math.round(width * height / 1000);
  },

  kdom_line_height__deps: ['$kdom'],
  kdom_line_height: function (height) {
    var known = kdom.lineHeights[height];
    if (known)
      return known;
    // The font's own height (ascent and descent), not the engine's line box,
    // whose height for the same face differs between engines. Engines round
    // the font's box to whole pixels, each its own way, so it is read at
    // 1000 px, where that is a thousandth, and scaled (Gecko draws no text
    // above 2000 px).
    var metrics = kdom.measurer().measureText('0');
    var font = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
    if (font > 0)
      return (kdom.lineHeights[height] = Math.round(font * height / 1000));
    // An engine without the font's box: its line box.
    if (!kdom.measure) {
      kdom.measure = document.createElement('span');
      kdom.measure.className = 'measure';
      kdom.measure.textContent = '0';
      document.body.appendChild(kdom.measure);
    }
    kdom.measure.style.font = kdom.font(height);
    return (kdom.lineHeights[height] = Math.round(kdom.measure.getBoundingClientRect().height));
  },

  kdom_set_extent__deps: ['$kdom'],
  kdom_set_extent: function (width, height, largest, smallest) {
    kdom.form.style.width = width + 'px';
    kdom.form.style.height = height + 'px';
    // For the page's fit to a touch screen before the program runs.
    kdom.form.setAttribute('data-fit', [width, height, largest, smallest].join(' '));
  },

  kdom_show_form__deps: ['$kdom'],
  kdom_show_form: function () {
    kdom.form.hidden = false;
    kdom.shown = true;
    Koerper.shown(function (width, height) { return _koerper_fit(width, height); });
    if ('requestIdleCallback' in window)
      requestIdleCallback(kdom.readLocale, { timeout: 500 });
    else
      setTimeout(kdom.readLocale);
  },

  kdom_close_form__deps: ['$kdom'],
  kdom_close_form: function () {
    window.removeEventListener('keydown', kdom.onKey, true);
    kdom.form.remove();
    kdom.form = null;
    Koerper.end();
  },

  kdom_mark: function (name) {
    if (typeof performance !== 'undefined' && performance.mark)
      performance.mark(UTF8ToString(name));
  },

  kdom_decimal_symbol__deps: ['$kdom'],
  kdom_decimal_symbol: function (out, capacity) {
    if (!kdom.localeRead)
      return 0;
    var symbol = '';
    var start = typeof performance !== 'undefined' && performance.now ? performance.now() : 0;
    try {
      var parts = new Intl.NumberFormat(navigator.language).formatToParts(1.5);
      for (var i = 0; i < parts.length; ++i)
        if (parts[i].type === 'decimal')
          symbol = parts[i].value;
    } catch (e) {
      // An unknown language tag: no symbol, so the full stop.
    }
    if (start && performance.measure)
      performance.measure('koerper-locale', { start: start, end: performance.now() });
    symbol = symbol.slice(0, capacity);
    kdom.write(symbol, out);
    return symbol.length;
  },

  kdom_lower_case__deps: ['$kdom'],
  kdom_lower_case: function (ptr, length, out) {
    var lower = kdom.text(ptr, length).toLowerCase().slice(0, 3 * length);
    kdom.write(lower, out);
    return lower.length;
  },

  kdom_upper_case: function (character) {
    var upper = String.fromCharCode(character).toUpperCase();
    return upper.length === 1 ? upper.charCodeAt(0) : character;
  },

  kdom_show_error_box__deps: ['$kdom'],
  kdom_show_error_box: function (captionPtr, captionLength, textPtr, textLength, startupFailure) {
    Koerper.showBox(kdom.text(captionPtr, captionLength), kdom.text(textPtr, textLength),
                    startupFailure !== 0);
  },
});
