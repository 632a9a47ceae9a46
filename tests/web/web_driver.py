"""The browser build's driver for the case table, in one of three engines
(engines/: Chromium, Firefox, WebKit): the folder of static files served on
127.0.0.1, the page driven with real key and mouse input and read back from
the page and its accessibility tree.

For other code, a page of the site ready in a fresh session::

    with web_driver.page(site, "chromium") as session:
        session.script("return document.title")
"""

import contextlib
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import driver  # noqa: E402
import engines  # noqa: E402
import harness  # noqa: E402
from engines.server import Server  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402

# The table's names of the controls and the page's element ids.
IDS = {"Wuerfel": "BitBtnPyramide", "Zylinder": "BitBtnZylinder", "Kegel": "BitBtnKegel",
       "Schliessen": "BitBtnRechne", "Wiederholen": "BitBtnNeu"}
NAMES = {element: name for name, element in IDS.items()}
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
ENGINES = engines.ENGINES
STATE = "return document.documentElement.dataset.koerper || null"


def wait_for_page(session, states=("ready",), timeout=harness.TIMEOUT):
    """Waits until the page is in one of the states (its data-koerper)."""
    if not harness.wait_until(lambda: session.script(STATE) in states, timeout):
        raise AssertionError("the page did not become %s" % " or ".join(states))


@contextlib.contextmanager
def page(site, engine="chromium", locale="de_DE.UTF-8", artifacts=None):
    """The site served, and its page ready in a fresh session of the engine
    (the session's calls: engines/__init__.py); all ended afterwards."""
    scratch = None if artifacts else tempfile.mkdtemp(prefix="koerper-page-")
    artifacts = artifacts or scratch
    os.makedirs(artifacts, exist_ok=True)
    server = Server(site)
    browser = engines.create(engine, artifacts)
    session = None
    try:
        url = server.start()
        browser.open()
        session = browser.session(locale)
        session.get(url)
        wait_for_page(session)
        yield session
    finally:
        if session:
            session.quit()
        browser.close()
        server.stop()
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


class WebDriver(driver.Driver):
    build = "web"
    timeout = harness.TIMEOUT
    settle = harness.SETTLE

    def __init__(self, site, artifacts, engine="chromium"):
        self.site, self.artifacts = site, artifacts
        self.engine = engines.create(engine, artifacts)
        self.server = Server(site)
        self.url = None

    def open(self, **desktop):
        os.makedirs(self.artifacts, exist_ok=True)
        self.url = self.server.start()
        self.engine.open()

    def close(self):
        try:
            self.engine.close()
        finally:
            self.server.stop()

    def cannot(self):
        window = "a page shows in the browser's window, whose place the browser decides"
        return {
            "window": window + " (the page's start and end are seen as \"page\")",
            "frame": window, "close box": window,
            "main window enabled": "the page's form is inert under the modal box, which the "
                                   "page cannot read back",
            "menu": "the field's menu is the browser's own, outside the page",
            "start without a display": "a page needs no display",
            "sizes": "checked in the Resolution group of the Linux build only",
            **self.engine.cannot(),
        }

    def launch(self, locale="de_DE.UTF-8", **start):
        language = engines.language_of(locale)
        if language is None:
            raise unittest.SkipTest("a browser has no %s locale" % locale)
        refused = start.pop("refused", ())
        if start:
            raise unittest.SkipTest("a page takes no %s" % ", ".join(sorted(start)))
        self.serving()
        # Files the server refuses (named as before their digests): the page
        # then either starts or fails, and the case says which it wants.
        self.server.refused.update(refused)
        program = WebProgram(self, locale, language)
        try:
            program.load(("ready", "failed") if refused else ("ready",))
        except BaseException:
            program.stop()
            raise
        return program

    def serving(self):
        self.server.reset()
        # A case before may have taken the network away.
        self.url = self.server.start()

    def observe(self, what, *args):
        if what == "start without the module":
            return self._start_without_module(*args)
        raise NotImplementedError(what)

    def _start_without_module(self, file="Koerper.wasm"):
        """A page whose WebAssembly module (or its script) cannot be fetched:
        what it shows, and what OK leaves."""
        self.serving()
        self.server.refused.add(file)
        program = WebProgram(self, "de_DE.UTF-8", "de-DE")
        try:
            program.session = self.engine.session(program.locale)
            program.session.get(self.url)
            wait_for_page(program.session, ("failed",), self.timeout)
            boxes = []
            harness.wait_until(lambda: boxes.extend(program.observe("boxes")) or boxes,
                               self.timeout)
            program.key("Return")
            wait_for_page(program.session, ("ended",), self.timeout)
            return {"boxes": boxes, "after OK": program.observe("page")}
        finally:
            program.stop()
            self.server.refused.clear()

    def report(self, program, name):
        if not program or not program.session:
            return "no browser"
        try:
            self.screenshot(name + "-failed", program, "window")
            return program.script(
                "return JSON.stringify({state: document.documentElement.dataset.koerper,"
                " focus: document.activeElement && document.activeElement.id,"
                " box: Koerper.boxOpen() && document.getElementById('box-text').textContent,"
                " body: document.body.innerText.slice(0, 2000)})")
        except (WebDriverException, RuntimeError) as error:
            return "page not readable: %s" % error

    def screenshot(self, name, program, of="window"):
        if program and program.session:
            path = os.path.join(self.artifacts, "%s-%s.png" % (name, self.engine.name))
            if of == "box" and program.script("return Koerper.boxOpen()"):
                program.session.screenshot(path, "box")
            else:
                program.session.screenshot(path)


