// The page around the program: loading the module once the face is there,
// the error box, the end, a failed start, and the offline copy.
'use strict';

var Koerper = (function () {
  var box = null;
  var message = '';
  var returnFocus = null;
  var endsProgram = false;

  // The stop icon: a red disc with a white cross.
  var stopIcon =
    '<svg width="32" height="32" viewBox="0 0 32 32" aria-hidden="true">' +
    '<circle cx="16" cy="16" r="15" fill="#c00" stroke="#700"/>' +
    '<path d="M10 10L22 22M22 10L10 22" stroke="#fff" stroke-width="3.5"/></svg>';

  function makeBox() {
    box = document.createElement('dialog');
    box.id = 'box';
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-labelledby', 'box-caption');
    box.setAttribute('aria-describedby', 'box-text');
    box.innerHTML =
      '<div id="box-caption"></div><div id="box-body">' + stopIcon +
      '<div id="box-text"></div></div><div id="box-buttons">' +
      '<button type="button" id="box-ok">OK</button></div>';
    document.body.appendChild(box);
    var ok = box.querySelector('#box-ok');
    ok.addEventListener('click', function () { box.close(); });
    box.addEventListener('keydown', function (event) {
      // The box has one button: Tab stays on it.
      if (event.key === 'Tab')
        event.preventDefault();
      if (event.key === 'Enter' && !event.repeat) {
        event.preventDefault();
        box.close();
      }
    });
    box.addEventListener('copy', function (event) {
      // The whole message, also where the box shows only its ends.
      event.clipboardData.setData('text/plain', message);
      event.preventDefault();
    });
    box.addEventListener('close', function () {
      if (endsProgram) {
        end();
        return;
      }
      if (returnFocus && returnFocus.isConnected)
        returnFocus.focus();
      returnFocus = null;
    });
  }

  // Whether `text` fits into the box's room for the message.
  function fits(holder, text, maxHeight) {
    holder.textContent = text;
    return holder.getBoundingClientRect().height <= maxHeight;
  }

  // The first and the last `count` characters, no surrogate pair cut apart.
  function head(text, count) {
    var code = text.charCodeAt(count - 1);
    if (count > 0 && count < text.length && code >= 0xD800 && code < 0xDC00)
      --count;
    return text.slice(0, count);
  }
  function tail(text, count) {
    var from = text.length - count;
    var code = text.charCodeAt(from);
    if (from > 0 && from < text.length && code >= 0xDC00 && code < 0xE000)
      ++from;
    return text.slice(from);
  }

  // The whole message where it fits two thirds of the window's width and,
  // with the box's caption and button, its height; else as much of its
  // start as of its end around an ellipsis. A huge message is never laid
  // out whole: ever longer starts of it are, until one no longer fits.
  function layOut(holder) {
    var maxWidth = Math.max(Math.floor(window.innerWidth * 2 / 3) - 80, 40);
    holder.style.maxWidth = maxWidth + 'px';
    var chrome = box.getBoundingClientRect().height - holder.getBoundingClientRect().height;
    var maxHeight = Math.max(window.innerHeight - chrome - 16, 20);
    var line = 16;
    var count = (Math.floor(maxHeight / line) + 1) * (Math.floor(maxWidth / 5) + 1);
    for (;; count *= 2) {
      var whole = count >= message.length;
      if (!fits(holder, whole ? message : message.slice(0, count), maxHeight))
        break;
      if (whole)
        return;
    }
    var low = 0;
    var high = count;
    while (low < high) {
      var middle = Math.ceil((low + high) / 2);
      if (fits(holder, head(message, middle) + ' … ' + tail(message, middle), maxHeight))
        low = middle;
      else
        high = middle - 1;
    }
    holder.textContent = low > 0 ? head(message, low) + ' … ' + tail(message, low) : '…';
  }

  function showBox(caption, text, startupFailure) {
    if (!box)
      makeBox();
    message = text;
    endsProgram = startupFailure;
    returnFocus = document.activeElement;
    box.querySelector('#box-caption').textContent = caption;
    var holder = box.querySelector('#box-text');
    holder.textContent = '';
    box.showModal();
    layOut(holder);
    box.querySelector('#box-ok').focus();
  }

  // In an installed app's window the window closes; a tab, which a page may
  // not close, shows that the program has ended.
  function end() {
    var standalone = window.matchMedia('(display-mode: standalone)').matches ||
      window.matchMedia('(display-mode: minimal-ui)').matches;
    document.body.replaceChildren();
    var line = document.createElement('p');
    line.id = 'ended';
    line.textContent = 'Koerper ist beendet. Neu laden (F5) startet es wieder.';
    document.body.appendChild(line);
    document.documentElement.dataset.koerper = 'ended';
    if (standalone)
      window.close();
  }

  function shown() {
    document.documentElement.dataset.koerper = 'ready';
    if (window.performance && performance.mark)
      performance.mark('koerper-ready');
    // Once the program has finished showing the window.
    Promise.resolve().then(koerperEarly.release);
  }

  var failed = false;
  function startupFailure() {
    if (failed)
      return;
    failed = true;
    // A preload can fail while the page is still read, before its body is
    // there to hold the box.
    function show() {
      var form = document.getElementById('Form1');
      if (form)
        form.remove();
      showBox('Anwendungsfehler', 'Koerper konnte nicht gestartet werden.', true);
      document.documentElement.dataset.koerper = 'failed';
    }
    if (document.readyState === 'loading')
      document.addEventListener('DOMContentLoaded', show);
    else
      show();
  }

  return {
    showBox: showBox,
    boxOpen: function () { return !!(box && box.open); },
    shown: shown,
    end: end,
    startupFailure: startupFailure,
  };
})();

