#!/usr/bin/python3
"""The caller on a failing disk, end to end: the real tallumo-caller on an X
server, driven through AT-SPI by the accessible names of its controls, its
game file on a small tmpfs of its own.

    caller_disk_e2e_test.py WORK DISK CALLER

The disk is remounted read-only during a game: the next call is refused,
saying "Read-only file system", and goes through once the disk is writable
again. The disk is then filled: an undo (a rewrite of the whole file) is
refused, saying "No space left on device", the file left whole, and goes
through once space is freed. Every wait looks at its condition again each
time the accessibility bus tells of a change (and at least once a second),
within a generous bound; none sleeps for a set time.
"""
import errno
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import fail, wait_for  # noqa: E402

WORK, DISK, CALLER = sys.argv[1:4]
caller_driver.configure(WORK)
GAME = os.path.join(DISK, "friday.txt")


def remount(option):
    subprocess.run(["mount", "-o", f"remount,{option}", DISK], check=True, timeout=30)


def game_bytes():
    with open(GAME, "rb") as f:
        return f.read()


def listed_calls():
    """The calls in the game file, as tallumo-caller --calls reads them."""
    out = subprocess.run([CALLER, "--calls", GAME], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        fail(f"--calls failed: {out.stdout}{out.stderr}")
    return out.stdout.strip()


def start_caller(args):
    return caller_driver.Caller(CALLER, args, "caller.log")


def call(caller, ball):
    caller.keys("Ball", "ctrl+a", "BackSpace")
    caller.keys("Ball", "Return", text=str(ball))


def shows(caller, calls, message=None):
    """The window shows `calls`, and `message` when given."""
    def condition():
        if caller.shown("Calls") != ", ".join(map(str, calls)):
            return False
        return message is None or message(caller.shown("Message"))
    return condition


def fill_disk():
    """Writes a file of zeros until the disk takes no more; its path."""
    filler = os.path.join(DISK, "filler")
    chunk = b"\0" * 4096
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(chunk)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
    return filler


def main():
    caller = start_caller(["--typed", "-p", "line", GAME])
    try:
        calls = []
        for ball in (7, 23, 41):
            call(caller, ball)
            calls.append(ball)
            wait_for(f"{calls} shown", shows(caller, calls, lambda m: m == ""))

        # A disk turned read-only during the game: the call is refused.
        remount("ro")
        before = game_bytes()
        call(caller, 12)
        said = wait_for("the read-only disk's refusal",
                        shows(caller, calls, lambda m: "Read-only file system" in m and m))
        if GAME not in said:
            fail(f"the refusal does not name the game file: {said!r}")
        if caller.shown("Last ball") != "N 41":
            fail(f"a refused ball is shown: Last ball {caller.shown('Last ball')!r}")
        if game_bytes() != before:
            fail("the refused call changed the game file")
        # Writable again: the same call goes through.
        remount("rw")
        call(caller, 12)
        calls.append(12)
        wait_for("12 called once the disk is writable", shows(caller, calls, lambda m: m == ""))
        if game_bytes() != before + b"12\r\n":
            fail(f"the game file after the call: {game_bytes()!r}")

        # A full disk: the undo, which rewrites the whole file, is refused.
        filler = fill_disk()
        before = game_bytes()
        caller.keys("Ball", "ctrl+z")
        said = wait_for("the full disk's refusal of the undo",
                        shows(caller, calls, lambda m: "No space left on device" in m and m))
        if GAME not in said:
            fail(f"the refusal does not name the game file: {said!r}")
        if game_bytes() != before:
            fail("the refused undo changed the game file")
        if sorted(os.listdir(DISK)) != ["filler", "friday.txt"]:
            fail(f"the refused undo left files behind: {os.listdir(DISK)}")
        if listed_calls() != "7,23,41,12":
            fail(f"the file after the refused undo lists {listed_calls()!r}")
        # Space freed: the undo goes through.
        os.remove(filler)
        caller.keys("Ball", "ctrl+z")
        calls.pop()
        wait_for("the undo once space is freed",
                 shows(caller, calls, lambda m: m == "Took back B 12."))
        taken_back = b"41\r\n# taken back 12\r\n# undo 12\r\n"
        if listed_calls() != "7,23,41" or not game_bytes().endswith(taken_back):
            fail(f"the game file after the undo: {game_bytes()!r}")
    finally:
        caller.close()
    print("caller on a failing disk: read-only and full refused, saying why; both went through after")


main()
