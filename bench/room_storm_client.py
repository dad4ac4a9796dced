#!/usr/bin/env python3
"""The reconnect storm's phones for bench/delivery_bench.sh: N event
streams on 127.0.0.1:PORT that, like a browser's EventSource, come back
after a drop with Last-Event-ID once the room's retry time has passed,
and again each retry time until the room answers. Prints "ready N" once
every stream has its state; then, when each stream has been dropped and
is back with every call up to LAST_ID (the id read from the file
LAST_ID_FILE once it is there), in order and none twice, prints "back N",
the latest moment one came back in full ("last-back NS", CLOCK_MONOTONIC
nanoseconds) and "bad N", the streams that missed a call or got one twice.
With PHONES_FILE, writes there a line a phone: the connections it tried
after the drop, the moment its stream's header came back and the moment
it had every call ("TRIES NS NS").
    room_storm_client.py PORT N LAST_ID_FILE [PHONES_FILE]"""

import asyncio
import os
import random
import resource
import sys
import time


class Phone:
    def __init__(self):
        self.last_id = None
        self.retry = 1.0
        self.dropped = False
        self.id_at_drop = None
        self.ids_after_drop = []
        self.back_at = None
        self.tries = 0  # connections tried since the drop
        self.answered_at = None  # the first header after the drop


def parse_block(block, phone):
    event_id, event = None, None
    for line in block.split(b"\n"):
        if line.startswith(b"id: "):
            event_id = int(line[4:])
        elif line.startswith(b"event: "):
            event = line[7:]
        elif line.startswith(b"retry: "):
            phone.retry = int(line[7:]) / 1000
    return event_id, event


async def follow(port, phone, ready, last_id):
    first = True
    while True:
        try:
            if phone.dropped:
                phone.tries += 1
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            resume = b"" if phone.last_id is None else b"Last-Event-ID: %d\r\n" % phone.last_id
            writer.write(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n" + resume + b"\r\n")
            await reader.readuntil(b"\r\n\r\n")
            if phone.dropped and phone.answered_at is None:
                phone.answered_at = time.monotonic_ns()
            while True:
                block = await reader.readuntil(b"\n\n")
                event_id, event = parse_block(block, phone)
                if event == b"state" and first:
                    first = False
                    phone.last_id = event_id
                    ready()
                    continue
                if event_id is None:
                    continue
                if phone.dropped:
                    phone.ids_after_drop.append(event_id)
                phone.last_id = event_id
                target = last_id()
                if phone.dropped and target is not None and event_id >= target:
                    phone.back_at = time.monotonic_ns()
                    writer.close()
                    return
        except (OSError, asyncio.IncompleteReadError):
            if not first and not phone.dropped:
                phone.dropped = True
                phone.id_at_drop = phone.last_id
        # A browser's EventSource waits the retry time, then comes back.
        await asyncio.sleep(phone.retry * (1 + random.random() * 0.05))


async def run(port, count, last_id_file, phones_file=None):
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    phones = [Phone() for _ in range(count)]
    connected = asyncio.Event()
    ready_count = 0

    def ready():
        nonlocal ready_count
        ready_count += 1
        if ready_count == count:
            connected.set()

    known = None

    def last_id():
        nonlocal known
        if known is None and os.path.exists(last_id_file):
            text = open(last_id_file).read().strip()
            known = int(text) if text else None
        return known

    tasks = []
    for i, phone in enumerate(phones):
        tasks.append(asyncio.create_task(follow(port, phone, ready, last_id)))
        if i % 100 == 99:
            await asyncio.sleep(0.01)
    await connected.wait()
    print(f"ready {count}", flush=True)
    await asyncio.gather(*tasks)
    target = last_id()
    bad = 0
    for phone in phones:
        # Every event's id is the one before it and one: each call missed
        # comes once, in order.
        if phone.ids_after_drop != list(range(phone.id_at_drop + 1, target + 1)):
            bad += 1
    print(f"back {sum(p.back_at is not None for p in phones)}")
    print(f"last-back {max(p.back_at or 0 for p in phones)}")
    print(f"bad {bad}", flush=True)
    if phones_file:
        with open(phones_file, "w") as out:
            for phone in phones:
                out.write(f"{phone.tries} {phone.answered_at or 0} {phone.back_at or 0}\n")


if __name__ == "__main__":
    asyncio.run(run(int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:5]))
