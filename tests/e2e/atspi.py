"""Just enough of D-Bus and AT-SPI to read what an assistive tool would:
which widget has the focus, and the texts of a message box.

Pure standard library, so the tests need no Python bindings; only the
D-Bus daemon and the accessibility bus launcher have to be installed.
"""

import os
import socket
import struct
import time

_ALIGN = {"y": 1, "b": 4, "n": 2, "q": 2, "i": 4, "u": 4, "x": 8, "t": 8,
          "d": 8, "s": 4, "o": 4, "g": 1, "a": 4, "(": 8, "{": 8, "v": 1, "h": 4}
_FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I",
          "x": "q", "t": "Q", "d": "d", "h": "I"}


class DBusError(Exception):
    pass


def _split_types(sig):
    """'a(so)iv' -> ['a(so)', 'i', 'v']"""
    out, i = [], 0
    while i < len(sig):
        j = _end_of_type(sig, i)
        out.append(sig[i:j])
        i = j
    return out


def _end_of_type(sig, i):
    c = sig[i]
    if c == "a":
        return _end_of_type(sig, i + 1)
    if c in "({":
        depth, j = 0, i
        while True:
            if sig[j] in "({":
                depth += 1
            elif sig[j] in ")}":
                depth -= 1
                if depth == 0:
                    return j + 1
            j += 1
    return i + 1


class _Writer:
    def __init__(self):
        self.buf = bytearray()

    def pad(self, n):
        while len(self.buf) % n:
            self.buf.append(0)

    def write(self, t, v):
        c = t[0]
        self.pad(_ALIGN[c])
        if c in _FIXED:
            self.buf += struct.pack("<" + _FIXED[c], v)
        elif c in "so":
            b = v.encode()
            self.buf += struct.pack("<I", len(b)) + b + b"\0"
        elif c == "g":
            b = v.encode()
            self.buf += bytes([len(b)]) + b + b"\0"
        elif c == "v":
            sig, inner = v
            self.write("g", sig)
            self.write(sig, inner)
        elif c == "a":
            elem = t[1:]
            at = len(self.buf)
            self.buf += b"\0\0\0\0"
            self.pad(_ALIGN[elem[0]])
            start = len(self.buf)
            for item in v:
                self.write(elem, item)
            struct.pack_into("<I", self.buf, at, len(self.buf) - start)
        elif c in "({":
            for sub, item in zip(_split_types(t[1:-1]), v):
                self.write(sub, item)
        else:
            raise ValueError(t)


class _Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def align(self, n):
        self.pos += (-self.pos) % n

    def read(self, t):
        c = t[0]
        self.align(_ALIGN[c])
        if c in _FIXED:
            fmt = "<" + _FIXED[c]
            (v,) = struct.unpack_from(fmt, self.data, self.pos)
            self.pos += struct.calcsize(fmt)
            return bool(v) if c == "b" else v
        if c in "so":
            (n,) = struct.unpack_from("<I", self.data, self.pos)
            s = self.data[self.pos + 4:self.pos + 4 + n].decode()
            self.pos += 5 + n
            return s
        if c == "g":
            n = self.data[self.pos]
            s = self.data[self.pos + 1:self.pos + 1 + n].decode()
            self.pos += 2 + n
            return s
        if c == "v":
            return self.read(self.read("g"))
        if c == "a":
            (n,) = struct.unpack_from("<I", self.data, self.pos)
            self.pos += 4
            elem = t[1:]
            self.align(_ALIGN[elem[0]])
            end, items = self.pos + n, []
            while self.pos < end:
                items.append(self.read(elem))
            if elem[0] == "{":
                return dict(items)
            return items
        if c in "({":
            return tuple(self.read(sub) for sub in _split_types(t[1:-1]))
        raise ValueError(t)


def _connect(address):
    for entry in address.split(";"):
        kind, _, rest = entry.partition(":")
        if kind != "unix":
            continue
        opts = {}
        for kv in rest.split(","):
            k, _, v = kv.partition("=")
            opts[k] = _unescape(v)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if "path" in opts:
            sock.connect(opts["path"])
        elif "abstract" in opts:
            sock.connect("\0" + opts["abstract"])
        else:
            continue
        return sock
    raise DBusError("no usable address in " + address)


