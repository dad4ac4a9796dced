"""The players' pages in a real browser: Debian's chromium, headless, at a
phone's 360 x 740, driven by accessible names through chromedriver, on
127.0.0.1 only, with a fake caller telling the game.
    room_browser_test.py ROOM AXE_JS [PHONE_SHOT BOARD_SHOT]"""

import hashlib
import json
import os
import secrets
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller_draw_order import draw_order  # noqa: E402
from phone_browser import ChromiumPerClass, phone  # noqa: E402
from room_fake_caller import RoomTestCase  # noqa: E402

AXE = None
SHOTS = []
# A ball is marked on the page within this long of the caller telling it.
MARK_WITHIN = 1.0
# What waits on the machine and the browser (a start, a reconnect).
PATIENCE = 20


class Page:
    """The page as a user meets it: its controls and texts by accessible name."""

    def __init__(self, driver, port):
        self.driver = driver
        self.base = f"http://127.0.0.1:{port}"

    def open(self, path="/"):
        self.driver.get(self.base + path)

    def named(self, name):
        """The one shown element whose accessible name is `name`."""
        quoted = json.dumps(name)
        found = []
        # Named by aria-label mostly; buttons by their text, fields by their label.
        for path in [f"//*[@aria-label={quoted}]", f"//button[normalize-space()={quoted}]",
                     "//input"]:
            candidates = self.driver.find_elements(By.XPATH, path)
            found = [e for e in candidates if e.is_displayed() and e.accessible_name == name]
            if found:
                break
        if len(found) != 1:
            raise LookupError(f"{len(found)} shown elements named {name!r}")
        return found[0]

    def text(self, name):
        return self.named(name).text

    def wait(self, condition, timeout=PATIENCE, what=""):
        def attempt(_):
            try:
                return condition()
            except (LookupError, Exception):  # noqa: BLE001 - not there yet
                return False
        return WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(attempt, what)

    def wait_text(self, name, expected, timeout=PATIENCE):
        self.wait(lambda: expected in self.text(name), timeout, f"{name} to show {expected!r}")

    def cells(self):
        """The card's cells by their accessible names, row by row."""
        table = self.named("Card")
        return self.driver.execute_script(
            "return Array.from(arguments[0].querySelectorAll('td'), (td) => td.ariaLabel)", table)

    def axe(self):
        with open(AXE) as source:
            self.driver.execute_script(source.read())
        result = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document).then((r) => done(r.violations.map("
            "(v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '))));")
        return result


class BrowserTest(ChromiumPerClass, RoomTestCase):
    def call_marked(self, caller, page, ball):
        caller.call(ball)
        page.wait(lambda: f"{ball} called" in page.cells(), MARK_WITHIN,
                  f"ball {ball} marked within {MARK_WITHIN} s")

    def test_a_printed_card_followed_by_its_serial(self):
        caller = self.room()
        caller.start()
        caller.call(75)
        page = Page(self.driver, caller.port)
        page.open()
        page.named("Serial").send_keys("17")
        page.named("Code").send_keys("k7q2px")
        page.named("Follow").click()
        page.wait(lambda: page.named("Card"))
        self.assertIn("?serial=0017", self.driver.current_url)
        cells = page.cells()
        self.assertEqual((cells[0], cells[12]), ("1", "free"))
        for ball in [1, 2, 3, 4]:
            self.call_marked(caller, page, ball)
        self.assertEqual(page.text("Last ball"), "B 4")
        self.assertEqual(page.text("Count"), "ball 5 of 75")
        self.assertEqual(page.named("Calls").text.split("\n"), ["B 4", "B 3", "B 2", "B 1", "O 75"])
        self.assertIn("Stage 1: line", page.text("Stage"))
        self.assertEqual(self.driver.find_element(By.ID, "announcer").text, "B 4")
        page.wait(lambda: self.driver.find_element(By.ID, "one-to-go").is_displayed())
        page.named("Bingo!").click()
        page.wait_text("Verdict", "not yet \u2014 needs 5")
        page.named("Bingo!").click()
        page.wait_text("Verdict", "already claimed at this ball")
        self.call_marked(caller, page, 5)
        page.named("Bingo!").click()
        page.wait_text("Verdict", "bingo at ball 6 (B 5)")
        if SHOTS:
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(SHOTS[0])

        # Marked by tap: a called number when tapped, never one not called;
        # until tapped it is named as called, for a screen reader.
        page.named("Mark by tap").click()
        page.wait(lambda: "marked" not in page.named("Card").find_element(
            By.TAG_NAME, "td").get_attribute("class"))
        self.assertEqual(page.cells()[0], "1 called")
        cell = [td for td in page.named("Card").find_elements(By.TAG_NAME, "td")
                if td.accessible_name == "1 called"][0]
        cell.click()
        page.wait(lambda: page.cells()[0] == "1 marked")
        uncalled = [td for td in page.named("Card").find_elements(By.TAG_NAME, "td")
                    if td.accessible_name == "16"][0]
        uncalled.click()
        self.assertEqual(page.cells()[1], "16")
        page.named("Mark by tap").click()
        page.wait(lambda: "5 called" in page.cells())
        self.assertEqual(page.axe(), [])

    def test_a_card_dealt_to_this_phone_stays_through_a_reload(self):
        caller = self.room()
        caller.start()
        caller.call(2)
        page = Page(self.driver, caller.port)
        page.open()
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in self.driver.current_url and page.named("Card"))
        url = self.driver.current_url
        first = page.cells()
        self.assertIn("2 called", first)
        self.call_marked(caller, page, 3)
        page.named("Bingo!").click()
        page.wait_text("Verdict", "not yet")
        self.driver.refresh()
        page.wait(lambda: page.named("Card") and "3 called" in page.cells())
        self.assertEqual(self.driver.current_url, url)
        self.assertEqual([c.replace(" called", "") for c in page.cells()],
                         [c.replace(" called", "") for c in first])
        self.call_marked(caller, page, 4)

    def test_a_printed_cards_link_keeps_its_code_and_claims_with_it(self):
        caller = self.room(extra_args=["--cards-per-phone", "1"])
        caller.start()
        for ball in [1, 2, 3, 4]:
            caller.call(ball)
        page = Page(self.driver, caller.port)
        # The card followed by its serial alone shows, but claims nothing.
        page.open("/?serial=17")
        page.wait(lambda: "4 called" in page.cells())
        page.named("Bingo!").click()
        page.wait_text("Verdict", "this card is claimed with the code printed on it")
        # Its printed link carries the code; the page keeps it for the game.
        page.open("/?serial=0017&code=K7Q2PX")
        page.wait(lambda: "4 called" in page.cells())
        page.open("/?serial=17")
        page.wait(lambda: "4 called" in page.cells())
        self.call_marked(caller, page, 5)
        page.named("Bingo!").click()
        page.wait_text("Verdict", "bingo at ball 5 (B 5)")
        claims = [q for q in list(caller.questions.queue) if q["type"] == "claim"]
        self.assertEqual([(q["serial"], q["by"]) for q in claims], [("0017", "code")])
        # A phone over its share is told so in plain words.
        page.open()
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in self.driver.current_url and page.named("Card"))
        self.driver.delete_all_cookies()
        self.driver.execute_script("localStorage.clear()")
        page.open()
        page.named("Play on this phone").click()
        page.wait_text("Join", "This phone has its card")

    def test_the_room_killed_and_started_again_loses_no_call(self):
        caller = self.room()
        caller.start()
        for ball in [1, 2]:
            caller.call(ball)
        page = Page(self.driver, caller.port)
        page.open("/?serial=17")
        page.wait(lambda: "2 called" in page.cells())
        caller.process.kill()
        caller.process.wait()
        page.wait(lambda: page.driver.find_element(By.ID, "connection").text == "Reconnecting\u2026")
        # The game goes on while the room is away; the caller tells it all again.
        caller.calls += [3, 4]
        for ball in [3, 4]:
            caller.events.append({"type": "call", "ball": ball, "id": caller.next_id})
            caller.next_id += 1
        again = self.room(listen=f"127.0.0.1:{caller.port}")
        caller.resend(again)
        again.next_id, again.calls = caller.next_id, list(caller.calls)
        page.wait(lambda: "4 called" in page.cells())
        self.call_marked(again, page, 5)
        self.assertEqual(page.named("Calls").text.split("\n"), ["B 5", "B 4", "B 3", "B 2", "B 1"])
        self.assertEqual(page.text("Count"), "ball 5 of 75")
        self.assertEqual(page.driver.find_element(By.ID, "connection").text, "")

    def test_a_board_and_phones_left_open_across_two_games_show_the_second_alone(self):
        caller = self.room()
        caller.game_id = "typed-night-1"
        caller.start()
        for ball in [1, 2, 16]:
            caller.call(ball)
        page = Page(self.driver, caller.port)
        page.open("/board")
        page.wait_text("Count", "ball 3 of 75")
        board = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        page.open("/?serial=17")
        page.wait(lambda: "16 called" in page.cells())
        printed = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        page.open()
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in self.driver.current_url and page.named("Card"))
        dealt = self.driver.current_window_handle

        caller.next_game("typed-night-2")
        for ball in [3, 75]:
            caller.call(ball)
        # The dealt card ended with its game; the phone offers a new one.
        page.wait(lambda: page.named("Play on this phone"))
        self.assertNotIn("#t=", self.driver.current_url)
        page.wait_text("Count", "ball 2 of 75")
        self.assertEqual(page.named("Calls").text.split("\n"), ["O 75", "B 3"])
        page.named("Play on this phone").click()
        page.wait(lambda: "#t=" in self.driver.current_url and page.named("Card"))
        self.driver.switch_to.window(printed)
        # The printed card plays on, marked by the second game's calls alone.
        page.wait_text("Count", "ball 2 of 75")
        cells = page.cells()
        self.assertIn("3 called", cells)
        self.assertNotIn("16 called", cells)
        self.assertEqual(page.named("Calls").text.split("\n"), ["O 75", "B 3"])
        self.driver.switch_to.window(board)
        page.wait_text("Count", "ball 2 of 75")
        lit = self.driver.find_elements(By.CSS_SELECTOR, "#board td.lit")
        self.assertEqual(sorted(int(td.text) for td in lit), [3, 75])
        self.assertEqual(page.text("Last ball"), "O 75")
        for handle in (printed, dealt):
            self.driver.switch_to.window(handle)
            self.driver.close()
        self.driver.switch_to.window(board)

    def fair_game(self, edit):
        seed = secrets.token_bytes(32)
        commitment = hashlib.sha256(seed).hexdigest()
        order = draw_order(seed, 75)
        caller = self.room(draw="random", commitment=commitment)
        caller.start()
        page = Page(self.driver, caller.port)
        page.open()
        page.wait_text("Commitment", commitment)
        calls = order[:12]
        if edit:
            calls[7] = order[20]
        for ball in calls:
            caller.call(ball)
        page.wait_text("Count", "ball 12 of 75")
        self.assertIn("not shown before the end", page.text("Seed"))
        caller.end(seed.hex())
        page.wait_text("Seed", seed.hex())
        return page.driver.find_element(By.ID, "verified").text

    def test_the_fair_draw_verified_on_the_phone(self):
        self.assertEqual(self.fair_game(edit=False),
                         "Verified on this phone: the 12 calls are the draw of the seed "
                         "committed before the first ball.")

    def test_an_edited_call_fails_the_check(self):
        self.assertTrue(self.fair_game(edit=True).startswith("Not verified: call 8"))

    def pattern_drawings(self, picture):
        """The pattern's small cards, each drawn row by row as "#" for a
        lit cell and "." for another, rows parted by "/"."""
        return self.driver.execute_script(
            "const size = Number(getComputedStyle(arguments[0]).getPropertyValue('--size'));"
            "return Array.from(arguments[0].querySelectorAll('.pattern-card'), (card) =>"
            "  Array.from(card.children, (cell, i) => (i > 0 && i % size === 0 ? '/' : '')"
            "    + (cell.classList.contains('lit') ? '#' : '.')).join(''));", picture)

    def assert_shown_in_window(self, element):
        box = self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return [r.left, r.right, r.width, r.height, innerWidth];", element)
        left, right, width, height, window = box
        self.assertTrue(width > 0 and height > 0 and left >= 0 and right <= window, box)

    def test_the_pattern_shows_every_way_to_win_and_says_it(self):
        caller = self.room()
        caller.start()
        page = Page(self.driver, caller.port)
        line = ["#####/...../...../...../.....", "#..../#..../#..../#..../#....",
                "#..../.#.../..#../...#./....#"]
        for path in ["/", "/board"]:
            if path == "/board":
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                            {"width": 1280, "height": 720,
                                             "deviceScaleFactor": 1, "mobile": False})
            page.open(path)
            picture = page.wait(lambda: page.named("Pattern: any row, column or diagonal"))
            self.assertEqual(self.pattern_drawings(picture), line, path)
            for card in picture.find_elements(By.CLASS_NAME, "pattern-card"):
                self.assert_shown_in_window(card)
            lit = picture.find_element(By.CSS_SELECTOR, ".pattern-card .lit")
            unlit = picture.find_element(By.CSS_SELECTOR, ".pattern-card span:not(.lit)")
            self.assertNotEqual(lit.value_of_css_property("background-color"),
                                unlit.value_of_css_property("background-color"))
            words = picture.find_element(By.CLASS_NAME, "pattern-words")
            self.assertEqual(words.text, "any row, column or diagonal")
            self.assert_shown_in_window(words)
        # A drawn shape on the next stage: that shape, and no other.
        caller.event({"type": "stage", "stage": 1, "pattern": "t.txt",
                      "masks": [[[c, 0] for c in range(5)] + [[2, 1], [2, 2]]]})
        picture = page.wait(lambda: page.named("Pattern: the 7 cells shown"))
        self.assertEqual(self.pattern_drawings(picture), ["#####/..#../..#../...../....."])
        self.assertEqual(page.axe(), [])
        phone(self.driver)

    def test_the_board_and_the_pages_pass_axe(self):
        caller = self.room()
        caller.start()
        for ball in [7, 23, 41, 52, 68]:
            caller.call(ball)
        page = Page(self.driver, caller.port)
        page.open()
        page.wait_text("Count", "ball 5 of 75")
        self.assertEqual(page.axe(), [])
        page.open("/board")
        page.wait_text("Count", "ball 5 of 75")
        self.assertEqual(page.text("Last ball"), "O 68")
        lit = self.driver.find_elements(By.CSS_SELECTOR, "#board td.lit")
        self.assertEqual(sorted(int(td.text) for td in lit), [7, 23, 41, 52, 68])
        self.assertEqual(page.axe(), [])
        # And in the dark.
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        for path in ["/board", "/?serial=17"]:
            page.open(path)
            page.wait_text("Count", "ball 5 of 75")
            if "serial" in path:
                page.wait(lambda: "free" in page.cells())
            self.assertEqual(page.axe(), [], path)
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        page.open("/board")
        page.wait_text("Count", "ball 5 of 75")
        if len(SHOTS) > 1:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": 1920, "height": 1080, "deviceScaleFactor": 1,
                                         "mobile": False})
            page.wait(lambda: page.named("Board").size["width"] > 1000)
            self.driver.save_screenshot(SHOTS[1])
            phone(self.driver)


if __name__ == "__main__":
    RoomTestCase.program, AXE = sys.argv[1], sys.argv[2]
    SHOTS = sys.argv[3:5]
    del sys.argv[1:]
    unittest.main(verbosity=2)
