"""The browser build's driver for the case table, in one of three engines:
the folder of static files served on 127.0.0.1, the page driven with real key
and mouse input and read back from the page and its accessibility tree.

- chromium: headless Chromium through Debian's chromium-driver and
  python3-selenium, one browser per language and group, the site's data
  cleared after each case; its accessibility tree through the DevTools
  protocol;
- firefox: Firefox ESR through puppeteer-core over WebDriver BiDi
  (bridge.mjs), one browser per language and group, a fresh context per case,
  its accessibility tree through ARIA queries;
- webkit: WebKitGTK's MiniBrowser through WebKitWebDriver in an Xvfb of the
  group's own, one driver per language (the engine takes it from the
  driver's environment), a fresh session per case, computed roles and labels,
  the X server's clipboard.
"""

import http.server
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import driver  # noqa: E402
import harness  # noqa: E402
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
FIREFOX = "/usr/bin/firefox-esr"
WEBKITDRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
NODE = "/usr/bin/node"
NODE_MODULES = os.path.join(HERE, "node_modules")
AXE = os.path.join(NODE_MODULES, "axe-core", "axe.min.js")
ENGINES = ("chromium", "firefox", "webkit")

WIDTH, HEIGHT = 1600, 1000


def language_of(locale):
    """A POSIX locale as the browser's language tag: de_DE.UTF-8 -> de-DE."""
    name = locale.split(".")[0]
    if name in ("C", "POSIX"):
        return None
    return name.replace("_", "-")



def end_process(process):
    """Ends a helper process: asked first, killed when it does not go."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that drops a connection it no longer needs is no fault.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Server:
    """The site folder on a free port of 127.0.0.1, as serve.py hands it out;
    the policy's violations reported to it, and files it may refuse."""

    def __init__(self, site):
        self.site = os.path.realpath(site)
        self.httpd = None
        self.violations = []
        self.refused = set()
        # The policy it last sent as a header.
        self.policy = None

    def handler(self):
        server = self

        class Handler(serve.handler_for(self.site)):
            def send_header(self, name, value):
                if name == "Content-Security-Policy":
                    server.policy = value
                    value += "; report-uri /policy-violation"
                super().send_header(name, value)

            def answer(self, body):
                if os.path.basename(self.path.split("?")[0]) in server.refused:
                    self.send_error(404)
                    return
                super().answer(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                report = self.rfile.read(length)
                if self.path.startswith("/policy-violation"):
                    try:
                        body = json.loads(report).get("csp-report", {})
                        server.violations.append("%s %s" % (
                            body.get("effective-directive") or body.get("violated-directive"),
                            body.get("blocked-uri")))
                    except ValueError:
                        server.violations.append(report.decode("utf-8", "replace"))
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
        return Handler

    def start(self):
        self.httpd = QuietServer(("127.0.0.1", 0), self.handler())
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
        end_process(self.process)

    def quit(self):
        try:
            super().quit()
        finally:
            self._end_process()


def chromium(language, profile, width=WIDTH, height=HEIGHT):
    arguments = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % (width, height),
                 "--lang=" + language, "--accept-lang=" + language]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return AttachedChromium(arguments, profile)


# Sessions: one page of one engine, as the program sees it -----------------

# What a page listens to from its start, where the engine lets a script run
# before the page's own: the policy's violations.
WATCH = ("window.__koerperViolations = [];"
         " document.addEventListener('securitypolicyviolation', function (event) {"
         " window.__koerperViolations.push(event.effectiveDirective + ' ' + event.blockedURI);"
         " });")

