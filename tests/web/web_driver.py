"""The browser build's driver for the case table: the folder of static files
served on 127.0.0.1, a fresh headless Chromium per case driven through
WebDriver (Debian's chromium-driver and python3-selenium) with real key and
mouse input, read back from the page and its accessibility tree.
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import driver  # noqa: E402
import serve  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common import utils  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# The table's names of the controls and the page's element ids.
IDS = {"Wuerfel": "BitBtnPyramide", "Zylinder": "BitBtnZylinder", "Kegel": "BitBtnKegel",
       "Schliessen": "BitBtnRechne", "Wiederholen": "BitBtnNeu"}
NAMES = {element: name for name, element in IDS.items()}
KEYS = {"Tab": Keys.TAB, "Return": Keys.RETURN, "space": Keys.SPACE, "Escape": Keys.ESCAPE,
        "Left": Keys.LEFT, "Right": Keys.RIGHT, "Up": Keys.UP, "Down": Keys.DOWN,
        "End": Keys.END, "Home": Keys.HOME, "F4": Keys.F4, "BackSpace": Keys.BACKSPACE,
        "Delete": Keys.DELETE}
MODIFIERS = {"shift": Keys.SHIFT, "ctrl": Keys.CONTROL, "alt": Keys.ALT}
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def language_of(locale):
    """A POSIX locale as the browser's language tag: de_DE.UTF-8 -> de-DE."""
    name = locale.split(".")[0]
    if name in ("C", "POSIX"):
        return None
    return name.replace("_", "-")


