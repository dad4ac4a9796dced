#!/usr/bin/python3
"""The caller end to end: the real tallumo-caller on an X server, driven
through AT-SPI by the accessible names of its controls, as a screen reader
would, its panels read the same way and held against tallumo-check and a
reference computed here from the card files.

    caller_e2e_test.py WORK CALLER CHECK MAKE [CONTROL_SHOT BOARD_SHOT]

Every wait looks at its condition again each time the accessibility bus
tells of a change (and at least once a second, for files and processes),
within a generous bound; none sleeps for a set time in the hope that
something has happened.
"""
import os
import random
import re
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_driver  # noqa: E402
from caller_driver import fail, wait_for  # noqa: E402
from caller_draw_order import draw_order  # noqa: E402

WORK, CALLER, CHECK, MAKE = sys.argv[1:5]
caller_driver.configure(WORK)
SHOTS = sys.argv[5:7]
LETTERS = "BINGO"


def ball_name(ball):
    return f"{LETTERS[(ball - 1) // 15]} {ball}"


# ---- The cards, and the reference computed from their files.

def read_card(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    title = next(line for line in lines if line.strip())
    rows = [line for line in lines if "|" in line]
    n = len(rows)
    cells = [[rows[r][1 + 5 * c:5 + 5 * c].strip() for c in range(n)] for r in range(n)]
    return title.split()[-1], cells


def line_masks(n):
    masks = [[(r, c) for c in range(n)] for r in range(n)]
    masks += [[(r, c) for r in range(n)] for c in range(n)]
    masks.append([(i, i) for i in range(n)])
    masks.append([(i, n - 1 - i) for i in range(n)])
    return masks


def blackout_masks(n):
    return [[(r, c) for r in range(n) for c in range(n)]]


def uncovered(cells, mask, called):
    return [cells[r][c] for r, c in mask if cells[r][c] != "FREE" and cells[r][c] not in called]


def one_to_go(cards, masks, called):
    """{serial: set of balls} for the cards that have not won, in file order."""
    result = {}
    for serial, cells in cards:
        left = [uncovered(cells, mask, called) for mask in masks(len(cells))]
        if any(not rest for rest in left):
            continue
        balls = {rest[0] for rest in left if len(rest) == 1}
        if balls:
            result[serial] = balls
    return result


def parse_one_to_go(rows):
    """{serial: set of balls} of the rows "0017  needs B 3, N 33 or G 50", in
    order: any one of the balls wins."""
    result = {}
    for row in rows:
        serial, balls = row.split("  needs ", 1)
        result[serial] = {ball.split()[-1] for ball in balls.replace(" or ", ", ").split(", ")}
    return result


# ---- The program and its accessible tree.

def start_caller(args, log):
    return caller_driver.Caller(CALLER, args, log)


def check_winners(pattern, calls, card_files):
    out = subprocess.run([CHECK, "--winners", "--pattern", pattern, ",".join(map(str, calls))]
                         + card_files, capture_output=True, text=True, timeout=60)
    if out.returncode not in (0, 1):
        fail(f"tallumo-check: {out.stderr}")
    lines = []
    for line in out.stdout.splitlines():
        k, _, path = line.split("\t")
        serial = read_card(path)[0]
        lines.append(f"{serial}  ball {k} ({ball_name(calls[int(k) - 1])})")
    return lines


# ---- A typed game over made cards.

def typed_game():
    cards_dir = os.path.join(WORK, "cards")
    # Enough cards for more than 60 winners of the line, the most the
    # panels once listed.
    subprocess.run([MAKE, "--count", "200", "--seed", "11", cards_dir], check=True, timeout=60)
    card_files = sorted(os.path.join(cards_dir, name) for name in os.listdir(cards_dir))
    cards = [read_card(path) for path in card_files]
    game = os.path.join(WORK, "game.txt")
    caller = start_caller(["--typed", "--cards", cards_dir, "-p", "line", "-p", "blackout", game],
                    "typed.log")
    caller.press("Voice")
    wait_for("the voice off", lambda: not caller.find("Voice").getState().contains(pyatspi.STATE_CHECKED))
    if caller.shown("Cards") != "200 cards in play":
        fail(f'Cards says {caller.shown("Cards")!r}')

    balls = random.Random(5).sample(range(1, 76), 44)
    calls = []
    stage = ("line", line_masks)
    # The Winners list of a game of stages: each stage begun under its
    # heading, a stage gone by with its winners as they were at its end.
    stages_gone = []
    claimed = None  # (serial, the ball it won at)
    verdicts = set()  # the kinds of verdict met
    most_winners = 0  # listed at once

    def shows_calls():
        return caller.shown("Count") == f"ball {len(calls)} of 75" and \
            caller.shown("Calls") == ", ".join(map(str, calls))

    def check_panels():
        nonlocal most_winners
        wait_for(f"ball {len(calls)}", shows_calls)
        heading = "Stage 1: line" if stage[0] == "line" else "Stage 2: blackout"
        won = check_winners(stage[0], calls, card_files)
        expected = stages_gone + [heading] + won
        # The lists follow the labels by a moment on the accessibility bus.
        wait_for(f"the winners after {calls}", lambda: caller.rows("Winners") == expected)
        most_winners = max(most_winners, len(won))
        reference = one_to_go(cards, stage[1], {str(ball) for ball in calls})

        def one_to_go_shown():
            shown = parse_one_to_go(caller.rows("One to go"))
            return shown == reference and list(shown) == list(reference)
        wait_for(f"one to go after {calls}, reference {reference!r}", one_to_go_shown)
        if calls and caller.shown("Last ball") != ball_name(calls[-1]):
            fail(f"Last ball {caller.shown('Last ball')!r}")

    def claim(serial, verdict_start):
        caller.keys("Claim", "ctrl+a", "BackSpace")
        caller.keys("Claim", "Return", text=serial)
        return wait_for(f"the verdict on {serial}",
                        lambda: caller.shown("Verdict").startswith(verdict_start) and caller.shown("Verdict"))

    for index, ball in enumerate(balls):
        typed = f"{LETTERS[(ball - 1) // 15].lower()} {ball}" if index % 3 == 1 else str(ball)
        caller.keys("Ball", "Return", text=typed)
        calls.append(ball)
        check_panels()

        winners = [row for row in caller.rows("Winners") if "  ball " in row]
        if claimed is None and winners:
            serial, at = winners[0].split("  ball ")
            k = int(at.split()[0])
            claimed = (serial, k)
            verdict = claim(serial.lstrip("0"), serial + ":")
            if verdict != f"{serial}: bingo at ball {k} ({ball_name(calls[k - 1])})":
                fail(f"verdict {verdict!r}")
            verdicts.add("bingo")
        elif claimed is not None and claimed[1] == len(calls) - 1 and stage[0] == "line":
            verdict = claim(claimed[0], claimed[0] + ":")
            if verdict != f"{claimed[0]}: bingo, but it had won at ball {claimed[1]}":
                fail(f"sleeper verdict {verdict!r}")
            # A card that has not won: the numbers of its nearest line.
            winners_now = {line.split()[0] for line in winners}
            serial, cells = next(card for card in cards if card[0] not in winners_now)
            verdict = claim(serial, serial + ":")
            called = {str(b) for b in calls}
            rests = [uncovered(cells, mask, called) for mask in line_masks(len(cells))]
            fewest = min(len(rest) for rest in rests)
            needs = verdict.split(" needs ", 1)[-1].split(", ")
            if not verdict.startswith(f"{serial}: not yet \u2014 needs ") or \
                    sorted(needs) not in [sorted(rest) for rest in rests if len(rest) == fewest]:
                fail(f"not-yet verdict {verdict!r}, nearest lines {rests}")
            verdict = claim("9999", "9999:")
            if verdict != "9999: not in play":
                fail(f"verdict {verdict!r}")
            verdicts.update(("sleeper", "not yet", "not in play"))

        if index == 6:
            # A refused ball changes nothing.
            caller.keys("Ball", "Return", text="N" + str(calls[0]) if calls[0] <= 15 else "B 90")
            wait_for("the refusal", lambda: caller.shown("Message") != "")
            check_panels()
        if index == 20:
            # Ctrl+Z in the ball field takes back the last call.
            caller.keys("Ball", "ctrl+z")
            taken = calls.pop()
            check_panels()
            with open(game, "rb") as f:
                if f"# undo {taken}\r\n".encode() not in f.read():
                    fail("the undo is not in the game file")
            caller.keys("Ball", "Return", text=str(taken))
            calls.append(taken)
            check_panels()
        if index == 38:
            stages_gone = ["Stage 1: line"] + check_winners("line", calls, card_files)
            caller.press("Next stage")
            wait_for("stage 2", lambda: caller.shown("Stage") == "Stage 2 of 2: blackout")
            stage = ("blackout", blackout_masks)
            check_panels()
        if index == 36:
            # Killed right after a ball is shown: started again, the same game.
            def seen():
                return ({name: caller.shown(name) for name in ("Calls", "Stage")},
                        {name: caller.rows(name) for name in ("Winners", "One to go")})
            before = seen()
            caller.kill()
            caller = start_caller([game], "typed-again.log")
            caller.press("Voice")
            wait_for("the resumed game", lambda: seen() == before)
            check_panels()

    if verdicts != {"bingo", "sleeper", "not yet", "not in play"}:
        fail(f"only these verdicts were met: {verdicts}")
    if most_winners <= 60:
        fail(f"at most {most_winners} winners were listed: the lists were not put to the test")
    # The claim view with a card in it, for the pictures.
    claim(claimed[0], claimed[0] + ":")
    if SHOTS:
        for title, shot in zip(("Tallumo Caller", "Tallumo Board"), SHOTS):
            window = wait_for(title, lambda: caller.x_window(title))
            subprocess.run(["import", "-window", window, shot], check=True, timeout=60)

    listed = subprocess.run([CALLER, "--calls", game], capture_output=True, text=True, timeout=30)
    if listed.returncode != 0 or listed.stdout != ",".join(map(str, calls)) + "\n":
        fail(f"--calls printed {listed.stdout!r}")
    help_text = subprocess.run([CHECK, "--help"], capture_output=True, text=True).stdout
    if "--calls" in help_text:
        # The game file as tallumo-check's list of calls.
        out = subprocess.run([CHECK, "--winners", "--pattern", "line", "--calls", game] + card_files,
                             capture_output=True, text=True, timeout=60)
        given = subprocess.run([CHECK, "--winners", "--pattern", "line", ",".join(map(str, calls))]
                               + card_files, capture_output=True, text=True, timeout=60)
        if out.stdout != given.stdout:
            fail(f"tallumo-check --calls GAME gives {out.stdout!r}, not {given.stdout!r}")
    caller.close()


# ---- A random game, ended, verified, and edited.

def random_game():
    game = os.path.join(WORK, "random.txt")
    caller = start_caller(["--kind", "80", game], "random.log")
    caller.press("Voice")
    with open(game) as f:
        commitment = re.search(r"^# commitment ([0-9a-f]{64})$", f.read(), re.M).group(1)
    wait_for("the commitment shown", lambda: caller.shown("Commitment") == "commitment " + commitment)
    for k in range(1, 13):
        caller.press("Call")
        wait_for(f"ball {k}", lambda: caller.shown("Count") == f"ball {k} of 80")
    # End game asks first; keeping the game keeps it going.
    caller.ask("End game")
    caller.answer("Keep the game")
    if "# end" in open(game).read() or not caller.find("Call").getState().contains(
            pyatspi.STATE_ENABLED):
        fail("the game ended though the host chose to keep it")
    caller.ask("End game")
    caller.answer("End game")
    text = wait_for("the seed in the file", lambda: "# seed " in open(game).read() and open(game).read())
    seed = re.search(r"^# seed ([0-9a-f]{64})$", text, re.M).group(1)
    wait_for("the seed shown", lambda: caller.shown("Commitment") == "seed " + seed)
    calls = [int(line) for line in text.splitlines() if line.strip().isdigit()]
    if calls != draw_order(bytes.fromhex(seed), 80)[:12]:
        fail(f"the calls {calls} are not the documented draw of the seed")
    caller.close()
    verified = subprocess.run([CALLER, "--verify", game], capture_output=True, text=True, timeout=30)
    if verified.returncode != 0:
        fail(f"--verify failed on a real game: {verified.stdout}{verified.stderr}")
    edited = os.path.join(WORK, "edited.txt")
    lines = text.splitlines(keepends=True)
    first = next(i for i, line in enumerate(lines) if line.strip().isdigit())
    lines[first], lines[first + 1] = lines[first + 1], lines[first]
    with open(edited, "w", newline="") as f:
        f.write("".join(lines))
    verified = subprocess.run([CALLER, "--verify", edited], capture_output=True, text=True, timeout=30)
    if verified.returncode != 1:
        fail(f"--verify gave {verified.returncode} on an edited file: {verified.stdout}")


typed_game()
random_game()
print("caller end to end: passed")