class SeleniumSession:
    """A page driven through classic WebDriver (chromedriver, WebKitWebDriver)."""

    watches = False

    def __init__(self, browser):
        self.browser = browser

    def get(self, url):
        self.browser.get(url)

    def refresh(self):
        self.browser.refresh()

    def script(self, body, *args):
        return self.browser.execute_script(body, *args)

    def perform(self, steps):
        actions = ActionChains(self.browser)
        for kind, what, *count in steps:
            if kind == "down":
                actions.key_down(MODIFIERS.get(what) or KEYS.get(what, what))
            elif kind == "up":
                actions.key_up(MODIFIERS.get(what) or KEYS.get(what, what))
            elif kind == "press":
                actions.send_keys(KEYS.get(what, what))
            elif kind == "text":
                actions.send_keys(what)
            elif kind == "click":
                # The pointer onto the control's middle, where the user
                # points: what is on top there gets the press (a modal box's
                # backdrop, say), as a driver that aims at the element itself
                # may refuse it.
                x, y = self.script(
                    "var r = document.getElementById(arguments[0]).getBoundingClientRect();"
                    " return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)]",
                    what)
                actions.w3c_actions.pointer_action.move_to_location(x, y)
                if count[0] == 2:
                    actions.w3c_actions.pointer_action.double_click()
                else:
                    for _ in range(count[0]):
                        actions.w3c_actions.pointer_action.click()
        actions.perform()

    def viewport(self, width, height):
        # The window around it: in a browser with its own bars (WebKit's
        # MiniBrowser) the page gets a little less.
        self.browser.set_window_size(width, height)

    def screenshot(self, path, element=None):
        if element:
            self.browser.find_element("id", element).screenshot(path)
        else:
            self.browser.save_screenshot(path)

    def quit(self):
        try:
            self.browser.quit()
        except WebDriverException:
            pass


class ChromiumSession(SeleniumSession):
    """A case's page in the group's Chromium of its language; at its end the
    site's data (service worker, caches, storage), the HTTP cache and the
    permissions go, so the next case starts as on a first visit."""

    watches = True

    def __init__(self, engine, language, browser):
        super().__init__(browser)
        self.engine, self.languages = engine, language
        self.origins = set()
        self.reusable = True

    def get(self, url):
        self.origins.add(url.rstrip("/"))
        super().get(url)

    def cdp(self, command, **params):
        return self.browser.execute_cdp_cmd(command, params)

    def accessible_names(self):
        """{role: [names]} of the page's controls and its box, in the
        browser's accessibility tree as a screen reader gets it."""
        tree = self.cdp("Accessibility.getFullAXTree")["nodes"]
        names = {}
        for node in tree:
            if node.get("ignored"):
                continue
            role = node.get("role", {}).get("value")
            if role not in ROLES:
                continue
            entry = node.get("name", {}).get("value", "")
            if role == "alertdialog":
                properties = {p["name"]: p["value"].get("value")
                              for p in node.get("properties", [])}
                entry = [entry, node.get("description", {}).get("value"),
                         properties.get("modal")]
            names.setdefault(role, []).append(entry)
        return names

    def clipboard(self, origin):
        self.cdp("Browser.grantPermissions", origin=origin,
                 permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])

    def copy(self, origin, keys):
        self.clipboard(origin)
        keys()
        return self.script("return navigator.clipboard.readText()")

    def paste(self, origin, text):
        self.clipboard(origin)
        self.script("return navigator.clipboard.writeText(arguments[0])", text)

    def language(self, tag):
        # Headless Chromium changes its languages through the protocol
        # without the event a browser sends then.
        self.reusable = False
        agent = self.script("return navigator.userAgent")
        self.cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=tag)
        self.script("window.dispatchEvent(new Event('languagechange'))")

    def quit(self):
        try:
            if self.reusable:
                # Keys a failed case left held go up.
                ActionChains(self.browser).reset_actions()
                self.browser.get("about:blank")
                for origin in self.origins:
                    self.cdp("Storage.clearDataForOrigin", origin=origin, storageTypes="all")
                self.cdp("Network.clearBrowserCache")
                self.cdp("Browser.resetPermissions")
        except WebDriverException:
            self.reusable = False
        if not self.reusable:
            self.engine.drop(self.languages)


# The roles a screen reader is given for the window and its box.
ROLES = ("textbox", "button", "alertdialog", "group", "main")