// The module is fetched once, from here, as soon as the page runs, and
// compiled while it arrives; the response is kept for the offline copy.
var koerperModule = (function () {
  var kept = null;
  var compiled = fetch('Koerper.wasm', { credentials: 'same-origin' }).then(function (response) {
    if (!response.ok)
      throw new Error('Koerper.wasm: ' + response.status);
    kept = response.clone();
    var type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && type.indexOf('application/wasm') === 0)
      return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  });
  return {
    compiled: compiled,
    // Hands the kept response over once; later the cache has it.
    take: function () { var response = kept; kept = null; return response; },
  };
})();

// The window's first look, written into the page at build time by the
// program itself, is shown as soon as its face and pictures are there, with
// the focus where the program puts it first; the module takes the window
// over when it is ready.
var koerperFirstLook = (function () {
  var picture = new Image();
  picture.src = 'Form1.png';
  var parsed = new Promise(function (resolve) {
    if (document.readyState !== 'loading')
      resolve();
    else
      document.addEventListener('DOMContentLoaded', resolve);
  });
  function settled(promise) {
    return promise.then(function () {}, function () {});
  }
  // The face is known once the page's styles are read.
  var face = parsed.then(function () {
    return settled(document.fonts.load('16px "Koerper Sans"'));
  });
  return Promise.all([face, settled(picture.decode ? picture.decode() : Promise.resolve())])
    .then(function () {
      var form = document.getElementById('Form1');
      if (!form || !form.hidden || document.documentElement.dataset.koerper)
        return;
      form.hidden = false;
      var first = form.querySelector('[data-first]');
      if (first)
        first.focus();
      if (window.performance && performance.mark)
        performance.mark('koerper-shown');
    });
})();

// Until the module is ready, what the user does (keys anywhere, presses and
// clicks in the window) is held, and then handed to the program in the same
// order, as if done afterwards; nothing reaches the page's own handling
// before, so nothing is handled twice.
var koerperEarly = (function () {
  var holding = true;
  var held = [];

  function hold(event) {
    if (!holding || document.documentElement.dataset.koerper === 'failed')
      return;
    var form = document.getElementById('Form1');
    var inForm = !!(form && !form.hidden && event.target instanceof Node &&
                    form.contains(event.target));
    if (event.type.indexOf('key') !== 0 && event.type !== 'beforeinput' && !inForm)
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type === 'keydown' && !event.isComposing) {
      held.push({ type: 'keydown', key: event.key, code: event.code, shiftKey: event.shiftKey,
                  ctrlKey: event.ctrlKey, altKey: event.altKey, metaKey: event.metaKey,
                  repeat: event.repeat });
    } else if (event.type === 'mousedown' || event.type === 'click') {
      // The control, found again by its name: the program renews what is
      // inside it when it takes the window over.
      var control = event.target.closest('#Form1 > *');
      held.push({ type: event.type, target: control ? control.id : null, button: event.button,
                  clientX: event.clientX, clientY: event.clientY, detail: event.detail });
    }
  }
  ['keydown', 'keypress', 'beforeinput', 'mousedown', 'mouseup', 'click', 'dblclick',
   'contextmenu', 'paste', 'drop'].forEach(function (type) {
    window.addEventListener(type, hold, true);
  });

  // What the browser does with a key that the program's rules leave alone:
  // editing in a field, a button's press.
  function edit(field, key) {
    var start = field.selectionStart;
    var end = field.selectionEnd;
    var text = field.value;
    if (key.key.length === 1 && !key.ctrlKey && !key.altKey && !key.metaKey) {
      field.setRangeText(key.key, start, end, 'end');
    } else if (key.key === 'Backspace' && !key.altKey) {
      field.setRangeText('', start === end ? Math.max(start - 1, 0) : start, end, 'end');
    } else if (key.key === 'Delete') {
      field.setRangeText('', start, start === end ? Math.min(end + 1, text.length) : end, 'end');
    } else if (key.key === 'Home' || key.key === 'End' || key.key === 'ArrowLeft' ||
               key.key === 'ArrowRight') {
      var to = key.key === 'Home' ? 0 : key.key === 'End' ? text.length
        : key.key === 'ArrowLeft' ? (start === end ? Math.max(start - 1, 0) : start)
        : (start === end ? Math.min(end + 1, text.length) : end);
      field.setSelectionRange(to, to);
    } else if (key.ctrlKey && (key.key === 'a' || key.key === 'A')) {
      field.select();
    }
  }

  function replayKey(key) {
    var target = document.activeElement || document.body;
    var event = new KeyboardEvent('keydown', {
      key: key.key, code: key.code, shiftKey: key.shiftKey, ctrlKey: key.ctrlKey,
      altKey: key.altKey, metaKey: key.metaKey, repeat: key.repeat, bubbles: true,
      cancelable: true, composed: true });
    if (!target.dispatchEvent(event))
      return;
    if (target.tagName === 'INPUT')
      edit(target, key);
    else if (target.tagName === 'BUTTON' && (key.key === 'Enter' || key.key === ' '))
      target.click();
  }

  function replayPointer(press) {
    var target = press.target ? document.getElementById(press.target)
      : document.getElementById('Form1');
    if (!target)
      return;
    var event = new MouseEvent(press.type, {
      button: press.button, clientX: press.clientX, clientY: press.clientY,
      detail: press.detail, bubbles: true, cancelable: true, composed: true });
    if (!target.dispatchEvent(event) || press.type !== 'mousedown')
      return;
    var focusable = target.closest('button, input');
    if (focusable && document.activeElement !== focusable) {
      focusable.focus();
      if (focusable.tagName === 'INPUT')
        focusable.setSelectionRange(focusable.value.length, focusable.value.length);
    }
  }

  return {
    release: function () {
      holding = false;
      var queue = held;
      held = [];
      queue.forEach(function (item) {
        if (item.type === 'keydown')
          replayKey(item);
        else
          replayPointer(item);
      });
    },
  };
})();

