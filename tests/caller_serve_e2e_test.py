#!/usr/bin/python3
"""The players' screens end to end: the real tallumo-caller with --serve on
127.0.0.1, a typed game driven through AT-SPI by the accessible names of
its controls, and the room's page in headless chromium at a phone's size:
a port in use asked about in a dialog, a card dealt before the first ball,
a printed card followed by its serial and the claim code printed on it,
with each call marked within a second, Bingo! on the page and in the
caller's "Claims", the room killed and started again by the caller, the
caller killed and resumed, and the page missing no call.

    caller_serve_e2e_test.py WORK CALLER CHECK MAKE

Every wait looks at its condition again as things change, within a bound;
none sleeps for a set time.
"""
import os
import re
import signal
import subprocess
import sys

from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import children, fail, free_port, gone, printed_code, wait_for  # noqa: E402
from phone_browser import BrowserPage, new_driver  # noqa: E402

WORK, CALLER, CHECK, MAKE = map(os.path.abspath, sys.argv[1:5])
MARK_WITHIN = 1.0


class Page(BrowserPage):
    def __init__(self, driver, port):
        super().__init__(driver)
        self.base = f"http://127.0.0.1:{port}"

    def cells(self):
        return self.driver.execute_script(
            "return Array.from(arguments[0].querySelectorAll('td'), (td) => td.ariaLabel)",
            self.named("Card"))

    def wait(self, condition, timeout, what):
        def attempt(_):
            try:
                return condition()
            except Exception:  # noqa: BLE001 - not there yet
                return False
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(attempt)
        except Exception:  # noqa: BLE001
            fail(f"the page: waited {timeout} s for {what}")


def start_caller(args, log):
    return caller_driver.Caller(CALLER, args, log, showing_only=True)


def main():
    caller_driver.configure(WORK)
    subprocess.run([MAKE, "--count", "3", "--seed", "7", "cards"], cwd=WORK, check=True)
    port = free_port()
    args = ["--typed", "--cards", "cards", "--serve", f"127.0.0.1:{port}", "game.txt"]
    caller = start_caller(args, "caller.log")
    url = f"http://127.0.0.1:{port}/"
    wait_for("the join address", lambda: caller.shown("Join address") == url)
    wait_for("the address shown once", lambda: caller.shown("Players' screens") and
             url not in caller.shown("Players' screens"))
    # A second game on the same port: asked about before it starts, told on
    # stderr too, and the first goes on.
    other = caller_driver.Caller(CALLER, ["--typed", "--serve", f"127.0.0.1:{port}", "other.txt"],
                                 "other.log", showing_only=True, window="Port in use")
    in_use = f"port {port} is in use"
    wait_for("the port in use told", lambda: in_use in other.shown("Port problem"))
    other.press("Play without players' screens")

    def told_on_stderr():
        with open(os.path.join(WORK, "other.log"), errors="replace") as f:
            return in_use in f.read()
    wait_for("the port in use on stderr", told_on_stderr)
    other.close()
    driver = new_driver(WORK)
    try:
        page = Page(driver, port)
        # A card dealt to this phone before the first ball.
        driver.get(url)
        page.wait(lambda: page.named("Play on this phone"), 20, "the page")
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in driver.current_url and page.named("Card"), 20, "a dealt card")
        # Its serial drawn at random: "P" and 8 of the claim codes' characters.
        with open(os.path.join(WORK, "game.txt")) as f:
            found = re.findall(r"^# dealt (P[2-9A-HJKMNP-Z]{8}) at 0$", f.read(), re.M)
        if len(found) != 1:
            fail("no line for the dealt card in the game file")
        dealt = os.path.join(WORK, "game.txt.dealt", found[0] + ".txt")
        if not os.path.exists(dealt):
            fail("no card file for the dealt card")

        # The printed card 0001: 1 19 32 51 65 across the top, followed by
        # its serial and the claim code printed on it.
        code = printed_code(os.path.join(WORK, "cards", "card-0001.txt"))
        driver.get(url + f"?serial=1&code={code}")
        page.wait(lambda: page.cells()[0] == "1", 20, "card 0001")
        calls = []

        def call(ball, within=MARK_WITHIN):
            caller.enter("Ball", str(ball))
            calls.append(ball)
            wait_for(f"ball {ball} on the caller",
                     lambda: caller.shown("Count") == f"ball {len(calls)} of 75")
            page.wait(lambda: f"{ball} called" in page.cells(), within,
                      f"ball {ball} marked within {within} s")

        for ball in [1, 19, 32]:
            call(ball)

        # The room killed: the caller starts it again and tells it everything.
        first_room = caller.room()
        os.kill(first_room, signal.SIGKILL)
        wait_for("a new room", lambda: [p for p in children(caller.process.pid) if p != first_room])
        call(51, within=20)
        call(65)
        page.named("Bingo!").click()
        page.wait(lambda: "bingo at ball 5 (O 65)" in page.named("Verdict").text, 20, "the verdict")
        claimed = "0001: bingo at ball 5 (O 65) \u2014 from a phone"
        wait_for("the claim in the caller's list", lambda: caller.rows("Claims") and
                 caller.rows("Claims")[0] == claimed)
        wait_for("the phone's claim shown as it came", lambda: caller.shown("Verdict") == claimed)
        with open(os.path.join(WORK, "game.txt")) as f:
            if "# claim 0001 at 5 bingo from phone\n" not in f.read():
                fail("no line for the phone's claim in the game file")

        # The caller killed: its room ends with it; resumed, the page goes on.
        room = caller.room()
        caller.kill()
        wait_for("the room's end with the caller", lambda: gone(room))
        caller = start_caller(args, "caller-resumed.log")
        wait_for("the join address again", lambda: caller.shown("Join address") == url)
        wait_for("the claim listed again", lambda: caller.rows("Claims") == [claimed])
        call(6, within=20)
        page.wait(lambda: page.named("Calls").text.split("\n")[:5] ==
                  ["B 6", "O 65", "G 51", "N 32", "I 19"], 5, "every call on the page")
        if page.named("Count").text != "ball 6 of 75":
            fail(f"the page counts {page.named('Count').text!r}")
    finally:
        driver.quit()
        caller.close()

    # tallumo-check over the printed and the dealt cards finds the caller's winner.
    cards = sorted(os.path.join(WORK, "cards", n) for n in os.listdir(os.path.join(WORK, "cards")))
    out = subprocess.run([CHECK, "--winners", "--calls", os.path.join(WORK, "game.txt"),
                          *cards, dealt], capture_output=True, text=True, timeout=60)
    if "cards/card-0001.txt" not in out.stdout:
        fail(f"tallumo-check finds {out.stdout!r}")
    print("PASS")


main()
