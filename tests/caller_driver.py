"""The real tallumo-caller on an X server, driven through AT-SPI by the
accessible names of its controls, as a screen reader would, for the caller's
end-to-end tests.

    caller_driver.configure(work)      # the test's folder, where logs go
    caller = caller_driver.Caller(program, args, "caller.log")

Every wait looks at its condition again each time the accessibility bus
tells of a change (and at least once a second, for files and processes),
within a generous bound; none sleeps for a set time in the hope that
something has happened. A failure prints every log of the test's folder
and ends the test.
"""
import os
import signal
import socket
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_driver import click, wait_for_change  # noqa: E402

BOUND = 90  # seconds: ASan builds on a loaded machine are slow
_work = ["."]


def configure(work):
    _work[0] = work


def fail(message):
    work = _work[0]
    for log in sorted(os.listdir(work)):
        if log.endswith(".log"):
            with open(os.path.join(work, log), errors="replace") as f:
                sys.stderr.write(f"--- {log}\n{f.read()}\n")
    sys.exit(f"FAIL: {message}")


def wait_for(what, condition, bound=BOUND, quiet=1.0):
    """condition() until it gives something true; that. `quiet`: the
    longest wait between two looks when the bus tells of nothing."""
    deadline = time.monotonic() + bound
    last = None
    while time.monotonic() < deadline:
        try:
            last = condition()
            if last:
                return last
        except Exception as error:  # noqa: BLE001 - the tree changes under us
            last = error
        wait_for_change(min(quiet, max(0.0, deadline - time.monotonic())))
    fail(f"waited {bound} s for {what}; last seen: {last!r}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def printed_code(card_file):
    """The claim code printed on a card tallumo-make made: its file's
    "# code" line, as the player reads it off the card."""
    with open(card_file, encoding="ascii") as card:
        for line in card:
            if line.startswith("# code "):
                return line.split()[2]
    fail(f"{card_file} has no claim code")


def children(pid):
    """The live child processes of `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class Caller:
    """`showing_only`: find only controls on screen (a set-up pane and a
    game pane may name a control alike). `window`: the title of the window
    to drive, the control window's unless a dialog comes before it."""

    def __init__(self, program, args, log, showing_only=False, window="Tallumo Caller"):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   XDG_DATA_HOME=os.path.join(_work[0], "data"))
        env.pop("QT_QPA_PLATFORM", None)
        self.showing_only = showing_only
        self.window = window
        self.log = open(os.path.join(_work[0], log), "ab")
        self.process = subprocess.Popen([program] + args, cwd=_work[0], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.frame = wait_for("the control window in the accessible tree", self._frame)
        self.found = {}

    def _frame(self):
        if self.process.poll() is not None:
            fail(f"tallumo-caller stopped with status {self.process.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != self.process.pid:
                continue
            for frame in app:
                if frame is not None and frame.name == self.window:
                    return frame
        return None

    def find(self, name, role=None):
        """The control `name`, of `role`; without one, never a label (a
        field's label may show the field's name)."""
        key = (name, role)
        if key not in self.found:
            def match(acc):
                return (acc is not None and acc.name == name and
                        (acc.getRole() == role if role is not None
                         else acc.getRole() != pyatspi.ROLE_LABEL) and
                        (not self.showing_only or acc.getState().contains(pyatspi.STATE_SHOWING)))
            self.found[key] = wait_for(f'"{name}"', lambda: pyatspi.findDescendant(self.frame, match))
        return self.found[key]

    def shown(self, name):
        """The text a label shows, through its description, as a screen
        reader reads it."""
        return self.find(name, pyatspi.ROLE_LABEL).description

    def rows(self, name):
        """The rows of a list, every one, as a screen reader reads them."""
        listed = self.find(name, pyatspi.ROLE_LIST)
        rows = [listed.getChildAtIndex(i) for i in range(listed.childCount)]
        if any(row is None or row.getRole() != pyatspi.ROLE_LIST_ITEM for row in rows):
            raise RuntimeError(f"{name}: not list items: {rows}")
        return [row.name for row in rows]

    def press(self, name):
        button = self.find(name)
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
                action.doAction(i)
                return
        action.doAction(0)

    def ask(self, name):
        """Presses the button `name` whose action asks a question first:
        with a click of the mouse, as AT-SPI's own press would wait for the
        question to be answered."""
        button = self.find(name)
        window = wait_for("the control window on the X server", self.x_window)
        subprocess.run(["xdotool", "windowraise", window], timeout=20, check=True)
        click(button)

    def question(self):
        """The question the caller asks, a box of its own beside its
        windows; None when it asks none."""
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != self.process.pid:
                continue
            for child in app:
                if child is not None and child.getRole() in (pyatspi.ROLE_ALERT,
                                                             pyatspi.ROLE_DIALOG):
                    return child
        return None

    def answer(self, button):
        """Answers the caller's question with its button `button`, and
        waits for the question to go."""
        asked = wait_for("the caller's question", self.question)

        def named(acc):
            return (acc is not None and acc.name == button and
                    acc.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        chosen = wait_for(f'"{button}" in the question', lambda: pyatspi.findDescendant(asked, named))
        chosen.queryAction().doAction(0)
        wait_for("the question answered", lambda: self.question() is None)

    def ask_to_close(self, title="Tallumo Caller"):
        """Asks the window `title` to close, as a window manager does when
        its close button is pressed (WM_DELETE_WINDOW)."""
        from Xlib import X, display, protocol
        window = int(wait_for(f"the window {title!r} on the X server",
                              lambda: self.x_window(title)))
        screen = display.Display()
        try:
            target = screen.create_resource_object("window", window)
            protocols = screen.intern_atom("WM_PROTOCOLS")
            delete = screen.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))

            # Asked again when no question shows within a while: a busy
            # program (a sanitizer build) may not have taken the first ask.
            sent = [None]

            def asked():
                if self.process.poll() is not None or self.question() is not None:
                    return True
                if sent[0] is None or time.monotonic() - sent[0] > 5.0:
                    target.send_event(event, event_mask=X.NoEventMask)
                    screen.flush()
                    sent[0] = time.monotonic()
                return False
            wait_for(f"the window {title!r} asked to close", asked, quiet=0.1)
        finally:
            screen.close()

    def x_window(self, title="Tallumo Caller"):
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                              str(self.process.pid), "--name", f"^{title}$"],
                             capture_output=True, text=True, timeout=20).stdout.split()
        return out[0] if out else None

    def focus(self, field):
        window = wait_for("the control window on the X server", self.x_window)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=20, check=True)
        target = self.find(field)
        wait_for(f'the focus in "{field}"', lambda: target.queryComponent().grabFocus() and
                 target.getState().contains(pyatspi.STATE_FOCUSED))
        return target

    def keys(self, field, *keys, text=None):
        """Types into `field` as a keyboard does: the window focused, then
        the keys."""
        self.focus(field)
        if text is not None:
            subprocess.run(["xdotool", "type", "--delay", "20", text], timeout=30, check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", key], timeout=20, check=True)

    def enter(self, field, text):
        """`text` put into `field` as one edit, then Return pressed."""
        self.find(field).queryEditableText().setTextContents(text)
        self.keys(field, "Return")

    def room(self):
        """The room the caller started beside it."""
        rooms = wait_for("the room beside the caller", lambda: children(self.process.pid))
        return rooms[0]

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