class Server:
    """The site folder on a free port of 127.0.0.1, as serve.py hands it out."""

    def __init__(self, site):
        self.site = os.path.realpath(site)
        self.httpd = None

    def start(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     serve.handler_for(self.site))
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def stop(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


class LoopbackService(Service):
    """chromedriver reached at 127.0.0.1: a fresh system may have no
    /etc/hosts that names localhost."""

    @property
    def service_url(self):
        return "http://127.0.0.1:%d" % self.port

    def is_connectable(self):
        return utils.is_connectable(self.port, "127.0.0.1")


class AttachedChromium(webdriver.Chrome):
    """A Chromium of our own, reached by chromedriver at its DevTools port on
    127.0.0.1: left to itself, chromedriver looks for the browser it starts at
    "localhost", which a fresh system without /etc/hosts does not resolve."""

    def __init__(self, arguments, profile):
        port_file = os.path.join(profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen(
            [CHROMIUM, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             *arguments, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            port = self._port(port_file)
            options = webdriver.ChromeOptions()
            options.binary_location = CHROMIUM
            options.debugger_address = "127.0.0.1:%d" % port
            super().__init__(service=LoopbackService(CHROMEDRIVER), options=options)
        except BaseException:
            self._end_process()
            raise

    def _port(self, port_file, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended at start with %d" % self.process.returncode)
            try:
                with open(port_file) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        raise RuntimeError("chromium opened no DevTools port within %.0f s" % timeout)

    def _end_process(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def quit(self):
        try:
            super().quit()
        finally:
            self._end_process()


def chromium(language, profile, width=1600, height=1000):
    arguments = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % (width, height),
                 "--lang=" + language, "--accept-lang=" + language]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return AttachedChromium(arguments, profile)


class WebDriver(driver.Driver):
    build = "web"
    timeout = 15.0
    settle = 0.5

    def __init__(self, site, artifacts):
        self.site, self.artifacts = site, artifacts
        self.server = Server(site)
        self.url = None

    def open(self, **desktop):
        os.makedirs(self.artifacts, exist_ok=True)
        self.url = self.server.start()

    def close(self):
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
            "scroll bars": "checked in the Resolution group of the Linux build only",
        }

    def launch(self, locale="de_DE.UTF-8", **start):
        language = language_of(locale)
        if language is None:
            raise unittest.SkipTest("a browser has no %s locale" % locale)
        if start:
            raise unittest.SkipTest("a page takes no %s" % ", ".join(sorted(start)))
        self.serving()
        program = WebProgram(self, language)
        try:
            program.load()
        except BaseException:
            program.stop()
            raise
        return program

    def serving(self):
        if not self.server.httpd:
            # A case before took the network away.
            self.url = self.server.start()

    def observe(self, what, *args):
        if what == "start without the module":
            return self._start_without_module()
        raise NotImplementedError(what)

    def _start_without_module(self):
        """A page whose WebAssembly module cannot be fetched: what it shows,
        and what OK leaves."""
        self.serving()
        program = WebProgram(self, "de-DE")
        try:
            program.browser = chromium("de-DE", program.profile)
            program.cdp("Network.enable")
            program.cdp("Network.setBlockedURLs", urls=["*Koerper.wasm"])
            program.browser.get(self.url)
            program.wait_for_page(("failed",))
            boxes = program.observe("boxes")
            program.key("Return")
            program.wait_for_page(("ended",))
            return {"boxes": boxes, "after OK": program.observe("page")}
        finally:
            program.stop()

    def report(self, program, name):
        if not program or not program.browser:
            return "no browser"
        self.screenshot(name + "-failed", program, "window")
        try:
            return program.script(
                "return JSON.stringify({state: document.documentElement.dataset.koerper,"
                " focus: document.activeElement && document.activeElement.id,"
                " box: Koerper.boxOpen() && document.getElementById('box-text').textContent,"
                " body: document.body.innerText.slice(0, 2000)})")
        except WebDriverException as error:
            return "page not readable: %s" % error

    def screenshot(self, name, program, of="window"):
        if program and program.browser:
            path = os.path.join(self.artifacts, name + ".png")
            if of == "box" and program.script("return Koerper.boxOpen()"):
                program.browser.find_element("id", "box").screenshot(path)
            else:
                program.browser.save_screenshot(path)


class WebProgram(driver.Program):
    def __init__(self, web, language):
        self.web = web
        self.language = language
        self.profile = tempfile.mkdtemp(prefix="koerper-chromium-")
        self.browser = None

    def load(self):
        self.browser = chromium(self.language, self.profile)
        self.browser.get(self.web.url)
        self.wait_for_page()

    def wait_for_page(self, states=("ready",)):
        end = time.monotonic() + self.web.timeout
        while time.monotonic() < end:
            if self.script("return document.documentElement.dataset.koerper") in states:
                return
            time.sleep(0.05)
        raise AssertionError("the page did not become %s" % " or ".join(states))

    def script(self, code, *args):
        return self.browser.execute_script(code, *args)

    def cdp(self, command, **params):
        return self.browser.execute_cdp_cmd(command, params)

    def element(self, control):
        return self.browser.find_element("id", IDS.get(control, control))

    # Doing ----------------------------------------------------------------

    def chord(self, actions, name):
        *modifiers, key = name.split("+")
        key = KEYS.get(key, key)
        for modifier in modifiers:
            actions.key_down(MODIFIERS[modifier])
        actions.send_keys(key)
        for modifier in reversed(modifiers):
            actions.key_up(MODIFIERS[modifier])

    def key(self, *keys):
        actions = ActionChains(self.browser)
        for name in keys:
            self.chord(actions, name)
        actions.perform()

    def type(self, text):
        ActionChains(self.browser).send_keys(text).perform()

    def click(self, control, count=1):
        actions = ActionChains(self.browser)
        if count == 2:
            actions.double_click(self.element(control))
        else:
            for _ in range(count):
                actions.click(self.element(control))
        actions.perform()

    def hold(self, key):
        ActionChains(self.browser).key_down(KEYS.get(key, key)).perform()

    def release(self, key):
        ActionChains(self.browser).key_up(KEYS.get(key, key)).perform()

    def fill(self, texts):
        for field, text in texts.items():
            self.click(field)
            self.key("ctrl+a")
            if text:
                self.type(text)
            else:
                self.key("Delete")

    def paste(self, field, text):
        self.cdp("Browser.grantPermissions", origin=self.web.url.rstrip("/"),
                 permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.click(field)
        self.script("return navigator.clipboard.writeText(arguments[0])", text)
        self.key("ctrl+a", "ctrl+v")

    def act(self, action, *args):
        if action == "offline reload":
            # With the service worker in control, the server goes away and
            # the page is loaded again.
            end = time.monotonic() + self.web.timeout
            while not self.script("return !!navigator.serviceWorker.controller"):
                if time.monotonic() > end:
                    raise AssertionError("no service worker controls the page")
                time.sleep(0.1)
            self.web.server.stop()
            self.browser.refresh()
            self.wait_for_page()
        elif action == "language":
            # As a user choosing another language: the browser's languages
            # change, and the event a browser sends then (headless Chromium
            # changes them through the protocol without sending it).
            agent = self.script("return navigator.userAgent")
            self.cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=args[0])
            self.script("window.dispatchEvent(new Event('languagechange'))")
        else:
            raise NotImplementedError(action)

    # Seeing ---------------------------------------------------------------

    def observe(self, what, *args):
        if not self.browser:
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
                "if (!Koerper.boxOpen()) return [];"
                " var box = document.getElementById('box');"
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
            return self.accessible_names()
        if what == "box copy":
            self.cdp("Browser.grantPermissions", origin=self.web.url.rstrip("/"),
                     permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
            self.key("ctrl+c")
            return self.script("return navigator.clipboard.readText()")
        raise NotImplementedError(what)

    def accessible_names(self):
        """{role: [names]} of the page's controls and its box, in the
        browser's accessibility tree as a screen reader gets it."""
        tree = self.cdp("Accessibility.getFullAXTree")["nodes"]
        names = {}
        for node in tree:
            if node.get("ignored"):
                continue
            role = node.get("role", {}).get("value")
            if role not in ("textbox", "button", "alertdialog", "group", "main"):
                continue
            entry = node.get("name", {}).get("value", "")
            if role == "alertdialog":
                properties = {p["name"]: p["value"].get("value")
                              for p in node.get("properties", [])}
                entry = [entry, node.get("description", {}).get("value"),
                         properties.get("modal")]
            names.setdefault(role, []).append(entry)
        return names

    def box_faults(self, box):
        faults = []
        state = self.script(
            "var box = document.getElementById('box');"
            " return [box.matches(':modal'), document.activeElement &&"
            " document.activeElement.id, box.getAttribute('role')]")
        if not state[0]:
            faults.append("the box is not modal")
        if state[1] != "box-ok":
            faults.append("OK does not have the focus but %r" % state[1])
        if state[2] != "alertdialog":
            faults.append("the box is no alert dialog")
        return faults

    def stop(self):
        if self.browser:
            try:
                self.browser.quit()
            except WebDriverException:
                pass
            self.browser = None
        shutil.rmtree(self.profile, ignore_errors=True)
