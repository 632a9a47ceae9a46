"""Keys and text as real X events through xdotool: the input half of a
Program (see tests/cases/driver.py) for every build driven on an X server.

Text is typed on the keys of the server's layout (harness.KEYBOARD), as a
user of it types. A character that no key gives would make xdotool put it
on a spare key by changing the map while the program reads it: such a
character is pasted instead, and the run says so.
"""

import re
import subprocess
import sys

from harness import TIMEOUT, HarnessError, wait_until

_KEYSYM = re.compile(r"0x([0-9a-f]+) \(")


def _character(keysym):
    """The character a keysym types, None for other keysyms."""
    if 0x20 <= keysym <= 0x7E or 0xA0 <= keysym <= 0xFF:
        return chr(keysym)
    if 0x01000100 <= keysym <= 0x0110FFFF:
        return chr(keysym - 0x01000000)
    return {0x20AC: "€"}.get(keysym)


def keyed_characters(env):
    """The characters that keys of the X server's map give, with Shift,
    AltGr or both: the first group's four levels, which xdotool presses."""
    result = subprocess.run(["xmodmap", "-pk"], env=env, capture_output=True, check=True,
                            timeout=TIMEOUT)
    found = set()
    for line in result.stdout.decode().splitlines():
        keysyms = [int(value, 16) for value in _KEYSYM.findall(line)]
        # Columns: group 1 levels 1 and 2, group 2 levels 1 and 2, group 1
        # levels 3 and 4.
        for keysym in keysyms[0:2] + keysyms[4:6]:
            character = _character(keysym)
            if character:
                found.add(character)
    return frozenset(found)


def hold_clipboard(env, text):
    """An xclip that owns the clipboard with text until it is killed or
    someone else copies; returned once the clipboard reads back as text."""
    holder = subprocess.Popen(
        ["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-quiet"],
        env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    holder.stdin.write(text.encode())
    holder.stdin.close()

    def held():
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                                env=env, capture_output=True, timeout=TIMEOUT)
        return result.returncode == 0 and result.stdout.decode(errors="replace") == text
    if not wait_until(held):
        holder.kill()
        holder.wait()
        raise HarnessError("could not put a text into the clipboard")
    return holder


class XInput:
    """For a Program whose self.x runs xdotool on its display: x.xdo(*args)
    and x.env, the environment of its X clients."""

    # A long text takes longer than one call of the X tools may: in pieces.
    TYPED_AT_ONCE = 100

    def key(self, *keys):
        self.x.xdo("key", "--delay", "30", *keys)

    def type(self, text):
        keyed = self._keyed()
        for on_keys, run in _runs(text, keyed):
            if on_keys:
                for start in range(0, len(run), self.TYPED_AT_ONCE):
                    self.x.xdo("type", "--delay", "30", "--",
                               run[start:start + self.TYPED_AT_ONCE])
            else:
                print("no key of the keyboard gives %r: pasted" % run, file=sys.stderr)
                self._paste_at_caret(run)

    def hold(self, key):
        self.x.xdo("keydown", key)

    def release(self, key):
        self.x.xdo("keyup", key)

    def caret_text(self):
        """The text of the focused field, read without changing anything;
        a Program that types what no key gives has it."""
        raise NotImplementedError("reading the focused field")

    def _keyed(self):
        # The map is the X server's, set once at its start.
        if getattr(self.x, "keyed", None) is None:
            self.x.keyed = keyed_characters(self.x.env)
        return self.x.keyed

    def _paste_at_caret(self, text):
        before = self.caret_text()
        holder = hold_clipboard(self.x.env, text)
        try:
            self.key("ctrl+v")
            # The program asks the holder for the text when it takes the key.
            if not wait_until(lambda: self._arrived(before, text)):
                raise HarnessError("the pasted %r did not arrive: %r"
                                   % (text, self.caret_text()))
        finally:
            holder.kill()
            holder.wait()

    def _arrived(self, before, text):
        now = self.caret_text()
        return now is not None and now != before and text in now


def _runs(text, keyed):
    """text in pieces, each (whether keys give all of it, piece)."""
    runs = []
    for character in text:
        on_keys = character in keyed
        if runs and runs[-1][0] == on_keys:
            runs[-1][1] += character
        else:
            runs.append([on_keys, character])
    return [tuple(run) for run in runs]
