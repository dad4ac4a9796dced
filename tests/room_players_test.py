"""What the player's page does for its player, in Debian's headless chromium
at a phone's 360 x 740, by accessible names, with a fake caller: the win
told at once (banner, buzz, tone), the calls spoken, the switches kept,
every winner listed, the dealt card, tap marks and verdict kept by the
browser, a dealt serial worded; and the board's winners beside its join
code. The buzz, the tone and the speech are recorded by stubs put in place
before the page's own scripts run.
    room_players_test.py ROOM AXE_JS"""

import os
import sys
import unittest

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import room_browser_test  # noqa: E402
from phone_browser import ChromiumPerClass, phone  # noqa: E402
from room_fake_caller import CODES, RoomTestCase  # noqa: E402

BINGO = "Bingo! Press Bingo! to claim"

# Replaces what reaches the player's senses with recorders: window.__heard
# holds ["vibrate", pattern], ["tone", hertz] and ["speak", text, lang].
RECORDERS = """
window.__heard = [];
Object.defineProperty(Navigator.prototype, 'vibrate', { configurable: true,
  value: (pattern) => { window.__heard.push(['vibrate', pattern]); return true; } });
class Param { setValueAtTime() {} exponentialRampToValueAtTime() {} linearRampToValueAtTime() {} }
class Node {
  constructor() { this.gain = new Param(); this.frequency = new Param(); }
  connect() {}
  start() { window.__heard.push(['tone', this.frequency.value]); }
  stop() {}
}
window.AudioContext = class {
  constructor() { this.state = 'running'; this.currentTime = 0; this.destination = {}; }
  createGain() { return new Node(); }
  createOscillator() { return new Node(); }
  resume() { return Promise.resolve(); }
};
speechSynthesis.speak = (utterance) => window.__heard.push(['speak', utterance.text, utterance.lang]);
"""


Page = room_browser_test.Page


def shown(page, name):
    try:
        page.named(name)
        return True
    except LookupError:
        return False


