"""A fake tallumo-caller for the room's tests: starts tallumo-room on one end
of a socket pair, tells it a game, and answers its questions from a few
cards of its own, judging claims as the caller does."""

import hashlib
import json
import os
import queue
import resource
import socket
import subprocess
import tempfile
import threading
import unittest

LETTERS = "BINGO"
# The claim codes printed on the fake caller's cards.
CODES = {"0017": "K7Q2PX", "0042": "M3N4P5"}


def code_digest(code):
    """As the game core's ClaimCodeDigest: SHA-256 of the code, in hex."""
    return hashlib.sha256(code.strip().upper().encode()).hexdigest()


def ball_name(ball, kind=75):
    if kind != 75:
        return str(ball)
    return f"{LETTERS[(ball - 1) // 15]} {ball}"


def rows_masks(size=5):
    """The line pattern: every row, column and both diagonals, [col, row]."""
    masks = [[[c, r] for c in range(size)] for r in range(size)]
    masks += [[[c, r] for r in range(size)] for c in range(size)]
    masks.append([[i, i] for i in range(size)])
    masks.append([[i, size - 1 - i] for i in range(size)])
    return masks


def card_cells(first):
    """A 5 x 5 card of the 75-ball kind, FREE in the middle: column c holds
    numbers of its letter, starting from `first` (0 to 10)."""
    cells = []
    for r in range(5):
        row = []
        for c in range(5):
            row.append(0 if (r == 2 and c == 2) else c * 15 + 1 + first + r)
        cells.append(row)
    return cells


