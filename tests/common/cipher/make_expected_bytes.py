#!/usr/bin/env python3
"""Works out, independently of the C++ code, the bytes that the cipher tests
expect: small generator steps, the R250 fill, two sealed records, a seed header
and a whole hand-over file. Run it by hand; its output is pasted into
SealedCipherTest.cpp and HandOverFileTest.cpp as literals."""

import hashlib
import struct

MASK32 = 0xFFFFFFFF

KEY_TEXT = b"qUvkrw%pzTeLmy!j%xc7"
# (state, addend, multiplier) of the length, check, padding and stream generators.
CONSTANTS = {
    "length": (0xE0210FD8, 0xED95FE74, 0x6363F965),
    "check": (0x0C86E6E0, 0x5CB7BDB9, 0x778B3DF5),
    "padding": (0x4C698F8E, 0x95E713D4, 0x7542C26F),
    "stream": (0xC234B16E, 0x29504E08, 0x315CBA27),
}
PADDING_SEED = 0x025A7FCF


def rc4_schedule(key):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    return s


class Rc4:
    def __init__(self, permutation):
        self.s = list(permutation)
        self.i = self.j = 0

    def next(self):
        s = self.s
        self.i = (self.i + 1) % 256
        self.j = (self.j + s[self.i]) % 256
        s[self.i], s[self.j] = s[self.j], s[self.i]
        return s[(s[self.i] + s[self.j]) % 256]


class Gen:
    def __init__(self, state, addend, multiplier):
        self.state, self.addend, self.multiplier = state, addend, multiplier

    def step(self):
        u = ((self.addend + (~self.state & MASK32)) * self.multiplier) & MASK32
        self.state = u ^ (u >> 16)


def register_step(v):
    parity = bin(v & 0b10101111).count("1") & 1
    rotated = ((v >> 1) | (v << 31)) & MASK32
    return (rotated & ~1 & MASK32) | parity


class R250:
    def __init__(self, seed):
        self.w = [0] * 250
        v = seed
        for index in range(249, -1, -1):
            for _ in range(32):
                v = register_step(v)
            self.w[index] = v
        for k in range(32):
            bit = 1 << (31 - k)
            self.w[3 + 7 * k] = (self.w[3 + 7 * k] | bit) & ((bit << 1) - 1)
        self.i, self.j = 0, 103

    def next(self):
        value = self.w[self.i] ^ self.w[self.j]
        self.w[self.i] = value
        self.i = (self.i + 1) % 250
        self.j = (self.j + 1) % 250
        return value


def digest_word(data):
    a, b, c, d = struct.unpack("<4I", hashlib.md5(data).digest())
    return a ^ b ^ c ^ d


class Cipher:
    def __init__(self):
        self.perm = rc4_schedule(KEY_TEXT[:16])
        self.send = {k: Gen(*v) for k, v in CONSTANTS.items()}
        self.source = R250(PADDING_SEED)

    def rekey(self, s1, s2, s3, s4, s5):
        for name, seed in zip(("length", "check", "padding", "stream"), (s1, s2, s3, s4)):
            self.send[name].state = seed
        self.source = R250(s5)

    def stream(self, record, gen):
        rc4 = Rc4(self.perm)
        acc = 0
        for p in range(len(record)):
            out = rc4.next()
            if p % 4 == 0:
                gen.step()
                acc = gen.state
            if p >= 8:
                acc = (acc + out) & MASK32
                record[p] ^= (acc >> (8 * (p % 4))) & 0xFF

    def seal(self, payload):
        g = self.send
        pad = (g["padding"].state + 1) & 7
        length = len(payload) + pad + 12
        w0 = ((~length & MASK32) ^ g["length"].state) & 0x7FFFFFFF
        w1 = g["check"].state ^ w0
        record = bytearray(struct.pack("<II", w0, w1))
        record += bytes(self.source.next() & 0xFF for _ in range(pad))
        record += payload
        record += struct.pack("<I", digest_word(bytes(record)))
        self.stream(record, g["stream"])
        for gen in g.values():
            gen.step()
        return bytes(record), pad

    def seed_header(self, seeds):
        plain = bytearray(struct.pack("<IB5I", 29, 2, *seeds))
        plain += struct.pack("<I", digest_word(bytes(plain)))
        enciphered = bytearray(plain)
        rc4 = Rc4(self.perm)
        for p in range(4, 29):
            out = rc4.next()
            if p % 4 == 0:
                enciphered[p] ^= out
        return bytes(plain), bytes(enciphered)


def c_bytes(data):
    lines = []
    for start in range(0, len(data), 12):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[start:start + 12]) + ",")
    return "\n".join(lines)


def main():
    g = Gen(5, 0x10, 0x10001)
    values = []
    for _ in range(2):
        g.step()
        values.append("0x%08x" % g.state)
    print("small generator (5, 0x10, 0x10001):", values)
    g = Gen(*CONSTANTS["stream"])
    g.step()
    print("stream generator, one step: 0x%08x" % g.state)

    r = R250(1)
    print("R250(1) words 249, 248, 0, 3, 10, 220, 227:",
          ["0x%08x" % r.w[i] for i in (249, 248, 0, 3, 10, 220, 227)])
    print("R250(1) first outputs:", ["0x%08x" % r.next() for _ in range(3)])

    seeds = (0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x0BADF00D)
    cipher = Cipher()
    cipher.rekey(*seeds)
    for payload in (b"qoraid=123456789", b""):
        record, pad = cipher.seal(payload)
        print("record for %r (P = %d, L = %d):" % (payload, pad, len(record)))
        print(c_bytes(record))

    padding = Gen(seeds[2], *CONSTANTS["padding"][1:])
    padding.step()
    print("padding generator from S3, one step: 0x%08x" % padding.state)

    plain, enciphered = Cipher().seed_header(seeds)
    print("seed header, plain:")
    print(c_bytes(plain))
    print("seed header, enciphered:")
    print(c_bytes(enciphered))

    text = b"pipe=42<br>qoraid=123456789<br>outerip=10.0.0.1<br>ip=127.0.0.1<br>port=52141"
    handover = Cipher()
    header = handover.seed_header(seeds)[1]
    handover.rekey(*seeds)
    record, pad = handover.seal(text)
    print("hand-over file for %r (P = %d):" % (text, pad))
    print(c_bytes(header + record))


main()
