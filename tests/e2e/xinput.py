"""Keys and text as real X events through xdotool: the input half of a
Program (see tests/cases/driver.py) for every build driven on an X server."""


class XInput:
    """For a Program whose self.x runs xdotool on its display: x.xdo(*args)."""

    # A long text takes longer than one call of the X tools may: in pieces.
    TYPED_AT_ONCE = 100

    def key(self, *keys):
        self.x.xdo("key", "--delay", "30", *keys)

    def type(self, text):
        for start in range(0, len(text), self.TYPED_AT_ONCE):
            self.x.xdo("type", "--delay", "30", "--", text[start:start + self.TYPED_AT_ONCE])

    def hold(self, key):
        self.x.xdo("keydown", key)

    def release(self, key):
        self.x.xdo("keyup", key)
