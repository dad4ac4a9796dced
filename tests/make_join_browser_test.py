"""A printed card's code opens the players' page following that card: cards
made by tallumo-make --join with the address of a room (tallumo-room on a
fake caller, on 127.0.0.1), a code read off the rendered sheet by zbarimg
as a phone's camera reads it, and the link opened in Debian's chromium,
headless, at a phone's size.
    make_join_browser_test.py TALLUMO_MAKE TALLUMO_ROOM"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from phone_browser import new_driver  # noqa: E402
from room_browser_test import Page  # noqa: E402
from room_fake_caller import RoomTestCase  # noqa: E402

MAKE = None


def card_rows(path):
    """The cells of a card file, row by row, 0 for FREE, as the caller
    tells a card."""
    with open(path, encoding="ascii") as card:
        rows = [line.split("|")[1:-1] for line in card if "|" in line]
    return [[0 if cell.strip() == "FREE" else int(cell) for cell in row] for row in rows]


def claim_code(path):
    """The claim code on the '# code' line of a card file."""
    with open(path, encoding="ascii") as card:
        return next(line.split()[2] for line in card if line.startswith("# code "))


def codes_on_page(pdf, page, work):
    """The QR codes zbarimg reads on `page` of `pdf`, rendered at 300 dpi as
    a printer prints it."""
    picture = os.path.join(work, "page")
    subprocess.run(["pdftoppm", "-r", "300", "-f", str(page), "-l", str(page), "-singlefile",
                    pdf, picture], check=True)
    read = subprocess.run(["zbarimg", "-q", "--raw", "-Sdisable", "-Sqrcode.enable",
                           picture + ".ppm"], capture_output=True, text=True)
    return sorted(read.stdout.split())


class JoinLinkTest(RoomTestCase):
    def setUp(self):
        super().setUp()
        self.driver = new_driver(self.dir.name)

    def tearDown(self):
        self.driver.quit()
        super().tearDown()

    def test_a_cards_code_opens_the_page_following_that_card(self):
        caller = self.room()
        url = f"http://127.0.0.1:{caller.port}/"
        cards = os.path.join(self.dir.name, "cards")
        sheet = os.path.join(self.dir.name, "cards.pdf")
        subprocess.run([MAKE, "--count", "17", "--seed", "3", "--join", url, "--pdf", sheet,
                        cards], check=True)
        caller.cards = {"0017": card_rows(os.path.join(cards, "card-0017.txt"))}
        caller.start()

        # Page 3 of six cards a page holds cards 13 to 17.
        codes = codes_on_page(sheet, 3, self.dir.name)
        self.assertEqual(codes, sorted(
            f"{url}?serial={n:04d}&code={claim_code(os.path.join(cards, f'card-{n:04d}.txt'))}"
            for n in range(13, 18)))
        self.driver.get(codes[-1])
        page = Page(self.driver, caller.port)
        page.wait(lambda: page.named("Card"))
        self.assertIn("?serial=0017", self.driver.current_url)
        self.assertIn("Card 0017", page.text("Your card"))
        made = [str(n) if n else "free" for row in caller.cards["0017"] for n in row]
        self.assertEqual(page.cells(), made)
        ball = caller.cards["0017"][0][0]
        caller.call(ball)
        page.wait(lambda: f"{ball} called" in page.cells(), what=f"{ball} marked")


if __name__ == "__main__":
    MAKE, RoomTestCase.program = sys.argv[1], sys.argv[2]
    del sys.argv[1:]
    unittest.main(verbosity=2)