class FakeCaller:
    def __init__(self, room, state, listen="127.0.0.1:0", kind=75, draw="typed",
                 commitment=None, cards=None, extra_args=(), open_files=None, codes=None,
                 tells_cards=True, extra_env=None):
        self.kind = kind
        self.draw = draw
        self.commitment = commitment
        self.cards = dict(cards or {"0017": card_cells(0), "0042": card_cells(5)})
        self.codes = dict(CODES if codes is None else codes)
        self.tells_cards = tells_cards  # the "in-play" lines after the game's
        self.checks_by = True           # refuses what a question's "by" may not ask
        self.calls = []
        self.masks = rows_masks()
        self.next_id = 1
        self.number = 1           # the game's number in the night
        self.game_id = None       # told in the game message when set
        self.dealt = 0
        self.events = []          # every event sent, to send again
        self.questions = queue.Queue()
        self.errors = queue.Queue()
        self.players = queue.Queue()  # each count the room told
        self.refused = queue.Queue()  # each refused-claims count the room told
        self.answering = True
        self.output = ""
        ours, theirs = socket.socketpair()

        def limit():
            if open_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))
        self.link = ours
        # A careless caller's open file, leaked to the room on purpose: the
        # room closes it before it opens anything.
        self.leaked_file = tempfile.NamedTemporaryFile(prefix="leaked-to-the-room-")
        self.leaked = os.path.realpath(self.leaked_file.name)
        leaked = os.dup(self.leaked_file.fileno())
        self.process = subprocess.Popen(
            [room, "--link-fd", str(theirs.fileno()), "--state", state, "--listen", listen,
             *extra_args],
            pass_fds=[theirs.fileno(), leaked], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, preexec_fn=limit, env=dict(os.environ, **(extra_env or {})))
        theirs.close()
        os.close(leaked)
        self.reader = self.link.makefile("r", encoding="utf-8")
        first = self.reader.readline()
        if not first:
            raise RuntimeError("the room ended: " + self.process.stderr.read())
        listening = json.loads(first)
        assert listening["type"] == "listening", listening
        self.port = listening["port"]
        self.thread = threading.Thread(target=self._answer, daemon=True)
        self.thread.start()

    # What the caller tells.
    def send(self, message):
        self.link.sendall((json.dumps(message) + "\n").encode())

    def send_at_once(self, messages):
        """Many messages in one write, as a caller telling its journal does."""
        self.link.sendall("".join(json.dumps(m) + "\n" for m in messages).encode())

    def game_message(self):
        game = {"type": "game", "kind": self.kind, "draw": self.draw, "size": 5}
        if self.commitment:
            game["commitment"] = self.commitment
        if self.game_id:
            game["game"] = {"number": self.number, "id": self.game_id}
        return game

    def in_play_lines(self, per_line=1000):
        """The printed cards in play (not dealt ones), as the caller tells them."""
        printed = [name for name in self.cards if not name.startswith("r")]
        cards = []
        for name in printed:
            card = {"serial": name}
            if name in self.codes:
                card["code"] = code_digest(self.codes[name])
            cards.append(card)
        lines = [cards[i:i + per_line] for i in range(0, len(cards), per_line)] or [[]]
        return [{"type": "in-play", "cards": line, "last": i == len(lines) - 1}
                for i, line in enumerate(lines)]

    def start(self):
        self.send(self.game_message())
        if self.tells_cards:
            self.send_at_once(self.in_play_lines())
        self.event({"type": "stage", "stage": 0, "pattern": "line", "masks": self.masks})

    def next_game(self, game_id, commitment=None):
        """Starts the night's next game, as the caller's Next game does: its
        ids above the last game's, no call yet, the cards dealt in the last
        game out of play (the serials of the night go on)."""
        self.number += 1
        self.game_id = game_id
        self.commitment = commitment
        self.draw = "random" if commitment else "typed"
        self.next_id = (self.number - 1) * 1000000000 + 1
        self.calls = []
        self.events = []
        self.cards = {name: cells for name, cells in self.cards.items()
                      if not name.startswith("r")}
        self.start()

    def event(self, message):
        message = dict(message, id=self.next_id)
        self.next_id += 1
        self.events.append(message)
        self.send(message)
        return message["id"]

    def call(self, ball):
        self.calls.append(ball)
        return self.event({"type": "call", "ball": ball})

    def undo(self):
        return self.event({"type": "undo", "ball": self.calls.pop()})

    def end(self, seed=None):
        return self.event({"type": "end", "seed": seed})

    def resend(self, other):
        """Tells a new room the game so far, with the same ids."""
        other.send(self.game_message())
        if other.tells_cards:
            other.send_at_once(self.in_play_lines())
        for message in self.events:
            other.send(message)

    # The caller's answers.
    def _answer(self):
        for line in self.reader:
            message = json.loads(line)
            if message["type"] == "error":
                self.errors.put(message["text"])
                continue
            if message["type"] == "players":
                self.players.put(message["count"])
                continue
            if message["type"] == "refused-claims":
                self.refused.put(message["count"])
                continue
            self.questions.put(message)
            if not self.answering:
                continue
            self.send(dict(self.answer(message), type="answer", q=message["q"]))

    def find(self, serial):
        for name in self.cards:
            if name.lstrip("0") == serial.lstrip("0"):
                return name
        return None

    def answer(self, question):
        if question["type"] == "deal":
            self.dealt += 1
            serial = f"r{self.dealt:04d}"
            self.cards[serial] = card_cells(self.dealt % 11)
            return {"serial": serial, "cells": self.cards[serial]}
        name = self.find(question["serial"])
        dealt = name is not None and name.startswith("r")
        if self.checks_by and dealt and question.get("by") in ("serial", "code"):
            if question["type"] == "card":
                return {"error": "a card dealt to a phone opens by its own link only",
                        "dealt": True}
            return {"error": "a card dealt to a phone is claimed from that phone",
                    "reason": "not-yours"}
        if question["type"] == "card":
            return {"serial": name, "cells": self.cards[name]} if name else {"cells": None}
        if not name:
            return {"serial": question["serial"], "verdict": "not-in-play",
                    "text": f"{question['serial']}: not in play"}
        return dict(self.verdict(self.cards[name]), serial=name)

    def won_at(self, cells, calls):
        """The number of the call at which the card first covered a mask."""
        for count in range(len(calls) + 1):
            called = set(calls[:count])
            for mask in self.masks:
                if all(cells[r][c] == 0 or cells[r][c] in called for c, r in mask):
                    return count
        return None

    def verdict(self, cells):
        won = self.won_at(cells, self.calls)
        if won is not None and won == len(self.calls) and won > 0:
            return {"verdict": "bingo",
                    "text": f"bingo at ball {won} ({ball_name(self.calls[-1], self.kind)})"}
        if won is not None and won > 0:
            return {"verdict": "late", "text": f"bingo, but it had won at ball {won}"}
        called = set(self.calls)
        needs = min(([cells[r][c] for c, r in mask if cells[r][c] and cells[r][c] not in called]
                     for mask in self.masks), key=len)
        return {"verdict": "not-yet",
                "text": "not yet \u2014 needs " + ", ".join(str(n) for n in sorted(needs))}

    def close(self):
        """Closes the link, as a caller that ends or dies does."""
        self.link.shutdown(socket.SHUT_RDWR)
        self.link.close()

    def wait(self, timeout=10):
        return self.process.wait(timeout=timeout)

    def kill(self):
        """Ends the room; gives what it wrote on standard error, and keeps
        in `output` all it wrote."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        errors = self.process.stderr.read() if not self.process.stderr.closed else ""
        if not self.process.stdout.closed:
            self.output += self.process.stdout.read()
        self.output += errors
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()
        self.leaked_file.close()
        try:
            self.link.close()
        except OSError:
            pass
        return errors


class RoomTestCase(unittest.TestCase):
    """A test's rooms, each on a fake caller, sharing one state folder in a
    folder of the test's own; a room's sanitizer report fails the test."""

    program = None  # tallumo-room, set before the tests run

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.dir.name, "state")
        self.callers = []

    def tearDown(self):
        for caller in self.callers:
            errors = caller.kill()
            self.assertNotRegex(errors, "Sanitizer|runtime error")
        self.dir.cleanup()

    def room(self, **options):
        caller = FakeCaller(self.program, self.state, **options)
        self.callers.append(caller)
        return caller
