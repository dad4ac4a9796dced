#!/usr/bin/python3
"""The room and the caller killed with SIGKILL during a game, end to end:
the real tallumo-caller with --serve on 127.0.0.1, driven through AT-SPI,
and players' event streams that come back by Last-Event-ID as a page does.

    caller_kill_e2e_test.py WORK CALLER CHECK MAKE

The room is killed at 20 random moments: during a call, a deal, a claim, or
the pages' reconnect to a room just started again. Each time the caller
starts it again and goes on; every stream resumes with no call lost or
doubled, every token dealt still opens its card, and the caller's window and
game file hold every call. Then the caller itself is killed and resumed from
its game file, and the streams resume once more. TALLUMO_KILL_SEED replays a
run; the seed is printed.

Each kill lands at a point of its action chosen at random and waited for:
a ball typed, shown on the caller, or on a stream; a request sent, carried
out by the caller, or answered. Every wait looks at its condition again as
things change, within a bound; none sleeps for a set time. The one wait on
the clock is the caller's own rule: a room is let run STEADY before it is
killed, except during a reconnect, so that the caller starts the next one
at once rather than after a growing back-off.
"""
import json
import os
import random
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import (Caller, children, fail, free_port, gone, printed_code,  # noqa: E402
                           wait_for)

WORK, CALLER, CHECK, MAKE = map(os.path.abspath, sys.argv[1:5])
KILLS = 20
# The caller backs off a room that dies sooner than this after its start:
# a kill is let land sooner only during a reconnect.
STEADY = 2.0
# The points of each moment at which the room is killed, one at random.
POINTS = {"call": ["typed", "shown", "on a stream"],
          "deal": ["sent", "carried out", "answered"],
          "claim": ["sent", "carried out", "answered"],
          "reconnect": ["one stream back", "every stream back"]}
FAST = 0.05  # the longest wait between two looks at the streams


class Rooms:
    """Counts the rooms that have come up listening, for the streams that
    wait for the next one."""

    def __init__(self):
        self.changed = threading.Condition()
        self.up = 0
        self.stopping = False

    def one_more_up(self):
        with self.changed:
            self.up += 1
            self.changed.notify_all()

    def wait_past(self, seen):
        with self.changed:
            self.changed.wait_for(lambda: self.up > seen or self.stopping)

    def stop(self):
        with self.changed:
            self.stopping = True
            self.changed.notify_all()


class Stream(threading.Thread):
    """A player's event stream, as a page's EventSource follows it: back
    with Last-Event-ID whenever it is cut, at once, or once the next room
    is up when this one refuses it. It keeps the calls it has been told and
    anything that breaks the story: an id seen twice or out of order, a
    call already called, an undo of another ball, a wrong count."""

    def __init__(self, port, path, rooms):
        super().__init__(daemon=True)
        self.port, self.path, self.rooms = port, path, rooms
        self.lock = threading.Lock()
        self.calls = None
        self.last_id = None
        self.connects = 0
        self.problems = []

    def snapshot(self):
        with self.lock:
            return (None if self.calls is None else list(self.calls)), self.connects

    def run(self):
        while not self.rooms.stopping:
            up = self.rooms.up
            if not self._follow():
                self.rooms.wait_past(up)

    def _follow(self):
        """Follows the stream until it is cut; false when the room gave
        none."""
        streaming = False
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=30) as sock:
                with self.lock:
                    last = self.last_id
                extra = f"Last-Event-ID: {last}\r\n" if last is not None else ""
                sock.sendall(f"GET {self.path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{extra}\r\n"
                             .encode())
                buffer = b""
                while b"\r\n\r\n" not in buffer:
                    buffer += self._recv(sock)
                head, buffer = buffer.split(b"\r\n\r\n", 1)
                if b" 200 " not in head.split(b"\r\n")[0] + b" ":
                    return False
                streaming = True
                with self.lock:
                    self.connects += 1
                while not self.rooms.stopping:
                    while b"\n\n" not in buffer:
                        buffer += self._recv(sock)
                    block, buffer = buffer.split(b"\n\n", 1)
                    self._take(block.decode())
        except (OSError, EOFError, ValueError):
            pass
        return streaming

    @staticmethod
    def _recv(sock):
        data = sock.recv(65536)
        if not data:
            raise EOFError
        return data

    def _take(self, block):
        fields = {}
        for line in block.split("\n"):
            if line and not line.startswith(":"):
                name, _, value = line.partition(": ")
                fields[name] = value
        if "event" not in fields or "id" not in fields:
            return  # a ping, a retry, a card's own verdicts
        event_id, kind, data = int(fields["id"]), fields["event"], json.loads(fields["data"])
        with self.lock:
            self._apply(event_id, kind, data)

    def _apply(self, event_id, kind, data):
        if kind == "state":
            if self.calls is None:
                self.calls, self.last_id = list(data["calls"]), event_id
            elif (event_id, data["calls"]) != (self.last_id, self.calls):
                self.problems.append(f"a state {event_id} {data['calls']} after {self.last_id} "
                                     f"{self.calls}")
            return
        if self.calls is None:
            self.problems.append(f"{kind} {event_id} before the state")
            return
        if event_id <= self.last_id:
            self.problems.append(f"{kind} {event_id} again, after {self.last_id}")
            return
        self.last_id = event_id
        if kind == "call":
            if data["ball"] in self.calls or data["count"] != len(self.calls) + 1:
                self.problems.append(f"call {event_id} {data} after {self.calls}")
            self.calls.append(data["ball"])
        elif kind == "undo":
            if not self.calls or self.calls[-1] != data["ball"] or data["count"] != len(self.calls) - 1:
                self.problems.append(f"undo {event_id} {data} after {self.calls}")
            else:
                self.calls.pop()