class WebKitSession(SeleniumSession):
    def __init__(self, browser, desktop):
        super().__init__(browser)
        self.desktop = desktop
        self.holders = []

    def accessible_names(self):
        """{role: [names]} from WebDriver's computed role and label of each
        element. Under a modal box the engine still computes them for the
        inert window behind it, which a screen reader is not given: those
        are left out."""
        names = {}
        selector = "main, [role], input, button, dialog[open]"
        elements = self.browser.find_elements("css selector", selector)
        inert = self.script(
            "var box = document.querySelector('dialog:modal');"
            " return Array.from(document.querySelectorAll(arguments[0]), function (e) {"
            " return !!box && !box.contains(e); })", selector)
        for element, behind in zip(elements, inert):
            if behind:
                continue
            role = element.aria_role
            if role not in ROLES:
                continue
            entry = element.accessible_name
            if role == "alertdialog":
                entry = [entry, self.script(
                    "var d = document.getElementById(arguments[0].getAttribute("
                    "'aria-describedby')); return d && d.textContent", element),
                    self.script("return arguments[0].matches(':modal')", element)]
            names.setdefault(role, []).append(entry)
        return names

    # The clipboard is the X server's, as for any program on it.
    def copy(self, origin, keys):
        marker = "<<nothing copied %d>>" % time.monotonic_ns()
        holder = self.desktop._hold_clipboard(marker)
        try:
            keys()
            harness.wait_until(lambda: self.desktop.clipboard() != marker, timeout=10)
            text = self.desktop.clipboard()
            return None if text == marker else text
        finally:
            holder.kill()
            holder.wait()

    def paste(self, origin, text):
        self.holders.append(self.desktop._hold_clipboard(text))

    def quit(self):
        super().quit()
        for holder in self.holders:
            holder.kill()
            holder.wait()
        self.holders = []


class Bridge:
    """bridge.mjs: a browser of puppeteer-core's, asked one line at a time."""

    def __init__(self, log):
        if not os.path.isdir(os.path.join(NODE_MODULES, "puppeteer-core")):
            raise RuntimeError("puppeteer-core is not installed in tests/web (scripts/"
                               "install-deps.sh test runs npm ci there)")
        self.log = open(log, "ab")
        self.process = subprocess.Popen(
            [NODE, os.path.join(HERE, "bridge.mjs")], cwd=HERE, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=self.log)

    def call(self, op, timeout=120.0, **request):
        request["op"] = op
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        end = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise RuntimeError("the browser bridge gave no answer to %s in %.0f s"
                                   % (op, timeout))
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                raise RuntimeError("the browser bridge ended (see its log)")
            line += chunk
        answer = json.loads(line)
        if not answer["ok"]:
            raise WebDriverException(answer["error"])
        return answer["value"]

    def quit(self):
        try:
            if self.process.poll() is None:
                self.call("quit", timeout=30)
        except (RuntimeError, OSError, WebDriverException):
            pass
        finally:
            end_process(self.process)
            self.process.stdin.close()
            self.process.stdout.close()
            self.log.close()


class FirefoxSession:
    """A page in a fresh context of a Firefox driven over WebDriver BiDi."""

    watches = True
    no_paste = "Firefox's clipboard is out of WebDriver BiDi's reach"

    def __init__(self, bridge):
        self.bridge = bridge
        bridge.call("page", width=WIDTH, height=HEIGHT)

    def get(self, url):
        self.bridge.call("goto", url=url)

    def refresh(self):
        self.bridge.call("reload")

    def script(self, body, *args):
        return self.bridge.call("script", body=body, args=list(args))

    def perform(self, steps):
        self.bridge.call("perform", steps=[list(step) for step in steps])

    def viewport(self, width, height):
        self.bridge.call("viewport", width=width, height=height)

    def screenshot(self, path, element=None):
        self.bridge.call("screenshot", path=os.path.abspath(path), id=element)

    def accessible_names(self):
        """{role: [names]}: the elements of each role in Firefox's
        accessibility tree, each named as the tree names it (an ARIA query
        for role and name finds it)."""
        names = {}
        for role in ROLES:
            for element in self.bridge.call("aria", role=role):
                candidate = self.script(
                    "var e = document.getElementById(arguments[0]);"
                    " return e.getAttribute('aria-label') || (e.getAttribute('aria-labelledby')"
                    " && document.getElementById(e.getAttribute('aria-labelledby')).textContent)"
                    " || e.textContent.trim()", element)
                named = element in self.bridge.call("aria", role=role, name=candidate)
                entry = candidate if named else "(not %r)" % candidate
                if role == "alertdialog":
                    entry = [entry, self.script(
                        "var e = document.getElementById(arguments[0]);"
                        " var d = document.getElementById(e.getAttribute('aria-describedby'));"
                        " return [d && d.textContent, e.matches(':modal')]", element)]
                    entry = [entry[0], *entry[1]]
                names.setdefault(role, []).append(entry)
        return names

    def quit(self):
        try:
            self.bridge.call("closePage", timeout=30)
        except (RuntimeError, WebDriverException):
            pass


