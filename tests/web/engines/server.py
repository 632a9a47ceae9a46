"""The site folder on a free port of 127.0.0.1, as serve.py hands it out,
for the tests and the bench: files it refuses or holds back, the bytes it
sends, and the policy's violations the browser reports to it; on a slow
network or with another profile of caching headers if asked (the same in
every engine). Files are named as the build names them before their digest
is added (Koerper.wasm for Koerper.<digest>.wasm), here and in the counts."""

import http.server
import json
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "platform", "web"))

import serve  # noqa: E402
from Site import plain_name  # noqa: E402

REPORTS = "/policy-violation"
# How long a file is held back at most: beyond any wait of a case (30 s),
# within the test's own limit (CTest's, 300 s).
HOLD_LIMIT = 120.0


class _Link:
    """One line of so many bytes a second, shared by every connection: each
    piece waits for its turn and for its own time on the line."""

    PIECE = 4096

    def __init__(self, rate):
        self.rate, self.free = rate, 0.0
        self.lock = threading.Lock()

    def carry(self, count):
        with self.lock:
            now = time.monotonic()
            self.free = max(now, self.free) + count / self.rate
            done = self.free
        time.sleep(max(0.0, done - now))


class Network:
    """A slow network: latency ms added to each request's round trip (and
    one more to a connection's first, as its handshake would), download and
    upload in bytes a second."""

    def __init__(self, latency, download, upload):
        self.latency = latency / 1000
        self.down, self.up = _Link(download), _Link(upload)


class _Meter:
    """The answer's stream, counting what goes through it (status line and
    headers too), paced to the network's download if there is one."""

    def __init__(self, stream, link=None):
        self.stream, self.sent, self.link = stream, 0, link

    def write(self, data):
        self.sent += len(data)
        if not self.link:
            return self.stream.write(data)
        view = memoryview(data)
        for at in range(0, len(view), _Link.PIECE):
            piece = view[at:at + _Link.PIECE]
            self.link.carry(len(piece))
            self.stream.write(piece)
        return len(data)

    def flush(self):
        return self.stream.flush()


class _Quiet(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that drops a connection it no longer needs is no fault.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Server:
    def __init__(self, site, network=None, headers="no-cache"):
        self.site = os.path.realpath(site)
        # None, or the Network every answer goes through.
        self.network = network
        # serve.py's profile of caching headers.
        self.headers = headers
        self.httpd = None
        self.url = None
        # File names answered 404, and those answered once released.
        self.refused = set()
        self.held = {}
        # Bytes sent per path, and per answer.
        self.counts, self.answers = {}, {}
        self.violations = []
        # The policy it last sent as a header.
        self.policy = None
        self.lock = threading.Lock()

    def _handler(self):
        server = self

        class Handler(serve.handler_for(self.site, self.headers)):
            def send_header(self, name, value):
                if name == "Content-Security-Policy":
                    server.policy = value
                    value += "; report-uri " + REPORTS
                super().send_header(name, value)

            def answer(self, body):
                path = self.path.split("?")[0]
                name = plain_name(os.path.basename(path))
                path = path[:len(path) - len(os.path.basename(path))] + name
                if name in server.refused:
                    self.send_error(404)
                    return
                gate = server.held.get(name)
                # A file held back and never released is refused in the end,
                # before the test's own limit, so a forgotten release fails
                # the page's start instead of hanging the test.
                if gate and not gate.wait(HOLD_LIMIT):
                    self.send_error(503)
                    return
                network = server.network
                if network:
                    asked = len(self.requestline) + len(str(self.headers)) + 4
                    network.up.carry(asked)
                    first = not getattr(self, "answered", False)
                    self.answered = True
                    time.sleep(network.latency * (2 if first else 1))
                before = self.wfile
                self.wfile = meter = _Meter(before, network and network.down)
                try:
                    super().answer(body)
                finally:
                    self.wfile = before
                    with server.lock:
                        server.counts[path] = server.counts.get(path, 0) + meter.sent
                        server.answers.setdefault(path, []).append(meter.sent)

            def do_POST(self):
                report = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self.path.startswith(REPORTS):
                    try:
                        body = json.loads(report).get("csp-report", {})
                        found = "%s %s" % (body.get("effective-directive")
                                           or body.get("violated-directive"),
                                           body.get("blocked-uri"))
                    except ValueError:
                        found = report.decode("utf-8", "replace")
                    with server.lock:
                        server.violations.append(found)
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
        return Handler

    def start(self):
        """Serves (again, after stop()); returns the site's address."""
        if not self.httpd:
            self.httpd = _Quiet(("127.0.0.1", 0), self._handler())
            threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
            self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        return self.url

    def file(self, name):
        """The site's file of that plain name (its path)."""
        found = [f for f in os.listdir(self.site) if plain_name(f) == name]
        if len(found) != 1:
            raise LookupError("the site has %d files named %s" % (len(found), name))
        return os.path.join(self.site, found[0])

    def hold(self, name):
        """Answers the file only once release() is called (refused after
        HOLD_LIMIT seconds without)."""
        self.held[name] = threading.Event()

    def release(self):
        for gate in self.held.values():
            gate.set()
        self.held = {}

    def take(self):
        """The bytes sent since the last take(): per path and per answer."""
        with self.lock:
            taken = dict(self.counts), {k: list(v) for k, v in self.answers.items()}
            self.counts.clear()
            self.answers.clear()
        return taken

    def reset(self):
        self.refused.clear()
        self.release()
        with self.lock:
            self.violations.clear()

    def stop(self):
        self.release()
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None