def send_request(port, method, path, body=None):
    """The request sent; its connection, to read the answer from."""
    data = b"" if body is None else json.dumps(body).encode()
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    sock.sendall(f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 f"Content-Type: application/json\r\nContent-Length: {len(data)}\r\n\r\n"
                 .encode() + data)
    return sock


def read_answer(sock):
    """(status, parsed body); None when the room went away first."""
    with sock:
        try:
            buffer = b""
            while b"\r\n\r\n" not in buffer:
                buffer += Stream._recv(sock)
            head, body = buffer.split(b"\r\n\r\n", 1)
            lines = head.decode().split("\r\n")
            fields = dict(line.lower().split(": ", 1) for line in lines[1:])
            while len(body) < int(fields.get("content-length", 0)):
                body += Stream._recv(sock)
            return int(lines[0].split()[1]), json.loads(body)
        except (OSError, EOFError, ValueError):
            return None


def request(port, method, path, body=None):
    return read_answer(send_request(port, method, path, body))


class Night:
    def __init__(self, port, seed):
        self.port = port
        self.rng = random.Random(seed)
        self.balls = self.rng.sample(range(1, 76), 75)
        self.calls = []
        self.tokens = {}  # token: serial
        # Printed card 0001, claimed as its holder does: with the code on it.
        self.printed = {"serial": "0001",
                        "code": printed_code(os.path.join(WORK, "cards", "card-0001.txt"))}
        self.args = ["--typed", "--cards", "cards", "--serve", f"127.0.0.1:{port}",
                     "--deal-during-game", "game.txt"]
        self.caller = None
        self.rooms = Rooms()
        self.streams = []
        self.room_since = time.monotonic()

    def start_caller(self, log):
        self.caller = Caller(CALLER, self.args, log, showing_only=True)
        url = f"http://127.0.0.1:{self.port}/"
        wait_for("the join address", lambda: self.caller.shown("Join address") == url)
        self.room_since = time.monotonic()
        self.rooms.one_more_up()

    def call(self):
        ball = self.balls[len(self.calls)]
        self.caller.enter("Ball", str(ball))
        self.calls.append(ball)
        return ball

    def caller_shows_every_call(self):
        count = f"ball {len(self.calls)} of 75"
        wait_for(f"the caller at {count}", lambda: self.caller.shown("Count") == count)

    def streams_hold_every_call(self, what):
        def caught_up():
            seen = [stream.snapshot()[0] for stream in self.streams]
            return all(calls == self.calls for calls in seen) or (None, seen)
        wait_for(f"every stream with {self.calls} ({what})",
                 lambda: caught_up() is True, quiet=FAST)

    def deal(self):
        self.keep_token(request(self.port, "POST", "/cards"))

    def keep_token(self, answer):
        if answer and answer[0] == 201:
            self.tokens[answer[1]["token"]] = answer[1]["serial"]

    def dealt(self):
        with open(os.path.join(WORK, "game.txt"), errors="replace") as f:
            return f.read().count("# dealt ")

    def every_token_opens_its_card(self):
        for token, serial in self.tokens.items():
            answer = request(self.port, "GET", "/cards/" + token)
            if not answer or answer[0] != 200 or answer[1]["serial"] != serial:
                fail(f"the dealt card {serial} by its token: {answer!r}")

    def follow(self, path):
        stream = Stream(self.port, path, self.rooms)
        stream.start()
        self.streams.append(stream)
        wait_for(f"{path} followed", lambda: stream.snapshot()[0] is not None, quiet=FAST)

    def kill_room(self, moment):
        """Kills the room at a point of `moment` chosen at random; the
        point."""
        room = self.caller.room()
        wait_for("the room up for as long as the caller calls steady",
                 lambda: time.monotonic() - self.room_since >= STEADY, quiet=FAST)
        point = self.rng.choice(POINTS[moment])
        answer = None
        if moment == "call":
            ball = self.call()
            if point == "shown":
                self.caller_shows_every_call()
            elif point == "on a stream":
                wait_for(f"ball {ball} on a stream", lambda: any(
                    ball in (stream.snapshot()[0] or []) for stream in self.streams), quiet=FAST)
        elif moment in ("deal", "claim"):
            if moment == "deal":
                before = self.dealt()
                answer = send_request(self.port, "POST", "/cards")
            else:
                before = len(self.caller.rows("Claims"))
                body = self.rng.choice([self.printed, {"token": next(iter(self.tokens))}])
                answer = send_request(self.port, "POST", "/claims", body)
            if point == "carried out":
                done = self.dealt if moment == "deal" else lambda: len(self.caller.rows("Claims"))
                wait_for(f"the {moment} carried out by the caller", lambda: done() > before,
                         quiet=FAST)
            elif point == "answered":
                answer = read_answer(answer)
        elif moment == "reconnect":
            connects = [stream.snapshot()[1] for stream in self.streams]
            os.kill(room, signal.SIGKILL)
            room = self.new_room(room)
            enough = any if point == "one stream back" else all
            wait_for(f"{point} in the new room", lambda: enough(
                stream.snapshot()[1] > seen for stream, seen in zip(self.streams, connects)),
                quiet=FAST)
        os.kill(room, signal.SIGKILL)
        if isinstance(answer, socket.socket):
            answer = read_answer(answer)
        if moment == "deal":
            self.keep_token(answer)
        elif moment == "claim" and answer and answer[0] != 200:
            fail(f"a claim answered before the kill: {answer!r}")
        self.new_room(room)
        return point

    def new_room(self, killed):
        wait_for("the room killed", lambda: gone(killed), quiet=FAST)
        rooms = wait_for("a new room", lambda: [p for p in children(self.caller.process.pid)
                                                if p != killed], quiet=FAST)
        self.room_since = time.monotonic()
        wait_for("the new room listening", self.listening, quiet=FAST)
        self.rooms.one_more_up()
        return rooms[0]

    def listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=30).close()
            return True
        except OSError:
            return False

    def check_streams(self):
        for stream in self.streams:
            with stream.lock:
                if stream.problems:
                    fail(f"{stream.path}: {stream.problems}")