# Engines: what stays up for a group, and a fresh page for each case -------

def environment_for(locale, base):
    """A process environment whose language is the locale's."""
    env = {k: v for k, v in base.items() if not k.startswith(("LC_", "LANG"))}
    env.update(LANG=locale, LANGUAGE=locale.split(".")[0])
    return env


class Chromium:
    name = "chromium"

    def __init__(self):
        self.browsers = {}

    def open(self, artifacts):
        pass

    def session(self, locale, language):
        browser = self.browsers.get(language, (None,))[0]
        if browser is not None:
            try:
                browser.current_url
            except WebDriverException:
                self.drop(language)
                browser = None
        if browser is None:
            profile = tempfile.mkdtemp(prefix="koerper-chromium-")
            try:
                browser = chromium(language, profile)
                browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": WATCH})
            except BaseException:
                if browser is not None:
                    browser.quit()
                shutil.rmtree(profile, ignore_errors=True)
                raise
            self.browsers[language] = (browser, profile)
        return ChromiumSession(self, language, browser)

    def drop(self, language):
        browser, profile = self.browsers.pop(language, (None, None))
        if browser is not None:
            try:
                browser.quit()
            except WebDriverException:
                pass
            shutil.rmtree(profile, ignore_errors=True)

    def close(self):
        for language in list(self.browsers):
            self.drop(language)

    def cannot(self):
        return {}


class Firefox:
    name = "firefox"

    def __init__(self):
        self.bridges = {}
        self.artifacts = None

    def open(self, artifacts):
        self.artifacts = artifacts

    def session(self, locale, language):
        bridge = self.bridges.get(language)
        if bridge is None:
            bridge = Bridge(os.path.join(self.artifacts, "firefox-%s.log" % language))
            try:
                bridge.call("launch", engine="firefox", executable=FIREFOX, language=language,
                            width=WIDTH, height=HEIGHT)
            except BaseException:
                bridge.quit()
                raise
            self.bridges[language] = bridge
        return FirefoxSession(bridge)

    def close(self):
        for bridge in self.bridges.values():
            bridge.quit()
        self.bridges = {}

    def cannot(self):
        return {"language": "Firefox takes its languages from its preferences at its start, "
                            "which the driver cannot change while it runs",
                "box copy": FirefoxSession.no_paste}


class WebKit:
    name = "webkit"

    def __init__(self):
        self.desktop = None
        self.drivers = {}

    def open(self, artifacts):
        self.artifacts = artifacts
        self.desktop = harness.Desktop()
        self.desktop.start()

    def driver_for(self, locale):
        if locale not in self.drivers:
            port = utils.free_port()
            log = open(os.path.join(self.artifacts, "webkitdriver-%s.log" % locale), "ab")
            process = subprocess.Popen(
                [WEBKITDRIVER, "--host=127.0.0.1", "--port=%d" % port],
                env=environment_for(locale, self.desktop.env), stdin=subprocess.DEVNULL,
                stdout=log, stderr=log)
            log.close()
            self.drivers[locale] = (process, port)
            harness.wait_until(lambda: process.poll() is not None
                               or utils.is_connectable(port, "127.0.0.1"), timeout=30)
            if process.poll() is not None:
                raise RuntimeError("WebKitWebDriver ended at start with %d" % process.returncode)
        return self.drivers[locale][1]

    def session(self, locale, language):
        port = self.driver_for(locale)
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        options.set_capability("browserName", "MiniBrowser")
        with warnings.catch_warnings():
            # Selenium's own WebKitGTK options still carry a pre-W3C capability.
            warnings.simplefilter("ignore", DeprecationWarning)
            browser = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port,
                                       options=options)
        try:
            browser.set_window_size(WIDTH, HEIGHT)
        except BaseException:
            browser.quit()
            raise
        return WebKitSession(browser, self.desktop)

    def close(self):
        for process, _ in self.drivers.values():
            end_process(process)
        self.drivers = {}
        if self.desktop:
            self.desktop.stop()
            self.desktop = None

    def cannot(self):
        return {"language": "WebKitGTK takes its language from its process's environment at "
                            "its start"}


ENGINE_CLASSES = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}


