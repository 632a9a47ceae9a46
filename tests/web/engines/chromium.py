"""Headless Chromium through Debian's chromium-driver and Selenium: one
browser per language, kept for the group; at a session's end the site's data
(service worker, caches, storage), the HTTP cache and the permissions go, so
the next session starts as on a first visit. Its accessibility tree comes
through the DevTools protocol, the nodes of each role asked for."""

import os
import shutil
import subprocess
import tempfile
import time

from engines import (HEIGHT, MIDDLE, ROLES, VIOLATIONS, WATCH, WIDTH, PerLanguage,
                     end_process, limited, scratch)
from engines.selenium_session import SeleniumSession
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common import utils
from selenium.webdriver.common.action_chains import ActionChains

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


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
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        try:
            options = webdriver.ChromeOptions()
            options.binary_location = CHROMIUM
            options.debugger_address = "127.0.0.1:%d" % self._port(port_file)
            super().__init__(service=LoopbackService(
                CHROMEDRIVER, popen_kw={"start_new_session": True}), options=options)
        except BaseException:
            end_process(self.process)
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

    def quit(self):
        limited(super().quit)
        end_process(self.service.process)
        end_process(self.process)


def arguments_for(language, profile):
    """What every Chromium of the tests runs with, headless or not: no
    network of its own, no first-run pages, the profile and the language;
    and, since a busy machine must not make it hold back a page's frames
    and timers, which screenshots and scripts wait for, no backgrounding."""
    arguments = ["--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-renderer-backgrounding",
                 "--disable-backgrounding-occluded-windows",
                 "--disable-background-timer-throttling", "--user-data-dir=" + profile,
                 "--lang=" + language, "--accept-lang=" + language]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments


def launch(language, profile, width=WIDTH, height=HEIGHT):
    arguments = ["--headless=new", "--window-size=%d,%d" % (width, height),
                 *arguments_for(language, profile)]
    return AttachedChromium(arguments, profile)


class ChromiumSession(SeleniumSession):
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

    def violations(self):
        return self.script(VIOLATIONS)

    def nodes_of(self, role):
        """The accessibility tree's nodes of a role, in the document's order.
        Asked for by role from the document: the whole tree
        (Accessibility.getFullAXTree) now and then never came back on a
        busy machine with the box open."""
        document = self.cdp("DOM.getDocument", depth=0)["root"]["backendNodeId"]
        return self.cdp("Accessibility.queryAXTree", backendNodeId=document,
                        role=role)["nodes"]

    def accessible_names(self):
        names = {}
        for node in (node for role in ROLES for node in self.nodes_of(role)):
            if node.get("ignored"):
                continue
            role = node.get("role", {}).get("value")
            if role not in ROLES:
                continue
            entry = node.get("name", {}).get("value", "")
            if role == "dialog":
                properties = {p["name"]: p["value"].get("value")
                              for p in node.get("properties", [])}
                entry = [entry, node.get("description", {}).get("value"),
                         properties.get("modal")]
            names.setdefault(role, []).append(entry)
        return names

    def _clipboard(self, origin):
        self.cdp("Browser.grantPermissions", origin=origin,
                 permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])

    def copy(self, origin, keys):
        self._clipboard(origin)
        keys()
        return self.script("return navigator.clipboard.readText()")

    def paste(self, origin, text):
        self._clipboard(origin)
        self.script("return navigator.clipboard.writeText(arguments[0])", text)

    def language(self, tag):
        # Headless Chromium changes its languages through the protocol
        # without the event a browser sends then.
        self.reusable = False
        agent = self.script("return navigator.userAgent")
        self.cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=tag)
        self.script("window.dispatchEvent(new Event('languagechange'))")

    def device(self, width, height, ratio):
        # The emulation stays with the browser's tab: the browser goes after
        # the case.
        self.reusable = False
        landscape = width > height
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=ratio, mobile=True,
                 screenOrientation={"type": "landscapePrimary" if landscape
                                    else "portraitPrimary", "angle": 90 if landscape else 0})
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, element_id):
        x, y = self.script(MIDDLE, element_id)
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def keyboard_text(self, text):
        # As Android's keyboards send it: the word composed, then committed.
        self.cdp("Input.imeSetComposition", text=text, selectionStart=len(text),
                 selectionEnd=len(text))
        self.cdp("Input.insertText", text=text)

    def pinch(self, factor):
        width, height = self.script("return [innerWidth, innerHeight]")
        # Headless Chromium zooms by no pinch of touch points, only by the
        # platform's default gesture.
        self.cdp("Input.synthesizePinchGesture", x=width / 2, y=height / 2, scaleFactor=factor,
                 gestureSourceType="default")

    def throttle(self, cpu, latency, download, upload):
        """A slower machine and network: the CPU cpu times slower, latency ms
        each way round, download and upload in bytes a second."""
        self.reusable = False
        self.cdp("Emulation.setCPUThrottlingRate", rate=cpu)
        self.cdp("Network.enable")
        self.cdp("Network.emulateNetworkConditions", offline=False, latency=latency,
                 downloadThroughput=download, uploadThroughput=upload)

    def quit(self):
        if self.reusable:
            cleared = []

            def clear():
                # Keys a failed case left held go up.
                ActionChains(self.browser).reset_actions()
                self.browser.get("about:blank")
                for origin in self.origins:
                    self.cdp("Storage.clearDataForOrigin", origin=origin, storageTypes="all")
                self.cdp("Network.clearBrowserCache")
                self.cdp("Browser.resetPermissions")
                cleared.append(True)
            # Clearing a site's data now and then never ends on a busy
            # machine: the next case then gets a new browser instead.
            if not limited(clear) or not cleared:
                self.reusable = False
        if not self.reusable:
            self.engine.drop(self.languages)


class Chromium(PerLanguage):
    name = "chromium"

    def _start(self, language):
        profile = tempfile.mkdtemp(prefix="chromium-", dir=scratch(self.artifacts))
        browser = None
        try:
            browser = launch(language, profile)
            browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        except BaseException:
            if browser is not None:
                browser.quit()
            shutil.rmtree(profile, ignore_errors=True)
            raise
        return browser, profile

    def _answers(self, browser):
        try:
            browser[0].current_url
            return True
        except WebDriverException:
            return False

    def _end(self, browser):
        browser[0].quit()
        shutil.rmtree(browser[1], ignore_errors=True)

    def _session(self, browser, language):
        return ChromiumSession(self, language, browser[0])

    def cannot(self):
        return {}
