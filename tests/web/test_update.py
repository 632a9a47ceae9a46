"""An update as a returning visitor meets it, in one engine, under each of
serve.py's profiles of caching headers: build A served with its files ten
days old, visited twice; build B deployed over it (A's files gone); then
visits until B runs. Every visit runs one build whole (its page, its
module's script, its module and every file it asked for); the one after the
new service worker has installed runs B; and B starts with no network. A
deployment half done (B's worker on the host, A's page still there) is not
taken: A keeps running until B's page is there too.

B is A with a mark in the page, the module's script and the module (a
custom section), made into a site by the build's own Site.py, so its names,
digests and service worker change as a real build's would.

    test_update.py --site build/web/site --files build/web/platform/web/files
                   --artifacts DIR --engine chromium|firefox|webkit
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import engines  # noqa: E402
import harness  # noqa: E402
import serve  # noqa: E402
import Site  # noqa: E402
import web_driver  # noqa: E402
from engines.server import Server  # noqa: E402

SITE = FILES = ARTIFACTS = ENGINE = None
TEN_DAYS = 10 * 24 * 3600

# Which build the page, its module's script and its module are of, and the
# site's files it asked for.
BUILDS = ("var page = document.querySelector('meta[name=koerper-build]');"
          " var files = performance.getEntriesByType('resource').map(function (e) {"
          " return e.name.split('?')[0]; }).filter(function (url) {"
          " return url.indexOf(location.origin + '/') === 0; }).map(function (url) {"
          " return url.slice(location.origin.length + 1) || 'index.html'; });"
          " return koerperModule.compiled.then(function (module) {"
          " var mark = WebAssembly.Module.customSections(module, 'koerper-build');"
          " return {page: page ? page.content : 'A', script: window.koerperBuild || 'A',"
          " module: mark.length ? new TextDecoder().decode(mark[0]) : 'A', files: files}; })")
CONTROLLED = "return !!navigator.serviceWorker.controller"
# Whether the worker of the version given has installed and nothing is
# installing.
INSTALLING = ("return navigator.serviceWorker.getRegistration().then(function (r) {"
              " return !!r && !!(r.installing || r.waiting); })")
INSTALLED = ("var version = arguments[0];"
             " return navigator.serviceWorker.getRegistration().then(function (r) {"
             " return !!r && !r.installing && !r.waiting && !!r.active"
             " && r.active.state === 'activated' && caches.has(version); })")


def wasm_section(name, payload):
    """A WebAssembly custom section: id 0, its size, its name, its bytes."""
    def leb(n):
        out = b""
        while True:
            byte, n = n & 0x7F, n >> 7
            out += bytes([byte | (0x80 if n else 0)])
            if not n:
                return out
    body = leb(len(name)) + name.encode() + payload.encode()
    return b"\x00" + leb(len(body)) + body


def build_b(into):
    """Build B: the build's files with a mark, made into a site."""
    files = os.path.join(into, "files")
    shutil.copytree(FILES, files)

    def change(name, how):
        path = os.path.join(files, name)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(how(data))
    change("index.html", lambda d: d.replace(
        b"<title>", b'<meta name="koerper-build" content="B">\n<title>', 1))
    change("Koerper.js", lambda d: d + b"\nvar koerperBuild = 'B';\n")
    change("Koerper.wasm", lambda d: d + wasm_section("koerper-build", "B"))
    site = os.path.join(into, "B")
    Site.make(files, site, os.path.join(HERE, "..", "..", "platform", "web", "sw.js.in"))
    return site


def version_of(site):
    with open(os.path.join(site, "sw.js"), encoding="utf-8") as f:
        return re.search(r"var version = '([^']+)'", f.read()).group(1)


def deploy(site, served, age):
    """The site's files in the served folder, which keeps no other, each last
    changed age seconds ago."""
    for name in os.listdir(served):
        os.remove(os.path.join(served, name))
    stamp = time.time() - age
    for name in os.listdir(site):
        shutil.copy(os.path.join(site, name), os.path.join(served, name))
        os.utime(os.path.join(served, name), (stamp, stamp))


