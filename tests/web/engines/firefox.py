"""Firefox ESR through puppeteer-core over WebDriver BiDi (bridge.mjs;
Debian has no geckodriver): one browser per language, kept for the group, a
fresh context per session; its accessibility tree through ARIA queries."""

import json
import os
import select
import subprocess
import time

from engines import (HEIGHT, ROLES, VIOLATIONS, WIDTH, PerLanguage, end_group, end_process,
                     scratch)
from selenium.common.exceptions import WebDriverException

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIREFOX = "/usr/bin/firefox-esr"
NODE = "/usr/bin/node"
NODE_MODULES = os.path.join(HERE, "node_modules")


class BridgeError(RuntimeError):
    """The bridge did not answer in time or has ended."""


class Bridge:
    """bridge.mjs: a browser of puppeteer-core's, asked one request a line,
    each with its id. An answer to another id is one that came after its
    request timed out: it is dropped. A bridge that timed out is broken and
    is replaced by its owner."""

    def __init__(self, log, temporary):
        if not os.path.isdir(os.path.join(NODE_MODULES, "puppeteer-core")):
            raise RuntimeError("puppeteer-core is not installed in tests/web (scripts/"
                               "install-deps.sh test runs npm ci there)")
        self.log = open(log, "ab")
        # Its temporary folder (TMPDIR) is the caller's, where puppeteer makes
        # Firefox's profile.
        self.process = subprocess.Popen(
            [NODE, os.path.join(HERE, "bridge.mjs")], cwd=HERE, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=self.log, env=dict(os.environ, TMPDIR=temporary),
            start_new_session=True)
        # Firefox, which puppeteer starts in a process group of its own.
        self.browser = None
        self.last = 0
        self.pending = b""
        self.broken = False

    def _line(self, deadline, op, timeout):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                self.broken = True
                raise BridgeError("the browser bridge gave no answer to %s in %.0f s"
                                  % (op, timeout))
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                self.broken = True
                raise BridgeError("the browser bridge ended (see its log)")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def call(self, op, timeout=120.0, **request):
        if self.broken:
            raise BridgeError("the browser bridge timed out before")
        self.last += 1
        request.update(op=op, call=self.last)
        try:
            self.process.stdin.write((json.dumps(request) + "\n").encode())
            self.process.stdin.flush()
        except OSError as error:
            self.broken = True
            raise BridgeError("the browser bridge ended: %s" % error) from error
        deadline = time.monotonic() + timeout
        while True:
            answer = json.loads(self._line(deadline, op, timeout))
            if answer.get("call") == self.last:
                break
        if not answer["ok"]:
            raise WebDriverException(answer["error"])
        return answer["value"]

    def quit(self):
        try:
            if self.process.poll() is None and not self.broken:
                self.call("quit", timeout=30)
        except (BridgeError, WebDriverException):
            pass
        finally:
            end_process(self.process)
            if self.browser:
                end_group(self.browser)
            for stream in (self.process.stdin, self.process.stdout, self.log):
                try:
                    stream.close()
                except OSError:
                    pass


class FirefoxSession:
    def __init__(self, bridge, engine=None, language=None):
        self.bridge, self.engine, self.language = bridge, engine, language
        self.url = None
        self.touch = False
        bridge.call("page", width=WIDTH, height=HEIGHT)

    def get(self, url):
        self.url = url
        self.bridge.call("goto", url=url)

    def refresh(self):
        self.bridge.call("reload")

    def script(self, body, *args):
        return self.bridge.call("script", body=body, args=list(args))

    def perform(self, steps):
        self.bridge.call("perform", steps=[list(step) for step in steps])

    def tap(self, element_id):
        self.bridge.call("tap", id=element_id)

    def device(self, width, height, ratio):
        """A touch screen's pointer is a preference of the whole browser: the
        page moves to the group's touch browser, as a new visitor there
        (a page of its own), at the address it had; turned, it stays."""
        if self.touch:
            self.bridge.call("viewport", width=width, height=height, ratio=ratio)
            return
        self.quit()
        self.bridge = self.engine.touch_browser(self.language)
        self.touch = True
        self.bridge.call("page", width=width, height=height, ratio=ratio)
        if self.url:
            self.get(self.url)

    def viewport(self, width, height):
        self.bridge.call("viewport", width=width, height=height)

    def screenshot(self, path, element=None):
        self.bridge.call("screenshot", path=os.path.abspath(path), id=element)

    def violations(self):
        return self.script(VIOLATIONS)

    def accessible_names(self):
        """Each element of a role in Firefox's tree, named as the tree names
        it (an ARIA query for role and name finds it)."""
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
                if role == "dialog":
                    entry = [entry, *self.script(
                        "var e = document.getElementById(arguments[0]);"
                        " var d = document.getElementById(e.getAttribute('aria-describedby'));"
                        " return [d && d.textContent, e.getAttribute('aria-modal') === 'true']",
                        element)]
                names.setdefault(role, []).append(entry)
        return names

    def quit(self):
        try:
            self.bridge.call("closePage", timeout=30)
        except (BridgeError, WebDriverException):
            pass


class Firefox(PerLanguage):
    name = "firefox"

    def _start(self, language, touch=False):
        name = "firefox-%s%s.log" % (language, "-touch" if touch else "")
        bridge = Bridge(os.path.join(self.artifacts, name), scratch(self.artifacts))
        try:
            bridge.browser = bridge.call("launch", executable=FIREFOX, language=language,
                                         width=WIDTH, height=HEIGHT, touch=touch)["pid"]
        except BaseException:
            bridge.quit()
            raise
        return bridge

    def touch_browser(self, language):
        """The browser with a touch screen's pointer, started when a case
        first asks for a device and kept beside the language's own, so the
        cases with a mouse never see it."""
        key = (language, "touch")
        bridge = self.browsers.get(key)
        if bridge is not None and not self._answers(bridge):
            self.drop(key)
            bridge = None
        if bridge is None:
            bridge = self.browsers[key] = self._start(language, touch=True)
        return bridge

    def _answers(self, bridge):
        return not bridge.broken

    def _end(self, bridge):
        bridge.quit()

    def _session(self, bridge, language):
        return FirefoxSession(bridge, self, language)

    def cannot(self):
        cannot = {"language": "Firefox takes its languages from its preferences at its start, "
                            "which the driver cannot change while it runs",
                "box copy": "what a page copies goes to Firefox's clipboard, which WebDriver "
                            "BiDi cannot read",
                "paste": "WebDriver BiDi cannot fill Firefox's clipboard",
                "keyboard text": "WebDriver BiDi has no input method: no composition, no "
                                 "text without its keys",
                "pinch": "two BiDi touch pointers spreading leave Firefox's zoom at 1 (so "
                         "does apz.allow_zooming); a page's viewport needs "
                         "dom.meta-viewport.enabled, with which headless Firefox ends at the "
                         "viewport's setting",
                "throttle": "WebDriver BiDi has no CPU throttling"}
        return cannot
