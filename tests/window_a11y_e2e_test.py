"""The real window program as a screen reader meets it, through AT-SPI:
Read a card (an LF-only file, as a Linux editor writes it), type the called
numbers into "Called numbers", press Check, and read back the status texts
"Checked" and "Hit" and every cell of the card's table.

Usage: window_a11y_e2e_test.py PROGRAM WORK_FOLDER
Runs on the X display and accessibility bus it is given (see
window_a11y_e2e_test.sh). Every wait is a bounded poll on a condition.
"""

import os
import subprocess
import sys

import pyatspi

import atspi_driver as at

CARD_ROWS = [
    ["  1 ", "  2 ", "  3 ", "  4 ", "  5 "],
    ["  6 ", "  7 ", " 12 ", "  9 ", " 10 "],
    [" 11 ", " 13 ", "FREE", " 14 ", " 15 "],
    [" 16 ", " 17 ", " 18 ", " 19 ", "    "],
    [" 21 ", " 22 ", " 23 ", " 24 ", " ** "],
]


def card_text(rows, line_end):
    border = "+" + "----+" * len(rows)
    lines = [border]
    for row in rows:
        lines += ["|" + "|".join(row) + "|", border]
    return "".join(line + line_end for line in lines)


def names_of(rows, hits=()):
    """The names a screen reader is to hear, row by row."""
    named = []
    for row in rows:
        names = []
        for cell in row:
            trimmed = cell.strip()
            if trimmed == "**" or trimmed in hits:
                names.append("hit")
            elif trimmed == "FREE":
                names.append("free")
            else:
                names.append(trimmed)
        named.append(names)
    return named


def table_names(table):
    """Every cell's name, row by row, as the table tells them now."""
    table.clear_cache()
    cells = table.queryTable()
    rows = []
    for row in range(cells.nRows):
        names = []
        for col in range(cells.nColumns):
            cell = cells.getAccessibleAt(row, col)
            cell.clear_cache()
            names.append(cell.name)
        rows.append(names)
    return rows


def expect_table(table, expected, what):
    def look():
        seen = table_names(table)
        return True if seen == expected else (None, seen)

    at.poll(f"{what}: the card's cells are named {expected}", look)


def expect_text(app, name, expected):
    def look():
        label = at.find(app, "label", name, timeout=0)
        label.clear_cache()
        shown = at.text_of(label)
        described = label.description
        if shown == expected and described == expected:
            return True
        return None, f"text {shown!r}, description {described!r}"

    at.poll(f"the status text {name!r} reads {expected!r}", look)


def main(program, work):
    card = os.path.join(work, "card.txt")
    with open(card, "w", newline="") as out:
        out.write(card_text(CARD_ROWS, "\n"))
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(work, "app.log"), "w")
    child = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = at.application(child.pid)
        frame = at.find(app, "filler", "Tallumo")
        table = at.find(frame, "table", "Card")
        expect_table(table, [[""]], "at start")

        at.click(at.find(frame, "push button", "Read"))
        at.answer_dialog(app, "Open", card)
        expect_table(table, names_of(CARD_ROWS), "after Read")

        called = at.find(frame, "text", "Called numbers")
        called.queryEditableText().setTextContents("7,12,99")
        at.poll("the called numbers are in their box",
                lambda: True if at.text_of(called) == "7,12,99" else (None, at.text_of(called)))
        at.press(at.find(frame, "push button", "Check"))
        expect_text(app, "Checked", "checked  7 12 99")
        expect_text(app, "Hit", "hit      7 12")
        expect_table(table, names_of(CARD_ROWS, hits=("7", "12")), "after Check")
        if child.poll() is not None:
            raise at.Failure(f"the program ended with status {child.returncode}")
    finally:
        child.terminate()
        child.wait(timeout=60)
        log.close()
    print("window accessibility end-to-end: all checks passed")


if __name__ == "__main__":
    try:
        main(os.path.realpath(sys.argv[1]), sys.argv[2])
    except at.Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        for name, what in (("app.log", "program output"), ("xvfb.log", "X server output")):
            with open(os.path.join(sys.argv[2], name), errors="replace") as log:
                print(f"--- {what}\n" + log.read(), file=sys.stderr)
        sys.exit(1)
