#!/usr/bin/env python3
"""The caller for bench/delivery_bench.sh --target room: starts tallumo-room
with tests/room_fake_caller.py on its link, tells it a game, and then takes
commands, one a line, from the FIFO COMMANDS:

    call     calls the next ball; the moment it is sent to the room
             (CLOCK_MONOTONIC nanoseconds) is appended to SEND_TIMES as
             "ROUND NS", the way tallumo_sse_load_client writes its own
    storm K FILE
             writes to FILE the id of the last call to come, kills the
             room, calls K balls while it is down, starts it again on the
             same port and tells it the whole game again; prints "storm
             killed NS" and "storm last-id ID"
    quit     closes the link: the room ends

It prints "port P" and "pid PID" (and again "pid PID" after a storm).
    room_bench_caller.py TALLUMO_ROOM STATE COMMANDS SEND_TIMES"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from room_fake_caller import FakeCaller  # noqa: E402

# Every load client comes from 127.0.0.1: the whole hall from one address.
ROOM_ARGS = ("--max-connections", "30000", "--max-per-address", "30000")


def say(text):
    print(text, flush=True)


def storm(caller, room, state, missed, last_id_file):
    """The room killed with every stream on it; the calls it misses; back.
    The phones learn from LAST_ID_FILE the id they must get back to."""
    with open(last_id_file + ".new", "w") as out:
        out.write(f"{caller.next_id - 1 + missed}\n")
    os.rename(last_id_file + ".new", last_id_file)
    caller.process.kill()
    say(f"storm killed {time.monotonic_ns()}")
    caller.kill()
    for _ in range(missed):
        caller.next_ball += 1
        message = {"type": "call", "ball": caller.next_ball, "id": caller.next_id}
        caller.next_id += 1
        caller.calls.append(caller.next_ball)
        caller.events.append(message)
    again = FakeCaller(room, state, listen=f"127.0.0.1:{caller.port}", extra_args=ROOM_ARGS)
    caller.resend(again)
    again.events, again.next_id, again.calls = caller.events, caller.next_id, caller.calls
    again.next_ball = caller.next_ball
    say(f"storm last-id {again.next_id - 1}")
    say(f"pid {again.process.pid}")
    return again


def main(room, state, commands, send_times):
    caller = FakeCaller(room, state, extra_args=ROOM_ARGS)
    caller.start()
    caller.next_ball = 0
    say(f"port {caller.port}")
    say(f"pid {caller.process.pid}")
    while True:
        # Each writer opens the FIFO, writes its line and closes it.
        with open(commands) as lines:
            for line in lines:
                words = line.split()
                if not words:
                    continue
                if words[0] == "call":
                    # Rounds count from 1 in each run's file, emptied before it.
                    rounds = 1
                    if os.path.exists(send_times):
                        with open(send_times) as done:
                            rounds += sum(1 for _ in done)
                    caller.next_ball += 1
                    sent = time.monotonic_ns()
                    caller.call(caller.next_ball)
                    with open(send_times, "a") as out:
                        out.write(f"{rounds} {sent}\n")
                elif words[0] == "storm":
                    caller = storm(caller, room, state, int(words[1]), words[2])
                elif words[0] == "quit":
                    caller.close()
                    caller.wait()
                    caller.kill()
                    return


if __name__ == "__main__":
    main(*sys.argv[1:5])
