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
import time

import pyatspi
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import children, fail, free_port, gone, printed_code, wait_for  # noqa: E402
from phone_browser import BrowserPage, new_driver  # noqa: E402

WORK, CALLER, CHECK, MAKE = map(os.path.abspath, sys.argv[1:5])
BEGUN = time.monotonic()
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

# What a page shows of the game, by accessible names.
SEEN = """
const named = (name) => document.querySelector(`[aria-label='${name}']`);
const text = (name) => named(name)?.textContent.trim() ?? null;
const cells = (name) => {
  const table = named(name);
  if (!table || !table.checkVisibility()) return [];
  return Array.from(table.querySelectorAll('td'), (td) => td.ariaLabel);
};
return { last: text('Last ball'), count: text('Count'),
         calls: Array.from(named('Calls')?.querySelectorAll('li') ?? [], (li) => li.textContent),
         board: cells('Board'), card: cells('Card') };
"""


def ball_name(ball):
    return f"{'BINGO'[(ball - 1) // 15]} {ball}"


class Page(BrowserPage):
    """One browser on one of the room's pages, read by accessible names."""

    def __init__(self, driver, url, board=False):
        super().__init__(driver)
        self.board = board
        self.holds_card = False
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": STAND_INS})
        driver.get(url)

    def text(self, name):
        return self.named(name).text

    def cells(self, table):
        return self.driver.execute_script(
            "return Array.from(arguments[0].querySelectorAll('td'), (td) => td.ariaLabel)",
            self.named(table))

    def seen(self):
        """What the page shows of the game, read in one go: the last ball,
        the count, the last calls, and the names of the board's or the
        card's cells (the card's only while its panel shows)."""
        return self.driver.execute_script(SEEN)

    def items(self, name):
        """The items of the list `name`, shown or empty."""
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll(`[aria-label='${arguments[0]}'] li`),"
            " (li) => li.textContent)", name)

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
            seen = page.seen()
            if seen["last"] != last or seen["count"] != count:
                return False
            if page.board:
                lit = {n for n in range(1, 76) if seen["board"][n - 1] == f"{n} called"}
                return lit == called
            recent = [ball_name(b) for b in reversed(self.calls[-5:])]
            if seen["calls"] != recent:
                return False
            if not page.holds_card:
                return True
            card = [c for c in seen["card"] if c != "free"]
            return bool(card) and all(c.endswith(" called") == (int(c.split()[0]) in called)
                                      for c in card)
        page.wait(shows_this_game, f"exactly this game's {len(self.calls)} calls")

    def next_game(self):
        self.calls = []
        self.caller.found.clear()  # the game pane's controls are made again


def step(what):
    print(f"{time.monotonic() - BEGUN:6.1f} s: {what}", flush=True)


