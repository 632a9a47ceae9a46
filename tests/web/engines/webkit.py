"""WebKitGTK's MiniBrowser through WebKitWebDriver in an X server (the
tests' Desktop): one driver per language (the engine takes it from the
driver's environment), a fresh session for each page; WebDriver's computed
roles and labels; the X server's clipboard."""

import os
import subprocess
import sys
import time
import warnings

from engines import HEIGHT, ROLES, WIDTH, end_process, environment_for, scratch
from engines.selenium_session import SeleniumSession
from selenium import webdriver
from selenium.webdriver.common import utils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import harness  # noqa: E402

WEBKITDRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class WebKitSession(SeleniumSession):
    def __init__(self, browser, desktop):
        super().__init__(browser)
        self.desktop = desktop
        self.holders = []

    def accessible_names(self):
        """Under a modal box the engine still computes roles and labels for
        the inert window behind it, which a screen reader is not given: those
        are left out."""
        names = {}
        selector = "main, [role], input, button, dialog[open]"
        elements = self.browser.find_elements("css selector", selector)
        inert = self.script(
            "var box = document.querySelector('dialog[aria-modal=true]');"
            " return Array.from(document.querySelectorAll(arguments[0]), function (e) {"
            " return !!box && !box.contains(e); })", selector)
        for element, behind in zip(elements, inert):
            if behind:
                continue
            role = element.aria_role
            if role not in ROLES:
                continue
            entry = element.accessible_name
            if role == "dialog":
                entry = [entry, self.script(
                    "var d = document.getElementById(arguments[0].getAttribute("
                    "'aria-describedby')); return d && d.textContent", element),
                    self.script("return arguments[0].getAttribute('aria-modal') === 'true'",
                                element)]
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


class WebKit:
    name = "webkit"

    def __init__(self, artifacts, desktop=None):
        self.artifacts = artifacts
        self.desktop, self.own_desktop = desktop, desktop is None
        self.drivers = {}

    def open(self):
        if self.desktop is None:
            self.desktop = harness.Desktop()
            self.desktop.start()

    def _driver_for(self, locale):
        if locale not in self.drivers:
            port = utils.free_port()
            log = open(os.path.join(self.artifacts, "webkitdriver-%s.log" % locale), "ab")
            process = subprocess.Popen(
                [WEBKITDRIVER, "--host=127.0.0.1", "--port=%d" % port],
                env=dict(environment_for(locale, self.desktop.env), TMPDIR=scratch(self.artifacts)),
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            log.close()
            self.drivers[locale] = (process, port)
            harness.wait_until(lambda: process.poll() is not None
                               or utils.is_connectable(port, "127.0.0.1"), timeout=30)
            if process.poll() is not None:
                del self.drivers[locale]
                raise RuntimeError("WebKitWebDriver ended at start with %d" % process.returncode)
        return self.drivers[locale][1]

    def session(self, locale):
        port = self._driver_for(locale)
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        options.set_capability("browserName", "MiniBrowser")
        with warnings.catch_warnings():
            # Selenium's own WebKitGTK options still carry a pre-W3C capability.
            warnings.simplefilter("ignore", DeprecationWarning)
            browser = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port,
                                       options=options)
        session = WebKitSession(browser, self.desktop)
        try:
            browser.set_window_size(WIDTH, HEIGHT)
        except BaseException:
            session.quit()
            raise
        return session

    def close(self):
        for process, _ in self.drivers.values():
            end_process(process)
        self.drivers = {}
        if self.desktop and self.own_desktop:
            self.desktop.stop()
            self.desktop = None

    def cannot(self):
        return {"language": "WebKitGTK takes its language from its process's environment at "
                            "its start",
                "violations in the page": "classic WebDriver runs no script before the "
                                          "page's own: the policy's violations are seen "
                                          "through the reports",
                "undo key": "WebKitGTK leaves Ctrl+Z to the application and MiniBrowser "
                            "binds none; a held Ctrl+Z's turn runs the engine's undo "
                            "command, as a browser that binds it does",
                "device": "no coarse pointer in WebKitGTK on an X server without a touch "
                          "screen (none of MiniBrowser's settings or features gives one), "
                          "no pixel ratio but the display's, and a MiniBrowser window no "
                          "narrower than 447 px",
                "tap": "WebKitWebDriver's touch pointer reaches the page as a mouse "
                       "(pointerType \"mouse\", no touch events)",
                "keyboard text": "WebDriver has no input method: no composition",
                "pinch": "WebKitWebDriver's touch pointers are mice: no pinch zoom",
                "throttle": "WebKitWebDriver slows neither the CPU nor the network"}
