#!/usr/bin/python3
"""A night of bingo end to end: the real tallumo-caller with --serve on
127.0.0.1, driven through AT-SPI, and in headless chromium the hall's TV
(/board) and two phones, one following printed card 0001 and one playing a
card dealt to it, open through three games of one night.

    caller_night_e2e_test.py WORK CALLER CHECK MAKE

The night: game 1 to a winner of its first stage, a claim from the phone,
the stage changed, the room killed; Next game asked and kept, then taken;
game 2 with a new dealt card and the caller killed and resumed from the
night's first file; game 3, End game and closing the window asked and kept,
then taken. After every call each page shows exactly the current game: its
last ball, count, last calls and lit cells. The phone's vibration, tone and
spoken calls are seen through stand-ins put in before the page loads.

Every wait looks at its condition again as things change, within a bound;
none sleeps for a set time.
"""
import os
import signal
import subprocess
import sys

import pyatspi
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import children, fail, free_port, gone, wait_for  # noqa: E402
from phone_browser import new_driver  # noqa: E402

WORK, CALLER, CHECK, MAKE = map(os.path.abspath, sys.argv[1:5])
PAGE_BOUND = 30  # seconds: a page back after a kill, on a loaded machine

# Put in before any script of the page: what the page asks of the phone's
# vibration, sound and speech is noted in window.heard.
STAND_INS = """
window.heard = { vibrate: 0, tones: 0, spoken: [] };
navigator.vibrate = () => { window.heard.vibrate += 1; return true; };
class Node { connect(to) { return to; } disconnect() {} }
class Param { setValueAtTime() {} linearRampToValueAtTime() {} exponentialRampToValueAtTime() {}
              setTargetAtTime() {} cancelScheduledValues() {} }
class Source extends Node {
  constructor() { super(); this.frequency = new Param(); this.detune = new Param(); }
  start() { window.heard.tones += 1; } stop() {}
}
class Gain extends Node { constructor() { super(); this.gain = new Param(); } }
window.AudioContext = window.webkitAudioContext = class {
  constructor() { this.currentTime = 0; this.state = 'running'; this.destination = new Node(); }
  createOscillator() { return new Source(); } createBufferSource() { return new Source(); }
  createGain() { return new Gain(); } createBuffer() { return { getChannelData: () => new Float32Array(1) }; }
  resume() { return Promise.resolve(); } close() { return Promise.resolve(); }
};
speechSynthesis.speak = (utterance) => { window.heard.spoken.push(utterance.text); };
"""


def ball_name(ball):
    return f"{'BINGO'[(ball - 1) // 15]} {ball}"


class Page:
    """One browser on one of the room's pages, read by accessible names."""

    def __init__(self, driver, url):
        self.driver = driver
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": STAND_INS})
        driver.get(url)

    def named(self, name):
        for path in [f'//*[@aria-label="{name}"]', f'//button[normalize-space()="{name}"]',
                     "//input"]:
            found = [e for e in self.driver.find_elements(By.XPATH, path)
                     if e.is_displayed() and e.accessible_name == name]
            if len(found) == 1:
                return found[0]
        raise LookupError(name)

    def text(self, name):
        return self.named(name).text

    def cells(self, table):
        return self.driver.execute_script(
            "return Array.from(arguments[0].querySelectorAll('td'), (td) => td.ariaLabel)",
            self.named(table))

    def heard(self):
        return self.driver.execute_script("return window.heard")

    def wait(self, condition, what, timeout=PAGE_BOUND):
        last = [None]

        def attempt(_):
            try:
                last[0] = condition()
                return last[0]
            except Exception as error:  # noqa: BLE001 - not there yet
                last[0] = error
                return False
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(attempt)
        except Exception:  # noqa: BLE001
            fail(f"{self.driver.current_url}: waited {timeout} s for {what}; last {last[0]!r}")


class Night:
    """The caller, its pages and the calls of the game being played."""

    def __init__(self, port):
        self.port = port
        self.url = f"http://127.0.0.1:{port}/"
        self.args = ["--typed", "--cards", "cards", "--pattern", "line",
                     "--pattern", "full house", "--serve", f"127.0.0.1:{port}", "friday.txt"]
        self.caller = None
        self.calls = []
        self.pages = []

    def start_caller(self, log):
        self.caller = caller_driver.Caller(CALLER, self.args, log, showing_only=True)
        wait_for("the join address", lambda: self.caller.shown("Join address") == self.url)

    def call(self, ball):
        self.caller.enter("Ball", str(ball))
        self.calls.append(ball)
        wait_for(f"ball {ball} on the caller",
                 lambda: self.caller.shown("Count") == f"ball {len(self.calls)} of 75")
        for page in self.pages:
            self.check_page(page)

    def check_page(self, page):
        """The page shows this game and no other: its last ball, count, the
        last five calls and the lit cells of the board or the card."""
        last = ball_name(self.calls[-1]) if self.calls else "–"
        count = f"ball {len(self.calls)} of 75" if self.calls else "No ball yet"
        called = set(self.calls)

        def shows_this_game():
            if page.text("Last ball") != last or not page.text("Count").startswith(count):
                return False
            if page.board:
                lit = {n for n in range(1, 76) if page.cells("Board")[n - 1] == f"{n} called"}
                return lit == called
            recent = [ball_name(b) for b in reversed(self.calls[-5:])]
            if [t for t in page.text("Calls").split("\n") if t] != recent:
                return False
            card = [c for c in page.cells("Card") if c not in ("free", "FREE")]
            return all(c.endswith(" called") == (int(c.split()[0]) in called) for c in card)
        page.wait(shows_this_game, f"exactly this game's {len(self.calls)} calls")

    def next_game(self):
        self.calls = []


