#!/usr/bin/env python3
"""The draw order of tallumo-caller(1), re-implemented from its manual page
on another library: prints the balls 1..COUNT in the order SEED calls them.

    draw_order.py SEED_HEX COUNT
"""
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms


def stream(seed, size):
    # randombytes_buf_deterministic: ChaCha20 (IETF), key = seed, counter 0,
    # nonce "LibsodiumDRG".
    nonce = struct.pack("<I", 0) + b"LibsodiumDRG"
    encryptor = Cipher(algorithms.ChaCha20(seed, nonce), mode=None).encryptor()
    return encryptor.update(bytes(size))


def draw_order(seed, count):
    data = stream(seed, 1 << 16)
    at = 0
    balls = list(range(1, count + 1))
    for i in range(count - 1, 0, -1):
        bound = i + 1
        limit = (1 << 32) - (1 << 32) % bound
        while True:
            (word,) = struct.unpack_from("<I", data, at)
            at += 4
            if word < limit:
                break
        j = word % bound
        balls[i], balls[j] = balls[j], balls[i]
    return balls


if __name__ == "__main__":
    seed = bytes.fromhex(sys.argv[1])
    print(",".join(str(ball) for ball in draw_order(seed, int(sys.argv[2]))))
