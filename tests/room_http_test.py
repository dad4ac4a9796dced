"""tallumo-room over HTTP on 127.0.0.1, with a fake caller on the link:
every route and its statuses, the event streams and Last-Event-ID, the
tokens after a restart, the limits, and the room's end with the link.
    room_http_test.py TALLUMO_ROOM"""

import http.client
import json
import os
import resource
import secrets
import select
import socket
import subprocess
import sys
import threading
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from room_fake_caller import RoomTestCase, card_cells  # noqa: E402


class EventStream:
    """A raw SSE client: the events as (id, type, data), read as they come;
    from 127.0.0.1, or from the address `source`."""

    def __init__(self, port, path="/events", last_id=None, source="127.0.0.1"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0))
        extra = f"Last-Event-ID: {last_id}\r\n" if last_id is not None else ""
        self.sock.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{extra}\r\n".encode())
        self.buffer = b""
        self.games = []  # the game of each event but a state, in order
        head = self._until(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1])
        self.head = head.decode()

    def _until(self, end):
        while end not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("stream closed")
            self.buffer += data
        piece, self.buffer = self.buffer.split(end, 1)
        return piece

    def next(self):
        while True:
            block = self._until(b"\n\n").decode()
            fields = {}
            for line in block.split("\n"):
                if line.startswith(":") or not line:
                    continue
                name, _, value = line.partition(": ")
                fields[name] = value
            if "event" in fields:
                data = json.loads(fields["data"])
                # Every event carries its game; kept here, the rest compared.
                if fields["event"] != "state":
                    self.games.append(data.pop("game", None))
                return fields.get("id"), fields["event"], data

    def close(self):
        self.sock.close()


def get(path, extra="", version="1.1", method="GET"):
    return f"{method} {path} HTTP/{version}\r\nHost: 127.0.0.1\r\n{extra}\r\n".encode()


def post(path, body, content_type="application/json"):
    body = body.encode() if isinstance(body, str) else body
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode() + body


def request_bytes(method, path, host="127.0.0.1", headers=(), body=b""):
    """A request as a browser or a script may send it: HOST its Host (None
    for none), HEADERS more (name, value) pairs."""
    lines = [f"{method} {path} HTTP/1.1"]
    if host is not None:
        lines.append(f"Host: {host}")
    lines += [f"{name}: {value}" for name, value in headers]
    if body or method == "POST":
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


class RawConnection:
    """A socket that sends bytes as they are and reads answers one by one;
    from 127.0.0.1, or from the address `source`."""

    def __init__(self, port, timeout=10, source="127.0.0.1"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                             source_address=(source, 0))
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)
        return self

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("closed")
        self.buffer += data

    def answer(self, head_only=False):
        """(status line, headers, body) of the next answer."""
        while b"\r\n\r\n" not in self.buffer:
            self._fill()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = 0 if head_only else int(headers.get("content-length", "0"))
        while len(self.buffer) < length:
            self._fill()
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return lines[0], headers, body

    def closed(self):
        """Waits for the room to close the connection: True when it did."""
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
                self.buffer += data
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


def room_side_state(room_port, client_port):
    """The TCP state of the room's end of a connection to 127.0.0.1, as
    /proc/net/tcp writes it ("01" established); None once it is gone."""
    with open("/proc/net/tcp") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if (int(local.split(":")[1], 16) == room_port and
                    int(remote.split(":")[1], 16) == client_port):
                return state
    return None


CLAIM_17 = '{"serial":"17","code":"K7Q2PX"}'


def status_of(line):
    return int(line.split(" ")[1])