class WebProgram(driver.Program):
    def __init__(self, web, locale, language):
        self.web = web
        self.locale = locale
        self.language = language
        self.session = None
        self.screen = None

    def load(self, states=("ready",)):
        self.session = self.web.engine.session(self.locale)
        self.session.get(self.web.url)
        wait_for_page(self.session, states, timeout=self.web.timeout)

    def script(self, code, *args):
        return self.session.script(code, *args)

    def element(self, control):
        return IDS.get(control, control)

    @property
    def origin(self):
        return self.web.url.rstrip("/")

    # Doing ----------------------------------------------------------------

    def chord(self, steps, name):
        *modifiers, key = name.split("+")
        for modifier in modifiers:
            steps.append(("down", modifier))
        steps.append(("press", key))
        for modifier in reversed(modifiers):
            steps.append(("up", modifier))

    def key(self, *keys):
        steps = []
        for name in keys:
            self.chord(steps, name)
        self.session.perform(steps)

    def type(self, text):
        self.session.perform([("text", text)])

    def click(self, control, count=1):
        self.session.perform([("click", self.element(control), count)])

    def hold(self, key):
        self.session.perform([("down", key)])

    def release(self, key):
        self.session.perform([("up", key)])

    def fill(self, texts):
        for field, text in texts.items():
            self.click(field)
            self.key("ctrl+a")
            if text:
                self.type(text)
            else:
                self.key("Delete")

    def paste(self, field, text):
        self.click(field)
        self.session.paste(self.origin, text)
        self.key("ctrl+a", "ctrl+v")

    def act(self, action, *args):
        if action == "offline reload":
            # With the service worker in control, the server goes away and
            # the page is loaded again.
            if not harness.wait_until(lambda: self.script(
                    "return !!navigator.serviceWorker.controller"), self.web.timeout):
                raise AssertionError("no service worker controls the page")
            self.web.server.stop()
            self.session.refresh()
            wait_for_page(self.session, timeout=self.web.timeout)
        elif action == "viewport":
            self.session.viewport(*args)
        elif action == "device":
            # A new visitor's page on that touch screen.
            self.screen = args
            self.session.device(*args)
            self.session.refresh()
            wait_for_page(self.session, timeout=self.web.timeout)
        elif action == "turn":
            width, height, ratio = self.screen
            self.screen = (height, width, ratio)
            self.session.device(*self.screen)
        elif action == "tap":
            self.session.tap(self.element(args[0]))
        elif action == "keyboard text":
            self.session.keyboard_text(args[0])
        elif action == "pinch":
            self.session.pinch(args[0])
        elif action == "language":
            # As a user choosing another language: the browser's languages
            # change, and the event a browser sends then.
            self.session.language(args[0])
        else:
            raise NotImplementedError(action)

    # Seeing ---------------------------------------------------------------

    def observe(self, what, *args):
        if not self.session:
            return None
        if what == "fields":
            values = self.script(
                "return arguments[0].map(function (id) {"
                " var e = document.getElementById(id); return e ? e.value : null; })",
                list(args))
            return dict(zip(args, values))
        if what == "focus":
            focus = self.script("var e = document.activeElement;"
                                " return e && e.kdomId !== undefined ? e.id : null")
            return NAMES.get(focus, focus)
        if what == "focused text":
            return self.script("var e = document.activeElement;"
                               " return e && e.tagName === 'INPUT' ? e.value : null")
        if what == "boxes":
            return self.script(
                "var box = document.getElementById('box');"
                " if (!Koerper.boxOpen()) return [];"
                " return [{caption: document.getElementById('box-caption').textContent,"
                " text: document.getElementById('box-text').textContent,"
                " buttons: Array.from(box.querySelectorAll('button'),"
                " function (b) { return b.textContent; }),"
                " icon: !!box.querySelector('svg')}]")
        if what == "running":
            return self.script("return document.documentElement.dataset.koerper") == "ready"
        if what == "exit code":
            return None
        if what == "page":
            return self.script("return document.documentElement.dataset.koerper || null")
        if what == "title":
            return self.script("return document.title")
        if what == "page language":
            return self.script("return document.documentElement.lang")
        if what == "accessible names":
            return self.session.accessible_names()
        if what == "box copy":
            return self.session.copy(self.origin, lambda: self.key("ctrl+c"))
        if what == "controls":
            return self.controls()
        if what == "labels":
            texts = self.script(
                "return Array.from(document.querySelectorAll('#Form1 > [id^=Label]'),"
                " function (e) { return [e.id, e.textContent]; })")
            controls = self.controls()
            return {name: {"rect": controls[name]["rect"], "text": text} for name, text in texts}
        if what == "texts cut":
            # Each control whose text runs past its edges (the face it was
            # measured in missing, a wider one standing in).
            cut = self.script(
                "var cut = [];"
                " Array.from(document.querySelectorAll('#Form1 > *'), function (control) {"
                " var box = control.getBoundingClientRect();"
                " var walk = document.createTreeWalker(control, NodeFilter.SHOW_TEXT);"
                " for (var text = walk.nextNode(); text; text = walk.nextNode()) {"
                " if (!text.data.trim()) continue;"
                " var range = document.createRange(); range.selectNodeContents(text);"
                " var r = range.getBoundingClientRect();"
                " if (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1"
                " || r.bottom > box.bottom + 1) { cut.push(control.id); break; } } });"
                " return cut")
            return [NAMES.get(id, id) for id in cut]
        if what == "scroll bars":
            return self.script(
                "var e = document.scrollingElement;"
                " return {horizontal: e.scrollWidth > e.clientWidth,"
                " vertical: e.scrollHeight > e.clientHeight}")
        if what == "fit":
            return self.fit()
        if what == "selection":
            return self.script("var e = document.activeElement;"
                               " return e && e.tagName === 'INPUT' ?"
                               " [e.selectionStart, e.selectionEnd, e.value.length] : null")
        if what == "zoom":
            return self.script("return window.visualViewport.scale")
        if what == "box text colours":
            return self.script(
                "return {text: getComputedStyle(document.getElementById('box-text')).color,"
                " OK: getComputedStyle(document.getElementById('box-ok')).color}")
        if what == "content security policy":
            return self.policy()
        if what == "accessibility violations":
            return self.accessibility_violations()
        raise NotImplementedError(what)

    def controls(self):
        """{control: {"rect": [x, y, w, h]}} in CSS pixels from the form's
        corner, as the engine lays them out."""
        places = self.script(
            "var form = document.getElementById('Form1').getBoundingClientRect();"
            " return Array.from(document.querySelectorAll('#Form1 > *'), function (e) {"
            " var r = e.getBoundingClientRect();"
            " return [e.id, [r.left - form.left, r.top - form.top, r.width, r.height]]; })")
        return {NAMES.get(id, id): {"rect": rect} for id, rect in places}

    def fit(self):
        """The room the page has (its layout viewport), every control's
        rectangle and the open box's in it, and whether the page scrolls."""
        fit = self.script(
            "function place(e) { var r = e.getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; }"
            " var room = document.documentElement, box = document.getElementById('box');"
            " return {room: [room.clientWidth, room.clientHeight],"
            " controls: Array.from(document.querySelectorAll('#Form1 > *'), function (e) {"
            " return [e.id, place(e)]; }),"
            " box: box && box.open ? place(box) : null,"
            " scrolls: room.scrollWidth > room.clientWidth ||"
            " room.scrollHeight > room.clientHeight}")
        fit["controls"] = {NAMES.get(id, id): rect for id, rect in fit["controls"]}
        return fit

    def policy(self):
        """The policy's violations so far: reported to the server, and seen
        by the page where the engine lets the driver listen from its start.
        What the site's files say is checked once (test_site.py)."""
        seen = []
        if "violations in the page" not in self.web.cannot():
            seen = self.session.violations()
        return {"violations": sorted(set(seen) | set(self.web.server.violations))}

    def accessibility_violations(self):
        """axe-core's findings on the page as it is now: rule, impact and
        where."""
        if not os.path.exists(AXE):
            raise AssertionError("axe-core is not installed in tests/web (scripts/"
                                 "install-deps.sh test runs npm ci there)")
        if not self.script("return !!window.axe"):
            with open(AXE, encoding="utf-8") as f:
                self.script(f.read() + "\nreturn null;")
        found = self.script(
            "return axe.run(document, {resultTypes: ['violations']}).then(function (r) {"
            " return r.violations.map(function (v) { return v.id + ' (' + v.impact + '): ' +"
            " v.nodes.map(function (n) { return n.target.join(' '); }).join(', '); }); })")
        return sorted(found)

    def box_faults(self, box):
        faults = []

        def read():
            return self.script(
                "var box = document.getElementById('box');"
                " var behind = Array.prototype.filter.call(document.body.children,"
                " function (e) { return e !== box && !e.inert; });"
                " return [box.getAttribute('aria-modal') === 'true' && !behind.length,"
                " document.activeElement && document.activeElement.id,"
                " box.getAttribute('role')]")

        # The page behind goes inert a reader's time after the box opens
        # (Box.js); until then the box keeps mouse and keys off the page.
        seen = []
        harness.wait_until(lambda: seen.append(read()) or seen[-1][0], self.web.timeout)
        state = seen[-1]
        if not state[0]:
            faults.append("the box is not modal")
        if state[1] != "box-ok":
            faults.append("OK does not have the focus but %r" % state[1])
        if state[2] != "dialog":
            faults.append("the box is no dialog")
        return faults

    def stop(self):
        if self.session:
            self.session.quit()
            self.session = None