class WebDriver(driver.Driver):
    build = "web"
    timeout = 15.0
    settle = 0.5

    def __init__(self, site, artifacts, engine="chromium"):
        self.site, self.artifacts = site, artifacts
        self.engine = ENGINE_CLASSES[engine]()
        self.server = Server(site)
        self.url = None

    def open(self, **desktop):
        os.makedirs(self.artifacts, exist_ok=True)
        self.url = self.server.start()
        self.engine.open(self.artifacts)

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
        language = language_of(locale)
        if language is None:
            raise unittest.SkipTest("a browser has no %s locale" % locale)
        if start:
            raise unittest.SkipTest("a page takes no %s" % ", ".join(sorted(start)))
        self.serving()
        program = WebProgram(self, locale, language)
        try:
            program.load()
        except BaseException:
            program.stop()
            raise
        return program

    def serving(self):
        self.server.refused.clear()
        self.server.violations.clear()
        if not self.server.httpd:
            # A case before took the network away.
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
            program.session = self.engine.session(program.locale, program.language)
            program.session.get(self.url)
            program.wait_for_page(("failed",))
            boxes = program.observe("boxes")
            program.key("Return")
            program.wait_for_page(("ended",))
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


# What a file of the site may not do under the page's policy.
DYNAMIC_CODE = re.compile(r"\beval\s*\(|\bnew\s+Function\b|\bFunction\s*\(|setTimeout\s*\(\s*['\"]")


class WebProgram(driver.Program):
    def __init__(self, web, locale, language):
        self.web = web
        self.locale = locale
        self.language = language
        self.session = None

    def load(self):
        self.session = self.web.engine.session(self.locale, self.language)
        self.session.get(self.web.url)
        self.wait_for_page()

    def wait_for_page(self, states=("ready",)):
        end = time.monotonic() + self.web.timeout
        while time.monotonic() < end:
            if self.script("return document.documentElement.dataset.koerper || null") in states:
                return
            time.sleep(0.05)
        raise AssertionError("the page did not become %s" % " or ".join(states))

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
        if not hasattr(self.session, "paste"):
            raise NotImplementedError("paste (%s)" % self.session.no_paste)
        self.click(field)
        self.session.paste(self.origin, text)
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
            self.session.refresh()
            self.wait_for_page()
        elif action == "viewport":
            self.session.viewport(*args)
        elif action == "language" and hasattr(self.session, "language"):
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
            return self.session.accessible_names()
        if what == "box copy":
            return self.session.copy(self.origin, lambda: self.key("ctrl+c"))
        if what == "controls":
            return self.controls()
        if what == "scroll bars":
            return self.script(
                "var e = document.scrollingElement;"
                " return {horizontal: e.scrollWidth > e.clientWidth,"
                " vertical: e.scrollHeight > e.clientHeight}")
        if what == "zoom":
            # Pinch zoom is the user's unless the viewport forbids it.
            content = self.script(
                "var m = document.querySelector('meta[name=viewport]'); return m && m.content")
            settings = dict(part.strip().partition("=")[::2]
                            for part in (content or "").split(",") if part.strip())
            fixed = settings.get("user-scalable") in ("no", "0") or \
                float(settings.get("maximum-scale", "10")) <= 1
            return "fixed" if fixed else "allowed"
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

    def policy(self):
        """The policy's violations so far (reported to the server, and seen
        by the page where the engine lets the driver listen from the start),
        whether the header says what the meta element says, the policy's
        rules for scripts and for everything else, and which of the site's
        scripts would make code from text."""
        seen = []
        if self.session.watches:
            seen = self.script("return window.__koerperViolations || ['no listener']")
        meta = self.script(
            "var m = document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]');"
            " return m && m.content") or ""
        rules = dict(rule.partition(" ")[::2] for rule in meta.split("; ") if rule)
        dynamic = []
        for name in sorted(os.listdir(self.web.site)):
            if name.endswith(".js"):
                with open(os.path.join(self.web.site, name), encoding="utf-8") as f:
                    if DYNAMIC_CODE.search(f.read()):
                        dynamic.append(name)
        return {"violations": sorted(set(seen) | set(self.web.server.violations)),
                "meta as header": bool(meta) and
                self.web.server.policy == meta + "; " + serve.HEADER_ONLY,
                "default-src": rules.get("default-src"), "script-src": rules.get("script-src"),
                "code from text": dynamic}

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
        if self.session:
            self.session.quit()
            self.session = None