var Module = {
  instantiateWasm: function (imports, receive) {
    koerperModule.compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) {
        receive(instance, module);
      });
    }).catch(function () { Koerper.startupFailure(); });
    return {};
  },
  preRun: [function () {
    // Positions and sizes are measured in the face, so the program starts
    // once it is loaded.
    Module.addRunDependency("face");
    document.fonts.load('16px "Koerper Sans"').then(
      function () { Module.removeRunDependency("face"); },
      function () { Module.removeRunDependency("face"); });
  }],
  onAbort: function () { Koerper.startupFailure(); },
};

// The browser's number formats are made ready while the module is still on
// its way: the first use of them costs more than building the window. Once
// the first look is shown, which they would hold up.
koerperFirstLook.then(function () {
  try {
    new Intl.NumberFormat(navigator.language).formatToParts(1.5);
  } catch (e) {
    // An unknown language: the program falls back to the full stop.
  }
});

// Whatever fails before the window is shown (the module's script or the
// module not fetched, not compiled) fails the start. A file that does not
// load reports it at its element, without bubbling: hence the capture.
function failedBeforeStart() {
  if (!document.documentElement.dataset.koerper)
    Koerper.startupFailure();
}
window.addEventListener('error', failedBeforeStart, true);
window.addEventListener('unhandledrejection', failedBeforeStart);

if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    keepFetched().catch(function () {}).then(function () {
      return navigator.serviceWorker.register('sw.js');
    }).catch(function () {});
  });
}

// What the page has fetched, handed to the service worker's install in a
// cache of its own, so the offline copy costs no second download: the
// module's response as it came, the rest from the browser's HTTP cache.
function keepFetched() {
  if (!window.caches || navigator.serviceWorker.controller)
    return Promise.resolve();
  var here = location.href.split('#')[0].split('?')[0];
  var base = here.slice(0, here.lastIndexOf('/') + 1);
  var urls = [here];
  performance.getEntriesByType('resource').forEach(function (entry) {
    var url = entry.name.split('#')[0].split('?')[0];
    if (url.indexOf(base) === 0 && urls.indexOf(url) < 0 && !/\.wasm$/.test(url))
      urls.push(url);
  });
  return caches.open('koerper-fetched').then(function (cache) {
    var module = koerperModule.take();
    var puts = urls.map(function (url) {
      return fetch(url, { cache: 'force-cache', credentials: 'same-origin' }).then(function (response) {
        if (!response.ok)
          return null;
        if (url === here && here !== base)
          return Promise.all([cache.put(base, response.clone()), cache.put(url, response)]);
        return cache.put(url === here ? base : url, response);
      });
    });
    if (module)
      puts.push(cache.put(base + 'Koerper.wasm', module));
    return Promise.all(puts);
  });
}
