#!/usr/bin/python3
"""Deals and claims end to end: the real tallumo-caller with --serve on
127.0.0.1 and the room it starts, asked over HTTP as phones ask it.

The dealing race: cards dealt many at once while each serial, as its deal
is answered, is asked for as a printed card and claimed with a code; no
dealt card is ever shown by its serial or claimed but from its phone, and
past --max-dealt the room says every card is dealt. The claim code: a
printed card with "# code" in its file is refused from a phone without it,
judged with it (the caller's "Claims" row shows it), and a printed card
with no code is claimed in the hall only.

    caller_claims_e2e_test.py WORK CALLER

Every wait looks at its condition again as things change, within a bound;
none sleeps for a set time.
"""
import concurrent.futures
import http.client
import json
import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import fail, free_port, wait_for  # noqa: E402

WORK, CALLER = map(os.path.abspath, sys.argv[1:3])
MOST_DEALT = 120
DEALS = MOST_DEALT + 10
AT_ONCE = 8
RACED_CLAIMS = 5  # the room takes 10 claims at once from one address
CODE = "K7Q2PX"
DEALT = re.compile(r"P[2-9A-HJKMNP-Z]{8}")


def card_text(serial, code=None):
    """A 75-ball card whose top row is 1 16 31 46 61, as tallumo-make
    writes one, with its claim code line when it has one."""
    text = f"# code {code}\r\n" if code else ""
    border = "+----" * 5 + "+\r\n"
    text += f"card {serial}\r\n" + border
    for row in range(5):
        cells = ["FREE" if row == 2 and col == 2 else str(col * 15 + 1 + row) for col in range(5)]
        text += "|" + "|".join(cell.rjust(4) for cell in cells) + "|\r\n" + border
    return text


class Room:
    def __init__(self, port):
        self.port = port

    def ask(self, method, path, body=None):
        """(status, JSON body) of one request on a connection of its own."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            headers = {}
            data = None
            if body is not None:
                data = json.dumps(body).encode()
                headers["Content-Type"] = "application/json"
            connection.request(method, path, body=data, headers=headers)
            response = connection.getresponse()
            raw = response.read()
            try:
                answer = json.loads(raw) if raw else {}
            except ValueError:
                answer = {"raw": raw.decode(errors="replace")}
            return response.status, answer
        finally:
            connection.close()


def race(room):
    """Deals DEALS cards AT_ONCE at a time; as each deal is answered, its
    serial is asked for as a printed card (and claimed with a code, while
    the room's claims last). Gives the dealt cards and the refusals."""
    dealt = []
    refused = []
    claims = [0]
    counting = threading.Lock()

    def deal_then_ask():
        status, answer = room.ask("POST", "/cards", {})
        if status != 201:
            return ("refused", status, answer)
        serial = answer.get("serial", "")
        shown, body = room.ask("GET", f"/printed/{serial}")
        if shown == 200 or "cells" in body:
            fail(f"the dealt card {serial} was shown by its serial: {shown} {body}")
        if shown != 403 or body.get("dealt") is not True:
            fail(f"/printed/{serial} of a dealt card: {shown} {body}")
        with counting:
            claim = claims[0] < RACED_CLAIMS
            claims[0] += 1
        if claim:
            claimed, verdict = room.ask("POST", "/claims", {"serial": serial, "code": CODE})
            if claimed == 200 or "verdict" in verdict:
                fail(f"the dealt card {serial} was claimed by its serial: {claimed} {verdict}")
        return ("dealt", serial, answer)

    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        for kind, *rest in pool.map(lambda _: deal_then_ask(), range(DEALS)):
            (dealt if kind == "dealt" else refused).append(rest)
    return dealt, refused


def main():
    caller_driver.configure(WORK)
    os.mkdir(os.path.join(WORK, "cards"))
    for name, serial, code in [("a.txt", "0017", CODE), ("b.txt", "0018", None)]:
        with open(os.path.join(WORK, "cards", name), "w", newline="") as f:
            f.write(card_text(serial, code))
    port = free_port()
    args = ["--typed", "--cards", "cards", "--serve", f"127.0.0.1:{port}",
            "--max-dealt", str(MOST_DEALT), "--cards-per-phone", "1000", "game.txt"]
    caller = caller_driver.Caller(CALLER, args, "caller.log", showing_only=True)
    try:
        url = f"http://127.0.0.1:{port}/"
        wait_for("the join address", lambda: caller.shown("Join address") == url)
        room = Room(port)
        wait_for("the room serving the game", lambda: room.ask("GET", "/printed/0018")[0] == 200)

        dealt, refused = race(room)
        serials = [serial for serial, _ in dealt]
        if len(serials) != MOST_DEALT or len(set(serials)) != MOST_DEALT:
            fail(f"{len(serials)} cards dealt ({len(set(serials))} serials), not {MOST_DEALT}")
        if not all(DEALT.fullmatch(serial) for serial in serials):
            fail(f"dealt serials not drawn from the codes' alphabet: {serials[:5]}")
        full = f"All {MOST_DEALT} cards of this game are dealt."
        if [status for status, _ in refused] != [429] * (DEALS - MOST_DEALT) or any(
                answer.get("error") != full for _, answer in refused):
            fail(f"deals past --max-dealt: {refused}")
        # Its own link still opens a dealt card.
        token = dealt[0][1]["token"]
        status, card = room.ask("GET", f"/cards/{token}")
        if status != 200 or card.get("serial") != serials[0]:
            fail(f"/cards/TOKEN of a dealt card: {status} {card}")
        with open(os.path.join(WORK, "game.txt"), newline="") as f:
            text = f.read()
        if sorted(re.findall(r"^# dealt (\S+) at 0\r$", text, re.M)) != sorted(serials):
            fail("the game file's dealt lines are not the cards dealt")
        if "# claim" in text:
            fail("a claim refused for its card was put in the game file")

        # The claim code of a printed card.
        count = 0
        for ball in [1, 16, 31, 46, 61]:
            caller.enter("Ball", str(ball))
            count += 1
            wait_for(f"ball {ball} called",
                     lambda: caller.shown("Count") == f"ball {count} of 75")
        status, answer = room.ask("POST", "/claims", {"serial": "0017"})
        if status != 403 or answer.get("error") != "this card is claimed with the code printed on it":
            fail(f"a claim without its code: {status} {answer}")
        status, answer = room.ask("POST", "/claims", {"serial": "0018", "code": CODE})
        if status != 403 or answer.get("error") != "claim this card in the hall":
            fail(f"a claim of a card without a code: {status} {answer}")
        status, answer = room.ask("POST", "/claims", {"serial": "0017", "code": CODE.lower()})
        if status != 200 or answer.get("verdict") != "bingo":
            fail(f"a claim with its code: {status} {answer}")
        claimed = "0017: bingo at ball 5 (O 61) \u2014 from a phone"
        wait_for("the claim in the caller's list", lambda: caller.rows("Claims") == [claimed])
        with open(os.path.join(WORK, "game.txt")) as f:
            claims = [line for line in f.read().splitlines() if line.startswith("# claim")]
        if claims != ["# claim 0017 at 5 bingo from phone"]:
            fail(f"the game file's claims: {claims}")
    finally:
        caller.close()
    print("PASS")


main()