class RoomTest(RoomTestCase):
    def setUp(self):
        super().setUp()
        self.caller = self.room()

    def request(self, method, path, body=None, headers=None, port=None):
        connection = http.client.HTTPConnection("127.0.0.1", port or self.caller.port, timeout=10)
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
            headers = dict(headers or {}, **{"Content-Type": "application/json"})
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        if response.getheader("Content-Type", "").startswith("application/json"):
            return response.status, json.loads(data)
        return response.status, data

    def claim(self, **body):
        return self.request("POST", "/claims", body)

    def deal(self):
        status, card = self.request("POST", "/cards", {})
        self.assertEqual(status, 201, card)
        return card

    def test_pages_and_unknown_routes(self):
        for path, kind in [("/", "text/html"), ("/board", "text/html"), ("/room.js", "text/javascript"),
                           ("/fair.js", "text/javascript"), ("/keep.js", "text/javascript"),
                           ("/alerts.js", "text/javascript"), ("/room.css", "text/css"),
                           ("/join.svg", "image/svg+xml")]:
            connection = http.client.HTTPConnection("127.0.0.1", self.caller.port, timeout=10)
            connection.request("GET", path)
            response = connection.getresponse()
            response.read()
            self.assertEqual(response.status, 200, path)
            self.assertTrue(response.getheader("Content-Type").startswith(kind), path)
        status, svg = self.request("GET", "/join.svg")
        self.assertIn(b"<svg", svg)
        for method, path, expected in [("GET", "/nothing", 404), ("POST", "/", 405),
                                       ("GET", "/cards", 405), ("GET", "/claims", 405),
                                       ("DELETE", "/events", 405)]:
            status, body = self.request(method, path, {} if method == "POST" else None)
            self.assertEqual(status, expected, path)
            self.assertIn("error", body)

    def test_before_the_game_starts_the_card_routes_wait(self):
        for method, path in [("POST", "/cards"), ("GET", "/printed/17")]:
            status, body = self.request(method, path, {} if method == "POST" else None)
            self.assertEqual(status, 503, path)
            self.assertIn("error", body)

    def test_printed_cards_by_serial(self):
        self.caller.start()
        status, card = self.request("GET", "/printed/17")
        self.assertEqual((status, card["serial"]), (200, "0017"))
        self.assertEqual(card["cells"][2][2], 0)
        for path in ["/printed/99", "/printed/a%20b", "/printed/" + "9" * 40]:
            status, body = self.request("GET", path)
            self.assertEqual(status, 404, path)
            self.assertIn("error", body)

    def test_a_dealt_card_by_its_token_only(self):
        self.caller.start()
        card = self.deal()
        self.assertRegex(card["token"], "^[0-9a-f]{32}$")
        status, again = self.request("GET", "/cards/" + card["token"])
        self.assertEqual((status, again["cells"]), (200, card["cells"]))
        wrong = ("0" if card["token"][0] != "0" else "1") + card["token"][1:]
        for path in ["/cards/" + wrong, "/cards/" + card["serial"], "/cards/x",
                     "/cards/" + wrong + "/events"]:
            self.assertEqual(self.request("GET", path)[0], 404, path)
        # Its serial shows and claims nothing: the token alone does. The
        # answer says it was dealt, so the page can send the player to it.
        status, body = self.request("GET", "/printed/" + card["serial"])
        self.assertEqual(status, 403)
        self.assertIs(body["dealt"], True)
        self.assertNotIn("cells", body)
        self.assertNotIn(card["token"], json.dumps(body))
        # A serial no phone was dealt is not told so.
        status, body = self.request("GET", "/printed/99")
        self.assertNotIn("dealt", body)
        self.assertEqual(self.claim(serial=card["serial"])[0], 403)

    def test_claims_one_a_card_at_each_ball(self):
        self.caller.start()
        for ball in [1, 2, 3, 4]:
            self.caller.call(ball)
        status, verdict = self.claim(serial="17", code="K7Q2PX")
        self.assertEqual((status, verdict["text"]), (200, "not yet \u2014 needs 5"))
        status, verdict = self.claim(serial="0017", code="k7q2px")
        self.assertEqual((status, verdict["text"]), (200, "already claimed at this ball"))
        self.caller.call(5)
        status, verdict = self.claim(serial="17", code="K7Q2PX")
        self.assertEqual((verdict["verdict"], verdict["text"]), ("bingo", "bingo at ball 5 (B 5)"))
        self.caller.call(6)
        self.assertEqual(self.claim(serial="17", code="K7Q2PX")[1]["text"], "bingo, but it had won at ball 5")
        status, body = self.claim(serial="99")
        self.assertEqual(status, 404)
        self.assertIn("not in play", body["error"])
        card = self.deal()
        self.assertEqual(self.claim(token=card["token"])[0], 200)
        self.assertEqual(self.claim(token="0" * 32)[0], 404)

    def test_bad_claims_are_refused(self):
        self.caller.start()
        for body, headers, expected in [
                ('{"serial":"17"}', {"Content-Type": "text/plain"}, 415),
                ("{", {"Content-Type": "application/json"}, 400),
                ('{"serial": 17}', {"Content-Type": "application/json"}, 400),
                ('["17"]', {"Content-Type": "application/json"}, 400),
                ('{"serial":"' + "1" * 5000 + '"}', {"Content-Type": "application/json"}, 413)]:
            status, answer = self.request("POST", "/claims", body, headers)
            self.assertEqual(status, expected, body[:40])
            self.assertIn("error", answer)
        status, answer = self.request("GET", "/", headers={"X-Long": "x" * 9000})
        self.assertEqual(status, 431)

    def test_a_question_unanswered_is_a_timeout(self):
        self.caller.start()
        self.caller.answering = False
        status, body = self.claim(serial="17", code="K7Q2PX")
        self.assertEqual(status, 504)
        self.assertIn("error", body)

    def test_streams_start_with_the_state_and_resume_after_an_id(self):
        self.caller.start()
        self.caller.call(7)
        self.caller.call(23)
        fresh = EventStream(self.caller.port)
        self.assertEqual(fresh.status, 200)
        self.assertIn("text/event-stream", fresh.head)
        event_id, kind, state = fresh.next()
        self.assertEqual((event_id, kind, state["calls"]), ("3", "state", [7, 23]))
        self.assertEqual(state["stage"]["pattern"], "line")
        # A client back from a drop, with the id it saw last.
        back = EventStream(self.caller.port, last_id=1)
        self.assertEqual([back.next()[:2], back.next()[:2]], [("2", "call"), ("3", "call")])
        undo = self.caller.undo()
        self.caller.call(40)
        self.caller.event({"type": "winners", "stage": 0,
                           "winners": [{"serial": "0017", "call": 2, "ball": 40}]})
        for stream in (fresh, back):
            self.assertEqual(stream.next(), (str(undo), "undo", {"ball": 23, "count": 1}))
            self.assertEqual(stream.next(), (str(undo + 1), "call", {"ball": 40, "count": 2}))
            self.assertEqual(stream.next()[1:], ("winners", {"stage": 0, "winners": [
                {"serial": "0017", "call": 2, "ball": 40}]}))
        ahead = EventStream(self.caller.port, last_id=undo + 2)
        end = self.caller.end()
        self.assertEqual(ahead.next(), (str(end), "end", {"seed": None}))
        for stream in (fresh, back, ahead):
            stream.close()

    def test_a_cards_stream_adds_its_verdicts(self):
        self.caller.start()
        card = self.deal()
        stream = EventStream(self.caller.port, "/cards/" + card["token"] + "/events")
        self.assertEqual(stream.next()[1], "state")
        self.assertEqual(stream.next()[1:], ("verdicts", {"verdicts": []}))
        self.claim(token=card["token"])
        kind, verdict = stream.next()[1:]
        self.assertEqual((kind, verdict["serial"]), ("verdict", card["serial"]))
        self.assertTrue(verdict["text"].startswith("not yet"))
        # Another phone's stream, and the game's, get no verdict of it.
        other = EventStream(self.caller.port, "/cards/" + self.deal()["token"] + "/events")
        self.assertEqual(other.next()[1], "state")
        self.assertEqual(other.next()[1:], ("verdicts", {"verdicts": []}))
        self.caller.call(9)
        self.assertEqual(other.next()[1], "call")
        stream.close()
        other.close()

    def test_streams_on_every_thread_get_each_event_once_in_order(self):
        # Streams are shared out over a few threads, one after the other:
        # twelve fresh and resumed streams, opened between calls, land on
        # each of them at different places in the log.
        self.caller.start()
        streams = []
        for ball in range(1, 7):
            self.caller.call(ball)
            streams.append((ball, EventStream(self.caller.port)))
            streams.append((ball, EventStream(self.caller.port, last_id=ball)))
        for ball in range(7, 13):
            self.caller.call(ball)
        for ball, stream in streams:
            # A stream may reach the room before the call sent just ahead
            # of it: a fresh one then starts a call earlier.
            event_id, kind, data = stream.next()
            if kind == "state":
                start = len(data["calls"]) + 1
                self.assertEqual(data["calls"], list(range(1, start)))
                self.assertLessEqual(start, ball + 1)
                event_id, kind, data = stream.next()
            else:
                start = ball  # the call after id `ball` (the stage is id 1)
            balls = [data["ball"]]
            while balls[-1] != 12:
                balls.append(stream.next()[2]["ball"])
            self.assertEqual(balls, list(range(start, 13)))
            stream.close()

    def test_a_verdict_reaches_the_cards_streams_on_every_thread(self):
        self.caller.start()
        card = self.deal()
        path = "/cards/" + card["token"] + "/events"
        streams = [EventStream(self.caller.port, path) for _ in range(6)]
        for stream in streams:
            self.assertEqual(stream.next()[1], "state")
            self.assertEqual(stream.next()[1], "verdicts")
        self.claim(token=card["token"])
        for stream in streams:
            self.assertEqual(stream.next()[1:2], ("verdict",))
            stream.close()

    def test_a_restarted_room_keeps_the_ids_and_every_token(self):
        self.caller.start()
        self.caller.call(7)
        card = self.deal()
        self.caller.close()
        self.assertEqual(self.caller.wait(), 0)
        again = self.room()
        self.caller.resend(again)
        stream = EventStream(again.port, last_id=1)
        self.assertEqual(stream.next()[:2], ("2", "call"))
        status, body = self.request("GET", "/cards/" + card["token"], port=again.port)
        self.assertEqual(status, 404 if card["serial"] not in again.cards else 200)
        again.cards[card["serial"]] = self.caller.cards[card["serial"]]
        status, body = self.request("GET", "/cards/" + card["token"], port=again.port)
        self.assertEqual((status, body["serial"]), (200, card["serial"]))
        stream.close()

    def test_a_client_back_before_the_game_is_told_again_gets_only_what_it_missed(self):
        self.caller.start()
        for ball in [7, 8, 9, 10]:
            self.caller.call(ball)
        self.caller.close()
        self.caller.wait()
        again = self.room()
        stream = EventStream(again.port, last_id=3)
        # The stream is open before the game comes; then the caller tells it.
        status, _ = self.request("GET", "/board", port=again.port)
        self.assertEqual(status, 200)
        self.caller.resend(again)
        self.assertEqual([stream.next()[:2], stream.next()[:2]], [("4", "call"), ("5", "call")])
        again.next_id = self.caller.next_id
        again.call(11)
        self.assertEqual(stream.next(), ("6", "call", {"ball": 11, "count": 5}))
        stream.close()

    def test_a_new_game_of_the_night_starts_every_stream_afresh(self):
        self.caller.game_id = "a" * 64
        self.caller.draw, self.caller.commitment = "random", "a" * 64
        self.caller.start()
        for ball in [7, 8]:
            self.caller.call(ball)
        stream = EventStream(self.caller.port)
        self.assertEqual(stream.next()[1], "state")
        self.caller.call(9)
        self.assertEqual(stream.next()[1:], ("call", {"ball": 9, "count": 3}))
        card = self.deal()
        self.assertEqual(self.claim(token=card["token"])[0], 200)
        self.caller.next_game("typed-night-2")
        base = 1000000000
        # The new game's state is the next event: empty, with its game.
        event_id, kind, state = stream.next()
        self.assertEqual((event_id, kind), (str(base), "state"))
        self.assertEqual((state["calls"], state["winners"], state["ended"], state["draw"]),
                         ([], [], False, "typed"))
        self.assertEqual(state["game"], {"number": 2, "id": "typed-night-2"})
        self.assertEqual(stream.next()[:2], (str(base + 1), "stage"))
        self.caller.call(7)  # a ball of the last game is the new game's to call
        self.assertEqual(stream.next(), (str(base + 2), "call", {"ball": 7, "count": 1}))
        # Every event carries its game: the first game's, then the second's.
        self.assertEqual(stream.games, [{"number": 1, "id": "a" * 64}] +
                         [{"number": 2, "id": "typed-night-2"}] * 2)
        # A fresh stream gets the new game alone.
        fresh = EventStream(self.caller.port)
        event_id, kind, state = fresh.next()
        self.assertEqual((event_id, kind, state["calls"]), (str(base + 2), "state", [7]))
        stream.close()
        fresh.close()

    def test_a_stream_resumed_from_an_earlier_game_gets_the_current_state(self):
        self.caller.start()
        for ball in [1, 2, 3]:
            self.caller.call(ball)
        old_id = self.caller.next_id - 1
        self.caller.next_game("typed-night-2")
        self.caller.call(40)
        for last_id in [old_id, 2, 3 * 1000000000]:
            back = EventStream(self.caller.port, last_id=last_id)
            event_id, kind, state = back.next()
            self.assertEqual((event_id, kind, state["calls"]), ("1000000002", "state", [40]),
                             last_id)
            self.assertEqual(state["game"]["number"], 2)
            back.close()
        # One of this game's resumes after it, as ever.
        back = EventStream(self.caller.port, last_id=1000000001)
        self.assertEqual(back.next(), ("1000000002", "call", {"ball": 40, "count": 1}))
        self.assertEqual(back.games, [{"number": 2, "id": "typed-night-2"}])
        back.close()

    def test_an_earlier_games_token_opens_and_claims_no_card_of_the_new_game(self):
        self.caller.start()
        old = self.deal()
        status, _ = self.request("GET", "/cards/" + old["token"])
        self.assertEqual(status, 200)
        self.caller.next_game("typed-night-2")
        self.caller.call(1)
        status, body = self.request("GET", "/cards/" + old["token"])
        self.assertEqual(status, 404, body)
        status, body = self.claim(token=old["token"])
        self.assertEqual((status, body["verdict"]), (404, "not-in-play"))
        new = self.deal()
        self.assertNotEqual(new["serial"], old["serial"])
        status, body = self.request("GET", "/cards/" + new["token"])
        self.assertEqual((status, body["serial"]), (200, new["serial"]))
        # A game message that does not come after the current game is refused.
        self.caller.send({"type": "game", "kind": 75, "draw": "typed", "size": 5,
                          "game": {"number": 1, "id": "typed-other"}})
        self.assertIn("does not come after", self.caller.errors.get(timeout=10))

    def test_streams_that_come_while_a_restarted_room_is_told_the_game_get_each_event_once(self):
        # A long game, told again to a new room in one burst of far more
        # events than a stream may fall behind: the phones come back while
        # it is told, with ids behind, at and ahead of what it has so far,
        # and each gets every later event once, in order, without a cut.
        self.caller.start()
        for ball in range(1, 76):
            self.caller.call(ball)
            for _ in range(4):
                self.caller.undo()
                self.caller.call(ball)
        told = self.caller.next_id - 1
        self.assertGreater(told // 2, 256)
        half = told // 2
        self.caller.close()
        self.caller.wait()
        # The whole hall's phones, from this one address.
        again = self.room(extra_args=["--max-per-address", "1000"])
        game = {"type": "game", "kind": 75, "draw": "typed", "size": 5}
        moments = {
            # When a phone comes: the Last-Event-IDs of the streams then.
            # Most are back as soon as the room listens, enough that each
            # streams' thread has many and lags the burst, as in a storm.
            "before the game line": [None, 1, half, told - 1, told] * 40,
            "after half the game is sent": [None, 2, half - 1, half + 1, told - 2, told] * 4,
            "after the whole game is sent": [None, 3, half, told - 3, told] * 4,
        }
        streams = []

        def come(moment):
            for last_id in moments[moment]:
                streams.append((moment, last_id, EventStream(again.port, last_id=last_id)))

        come("before the game line")
        again.send_at_once([game] + self.caller.events[:half])
        come("after half the game is sent")
        again.send_at_once(self.caller.events[half:])
        come("after the whole game is sent")
        again.next_id = self.caller.next_id
        again.calls = list(self.caller.calls)
        again.undo()
        live = again.call(self.caller.calls[-1])
        for moment, last_id, stream in streams:
            case = f"{moment}, Last-Event-ID {last_id}"
            start, ids = last_id, []
            try:
                if last_id is None:
                    # A fresh page starts with the game as far as told.
                    event_id, kind, _ = stream.next()
                    self.assertEqual(kind, "state", case)
                    start = int(event_id)
                while not ids or ids[-1] < live:
                    ids.append(int(stream.next()[0]))
            except EOFError:
                self.fail(f"{case}: cut after {len(ids)} events")
            self.assertEqual(ids, list(range(start + 1, live + 1)), case)
            stream.close()

    def test_the_room_ends_when_the_link_closes(self):
        stream = EventStream(self.caller.port)
        self.caller.close()
        self.assertEqual(self.caller.wait(), 0)
        with self.assertRaises((ConnectionRefusedError, OSError)):
            socket.create_connection(("127.0.0.1", self.caller.port), timeout=5).close()
        stream.close()

    def test_a_port_in_use_is_refused(self):
        with self.assertRaises(RuntimeError) as refused:
            self.room(listen=f"127.0.0.1:{self.caller.port}")
        self.assertIn("in use", str(refused.exception))

    def test_the_room_runs_with_least_privilege(self):
        # Started by hand from a desktop session, it keeps none of it.
        self.caller.kill()
        session = {"DISPLAY": ":7", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/7/bus"}
        with mock.patch.dict(os.environ, session):
            self.caller = self.room()
        self.caller.start()
        pid = self.caller.process.pid
        self.assertRegex(self.caller.process.stdout.readline(), "^listening on 127.0.0.1:")
        sandbox = self.caller.process.stdout.readline()
        self.assertRegex(sandbox, "^sandbox: (Landlock ABI [0-9]+: writes only in |seccomp: )")
        with open(f"/proc/{pid}/status") as file:
            status = dict(line.rstrip("\n").split(":\t", 1) for line in file if ":\t" in line)
        self.assertEqual(status["NoNewPrivs"], "1")
        if sandbox.startswith("sandbox: seccomp"):
            self.assertEqual(status["Seccomp"], "2")
        abi = int(sandbox.split()[3].rstrip(":")) if "Landlock" in sandbox else 0
        if abi >= 4:
            self.assertIn(f"TCP: bind port {self.caller.port} only, connect none", sandbox)
        if abi:
            self.assertIn(f"; reads only in {self.state}; runs no program", sandbox)
        else:
            self.assertIn("; runs no program", sandbox)
        self.assertIn("; no abstract UNIX socket or signal out", sandbox)
        if 0 < abi < 6:
            self.assertIn(f"(scoped by seccomp: Landlock ABI {abi} has no scopes", sandbox)
        self.assertIn("; capabilities: none", sandbox)
        # The bounding set goes too where the room could drop it: started
        # with CAP_SETPCAP (8), as this test's root has it.
        with open("/proc/self/status") as file:
            ours = dict(line.rstrip("\n").split(":\t", 1) for line in file if ":\t" in line)
        may_drop_bounding = (int(ours["CapEff"], 16) >> 8) & 1
        sets = ["CapInh", "CapPrm", "CapEff", "CapAmb"] + (["CapBnd"] if may_drop_bounding else [])
        for name in sets:
            self.assertEqual(int(status[name], 16), 0, name)
        with open(f"/proc/{pid}/environ", "rb") as file:
            environment = file.read()
        for name in session:
            self.assertFalse(name.encode() in environment, f"{name} kept")
        # It saves its tokens sandboxed (the restart test reads them back).
        self.deal()
        # Of the files it holds, none is the caller's: only its state folder.
        held = set()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                held.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
            except FileNotFoundError:
                pass  # a connection closed between the listing and the look
        self.assertNotIn(self.caller.leaked, held)
        files = {path for path in held if path.startswith("/") and not path.startswith("/dev/")}
        self.assertEqual(files, {os.path.realpath(self.state)})

    def test_a_damaged_state_folder_is_refused(self):
        self.caller.start()
        self.deal()
        with open(os.path.join(self.state, "tokens-0000.txt"), "a") as file:
            file.write("garbage\n")
        with self.assertRaises(RuntimeError) as refused:
            self.room()
        self.assertIn("damaged", str(refused.exception))

    def test_connections_beyond_the_cap_are_told_503(self):
        capped = self.room(extra_args=["--max-connections", "2"])
        streams = [EventStream(capped.port), EventStream(capped.port)]
        status, body = self.request("GET", "/", port=capped.port)
        self.assertEqual(status, 503)
        self.assertIn("error", body)
        streams[0].close()
        # Once one goes, the next is served (it leaves when its socket does).
        deadline = time.monotonic() + 10
        while self.request("GET", "/board", port=capped.port)[0] != 200:
            self.assertLess(time.monotonic(), deadline)
        streams[1].close()

    def test_the_gate_serves_its_own_names_and_posts_of_its_own_pages(self):
        room = self.room(extra_args=["--host", "bingo.lan", "--join-url",
                                     "http://hall.example:8080/"])
        room.start()
        own = f"127.0.0.1:{room.port}"
        json_type = ("Content-Type", "application/json")
        claim = b'{"serial":"17","code":"K7Q2PX"}'
        forms = [("application/x-www-form-urlencoded", b"serial=17"),
                 ("text/plain", claim),
                 ("multipart/form-data; boundary=x",
                  b'--x\r\nContent-Disposition: form-data; name="serial"\r\n\r\n17\r\n--x--\r\n')]
        cases = [
            ("the room's address and port", "GET", "/printed/17", own, [], b"", 200),
            ("the room's address alone", "GET", "/printed/17", "127.0.0.1", [], b"", 200),
            ("another IP address", "GET", "/printed/17", "127.0.0.2:8080", [], b"", 200),
            ("an IPv6 address", "GET", "/printed/17", f"[::1]:{room.port}", [], b"", 200),
            ("localhost", "GET", "/printed/17", f"localhost:{room.port}", [], b"", 200),
            ("a --host name", "GET", "/", f"bingo.lan:{room.port}", [], b"", 200),
            ("the join URL's host", "GET", "/", "hall.example:8080", [], b"", 200),
            ("a foreign name", "GET", "/printed/17", "evil.example", [], b"", 421),
            ("a foreign name and port", "GET", "/", "evil.example:8080", [], b"", 421),
            ("a name under a served one", "GET", "/", "evil.bingo.lan", [], b"", 421),
            ("a foreign name's POST", "POST", "/claims", "evil.example",
             [("Origin", "http://evil.example"), json_type], claim, 421),
            ("the room's own page's POST", "POST", "/claims", own,
             [("Origin", "http://" + own), json_type], claim, 200),
            ("a POST without Origin", "POST", "/claims", own, [json_type], claim, 200),
            ("a deal from the room's own page", "POST", "/cards", own,
             [("Origin", "http://" + own), json_type], b"{}", 201),
            ("another site's POST", "POST", "/claims", own,
             [("Origin", "http://evil.example"), json_type], claim, 403),
            ("another site's deal", "POST", "/cards", own,
             [("Origin", "http://evil.example"), json_type], b"{}", 403),
            ("a sandboxed page's POST", "POST", "/claims", own,
             [("Origin", "null"), json_type], claim, 403),
            ("the room's address at another port", "POST", "/cards", own,
             [("Origin", "http://127.0.0.1:1"), json_type], b"{}", 403),
            ("a deal with no body", "POST", "/cards", own, [], b"", 415),
        ] + [(f"a form ({kind}) to {path}", "POST", path, own, [("Content-Type", kind)], body, 415)
             for path in ("/cards", "/claims") for kind, body in forms]
        dealt = room.dealt
        for name, method, path, host, headers, body, expected in cases:
            connection = RawConnection(room.port).send(
                request_bytes(method, path, host, headers, body))
            line, fields, answer = connection.answer()
            connection.close()
            self.assertEqual(status_of(line), expected, name)
            if expected >= 400:
                self.assertIn("error", json.loads(answer), name)
            if expected == 421:
                self.assertEqual(json.loads(answer)["error"], f"this room does not serve {host}")
        # The caller was asked to deal for the room's own page alone.
        self.assertEqual(room.dealt, dealt + 1)

    def test_one_address_is_held_to_its_share_while_another_joins(self):
        # 2,000 streams from one machine at once: it gets the default 200,
        # and a phone at another address still joins and follows the game.
        self.caller.start()
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < 2200:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
        flood = [RawConnection(self.caller.port).send(get("/events")) for _ in range(2000)]
        served = []
        for connection in flood:
            try:
                line, headers, _ = connection.answer(head_only=True)
            except (EOFError, ConnectionResetError):
                # Past the few told 503 at once, the rest are closed.
                connection.close()
                continue
            if status_of(line) == 200:
                served.append(connection)
                continue
            self.assertEqual(status_of(line), 503)
            self.assertEqual(headers["retry-after"], "5")
            connection.close()
        self.assertEqual(len(served), 200)
        phone = EventStream(self.caller.port, source="127.0.0.2")
        self.assertEqual(phone.next()[1], "state")
        self.caller.call(5)
        self.assertEqual(phone.next()[1:], ("call", {"ball": 5, "count": 1}))
        deal = RawConnection(self.caller.port, source="127.0.0.2").send(post("/cards", "{}"))
        self.assertEqual(status_of(deal.answer()[0]), 201)
        deal.close()
        # The one address told why; once one of its own goes, it is served.
        refused = RawConnection(self.caller.port).send(get("/board"))
        line, headers, body = refused.answer()
        self.assertEqual(status_of(line), 503)
        self.assertIn("this address", json.loads(body)["error"])
        refused.close()
        served.pop().close()
        deadline = time.monotonic() + 10
        while self.request("GET", "/board")[0] != 200:
            self.assertLess(time.monotonic(), deadline)
        for connection in served + [phone]:
            connection.close()

    def test_a_stream_that_takes_nothing_is_dropped_after_two_pings(self):
        # Pings a second apart; a stream whose client takes no byte of what
        # waits for it (its window shut) goes within a few, long before a
        # write is given up (30 s); streams that are read stay.
        room = self.room(extra_env={"TALLUMO_ROOM_PING_SECONDS": "1"})
        room.start()
        readers = [EventStream(room.port) for _ in range(3)]
        stuck = []
        for _ in range(4):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.settimeout(10)
            sock.connect(("127.0.0.1", room.port))
            sock.sendall(get("/events"))
            stuck.append((sock, sock.getsockname()[1]))
        for reader in readers:
            self.assertEqual(reader.next()[1], "state")
        while room.players.get(timeout=10) != 7:
            pass
        # More than a shut window holds, few enough events that a stream
        # is not dropped for being far behind.
        winners = {"type": "winners", "stage": 0,
                   "winners": [{"serial": "0017", "call": 1, "ball": 1}] * 100}
        for _ in range(10):
            last = room.event(winners)
        for reader in readers:
            while reader.next()[0] != str(last):
                pass
        deadline = time.monotonic() + 20
        for _, client_port in stuck:
            while room_side_state(room.port, client_port) == "01":
                self.assertLess(time.monotonic(), deadline, "never dropped")
                select.select([], [], [], 0.05)
        # The readers, idle past many pings, are still served.
        room.call(9)
        for reader in readers:
            self.assertEqual(reader.next()[1:], ("call", {"ball": 9, "count": 1}))
            reader.close()
        for sock, _ in stuck:
            sock.close()

    def test_bad_requests_are_refused_while_the_room_serves_everyone(self):
        room = self.room(extra_args=["--request-timeout", "1"])
        room.start()
        token = self.request("POST", "/cards", {}, port=room.port)[1]["token"]
        wrong = token[:-1] + ("0" if token[-1] != "0" else "1")
        stream = EventStream(room.port)
        self.assertEqual(stream.next()[1], "state")
        many_headers = "".join(f"X-Field-{i}: {'y' * 100}\r\n" for i in range(100))
        cases = [
            ("headers over 8 KB", get("/", "X-Long: " + "x" * 9000 + "\r\n"), {431}),
            ("many headers over 8 KB", get("/", many_headers), {431}),
            ("a body over 4 KB", post("/claims", '{"serial":"' + "1" * 5000 + '"}'), {413}),
            ("a body said to be over 4 KB", b"POST /claims HTTP/1.1\r\nContent-Type: "
             b"application/json\r\nContent-Length: 100000\r\n\r\n{", {413}),
            ("bad JSON", post("/claims", '{"serial":'), {400}),
            ("not JSON", post("/claims", "serial=17"), {400}),
            ("JSON of the wrong shape: a list", post("/claims", '["17"]'), {400}),
            ("a number for a serial", post("/claims", '{"serial": 17}'), {400}),
            ("a number for a token", post("/claims", '{"token": 17}'), {400}),
            ("an empty object", post("/claims", "{}"), {400}),
            ("a serial that is no serial", post("/claims", '{"serial":"a b"}'), {400}),
            ("an unknown token", get("/cards/nothing"), {404}),
            ("a wrong token of the right length", get("/cards/" + wrong), {404}),
            ("its stream", get("/cards/" + wrong + "/events"), {404}),
            ("the token in upper case", get("/cards/" + token.upper()), {404}),
            ("a claim by a wrong token", post("/claims", json.dumps({"token": wrong})), {404}),
            ("a serial not in play", get("/printed/99"), {404}),
            ("a claim of a serial not in play", post("/claims", '{"serial":"99"}'), {404}),
            ("..", get("/../../../etc/passwd"), {400, 404}),
            ("%2e%2e", get("/%2e%2e/%2e%2e/%2e%2e/etc/passwd"), {400, 404}),
            ("..%2f", get("/..%2f..%2f..%2fetc%2fpasswd"), {400, 404}),
            ("a page through ..", get("/board/../room.js"), {400, 404}),
            ("%00", get("/room.js%00.html"), {400, 404}),
            ("a NUL byte", b"GET /room.js\x00 HTTP/1.1\r\nHost: x\r\n\r\n", {400, 404}),
            ("PUT", get("/claims", method="PUT"), {405}),
            ("DELETE", get("/cards/" + token, method="DELETE"), {405}),
            ("PATCH", get("/printed/17", method="PATCH"), {405}),
            ("OPTIONS *", get("*", method="OPTIONS"), {405}),
            ("TRACE", get("/", method="TRACE"), {405}),
            ("CONNECT", get("example.com:443", method="CONNECT"), {405}),
            ("a made-up method", get("/events", method="BREW"), {405}),
            ("HTTP/1.0", get("/printed/17", version="1.0"), {200}),
            ("HTTP/2.0", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {505}),
            ("HTTP/0.9", b"GET /\r\n\r\n", {400}),
            ("HTTP/1.2", get("/", version="1.2"), {505}),
            ("a TLS hello", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\x00" * 40,
             {400}),
            ("a header with a space in its name", b"GET / HTTP/1.1\r\nHo st: x\r\n\r\n", {400}),
            ("two lengths", b"POST /claims HTTP/1.1\r\nContent-Length: 2\r\n"
             b"Content-Length: 3\r\n\r\n{}{", {400}),
        ]
        self.assertLess(len(cases), 70)  # a ball each
        for ball, (name, data, expected) in enumerate(cases, start=1):
            connection = RawConnection(room.port).send(data)
            line, headers, body = connection.answer()
            connection.close()
            self.assertIn(status_of(line), expected, name)
            self.assertTrue(headers["content-type"].startswith("application/json"), name)
            answer = json.loads(body)
            self.assertIn("error" if status_of(line) >= 400 else "cells", answer, name)
            self.assertNotIn(b"root:", body, name)
            if status_of(line) == 405:
                self.assertIn(headers["allow"], {"GET", "POST", "GET, POST"}, name)
            if name == "HTTP/1.0":
                self.assertTrue(line.startswith("HTTP/1.0 200"), line)
            # Everyone else is still served: the stream gets the next ball.
            room.call(ball)
            self.assertEqual(stream.next()[1:], ("call", {"ball": ball, "count": ball}), name)
        # HEAD gets its header alone, and the connection goes on.
        connection = RawConnection(room.port).send(get("/", method="HEAD") + get("/printed/17"))
        self.assertEqual(status_of(connection.answer(head_only=True)[0]), 405)
        line, _, body = connection.answer()
        self.assertEqual((status_of(line), json.loads(body)["serial"]), (200, "0017"))
        connection.close()
        stream.close()

    def test_pipelined_requests_are_answered_in_order(self):
        self.caller.start()
        connection = RawConnection(self.caller.port).send(
            post("/claims", CLAIM_17) + get("/nothing") + get("/printed/42") +
            post("/claims", CLAIM_17) + get("/printed/17", "Connection: close\r\n") +
            get("/board"))
        answers = [connection.answer() for _ in range(5)]
        self.assertEqual([status_of(line) for line, _, _ in answers], [200, 404, 200, 200, 200])
        bodies = [json.loads(body) for _, _, body in answers]
        self.assertTrue(bodies[0]["text"].startswith("not yet"))
        self.assertEqual(bodies[2]["serial"], "0042")
        self.assertEqual(bodies[3]["text"], "already claimed at this ball")
        self.assertEqual(bodies[4]["serial"], "0017")
        # Nothing after the request that asked to close.
        self.assertTrue(connection.closed())
        self.assertEqual(connection.buffer, b"")
        connection.close()

    def test_a_request_cut_off_is_closed_after_the_deadline(self):
        room = self.room(extra_args=["--request-timeout", "1"])
        room.start()
        stream = EventStream(room.port)
        self.assertEqual(stream.next()[1], "state")
        for data in [b"GET /printed/17 HTTP/1.1\r\nHost: x\r\n",
                     b"POST /claims HTTP/1.1\r\nContent-Type: application/json\r\n"
                     b"Content-Length: 40\r\n\r\n{\"ser"]:
            connection = RawConnection(room.port).send(data)
            self.assertTrue(connection.closed())
            self.assertEqual(connection.buffer, b"")
            connection.close()
        # The room is unharmed: it answers, and the stream goes on.
        self.assertEqual(self.request("GET", "/printed/17", port=room.port)[0], 200)
        room.call(5)
        self.assertEqual(stream.next()[1:], ("call", {"ball": 5, "count": 1}))
        stream.close()

    def test_a_flood_of_claims_from_one_card_is_one_question(self):
        self.caller.start()
        self.caller.call(5)
        pipelined = RawConnection(self.caller.port).send(
            b"".join(post("/claims", '{"serial":"42","code":"M3N4P5"}') for _ in range(20)))
        apart = [RawConnection(self.caller.port).send(
            post("/claims", '{"serial":"0042","code":"M3N4P5"}')) for _ in range(10)]
        answers = [pipelined.answer() for _ in range(20)] + [c.answer() for c in apart]
        for connection in [pipelined] + apart:
            connection.close()
        # One address's claims beyond its burst wait their turn (429); the
        # rest but the first are the claim already made.
        statuses = [status_of(line) for line, _, _ in answers]
        texts = [json.loads(body).get("text") for _, _, body in answers]
        rated = statuses.count(429)
        self.assertGreaterEqual(rated, 15, statuses)
        self.assertEqual(statuses.count(200), 30 - rated, statuses)
        self.assertEqual(texts.count("already claimed at this ball"), 29 - rated, texts)
        claims = []
        while not self.caller.questions.empty():
            claims.append(self.caller.questions.get())
        # One question, in the words of whichever connection was read first
        # (the streams' threads read them side by side).
        asked = [q for q in claims if q["type"] == "claim"]
        self.assertEqual(len(asked), 1, asked)
        self.assertIn(asked[0], [{"type": "claim", "q": claims[-1]["q"], "serial": serial, "by": "code"}
                                 for serial in ("42", "0042")])

    def test_no_token_is_written_anywhere_but_to_its_phone(self):
        self.caller.start()
        tokens = [self.deal()["token"] for _ in range(3)]
        self.caller.call(3)
        streams = [EventStream(self.caller.port, f"/cards/{token}/events") for token in tokens]
        for token in tokens:
            self.assertEqual(self.request("GET", "/cards/" + token)[0], 200)
            self.assertEqual(self.claim(token=token)[0], 200)
            self.assertEqual(self.claim(token=token)[1]["verdict"], "again")
            self.assertEqual(self.request("GET", "/cards/" + token[:-1] + "x")[0], 404)
        for stream in streams:
            self.assertEqual(stream.next()[1], "state")
            stream.close()
        self.caller.kill()
        questions = []
        while not self.caller.questions.empty():
            questions.append(json.dumps(self.caller.questions.get()))
        written = [self.caller.output, "\n".join(questions)]
        for name in os.listdir(self.state):
            with open(os.path.join(self.state, name)) as file:
                written.append(file.read())
        self.assertIn("listening on", self.caller.output)
        for token in tokens:
            for text in written:
                self.assertNotIn(token, text)

    def test_slow_and_idle_clients_are_closed_after_the_deadline_and_streams_are_not(self):
        room = self.room(extra_args=["--request-timeout", "1"])
        room.start()
        stream = EventStream(room.port)
        self.assertEqual(stream.next()[1], "state")
        # A byte at a time, slower than a request may take: closed before
        # the headers are whole.
        slow = RawConnection(room.port)
        header = get("/printed/17", "X-Slow: " + "z" * 200 + "\r\n")
        sent = 0
        while sent < len(header):
            slow.send(header[sent:sent + 1])
            sent += 1
            readable, _, _ = select.select([slow.sock], [], [], 0.25)
            if readable:
                break
        self.assertLess(sent, len(header))
        self.assertTrue(slow.closed())
        self.assertEqual(slow.buffer, b"")
        # An idle connection, and one idle after its answer, go too.
        idle = RawConnection(room.port)
        after = RawConnection(room.port).send(get("/printed/17"))
        self.assertEqual(status_of(after.answer()[0]), 200)
        self.assertTrue(idle.closed())
        self.assertTrue(after.closed())
        # A stream stays past the deadline, and gets the next ball.
        room.call(9)
        self.assertEqual(stream.next()[1:], ("call", {"ball": 9, "count": 1}))
        for connection in (slow, idle, after, stream):
            connection.close()

    def test_many_connections_from_one_address_are_served(self):
        # Phones behind one router share its address: the cap of an address
        # is far above a family's few.
        self.caller.start()
        connections = [RawConnection(self.caller.port) for _ in range(60)]
        for connection in connections:
            connection.send(get("/printed/17"))
        for connection in connections:
            self.assertEqual(status_of(connection.answer()[0]), 200)
            connection.close()

    def test_the_cap_stays_below_the_open_file_limit(self):
        # 160 descriptors: fewer than the default cap of connections. Past
        # what they leave, a connection is told 503, never left waiting.
        room = self.room(open_files=160)
        connections = []
        while True:
            connection = RawConnection(room.port).send(get("/events"))
            line, headers, body = connection.answer(head_only=True)
            connections.append(connection)
            if status_of(line) != 200:
                break
            self.assertLess(len(connections), 160)
        self.assertEqual(status_of(line), 503)
        self.assertEqual(headers["retry-after"], "5")
        while len(connection.buffer) < int(headers["content-length"]):
            connection._fill()
        self.assertIn("full", json.loads(connection.buffer)["error"])
        for connection in connections:
            connection.close()

    def test_a_client_that_stops_reading_is_dropped_and_resumes_by_its_last_id(self):
        self.caller.start()
        port = self.caller.port
        watcher = EventStream(port)
        self.assertEqual(watcher.next()[1], "state")
        # A stream that reads nothing, with the least room the system gives.
        stuck = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stuck.settimeout(10)
        stuck.connect(("127.0.0.1", port))
        stuck.sendall(get("/events", "Last-Event-ID: 1\r\n"))
        client_port = stuck.getsockname()[1]
        last = 1
        # Large events, so that the system's buffers fill soon, in batches
        # as a game sends them, each read whole by the watcher: past what
        # the room's largest send buffer holds, and then more events than
        # the room lets a stream fall behind while its write is out.
        winners = {"type": "winners", "stage": 0,
                   "winners": [{"serial": "0017", "call": 1, "ball": 1}] * 100}
        size = len(json.dumps(winners))
        with open("/proc/sys/net/ipv4/tcp_wmem") as wmem:
            buffered = int(wmem.read().split()[2]) // size + 64
        self.caller.call(1)
        while last < buffered + 2 * 256:
            for _ in range(100):
                last = self.caller.event(winners)
            # Once the watcher has every event, the room has dealt with them.
            while watcher.next()[0] != str(last):
                pass
        # Dropped at the room's next tick or the one after, long before a
        # write is given up whatever its stream's place (30 s).
        deadline = time.monotonic() + 20
        while room_side_state(port, client_port) == "01":
            self.assertLess(time.monotonic(), deadline, "never dropped")
            select.select([], [], [], 0.05)
        # It reads again: what was sent, in order, then the end.
        reader = EventStream.__new__(EventStream)
        reader.sock, reader.buffer, reader.games = stuck, b"", []
        reader._until(b"\r\n\r\n")
        ids = []
        try:
            while True:
                ids.append(int(reader.next()[0]))
        except EOFError:
            pass
        self.assertEqual(ids, list(range(2, 2 + len(ids))))
        self.assertLess(ids[-1], last)
        # Back with its last id: every event after it, in order.
        back = EventStream(port, last_id=ids[-1])
        rest = [int(back.next()[0]) for _ in range(last - ids[-1])]
        self.assertEqual(rest, list(range(ids[-1] + 1, last + 1)))
        self.caller.call(7)
        self.assertEqual(back.next()[1:], ("call", {"ball": 7, "count": 2}))
        for connection in (watcher, back, stuck):
            connection.close()

    def test_the_caller_is_told_how_many_players_follow(self):
        self.caller.start()
        streams = [EventStream(self.caller.port) for _ in range(3)]
        for stream in streams:
            self.assertEqual(stream.next()[1], "state")
        # Counted once a second, told when it changed: 3 at the latest.
        while (count := self.caller.players.get(timeout=10)) != 3:
            self.assertLess(count, 3)
        for stream in streams[:2]:
            stream.close()
        while (count := self.caller.players.get(timeout=10)) != 1:
            self.assertGreater(count, 1)

    def test_bad_link_messages_are_told_back(self):
        self.caller.send({"type": "call", "id": 1, "ball": 7})
        self.assertIn("game message comes first", self.caller.errors.get(timeout=10))
        self.caller.start()
        self.caller.link.sendall(b"not json\n")
        self.assertIn("not a JSON object", self.caller.errors.get(timeout=10))
        self.caller.send({"type": "call", "id": 1, "ball": 7})
        self.assertIn("not above", self.caller.errors.get(timeout=10))


def ask(port, method, path, body=None, headers=None, source="127.0.0.1"):
    """(status, JSON body, headers) of one request from the address `source`."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20,
                                            source_address=(source, 0))
    headers = dict(headers or {})
    if body is not None:
        body = json.dumps(body)
        headers["Content-Type"] = "application/json"
    connection.request(method, path, body=body, headers=headers)
    response = connection.getresponse()
    data = response.read()
    connection.close()
    answer = json.loads(data) if data.startswith(b"{") else {}
    return response.status, answer, {k.lower(): v for k, v in response.getheaders()}


def deal_from(port, source="127.0.0.1", cookie=None):
    return ask(port, "POST", "/cards", {}, {"Cookie": cookie} if cookie else None, source)


def in_threads(count, work):
    """`work(i)` for each i in `count` threads at once; their results in order."""
    results = [None] * count
    start = threading.Barrier(count)

    def run(i):
        start.wait()
        results[i] = work(i)
    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    return results


def room_options(program, *wanted):
    """The options of `wanted` the room has (name, value): the per-address
    cap is another branch's, and a test that opens many connections from
    one address lifts it where the room has it."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    return [part for name, value in wanted if name in text for part in (name, value)]


class RoomSharesTest(RoomTestCase):
    """Each phone's share of the room, held over HTTP from 127.0.0.1 and
    127.0.0.2: cards, claims, and the places for questions."""

    def questions_of(self, caller, kind, count, timeout=20):
        """The next `count` questions of `kind` the room asked."""
        found = []
        deadline = time.monotonic() + timeout
        while len(found) < count:
            question = caller.questions.get(timeout=max(0.1, deadline - time.monotonic()))
            if question["type"] == kind:
                found.append(question)
        return found

    def test_a_flood_of_deals_is_held_to_each_phones_share_and_others_are_dealt(self):
        caller = self.room()
        caller.start()
        # Twenty at once from one address, each a new browser: its four.
        answers = in_threads(20, lambda i: deal_from(caller.port))
        statuses = sorted(status for status, _, _ in answers)
        self.assertEqual(statuses, [201] * 4 + [429] * 16)
        refusal = next(body for status, body, _ in answers if status == 429)
        self.assertEqual(refusal["error"], "This phone has its 4 cards")
        dealt = [(body, headers) for status, body, headers in answers if status == 201]
        cookie_header = dealt[0][1]["set-cookie"]
        for part in ["tallumo-phone=", "HttpOnly", "SameSite=Strict", "Path=/"]:
            self.assertIn(part, cookie_header)
        cookie = cookie_header.split(";")[0]
        # Its browser from another address: four in all, then no more.
        for _ in range(3):
            self.assertEqual(deal_from(caller.port, "127.0.0.2", cookie)[0], 201)
        status, body, _ = deal_from(caller.port, "127.0.0.2", cookie)
        self.assertEqual((status, body["error"]), (429, "This phone has its 4 cards"))
        # An honest phone there is still dealt; the flood from the first
        # address, with fresh browsers, is not.
        self.assertEqual(deal_from(caller.port, "127.0.0.2")[0], 201)
        flood = in_threads(30, lambda i: deal_from(
            caller.port, cookie=f"tallumo-phone={secrets.token_hex(16)}" if i % 2 else None)[0])
        self.assertEqual(set(flood), {429})
        self.assertEqual(caller.dealt, 8)

    def test_a_serial_asked_while_its_card_is_dealt_never_shows_that_card(self):
        caller = self.room(extra_args=["--cards-per-phone", "1000"], tells_cards=False)
        caller.start()
        caller.answering = False
        rounds = 40
        outcomes = []
        for i in range(rounds):
            serial = f"P{i:08d}"
            printed = RawConnection(caller.port).send(get(f"/printed/{serial}"))
            card_question = self.questions_of(caller, "card", 1)[0]
            self.assertEqual(card_question["by"], "serial")
            dealing = RawConnection(caller.port).send(post("/cards", "{}"))
            deal_question = self.questions_of(caller, "deal", 1)[0]
            cells = card_cells(i % 11)
            caller.send({"type": "answer", "q": deal_question["q"], "serial": serial,
                         "cells": cells})
            line, _, body = dealing.answer()
            self.assertEqual(status_of(line), 201, body)
            # A careless caller gives the cells: the room looks again.
            caller.send({"type": "answer", "q": card_question["q"], "serial": serial,
                         "cells": cells})
            line, _, body = printed.answer()
            outcomes.append(status_of(line))
            self.assertNotIn(b"cells", body)
            printed.close()
            dealing.close()
        self.assertEqual(set(outcomes), {403}, outcomes)

    def test_a_printed_card_is_claimed_with_its_code_alone(self):
        caller = self.room()
        caller.start()
        for ball in [1, 2, 3, 4, 5]:
            caller.call(ball)
        with_code = "this card is claimed with the code printed on it"
        for body, status, text in [
                ({"serial": "17"}, 403, with_code),
                ({"serial": "17", "code": "K7Q2PY"}, 403, with_code),
                ({"serial": "0017", "code": "M3N4P5"}, 403, with_code),  # another card's
                ({"serial": "17", "code": ""}, 403, with_code)]:
            got, answer, _ = ask(caller.port, "POST", "/claims", body)
            self.assertEqual((got, answer["error"]), (status, text), body)
        self.assertFalse(any(q["type"] == "claim" for q in list(caller.questions.queue)))
        # The holder's claim after them is judged, not "already claimed".
        got, answer, _ = ask(caller.port, "POST", "/claims", {"serial": "17", "code": "k7q2px"},
                             source="127.0.0.2")
        self.assertEqual((got, answer["verdict"]), (200, "bingo"), answer)
        # A card printed without a code is claimed in the hall.
        printed = self.room(codes={"0017": "K7Q2PX"})
        printed.start()
        got, answer, _ = ask(printed.port, "POST", "/claims", {"serial": "42", "code": "M3N4P5"})
        self.assertEqual((got, answer["error"]), (403, "claim this card in the hall"))
        # The caller is told how many the room refused.
        deadline = time.monotonic() + 10
        count = 0
        while count < 4:
            count = caller.refused.get(timeout=max(0.1, deadline - time.monotonic()))
        self.assertEqual(count, 4)

    def test_a_flood_of_unknown_claims_leaves_the_honest_phones_served(self):
        caller = self.room(extra_args=room_options(self.program, ("--max-per-address", "1000")))
        caller.start()
        stop = threading.Event()
        statuses = []  # of every claim of the flood
        lock = threading.Lock()

        def flood(i):
            connection = RawConnection(caller.port)
            n = 0
            while not stop.is_set():
                n += 1
                serial = f"X{i}N{n}"
                connection.send(post("/claims", json.dumps({"serial": serial, "code": "K7Q2PX"})))
                line, _, _ = connection.answer()
                with lock:
                    statuses.append(status_of(line))
            connection.close()
        flooders = [threading.Thread(target=flood, args=(i,)) for i in range(40)]
        for thread in flooders:
            thread.start()
        try:
            stream = EventStream(caller.port)
            self.assertEqual(stream.next()[1], "state")
            timings = {}
            began = time.monotonic()
            status, card, _ = deal_from(caller.port, "127.0.0.2")
            timings["deal"] = time.monotonic() - began
            self.assertEqual(status, 201, card)
            began = time.monotonic()
            status, shown, _ = ask(caller.port, "GET", "/printed/17", source="127.0.0.2")
            timings["follow"] = time.monotonic() - began
            self.assertEqual((status, shown["serial"]), (200, "0017"))
            began = time.monotonic()
            caller.call(7)
            self.assertEqual(stream.next()[1:], ("call", {"ball": 7, "count": 1}))
            timings["call"] = time.monotonic() - began
            stream.close()
        finally:
            stop.set()
            for thread in flooders:
                thread.join(30)
        asked = [q for q in list(caller.questions.queue) if q["type"] == "claim"]
        self.assertEqual(asked, [])
        self.assertEqual(set(statuses), {404, 429})
        print(f"\n  unknown claims refused by the room: {statuses.count(404)} not in play, "
              f"{statuses.count(429)} too many; honest phone: " +
              ", ".join(f"{name} {seconds * 1000:.1f} ms" for name, seconds in timings.items()),
              file=sys.stderr)

    def test_question_places_full_is_a_503_to_try_again(self):
        most = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))
        caller = self.room(extra_args=room_options(self.program, ("--max-per-address", "5000")))
        caller.start()
        caller.answering = False
        waiting = [RawConnection(caller.port).send(get("/printed/17")) for _ in range(1000)]
        self.questions_of(caller, "card", 1000)
        status, body, headers = ask(caller.port, "GET", "/printed/17")
        self.assertEqual((status, body["error"]), (503, "the room is busy: try again"))
        self.assertEqual(headers.get("retry-after"), "1")
        # Those waiting got no answer in time: 504, not "busy".
        line, headers, _ = waiting[0].answer()
        self.assertEqual(status_of(line), 504)
        self.assertNotIn("retry-after", headers)
        for connection in waiting:
            connection.close()


if __name__ == "__main__":
    RoomTestCase.program = sys.argv.pop(1)
    unittest.main(verbosity=2)
