// The page's start: the module fetched and compiled, the window's first
// look shown, the program started once the face is there; and its ends: the
// program's, and a start that failed.

// The page's states, in the html element's data-koerper: none while it
// starts.
var koerperStates = { ready: 'ready', ended: 'ended', failed: 'failed' };

function koerperState() {
  return document.documentElement.dataset.koerper || null;
}

// The start's steps on the engine's own clock, from navigation, for the
// bench: koerper-compiled, -glue (the module's script has run),
// -instantiated, -face, -main (the program's main begins), -built (its
// window built), -ready (handed over), -command (the first command can run)
// and -shown (the first look).
function koerperMark(name) {
  if (window.performance && performance.mark)
    performance.mark(name);
}

// The face, loaded once the page's styles are read (which name it); settled
// either way: without it the browser's fonts stand in.
var koerperFace = new Promise(function (resolve) {
  if (document.readyState !== 'loading')
    resolve();
  else
    document.addEventListener('DOMContentLoaded', resolve);
}).then(function () {
  return document.fonts.load('16px "Koerper Sans"');
}).then(function () {}, function () {}).then(function () { koerperMark('koerper-face'); });

// What the module's backend calls (Dom.js).
var Koerper = (function () {
  function setState(state) {
    document.documentElement.dataset.koerper = state;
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
    setState(koerperStates.ended);
    if (standalone)
      window.close();
  }

  function shown(fit) {
    koerperFit.useRule(fit);
    setState(koerperStates.ready);
    koerperMark('koerper-ready');
    // Once the program has finished showing the window.
    Promise.resolve().then(function () {
      koerperMark('koerper-command');
      koerperHeld.release();
    });
  }

  var failed = false;
  function startupFailure() {
    if (failed)
      return;
    failed = true;
    koerperHeld.drop();
    // A preload can fail while the page is still read, before its body is
    // there to hold the box.
    function show() {
      var form = document.getElementById('Form1');
      if (form)
        form.remove();
      koerperBox.show('Anwendungsfehler', 'Koerper konnte nicht gestartet werden.', true);
      setState(koerperStates.failed);
    }
    if (document.readyState === 'loading')
      document.addEventListener('DOMContentLoaded', show);
    else
      show();
  }

  return {
    showBox: koerperBox.show,
    boxOpen: koerperBox.open,
    shown: shown,
    end: end,
    startupFailure: startupFailure,
  };
})();

// The module is fetched once, by the page's first script (index.html), and
// compiled while it arrives; the response is kept for the offline copy.
var koerperModule = (function () {
  var kept = null;
  var compiled = koerperWasm.then(function (response) {
    if (!response.ok)
      throw new Error('Koerper.wasm: ' + response.status);
    kept = response.clone();
    var type = response.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && type.indexOf('application/wasm') === 0)
      return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  }).then(function (module) {
    koerperMark('koerper-compiled');
    return module;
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
  function settled(promise) {
    return promise.then(function () {}, function () {});
  }
  return Promise.all([koerperFace, settled(picture.decode ? picture.decode() : Promise.resolve())])
    .then(function () {
      var form = document.getElementById('Form1');
      if (!form || !form.hidden || koerperState())
        return;
      koerperFit.apply();
      form.hidden = false;
      var first = form.querySelector('[data-first]');
      if (first)
        first.focus();
      koerperMark('koerper-shown');
    });
})();

var Module = {
  instantiateWasm: function (imports, receive) {
    koerperMark('koerper-glue');
    koerperModule.compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) {
        koerperMark('koerper-instantiated');
        receive(instance, module);
      });
    }).catch(function () { Koerper.startupFailure(); });
    return {};
  },
  preRun: [function () {
    // Positions and sizes are measured in the face, so the program starts
    // once it is loaded.
    Module.addRunDependency('face');
    koerperFace.then(function () { Module.removeRunDependency('face'); });
  }],
  // Its constructors have run; main comes next.
  onRuntimeInitialized: function () { koerperMark('koerper-main'); },
  onAbort: function () { Koerper.startupFailure(); },
};

// Whatever the program cannot run without that fails before the window is
// shown (the module's script or the module not fetched, not compiled, a
// script's error) fails the start. A file that does not load reports it at
// its element, without bubbling: hence the capture. Without the face, the
// pictures, the manifest or an icon the program runs as it is.
function failedBeforeStart(event) {
  var target = event && event.target;
  if (target && target !== window && target.tagName !== 'SCRIPT')
    return;
  if (!koerperState())
    Koerper.startupFailure();
}
window.addEventListener('error', failedBeforeStart, true);
window.addEventListener('unhandledrejection', failedBeforeStart);