def main():
    caller_driver.configure(WORK)
    subprocess.run([MAKE, "--count", "3", "--seed", "7", "cards"], cwd=WORK, check=True)
    night = Night(free_port())
    night.start_caller("caller.log")
    caller = night.caller
    if caller.shown("Count") != "No ball yet":
        fail(f"the caller counts {caller.shown('Count')!r} before the first ball")
    drivers = [new_driver(os.path.join(WORK, name)) for name in ("tv", "following", "dealt")]
    try:
        tv_driver, following_driver, dealt_driver = drivers
        tv_driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                  {"width": 1280, "height": 720, "deviceScaleFactor": 1,
                                   "mobile": False})
        tv = Page(tv_driver, night.url + "board", board=True)
        code = printed_code(os.path.join(WORK, "cards", "card-0001.txt"))
        following = Page(following_driver, night.url + f"?serial=1&code={code}")
        dealt = Page(dealt_driver, night.url)
        dealt.wait(lambda: dealt.named("Play on this phone"), "the join page")
        dealt.named("Play on this phone").click()
        dealt.wait(lambda: "#t=" in dealt_driver.current_url and dealt.named("Card"), "a dealt card")
        dealt.holds_card = True
        following.wait(lambda: following.cells("Card")[0] == "1", "card 0001")
        following.holds_card = True
        following.named("Speak the calls").click()
        night.pages = [tv, following, dealt]
        for page in night.pages:
            night.check_page(page)

        step('# Game 1:')
        # Game 1: card 0001's top row, 1 19 32 51 65, wins the line; the
        # room is killed before the last of them.
        for ball in [1, 19, 32, 51]:
            night.call(ball)
        first_room = caller.room()
        os.kill(first_room, signal.SIGKILL)
        wait_for("a new room", lambda: [p for p in children(caller.process.pid) if p != first_room])
        night.call(65)
        following.wait(lambda: following.named("Your bingo").is_displayed(), "Your bingo")
        following.wait(lambda: following.heard()["vibrate"] >= 1 and
                       following.heard()["tones"] >= 1, "the bingo's buzz and tone")
        spoken = following.heard()["spoken"]
        if [s for s in spoken if s in map(ball_name, night.calls)] != list(map(ball_name, night.calls)):
            fail(f"the calls spoken: {spoken}")
        if dealt.heard()["spoken"]:
            fail(f"a phone not asked to speak spoke {dealt.heard()['spoken']}")
        following.named("Bingo!").click()
        following.wait(lambda: "bingo at ball 5 (O 65)" in following.text("Verdict"), "the verdict")
        wait_for("the claim in the caller's list", lambda: any(
            "0001: bingo at ball 5 (O 65)" in row for row in caller.rows("Claims")))
        for page in (following, dealt):
            page.wait(lambda p=page: "0001 won the line at ball 5" in p.text("Winners"),
                      "the winner on every phone")
        step('caller.press("Next stage")')
        caller.press("Next stage")
        wait_for("stage 2", lambda: "full house" in caller.shown("Stage"))
        night.call(2)
        wait_for("stage 1's winner kept", lambda: caller.rows("Winners")[:2] ==
                 ["Stage 1: line", "0001  ball 5 (O 65)"])
        step('# End game asked')
        # End game asked: kept, then taken; Next game then asks nothing.
        caller.ask("End game")
        caller.answer("Keep the game")
        night.call(3)
        caller.ask("End game")
        caller.answer("End game")
        tv.wait(lambda: "ended" in tv.driver.find_element(By.TAG_NAME, "body").text,
                "the end on the board")
        caller.press("Next game")
        night.next_game()
        dealt.holds_card = False
        wait_for("game 2 on the caller", lambda: caller.shown("Count") == "No ball yet")
        for page in night.pages:
            night.check_page(page)
        dealt.wait(lambda: dealt.named("Play on this phone"), "Play on this phone again")
        following.wait(lambda: following.cells("Card")[0] == "1", "card 0001 followed on")
        dealt.named("Play on this phone").click()
        dealt.wait(lambda: "#t=" in dealt_driver.current_url and dealt.named("Card"),
                   "a card dealt in game 2")
        dealt.holds_card = True

        step('# Game 2:')
        # Game 2: the caller killed and resumed from the night's first file.
        for ball in [16, 31, 46]:
            night.call(ball)
        room = caller.room()
        caller.kill()
        wait_for("the room's end with the caller", lambda: gone(room))
        night.start_caller("caller-resumed.log")
        caller = night.caller
        wait_for("game 2 resumed", lambda: caller.shown("Count") == "ball 3 of 75")
        wait_for("game 1 in the night's list", lambda: caller.rows("Night") and
                 caller.rows("Night")[0].startswith("Game 1"))
        night.call(61)
        step('# Next game asked')
        # Next game asked: kept, then taken.
        caller.ask("Next game")
        caller.answer("Keep the game")
        night.call(62)
        caller.ask("Next game")
        caller.answer("Next game")
        night.next_game()
        dealt.holds_card = False
        dealt.wait(lambda: dealt.named("Play on this phone"), "Play on this phone in game 3")

        step('# Game 3:')
        # Game 3: closing the window asked, kept, then taken.
        wait_for("game 3 on the caller", lambda: caller.shown("Count") == "No ball yet")
        for page in night.pages:
            night.check_page(page)
        for ball in [7, 22]:
            night.call(ball)
        caller.ask_to_close()
        caller.answer("Keep the game")
        night.call(40)
        caller.ask_to_close()
        caller.answer("Close")
        wait_for("the caller's end", lambda: caller.process.poll() is not None)
    finally:
        for driver in drivers:
            driver.quit()
        night.caller.close()

    step("# Each game's file")
    # Each game's file is its own audit, read by tallumo-check.
    for name, calls in [("friday.txt", [1, 19, 32, 51, 65, 2, 3]),
                        ("friday.2.txt", [16, 31, 46, 61, 62]), ("friday.3.txt", [7, 22, 40])]:
        out = subprocess.run([CHECK, "--calls", os.path.join(WORK, name),
                              os.path.join(WORK, "cards", "card-0001.txt")],
                             capture_output=True, text=True, timeout=60)
        if out.returncode == 2:
            fail(f"tallumo-check --calls {name}: {out.stderr}")
        with open(os.path.join(WORK, name)) as f:
            written = [int(line) for line in f.read().splitlines() if line.strip().isdigit()]
        if written != calls:
            fail(f"{name} holds the calls {written}, not {calls}")
    with open(os.path.join(WORK, "friday.txt")) as f:
        first = f.read()
    if "# next game friday.2.txt" not in first or "# next game friday.3.txt" not in first:
        fail("the night's first file does not name its later games")
    print("PASS")

main()
