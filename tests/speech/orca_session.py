"""Orca in a desktop of the test's own, and what it says.

The desktop (Xvfb, a window manager, a D-Bus session with the accessibility
bus) is tests/e2e/harness.py's. Beside it run a speech-dispatcher of its
own (its own socket in the desktop's runtime folder and its own
configuration: the generic output module appends every text to a file,
libao's null driver stands for the sound card) and Orca, started by
run_orca.py with its own preferences folder.

What Orca says is read from its SPEECH OUTPUT lines (the ones of its debug
log, written by run_orca.py into a file of their own as they happen): each
is one text as Orca hands it to speech, in order, whereas the output module
sees the texts after speech-dispatcher has split and queued them, and
Orca's interruptions cut some short.
"""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
from harness import HarnessError, wait_until  # noqa: E402

SPEECH = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)?$")
# Orca's words when it is ready.
GREETING = "Bildschirmleser an."

SPEECHD_CONF = """\
CommunicationMethod "unix_socket"
SocketPath "default"
LogLevel 3
LogDir "{logs}"
AudioOutputMethod "libao"
DefaultLanguage "de"
AddModule "generic" "sd_generic" "generic.conf"
DefaultModule "generic"
"""
GENERIC_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericLanguage "de" "de" "utf-8"
AddVoice "de" "MALE1" "de"
"""


def orca_python():
    """The interpreter Orca's script names: the one with Orca's modules,
    which the tests' own may not have."""
    with open(shutil.which("orca"), "rb") as f:
        first = f.readline().decode().strip()
    return first[2:].split()[0] if first.startswith("#!") else "python3"


def normalise(text):
    return " ".join(text.split())


class SpeechSession:
    """Desktop, speech-dispatcher and Orca; the program is started after."""

    def __init__(self):
        self.desktop = harness.Desktop(window_manager=True)
        self.speechd = None
        self.orca = None
        self.log_path = self.speech_path = self.spoken_path = None

    def start(self):
        for tool in ("orca", "speech-dispatcher"):
            if not shutil.which(tool):
                raise HarnessError("missing tool: %s (Debian packages orca, speech-dispatcher)"
                                   % tool)
        self.desktop.start()
        if not self.desktop.a11y:
            raise HarnessError("AT-SPI: %s" % self.desktop.a11y_problem)
        work = self.desktop.workdir
        env = dict(self.desktop.env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        self.env = env
        with open(os.path.join(work, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        conf = os.path.join(work, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        os.makedirs(os.path.join(work, "speechd-logs"))
        self.spoken_path = os.path.join(work, "spoken.txt")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=os.path.join(work, "speechd-logs")))
        with open(os.path.join(conf, "modules", "generic.conf"), "w") as f:
            f.write(GENERIC_CONF.format(spoken=self.spoken_path))
        socket = os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        with open(os.path.join(work, "speechd.out"), "wb") as out:
            self.speechd = harness.spawn(["speech-dispatcher", "-s", "-t", "0", "-C", conf],
                                         env=env, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=out)
        if not wait_until(lambda: os.path.exists(socket) or self.speechd.poll() is not None) \
                or self.speechd.poll() is not None:
            raise HarnessError("speech-dispatcher did not start:\n" + self._file("speechd.out"))
        self.log_path = os.path.join(work, "orca.log")
        self.speech_path = os.path.join(work, "speech.log")
        prefs = os.path.join(work, "orca-prefs")
        os.makedirs(prefs)
        with open(os.path.join(work, "orca.out"), "wb") as out:
            self.orca = harness.spawn([orca_python(), os.path.join(HERE, "run_orca.py"),
                                       self.speech_path, self.log_path, prefs],
                                      env=env, cwd=work, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=out)
        if not wait_until(lambda: GREETING in self.speech_since(0) or not self.orca_running(),
                          60):
            raise HarnessError("Orca did not greet:\n" + self._file("orca.out") + self._file("orca.log"))
        if not self.orca_running():
            raise HarnessError("Orca ended:\n" + self._file("orca.out"))

    def _file(self, name):
        try:
            with open(os.path.join(self.desktop.workdir, name), errors="replace") as f:
                return f.read()[-4000:]
        except OSError as error:
            return str(error)

    def orca_running(self):
        return self.orca is not None and self.orca.poll() is None

    @staticmethod
    def _size(path):
        try:
            return os.path.getsize(path)
        except OSError:
            return 0

    def activity(self):
        """Grows whenever Orca handles anything."""
        return self._size(self.log_path)

    def utterances_since(self, offset):
        try:
            with open(self.speech_path, "rb") as f:
                f.seek(offset)
                data = f.read()
        except OSError:
            return []
        # Only whole lines: Orca may be writing the last one.
        lines = data[:data.rfind(b"\n") + 1].decode(errors="replace").splitlines()
        return [m.group(1) for m in map(SPEECH.match, lines) if m]

    def speech_since(self, offset):
        return normalise(" ".join(self.utterances_since(offset)))

    def debug_since(self, offset):
        """Orca's debug log from a mark on, for a failure report."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(offset)
                return f.read().decode(errors="replace")
        except OSError as error:
            return str(error)

    def hear(self, mark, expected, quiet, deadline, keep=None):
        """The utterances since mark, once Orca has said expected and then
        handled nothing more for quiet seconds; when it says something
        else, once it has been idle three times as long after that (a
        busy machine may pause it between two texts of one step); at most
        deadline seconds. keep, where given, picks the utterances that
        count."""
        offset = mark[0]
        keep = keep or (lambda utterances: utterances)
        end = time.monotonic() + deadline
        size, changed = self.activity(), time.monotonic()
        while True:
            now = time.monotonic()
            grown = self.activity()
            if grown != size:
                size, changed = grown, now
            heard = normalise(" ".join(keep(self.utterances_since(offset))))
            idle = now - changed
            if heard == expected and idle >= quiet or heard and idle >= 3 * quiet:
                break
            if now >= end or not self.orca_running():
                break
            time.sleep(0.05)
        return keep(self.utterances_since(offset))

    def mark(self):
        """Where the next step's speech starts."""
        return self._size(self.speech_path), self.activity()

    def stop(self):
        for proc in (self.orca, self.speechd):
            harness._stop_group(proc)
        self.orca = self.speechd = None