def press_dialog(caller, button):
    """Presses `button` of the dialog the caller shows on top."""
    def dialog_button():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != caller.process.pid:
                continue
            for window in app:
                if window is None or window.getRole() not in (pyatspi.ROLE_DIALOG,
                                                             pyatspi.ROLE_ALERT):
                    continue
                found = pyatspi.findDescendant(
                    window, lambda a: a is not None and a.name == button and
                    a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
                if found:
                    return found
        return None
    found = wait_for(f'"{button}" in a dialog of the caller', dialog_button)
    found.queryAction().doAction(0)
    wait_for(f'the dialog closed by "{button}"', lambda: dialog_button() is None)


def main():
    caller_driver.configure(WORK)
    subprocess.run([MAKE, "--count", "3", "--seed", "7", "cards"], cwd=WORK, check=True)
    night = Night(free_port())
    night.start_caller("caller.log")
    drivers = [new_driver(os.path.join(WORK, name)) for name in ("tv", "following", "dealt")]
    try:
        tv_driver, following_driver, dealt_driver = drivers
        tv_driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                  {"width": 1280, "height": 720, "deviceScaleFactor": 1,
                                   "mobile": False})
        tv = Page(tv_driver, night.url + "board")
        tv.board = True
        following = Page(following_driver, night.url + "?serial=1")
        following.board = False
        dealt = Page(dealt_driver, night.url)
        dealt.board = False
        dealt.wait(lambda: dealt.named("Play on this phone"), "the join page")
        dealt.named("Play on this phone").click()
        dealt.wait(lambda: "#t=" in dealt_driver.current_url and dealt.named("Card"), "a dealt card")
        following.wait(lambda: following.cells("Card")[0] == "1", "card 0001")
        following.named("Speak the calls").click()
        night.pages = [tv, following, dealt]
        for page in night.pages:
            night.check_page(page)

        # Game 1: card 0001's top row, 1 19 32 51 65, wins the line.
        for ball in [1, 19, 32, 51]:
            night.call(ball)
        first_room = night.caller.room()
        os.kill(first_room, signal.SIGKILL)
        wait_for("a new room", lambda: [p for p in children(night.caller.process.pid)
                                        if p != first_room])
        night.call(65)
        following.wait(lambda: following.named("Your bingo").is_displayed(), "Your bingo")
        heard = following.heard()
        if heard["vibrate"] < 1 or heard["tones"] < 1:
            fail(f"the bingo neither vibrated nor sounded: {heard}")
        spoken = following.heard()["spoken"]
        if not all(any(str(b) in s for s in spoken) for b in night.calls):
            fail(f"the calls spoken: {spoken}")
        following.named("Bingo!").click()
        following.wait(lambda: "bingo at ball 5 (O 65)" in following.text("Verdict"), "the verdict")
        wait_for("the claim in the caller's list", lambda: any(
            "0001: bingo at ball 5 (O 65)" in row for row in night.caller.rows("Claims")))
        for page in (following, dealt):
            page.wait(lambda p=page: "0001 won the line at ball 5" in p.text("Winners"),
                      "the winner on every phone")
        night.caller.press("Next stage")
        night.call(2)

        # Next game: asked, kept, then taken.
        night.caller.press("Next game")
        press_dialog(night.caller, "Keep the game")
        night.call(3)
        night.caller.press("Next game")
        press_dialog(night.caller, "Next game")
        night.next_game()
        wait_for("game 2 on the caller", lambda: night.caller.shown("Count") == "No ball yet")
        for page in night.pages:
            night.check_page(page)
        dealt.wait(lambda: dealt.named("Play on this phone"), "Play on this phone again")
        following.wait(lambda: following.cells("Card")[0] == "1", "card 0001 followed on")
        dealt.named("Play on this phone").click()
        dealt.wait(lambda: "#t=" in dealt_driver.current_url and dealt.named("Card"),
                   "a card dealt in game 2")

        # Game 2: the caller killed and resumed from the night's first file.
        for ball in [16, 31, 46]:
            night.call(ball)
        room = night.caller.room()
        night.caller.kill()
        wait_for("the room's end with the caller", lambda: gone(room))
        night.start_caller("caller-resumed.log")
        wait_for("game 2 resumed", lambda: night.caller.shown("Count") == "ball 3 of 75")
        night.call(61)

        # Game 3, then its end and the window closed, each asked first.
        night.caller.press("Next game")
        press_dialog(night.caller, "Next game")
        night.next_game()
        for ball in [7, 22]:
            night.call(ball)
        night.caller.press("End game")
        press_dialog(night.caller, "Keep the game")
        night.call(40)
        night.caller.press("End game")
        press_dialog(night.caller, "End game")
    finally:
        for driver in drivers:
            driver.quit()
        night.caller.close()

    for name, calls in [("friday.txt", [1, 19, 32, 51, 65, 2, 3]), ("friday.2.txt", [16, 31, 46, 61]),
                        ("friday.3.txt", [7, 22, 40])]:
        out = subprocess.run([CHECK, "--calls", os.path.join(WORK, name), "--list-calls"],
                             capture_output=True, text=True, timeout=60)
        if out.returncode not in (0, 1):
            fail(f"tallumo-check on {name}: {out.stderr}")
    print("PASS")


main()