class PlayersTest(ChromiumPerClass, RoomTestCase):
    def setUp(self):
        super().setUp()
        self.recorders = self.driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument", {"source": RECORDERS})["identifier"]

    def tearDown(self):
        try:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": self.recorders})
        except WebDriverException:
            pass  # its tab was closed, and the script with it
        phone(self.driver)
        super().tearDown()

    def page(self, caller):
        page = Page(self.driver, caller.port)
        # A port used before may have left a page's storage behind.
        page.open("/nothing")
        self.driver.execute_script("localStorage.clear()")
        return page

    def heard(self, kind=None):
        heard = self.driver.execute_script("return window.__heard")
        return [h[1:] for h in heard if kind is None or h[0] == kind]

    def follow(self, page, serial, code=""):
        page.named("Serial").send_keys(serial)
        page.named("Code").send_keys(code)
        page.named("Follow").click()
        page.wait(lambda: page.named("Card"))

    def called(self, page, ball):
        page.wait(lambda: any(name.startswith(f"{ball} ") for name in page.cells()),
                  what=f"ball {ball} on the card")

    def test_a_covered_pattern_is_told_at_once_and_the_calls_spoken(self):
        caller = self.room()
        caller.start()
        page = self.page(caller)
        page.open()
        page.wait_text("Stage", "Stage 1: line")  # the game told
        self.assertEqual(page.text("Count"), "No ball yet")
        for name in ["Vibrate", "Sound"]:
            self.assertTrue(page.named(name).is_selected(), name)
        self.assertFalse(page.named("Speak the calls").is_selected())
        page.named("Speak the calls").click()
        self.follow(page, "17", CODES["0017"])
        for ball in [1, 2, 3, 4]:
            caller.call(ball)
            self.called(page, ball)
        self.assertFalse(shown(page, "Your bingo"))
        self.assertEqual(self.heard("vibrate") + self.heard("tone"), [])
        self.assertEqual(self.heard("speak"), [[f"B {b}", "en"] for b in [1, 2, 3, 4]])

        # The ball that completes the top row.
        caller.call(5)
        page.wait(lambda: page.text("Your bingo") == BINGO, what="the banner")
        self.assertIn(BINGO, self.driver.find_element(By.ID, "announcer").text)
        self.assertEqual(self.heard("vibrate"), [[[200, 100, 200]]])
        self.assertTrue(self.heard("tone"), "no tone")
        self.assertFalse(self.driver.find_element(By.ID, "one-to-go").is_displayed())
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.assertEqual(page.axe(), [], "in the dark")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        # Told once: the next ball buzzes no more.
        caller.call(16)
        self.called(page, 16)
        self.assertEqual(len(self.heard("vibrate")), 1)
        self.assertEqual(self.heard("speak")[-1], ["I 16", "en"])
        # Claimed, the banner has said its piece.
        page.named("Bingo!").click()
        page.wait_text("Verdict", "bingo, but it had won at ball 5")
        page.wait(lambda: not shown(page, "Your bingo"), what="the banner gone")
        self.assertEqual(page.axe(), [])

    def test_the_switches_are_kept_and_obeyed(self):
        caller = self.room()
        caller.start()
        page = self.page(caller)
        page.open()
        for name in ["Vibrate", "Sound", "Speak the calls"]:
            page.named(name).click()
        self.follow(page, "17", CODES["0017"])
        page.named("Mark by tap").click()
        self.driver.refresh()
        page.wait(lambda: page.named("Card"))
        states = {name: page.named(name).is_selected()
                  for name in ["Vibrate", "Sound", "Speak the calls", "Mark by tap"]}
        self.assertEqual(states, {"Vibrate": False, "Sound": False, "Speak the calls": True,
                                  "Mark by tap": True})
        for ball in [1, 2, 3, 4, 5]:
            caller.call(ball)
        page.wait(lambda: page.text("Your bingo") == BINGO, what="the banner")
        self.assertEqual(self.heard("vibrate") + self.heard("tone"), [])
        self.assertEqual(len(self.heard("speak")), 5)

    def test_every_winner_of_the_night_newest_first(self):
        caller = self.room()
        caller.start()
        page = self.page(caller)
        page.open()
        for ball in [1, 2, 3, 4, 5]:
            caller.call(ball)
        caller.event({"type": "winners", "stage": 0,
                      "winners": [{"serial": "0017", "call": 5, "ball": 5}]})
        page.wait(lambda: page.named("Winners").text == "0017 won the line at ball 5")
        caller.event({"type": "stage", "stage": 1, "pattern": "corners",
                      "masks": [[[0, 0], [4, 0], [0, 4], [4, 4]]]})
        caller.call(6)
        caller.event({"type": "winners", "stage": 1,
                      "winners": [{"serial": "0042", "call": 6, "ball": 6}]})
        expected = ["0042 won the corners at ball 6", "0017 won the line at ball 5"]
        page.wait(lambda: page.named("Winners").text.split("\n") == expected)
        # A page opened later knows each stage's pattern too.
        self.driver.refresh()
        page.wait(lambda: page.named("Winners").text.split("\n") == expected)
        self.assertEqual(page.axe(), [])

    def test_a_dealt_card_is_kept_by_the_browser(self):
        caller = self.room()
        caller.start()
        page = self.page(caller)
        page.open()
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in self.driver.current_url and page.named("Card"))
        title = self.driver.find_element(By.ID, "card-title").text
        cells = page.cells()
        # The tab closed, and the join code opened again in a new one.
        old = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.switch_to.window(old)
        self.driver.close()
        self.driver.switch_to.window(self.driver.window_handles[0])
        page.open("/")
        page.wait(lambda: page.named("Card") and page.cells() == cells, what="the card back")
        self.assertEqual(self.driver.find_element(By.ID, "card-title").text, title)
        self.assertIn("#t=", self.driver.current_url)
        caller.call(int(cells[0]))
        self.called(page, int(cells[0]))

        # "Another card" asks first, in the page; kept, the card stays.
        page.named("Another card").click()
        page.wait(lambda: page.named("Keep this card"))
        self.assertEqual(page.axe(), [])
        page.named("Keep this card").click()
        page.wait(lambda: not shown(page, "Keep this card"))
        self.assertTrue(page.named("Card").is_displayed())
        page.named("Another card").click()
        page.named("Leave this card").click()
        page.wait(lambda: page.named("Play on this phone"))
        page.open("/")
        page.wait(lambda: page.named("Count").text == "ball 1 of 75")
        self.assertFalse(shown(page, "Card"))

        # Its serial typed in says where the card is.
        serial = title.split()[1].rstrip(",")
        page.named("Serial").send_keys(serial)
        page.named("Follow").click()
        page.wait(lambda: self.driver.find_element(By.ID, "join-problem").text != "")
        self.assertEqual(self.driver.find_element(By.ID, "join-problem").text,
                         f"{serial} was dealt to a phone: open the card\u2019s own link on the "
                         "phone that holds it")

    def test_tap_marks_and_the_verdict_survive_a_reload(self):
        caller = self.room()
        caller.start()
        for ball in [1, 2]:
            caller.call(ball)
        page = self.page(caller)
        page.open("/?serial=17&code=" + CODES["0017"])
        page.wait(lambda: "2 called" in page.cells())
        page.named("Mark by tap").click()
        cell = [td for td in page.named("Card").find_elements(By.TAG_NAME, "td")
                if td.accessible_name == "1 called"][0]
        cell.click()
        page.wait(lambda: page.cells()[:2] == ["1 marked", "16"])
        self.assertIn("2 called", page.cells())
        page.named("Bingo!").click()
        page.wait_text("Verdict", "not yet \u2014 needs 3, 4, 5")
        self.driver.refresh()
        page.wait(lambda: page.cells()[0] == "1 marked" and "2 called" in page.cells())
        self.assertEqual(page.text("Verdict"), "not yet \u2014 needs 3, 4, 5")
        # Taken back, a ball is neither called nor marked; called again, the tap is still there.
        caller.undo()
        caller.undo()
        page.wait(lambda: page.cells()[0] == "1")
        caller.call(1)
        page.wait(lambda: page.cells()[0] == "1 marked")

        # Another typed game at the same address next week: nothing of this one's.
        caller.process.kill()
        caller.process.wait()
        again = self.room(listen=f"127.0.0.1:{caller.port}")
        again.start()
        again.call(7)
        self.driver.refresh()
        page.wait(lambda: page.text("Count") == "ball 1 of 75" and page.named("Card"))
        again.call(1)
        page.wait(lambda: page.cells()[0] == "1 called")
        self.assertEqual(page.text("Verdict"), "")

    def test_the_boards_winners_leave_the_join_code_clear(self):
        caller = self.room()
        caller.start()
        for ball in [1, 2, 3, 4, 5]:
            caller.call(ball)
        caller.event({"type": "winners", "stage": 0,
                      "winners": [{"serial": f"{n:04d}", "call": 5, "ball": 5} for n in range(1, 60)]})
        caller.event({"type": "stage", "stage": 1, "pattern": "corners",
                      "masks": [[[0, 0], [4, 0], [0, 4], [4, 4]]]})
        caller.call(6)
        winners = [{"serial": f"{n:04d}", "call": 6, "ball": 6} for n in range(100, 140)]
        caller.event({"type": "winners", "stage": 1, "winners": winners})
        page = self.page(caller)
        for width, height in [(1920, 1080), (1280, 720)]:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": width, "height": height, "deviceScaleFactor": 1,
                                         "mobile": False})
            page.open("/board")
            page.wait(lambda: len(page.named("Winners").find_elements(By.TAG_NAME, "li")) == 40)
            items = page.named("Winners").find_elements(By.TAG_NAME, "li")
            # The current stage's only, newest first, none folded into "more".
            self.assertEqual(items[0].text, "0139 at ball 6")
            self.assertEqual(items[-1].text, "0100 at ball 6")
            self.assertNotIn("more", page.named("Winners").text)
            rect = self.driver.execute_script(
                "const r = (e) => { const b = e.getBoundingClientRect();"
                " return [b.left, b.top, b.right, b.bottom]; };"
                "const list = document.getElementById('winners');"
                "return {join: r(document.querySelector('.join-code')), list: r(list),"
                " first: r(list.firstElementChild), scrolls: list.scrollHeight > list.clientHeight,"
                " view: [innerWidth, innerHeight],"
                # Nothing drawn over the code or its address.
                " bare: Array.from(document.querySelectorAll('.join-code > *'), (e) => {"
                "   const b = e.getBoundingClientRect();"
                "   const top = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);"
                "   return top === e || e.contains(top); })};")
            join, listed = rect["join"], rect["list"]
            apart = listed[0] >= join[2] or listed[2] <= join[0] or \
                listed[1] >= join[3] or listed[3] <= join[1]
            self.assertTrue(apart, f"{width}x{height}: the winners {listed} cover the join code {join}")
            self.assertEqual(rect["bare"], [True, True], f"{width}x{height}: the join code covered")
            self.assertLessEqual(join[3], rect["view"][1], f"{width}x{height}: join code cut off")
            self.assertLessEqual(listed[3], rect["view"][1], f"{width}x{height}: winners cut off")
            self.assertLessEqual(rect["first"][3], listed[3], "the newest winner out of sight")
            self.assertTrue(rect["scrolls"], "40 winners fit: the list was not put to the test")
            self.assertEqual(page.axe(), [])
        caller.end()
        page.wait_text("Count", "ball 6 of 75")
        page.wait(lambda: self.driver.find_element(By.ID, "game-end").text == "The game has ended")


if __name__ == "__main__":
    RoomTestCase.program, room_browser_test.AXE = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]  # what is left names the tests to run
    unittest.main(verbosity=2)