class Update(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="koerper-update-", dir=ARTIFACTS)
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.b = build_b(cls.scratch)
        cls.names = {"A": set(os.listdir(SITE)), "B": set(os.listdir(cls.b))}
        cls.engine = engines.create(ENGINE, ARTIFACTS)
        cls.addClassCleanup(cls.engine.close)
        cls.engine.open()

    def visit(self, session, url, what):
        """One visit: the page loaded anew and ready; the build it ran, which
        must be one build whole."""
        session.get(url)
        web_driver.wait_for_page(session)
        seen = session.script(BUILDS)
        build = seen["page"]
        self.assertEqual((seen["script"], seen["module"]), (build, build),
                         "%s: a page of build %s ran the script and module of %s"
                         % (what, build, (seen["script"], seen["module"])))
        others = sorted(set(seen["files"]) - self.names[build])
        self.assertEqual(others, [], "%s: a page of build %s asked for files of another"
                                     % (what, build))
        return build

    def wait(self, session, code, what, *args):
        if not harness.wait_until(lambda: session.script(code, *args), harness.TIMEOUT):
            raise AssertionError("timed out waiting until " + what)

    def update(self, headers):
        served = os.path.join(self.scratch, headers)
        os.makedirs(served)
        deploy(SITE, served, TEN_DAYS)
        server = Server(served, headers=headers)
        session = None
        try:
            url = server.start()
            session = self.engine.session("de_DE.UTF-8")
            self.assertEqual(self.visit(session, url, "the first visit"), "A")
            self.wait(session, CONTROLLED, "a service worker controls the page")
            self.wait(session, INSTALLED, "A's copy is kept", version_of(SITE))
            self.assertEqual(self.visit(session, url, "the second visit"), "A")
            deploy(self.b, served, 0)
            # The visit that finds the update runs either build whole; once
            # the new worker has installed, the next runs B.
            self.visit(session, url, "the visit after the update")
            self.wait(session, INSTALLED, "B's copy is kept", version_of(self.b))
            self.assertEqual(self.visit(session, url, "the next visit"), "B")
            server.stop()
            self.assertEqual(self.visit(session, url, "a visit with no network"), "B")
        finally:
            if session:
                session.quit()
            server.stop()

    def test_a_deployment_half_done_is_not_taken(self):
        served = os.path.join(self.scratch, "half")
        os.makedirs(served)
        deploy(SITE, served, TEN_DAYS)
        server = Server(served, headers="hosting")
        session = None
        try:
            url = server.start()
            session = self.engine.session("de_DE.UTF-8")
            self.visit(session, url, "the first visit")
            self.wait(session, INSTALLED, "A's copy is kept", version_of(SITE))
            deploy(self.b, served, 0)
            shutil.copy(os.path.join(SITE, "index.html"), os.path.join(served, "index.html"))
            self.assertEqual(self.visit(session, url, "the visit of the half deployment"), "A")
            # The new worker is asked for, tries, and gives up.
            time.sleep(harness.SETTLE * 3)
            if not harness.wait_until(lambda: not session.script(INSTALLING), harness.TIMEOUT):
                raise AssertionError("the new worker is still installing")
            self.assertFalse(session.script("return caches.has(arguments[0])",
                                            version_of(self.b)),
                             "a copy of B was kept with A's page")
            self.assertEqual(self.visit(session, url, "the next visit"), "A")
            shutil.copy(os.path.join(self.b, "index.html"), os.path.join(served, "index.html"))
            self.visit(session, url, "the visit after the deployment")
            self.wait(session, INSTALLED, "B's copy is kept", version_of(self.b))
            self.assertEqual(self.visit(session, url, "the visit after that"), "B")
        finally:
            if session:
                session.quit()
            server.stop()


for _headers in serve.PROFILES:
    def _test(self, headers=_headers):
        self.update(headers)
    _test.__doc__ = "an update arrives whole with %s caching headers" % _headers
    setattr(Update, "test_" + re.sub(r"\W", "_", _headers), _test)


def main():
    global SITE, FILES, ARTIFACTS, ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--engine", choices=engines.ENGINES, default="chromium")
    args, rest = parser.parse_known_args()
    SITE, FILES = os.path.realpath(args.site), os.path.realpath(args.files)
    ARTIFACTS, ENGINE = os.path.realpath(args.artifacts), args.engine
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