def _unescape(v):
    out, i = bytearray(), 0
    b = v.encode()
    while i < len(b):
        if b[i:i + 1] == b"%":
            out.append(int(b[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(b[i])
            i += 1
    return out.decode()


class Connection:
    # An answer may take long on a loaded machine; only a lost one waits this long.
    def __init__(self, address, timeout=30.0):
        self.sock = _connect(address)
        self.timeout = timeout
        self.sock.settimeout(timeout)
        self.serial = 0
        self.inbuf = b""
        self.signals = []  # (sender, path, interface, member, values) not yet taken
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        line = self._readline()
        if not line.startswith(b"OK"):
            raise DBusError("authentication refused: %r" % line)
        self.sock.sendall(b"BEGIN\r\n")
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")

    def close(self):
        self.sock.close()

    def _readline(self):
        while b"\r\n" not in self.inbuf:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise DBusError("connection closed")
            self.inbuf += chunk
        line, _, self.inbuf = self.inbuf.partition(b"\r\n")
        return line

    def _recv_exact(self, n):
        while len(self.inbuf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise DBusError("connection closed")
            self.inbuf += chunk
        data, self.inbuf = self.inbuf[:n], self.inbuf[n:]
        return data

    def call(self, dest, path, iface, member, sig="", args=()):
        self.serial += 1
        fields = [(1, ("o", path)), (3, ("s", member)), (6, ("s", dest))]
        if iface:
            fields.append((2, ("s", iface)))
        body = _Writer()
        for t, v in zip(_split_types(sig), args):
            body.write(t, v)
        if sig:
            fields.append((8, ("g", sig)))
        head = _Writer()
        head.buf += struct.pack("<cBBBII", b"l", 1, 0, 1, len(body.buf), self.serial)
        head.write("a(yv)", fields)
        head.pad(8)
        self.sock.sendall(bytes(head.buf) + bytes(body.buf))
        while True:
            kind, hdr, values = self._read_message()
            if kind in (2, 3) and hdr.get(5) == self.serial:
                if kind == 3:
                    raise DBusError("%s: %s" % (hdr.get(4), values[0] if values else ""))
                return values
            self._keep(kind, hdr, values)

    def _keep(self, kind, hdr, values):
        if kind == 4:
            self.signals.append((hdr.get(7), hdr.get(1), hdr.get(2), hdr.get(3), values))
            # Nobody waits for the oldest ones any more.
            del self.signals[:-1000]

    def add_match(self, rule):
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "AddMatch", "s", (rule,))

    def take_signal(self, predicate, timeout):
        """Removes and returns the first signal that predicate accepts, waiting up
        to timeout seconds for it; None if none came."""
        end = time.monotonic() + timeout
        while True:
            for i, signal in enumerate(self.signals):
                if predicate(*signal):
                    return self.signals.pop(i)
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                self._keep(*self._read_message())
            except (socket.timeout, TimeoutError):
                return None
            finally:
                self.sock.settimeout(self.timeout)

    def _read_message(self):
        fixed = self._recv_exact(16)
        endian = fixed[0:1]
        if endian != b"l":
            raise DBusError("big-endian peers are not supported")
        kind, _flags, _ver, body_len, _serial, fields_len = struct.unpack("<xBBBIII", fixed)
        rest_len = fields_len + (-(16 + fields_len) % 8) + body_len
        data = fixed + self._recv_exact(rest_len)
        r = _Reader(data, 12)
        hdr = dict(r.read("a(yv)"))
        r.align(8)
        sig = hdr.get(8, "")
        values = [r.read(t) for t in _split_types(sig)]
        return kind, hdr, values


ACC = "org.a11y.atspi.Accessible"
STATE_FOCUSED = 12
STATE_SHOWING = 25


class Node:
    """One accessible object of the application under test."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path

    def _call(self, iface, member, sig="", args=()):
        return self.bus.call(self.name, self.path, iface, member, sig, args)

    def prop(self, iface, prop):
        return self._call("org.freedesktop.DBus.Properties", "Get", "ss", (iface, prop))[0]

    @property
    def accessible_name(self):
        return self.prop(ACC, "Name")

    @property
    def role(self):
        return self._call(ACC, "GetRoleName")[0]

    def states(self):
        words = self._call(ACC, "GetState")[0]
        bits = set()
        for w, word in enumerate(words):
            for b in range(32):
                if word >> b & 1:
                    bits.add(w * 32 + b)
        return bits

    def children(self):
        return [Node(self.bus, n, p) for n, p in self._call(ACC, "GetChildren")[0]]

    def extents(self):
        """Screen rectangle (x, y, w, h)."""
        return self._call("org.a11y.atspi.Component", "GetExtents", "u", (0,))[0]

    def text(self):
        try:
            return self._call("org.a11y.atspi.Text", "GetText", "ii", (0, -1))[0]
        except DBusError:
            return None

    def do_action(self, name):
        """Runs the action of that name ("Press"), as an assistive tool would."""
        actions = self._call("org.a11y.atspi.Action", "GetActions")[0]
        for index, (action, _description, _keys) in enumerate(actions):
            if action == name:
                return self._call("org.a11y.atspi.Action", "DoAction", "i", (index,))[0]
        raise DBusError("no action %r among %r" % (name, [a[0] for a in actions]))

    def set_text(self, text):
        return self._call("org.a11y.atspi.EditableText", "SetTextContents", "s", (text,))[0]

    def walk(self, depth=0, limit=12):
        yield self, depth
        if depth < limit:
            for child in self.children():
                yield from child.walk(depth + 1, limit)


class Atspi:
    """The accessibility bus of one D-Bus session."""

    def __init__(self, session_address):
        session = Connection(session_address)
        try:
            address = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
        finally:
            session.close()
        self.bus = Connection(address)

    def close(self):
        self.bus.close()

    def listen(self, event, interface, member):
        """Asks applications to send an event ("object:state-changed:showing")
        and keeps the signals of interface and member that arrive."""
        self.bus.call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                      "org.a11y.atspi.Registry", "RegisterEvent", "sass", (event, [], ""))
        self.bus.add_match("type='signal',interface='%s',member='%s'" % (interface, member))

    def shown_object(self, predicate, timeout):
        """The first object that becomes visible and that predicate accepts,
        waiting up to timeout seconds for it; None if none did (needs
        listen("object:state-changed:showing", ...) first)."""
        end = time.monotonic() + timeout
        while True:
            signal = self.bus.take_signal(
                lambda sender, path, iface, member, values:
                    member == "StateChanged" and values[:2] == ["showing", 1],
                max(0.0, end - time.monotonic()))
            if signal is None:
                return None
            node = Node(self.bus, signal[0], signal[1])
            if predicate(node):
                return node

    def applications(self):
        root = Node(self.bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        return root.children()

    def application(self, name):
        for app in self.applications():
            try:
                if app.accessible_name == name:
                    return app
            except DBusError:
                continue
        return None