def main():
    caller_driver.configure(WORK)
    seed = int(os.environ.get("TALLUMO_KILL_SEED", random.SystemRandom().randrange(1 << 32)))
    print(f"TALLUMO_KILL_SEED={seed}", flush=True)
    subprocess.run([MAKE, "--count", "3", "--seed", "7", "cards"], cwd=WORK, check=True,
                   stdout=subprocess.DEVNULL)
    night = Night(free_port(), seed)
    night.start_caller("caller.log")
    night.follow("/events")
    night.deal()
    token = next(iter(night.tokens))
    night.follow(f"/cards/{token}/events")
    for _ in range(3):
        night.call()
    night.caller_shows_every_call()
    night.streams_hold_every_call("before any kill")

    moments = ["call", "deal", "claim", "reconnect"] * (KILLS // 4)
    night.rng.shuffle(moments)
    for number, moment in enumerate(moments, 1):
        began = time.monotonic()
        point = night.kill_room(moment)
        print(f"kill {number}, during a {moment}, {point}: a new room up in "
              f"{time.monotonic() - began:.2f} s", flush=True)
        night.call()
        night.caller_shows_every_call()
        night.streams_hold_every_call(f"after kill {number}, during a {moment}")
        night.every_token_opens_its_card()
        night.check_streams()
        if night.rng.random() < 0.3:
            night.follow("/events")  # a phone that joins late

    # The caller killed: its room ends with it; resumed, the streams go on.
    room = night.caller.room()
    night.caller.kill()
    wait_for("the room's end with the caller", lambda: gone(room), quiet=FAST)
    night.start_caller("caller-resumed.log")
    night.call()
    night.caller_shows_every_call()
    night.streams_hold_every_call("after the caller was resumed")
    night.every_token_opens_its_card()
    night.check_streams()
    night.follow("/events")
    night.streams_hold_every_call("a phone that joins after it all")
    night.rooms.stop()
    night.caller.close()

    listed = subprocess.run([CALLER, "--calls", os.path.join(WORK, "game.txt")],
                            capture_output=True, text=True, timeout=30)
    held = [int(ball) for ball in listed.stdout.replace(",", " ").split()]
    if held != night.calls:
        fail(f"the game file holds {held}, not {night.calls}")
    print(f"PASS: {KILLS} kills of the room, one of the caller; {len(night.calls)} calls, "
          f"{len(night.tokens)} cards dealt, {len(night.streams)} streams")


main()
