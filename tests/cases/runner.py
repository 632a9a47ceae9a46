"""Runs the case table (table.py) through one build's driver (driver.py).

Each group of the table becomes a unittest class, each row of it a test
named test_<row name>; a build's entry script passes its driver and the
groups to run:

    runner.main(MyDriver(options), ["Results", ...])
"""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import table  # noqa: E402
from driver import BOX_CAPTION  # noqa: E402


def slug(text):
    """A row's name as a Python identifier part."""
    out = "".join(c.lower() if c.isascii() and c.isalnum() else "_" for c in
                  text.replace("ä", "ae").replace("ö", "oe").replace("ü", "ue")
                  .replace("ß", "ss").replace("Ä", "Ae").replace("Ö", "Oe").replace("Ü", "Ue"))
    return "_".join(part for part in out.split("_") if part)


def _describe(value):
    doc = getattr(value, "__doc__", None)
    return doc.strip() if callable(value) and doc else repr(value)


class CaseTest(unittest.TestCase):
    """One group of rows on one build: one desktop, one program per row."""

    driver = None
    group = None
    # Something that must not happen is given this many times the slowest
    # answer to input seen in the group (at least the driver's settle time,
    # at most a third of its timeout) to happen: a loaded machine answers late.
    SLOWEST_ANSWERS = 3

    @classmethod
    def setUpClass(cls):
        cls.driver.open(**table.GROUPS[cls.group])
        cls.addClassCleanup(cls.driver.close)
        cls.addClassCleanup(lambda: print(
            "%s: slowest answer to input %.2f s, what must not happen waited for %.2f s"
            % (cls.group, cls.slowest, cls.settle()), file=sys.stderr))
        cls.cannot = cls.driver.cannot()
        cls.noted = []
        cls.slowest = 0.0
        cls.checked = 0
        cls.addClassCleanup(cls.some_row_checked)
        for what, why in sorted(cls.cannot.items()):
            print("%s cannot observe %r: %s" % (cls.driver.build, what, why), file=sys.stderr)

    @classmethod
    def some_row_checked(cls):
        """A group that ran and skipped every row has checked nothing."""
        if cls.checked == 0:
            raise AssertionError("no row of %s ran on %s: each was skipped"
                                 % (cls.group, cls.driver.build))

    def run_case(self, case):
        build = self.driver.build
        if build not in case.builds:
            self.skipTest("a case of %s only" % ", ".join(case.builds))
        missing = sorted(case.needs() & set(self.cannot))
        if missing:
            self.skipTest("%s cannot observe %s" % (build, "; ".join(
                "%s (%s)" % (what, self.cannot[what]) for what in missing)))
        self.program = None
        self.kept = {}
        self.input_at = None
        name = self.id().rsplit(".", 1)[-1]
        try:
            if case.launch:
                self.program = self.driver.launch(case.locale, **case.start)
            self.run_steps(case.steps)
        except unittest.SkipTest:
            raise
        except BaseException as error:
            print("\n--- %s on %s\n%s" % (case.name, build,
                                         self.driver.report(self.program, name)),
                  file=sys.stderr)
            if isinstance(error, NotImplementedError):
                # What a build lacks is named in its cannot(), and the row
                # skipped by name before it starts: met here, the row would
                # pass without having checked.
                raise AssertionError("%s has no %s, which its cannot() does not name"
                                     % (build, error or "such step")) from error
            raise
        else:
            type(self).checked += 1
        finally:
            if self.program:
                self.program.stop()

    # Steps --------------------------------------------------------------

    INPUT = ("key", "type", "click", "hold", "release", "fill", "paste", "act")

    def run_steps(self, steps):
        for step in steps:
            step = table.for_build(step, self.driver.build)
            getattr(self, "step_" + step[0].replace(" ", "_"))(*step[1:])
            if step[0] in self.INPUT:
                self.input_at = time.monotonic()

    @classmethod
    def settle(cls):
        """How long a reaction that must not come is waited for."""
        return min(cls.driver.timeout / 3,
                   max(cls.driver.settle, cls.SLOWEST_ANSWERS * cls.slowest))

    def observe(self, what, args):
        return (self.program or self.driver).observe(what, *args)

    def wait(self, predicate, timeout=None):
        end = time.monotonic() + (self.driver.timeout if timeout is None else timeout)
        while True:
            value = predicate()
            if value or time.monotonic() >= end:
                break
            time.sleep(0.05)
        # The first thing seen after input bounds how long the answer took;
        # a wait with a timeout of its own is for something known to be slow.
        if value and self.input_at is not None and timeout is None:
            answer = time.monotonic() - self.input_at
            type(self).slowest = max(type(self).slowest, answer)
        self.input_at = None
        return value

    def step_key(self, keys):
        self.program.key(*keys)

    def step_type(self, text):
        self.program.type(text)

    def step_click(self, control, count):
        self.program.click(control, count)

    def step_hold(self, name):
        self.program.hold(name)

    def step_release(self, name):
        self.program.release(name)

    def step_fill(self, texts):
        self.program.fill(texts)

    def step_paste(self, field, text):
        self.program.paste(field, text)

    def step_act(self, action, args):
        self.program.act(action, *args)

    def step_screenshot(self, name, of):
        self.driver.screenshot(name, self.program, of)

    def step_see(self, what, args, expected, timeout=None):
        last = [None]

        def equal():
            last[0] = self.observe(what, args)
            return last[0] == expected
        self.wait(equal, timeout)
        self.assertEqual(last[0], expected, what)

    def step_check(self, what, args, predicate, timeout=None, wanted=None):
        last = [None]

        def holds():
            last[0] = self.observe(what, args)
            return predicate(last[0])
        self.assertTrue(self.wait(holds, timeout), "%s: %r is not %s" % (what, last[0],
                                                              wanted or _describe(predicate)))

    def step_keep(self, what, args):
        self.kept[what] = self.observe(what, args)

    def step_compare(self, what, args, predicate):
        kept = self.kept[what]
        self.step_check(what, args, lambda now: predicate(kept, now),
                        wanted="%s, from %r" % (_describe(predicate), kept))

    def step_steady(self, what, args, expected, measure=lambda value: value):
        self.input_at = None
        end = time.monotonic() + self.settle()
        value = measure(self.observe(what, args))
        while value == expected and time.monotonic() < end:
            time.sleep(0.05)
            value = measure(self.observe(what, args))
        self.assertEqual(value, expected, what + " changed")

    def step_boxes(self, count):
        self.step_steady("boxes", (), count, len)

    def step_box(self, text, caption):
        boxes = self.wait(lambda: self.observe("boxes", ()))
        self.assertTrue(boxes, "no error box appeared")
        # Its parts may appear one after the other.
        shown = self.wait(lambda: [b for b in self.observe("boxes", ()) if b.get("text")])
        self.assertTrue(shown, "the box shows no text")
        box = shown[0]
        self.assertEqual(
            {k: box.get(k) for k in ("caption", "text", "buttons", "icon")},
            {"caption": caption or BOX_CAPTION, "text": text, "buttons": ["OK"], "icon": True})
        self.step_boxes(1)
        self.assertEqual(self.program.box_faults(box), [])

    def step_dismiss(self):
        self.program.key("Return")
        self.assertTrue(self.wait(lambda: not self.observe("boxes", ())),
                        "Enter did not close the box")
        self.assertTrue(self.observe("running", ()), "the program ended with the box")
        self.step_maybe(table.see("main window enabled", True))

    def step_ends(self, code):
        self.wait(lambda: self.observe("exit code", ()) is not None)
        self.assertEqual(self.observe("exit code", ()), code, "exit code")
        self.assertIsNone(self.observe("window", ()), "window still shown")
        self.step_maybe(table.see("windows left", 0))

    def step_maybe(self, step):
        needed = table.Case("Lifecycle", "", step).needs()
        if needed & set(self.cannot):
            if step not in self.noted:
                self.noted.append(step)
                print("%s does not observe %r here; checked where it can" % (
                    self.driver.build, step[1]), file=sys.stderr)
            return
        self.run_steps([step])


def suite_classes(driver, cases=None):
    """{group: TestCase class} with one test method per row of the group."""
    classes = {}
    for case in cases or table.CASES:
        cls = classes.get(case.group)
        if cls is None:
            cls = type(case.group, (CaseTest,), {"driver": driver, "group": case.group})
            classes[case.group] = cls
        method = "test_" + slug(case.name)
        assert not hasattr(cls, method), "two rows named " + case.name

        def test(self, case=case):
            self.run_case(case)
        test.__doc__ = None
        setattr(cls, method, test)
    return classes


def groups_with_rows(build, cannot, groups):
    """Those of groups with a row that build runs, given what it cannot do:
    a group that would skip every row is not registered as a test."""
    return [group for group in groups
            if any(case.group == group and build in case.builds
                   and not case.needs() & set(cannot) for case in table.CASES)]


def main(driver, argv):
    """Runs the groups named in argv (all when none) and exits with the result."""
    classes = suite_classes(driver)
    module = type(sys)("cases")
    for name, cls in classes.items():
        cls.__module__ = "cases"
        setattr(module, name, cls)
    # A timeout's SIGTERM ends the run like Ctrl+C, which unittest passes on.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    unittest.main(module=module, argv=[sys.argv[0], "-v", *argv])
