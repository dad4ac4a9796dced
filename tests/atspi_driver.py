"""Drives Tallumo's window through AT-SPI, as a screen reader would.

Every wait is a bounded poll on a condition, looked at again each time the
accessibility bus tells of a change (and at least once a second, for what
the program does without telling it); a failure says what was seen.
Run as a program, it answers a file dialog:

    atspi_driver.py answer-dialog PID TITLE PATH

finds the dialog titled TITLE of the program of process PID, waits until its name field has the keyboard
focus, puts PATH into the field as one edit, reads it back, and presses the
dialog's accept button;

    atspi_driver.py press PID BUTTON

presses the button named BUTTON.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Generous: an AddressSanitizer build on a loaded machine is slow.
TIMEOUT = 60.0
# The longest wait between two looks when the bus tells of nothing.
LONGEST_QUIET = 1.0

# Set by any event the accessibility bus brings: a text, a name, a state or
# the tree of a window changed.
_changed = [False]


def _note_change(_event):
    _changed[0] = True


pyatspi.Registry.registerEventListener(
    _note_change, "object:text-changed", "object:property-change", "object:state-changed",
    "object:children-changed", "window:")


def wait_for_change(seconds):
    """Runs the event loop until the accessibility bus brings a change, or
    for at most `seconds`."""
    context = GLib.MainContext.default()
    timed_out = [False]

    def time_out():
        timed_out[0] = True
        return False

    _changed[0] = False
    source = GLib.timeout_add(int(seconds * 1000), time_out)
    while not _changed[0] and not timed_out[0]:
        context.iteration(True)
    if not timed_out[0]:
        GLib.source_remove(source)


class Failure(Exception):
    pass


def poll(what, look, timeout=TIMEOUT):
    """Calls look() until it gives something other than None; returns that.
    look() may return (None, seen) to tell what it saw instead."""
    seen = None
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = look()
        except Exception as error:  # the tree changes while it is walked
            found = (None, f"error {error}")
        if isinstance(found, tuple):
            found, seen = found
        if found is not None:
            return found
        left = deadline - time.monotonic()
        if left <= 0:
            raise Failure(f"{what}: not so after {timeout:.0f} s; last seen: {seen}")
        wait_for_change(min(LONGEST_QUIET, left))


def children(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield child


def application(pid):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        seen = []
        for app in children(desktop):
            if app.get_process_id() == pid:
                return app
            seen.append(f"{app.name} ({app.get_process_id()})")
        return None, f"applications {seen}"

    return poll(f"process {pid} on the accessibility bus", look)


# Lists and tables of other programs' parts (the file dialog's files) are
# not walked into: they can be long.
_LEAVES = {"list", "tree", "tree table"}


def find_all(root, role, name=None):
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node.getRoleName() == role and (name is None or node.name == name):
            found.append(node)
        if node is root or node.getRoleName() not in _LEAVES:
            stack.extend(reversed(list(children(node))))
    return found


def find(root, role, name=None, timeout=TIMEOUT):
    def look():
        matches = find_all(root, role, name)
        if matches:
            return matches[0]
        return None, f"no {role} named {name!r} among {len(find_all(root, role))} {role}s"

    return poll(f"a {role} named {name!r}", look, timeout)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def press(accessible):
    action = accessible.queryAction()
    action.doAction(0)


def click(accessible):
    """A mouse click in the middle of `accessible`, for a button whose
    action runs a modal dialog (AT-SPI's call would wait for it to close)."""
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=False, timeout=30)
    subprocess.run(["xdotool", "click", "1"], check=True, timeout=30)


def dialog(app, title):
    def look():
        titles = []
        for child in children(app):
            if child.getRoleName() == "dialog" and child.name == title:
                return child
            titles.append(f"{child.getRoleName()} {child.name!r}")
        return None, f"windows {titles}"

    return poll(f"the dialog {title!r}", look)


def answer_dialog(app, title, path):
    """Puts `path` into the name field of the dialog `title` and accepts it.

    The name is set as one edit into the focused field, never typed key by
    key: each key can open and close the field's completion list, and on a
    display without a window manager a slow program may then lose its
    focus, after which the dialog writes the file chosen in its list into
    the field, over what was typed."""
    box = dialog(app, title)
    field = find(box, "text", "File name:")
    poll("the dialog's name field has the keyboard focus",
         lambda: True if has_state(field, pyatspi.STATE_FOCUSED) else (None, "not focused"))
    field.queryEditableText().setTextContents(path)

    def field_holds_path():
        shown = text_of(field)
        return True if shown == path else (None, f"the field shows {shown!r}")

    poll(f"the name field holds {path!r}", field_holds_path)
    accept = "Open" if title == "Open" else "Save"
    press(find(box, "push button", accept))


def main(argv):
    if len(argv) == 5 and argv[1] == "answer-dialog":
        answer_dialog(application(int(argv[2])), argv[3], argv[4])
        return 0
    if len(argv) == 4 and argv[1] == "press":
        press(find(application(int(argv[2])), "push button", argv[3]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
