#!/usr/bin/env python3
"""Known answers for the block-cipher tests from python3-cryptography.

Reads a JSON list of requests and writes a list of answers:
  {"op": "des", "key": 16 hex digits, "block": 16 hex digits}
      -> {"keys": the 16 standard DES round keys as 32 words (six-bit groups
         for S-boxes 1, 3, 5, 7 in bits 24, 16, 8, 0 of the first word and
         2, 4, 6, 8 of the second), "in": IP(block) as two 32-bit words,
         "out": IP(DES(key, block)) as two words, "ciphertext"}: the DES
         rounds without the initial and final permutations. A plain DES
         written here from the standard's tables must agree with the library.
  {"op": "blowfish", "key": hex, "data": hex}
      -> the data enciphered in this program's framing: electronic code book
         over whole 8-byte blocks, each half read little-endian, a partial
         last block left as it is.
"""
import json
import sys
import warnings

warnings.filterwarnings("ignore")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish, TripleDES
except ImportError:  # older releases keep them with the other algorithms
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish, TripleDES
from cryptography.hazmat.primitives.ciphers import Cipher, modes

IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
      57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
       10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
       63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
       14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
       23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
       41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
       44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
     16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
S = [
    "14 4 13 1 2 15 11 8 3 10 6 12 5 9 0 7 0 15 7 4 14 2 13 1 10 6 12 11 9 5 3 8 "
    "4 1 14 8 13 6 2 11 15 12 9 7 3 10 5 0 15 12 8 2 4 9 1 7 5 11 3 14 10 0 6 13",
    "15 1 8 14 6 11 3 4 9 7 2 13 12 0 5 10 3 13 4 7 15 2 8 14 12 0 1 10 6 9 11 5 "
    "0 14 7 11 10 4 13 1 5 8 12 6 9 3 2 15 13 8 10 1 3 15 4 2 11 6 7 12 0 5 14 9",
    "10 0 9 14 6 3 15 5 1 13 12 7 11 4 2 8 13 7 0 9 3 4 6 10 2 8 5 14 12 11 15 1 "
    "13 6 4 9 8 15 3 0 11 1 2 12 5 10 14 7 1 10 13 0 6 9 8 7 4 15 14 3 11 5 2 12",
    "7 13 14 3 0 6 9 10 1 2 8 5 11 12 4 15 13 8 11 5 6 15 0 3 4 7 2 12 1 10 14 9 "
    "10 6 9 0 12 11 7 13 15 1 3 14 5 2 8 4 3 15 0 6 10 1 13 8 9 4 5 11 12 7 2 14",
    "2 12 4 1 7 10 11 6 8 5 3 15 13 0 14 9 14 11 2 12 4 7 13 1 5 0 15 10 3 9 8 6 "
    "4 2 1 11 10 13 7 8 15 9 12 5 6 3 0 14 11 8 12 7 1 14 2 13 6 15 0 9 10 4 5 3",
    "12 1 10 15 9 2 6 8 0 13 3 4 14 7 5 11 10 15 4 2 7 12 9 5 6 1 13 14 0 11 3 8 "
    "9 14 15 5 2 8 12 3 7 0 4 10 1 13 11 6 4 3 2 12 9 5 15 10 11 14 1 7 6 0 8 13",
    "4 11 2 14 15 0 8 13 3 12 9 7 5 10 6 1 13 0 11 7 4 9 1 10 14 3 5 12 2 15 8 6 "
    "1 4 11 13 12 3 7 14 10 15 6 8 0 5 9 2 6 11 13 8 1 4 10 7 9 5 0 15 14 2 3 12",
    "13 2 8 4 6 15 11 1 10 9 3 14 5 0 12 7 1 15 13 8 10 3 7 4 12 5 6 11 0 14 9 2 "
    "7 11 4 1 9 12 14 2 0 6 10 13 15 3 5 8 2 1 14 7 4 10 8 13 15 12 9 0 3 5 6 11",
]
S = [[int(v) for v in s.split()] for s in S]


def permute(value, table, width):
    """Bit i of the output (1 = most significant) is bit table[i] of the input."""
    out = 0
    for src in table:
        out = (out << 1) | ((value >> (width - src)) & 1)
    return out


def round_keys(key):
    cd = permute(key, PC1, 64)
    c, d = cd >> 28, cd & 0xFFFFFFF
    keys = []
    for s in SHIFTS:
        c = ((c << s) | (c >> (28 - s))) & 0xFFFFFFF
        d = ((d << s) | (d >> (28 - s))) & 0xFFFFFFF
        keys.append(permute((c << 28) | d, PC2, 56))
    return keys


def f(r, k):
    x = permute(r, E, 32) ^ k
    out = 0
    for i in range(8):
        six = (x >> (42 - 6 * i)) & 0x3F
        out = (out << 4) | S[i][(((six >> 4) & 2) | (six & 1)) * 16 + ((six >> 1) & 0xF)]
    return permute(out, P, 32)


def des(key, block):
    lr = permute(block, IP, 64)
    l, r = lr >> 32, lr & 0xFFFFFFFF
    for k in round_keys(key):
        l, r = r, l ^ f(r, k)
    inverse = [IP.index(i) + 1 for i in range(1, 65)]
    return permute((r << 32) | l, inverse, 64)


def library_des(key, block):
    c = Cipher(TripleDES(key.to_bytes(8, "big") * 3), modes.ECB()).encryptor()
    return int.from_bytes(c.update(block.to_bytes(8, "big")) + c.finalize(), "big")


def blowfish(data, key, decrypt=False):
    whole = len(data) // 8 * 8
    swapped = b"".join(data[i:i + 4][::-1] for i in range(0, whole, 4))
    c = Cipher(Blowfish(key), modes.ECB())
    op = c.decryptor() if decrypt else c.encryptor()
    out = op.update(swapped) + op.finalize()
    return b"".join(out[i:i + 4][::-1] for i in range(0, whole, 4)) + data[whole:]


def answer(req):
    if req.get("op") == "blowfish":
        return blowfish(bytes.fromhex(req["data"]), bytes.fromhex(req["key"])).hex().upper()
    key, block = int(req["key"], 16), int(req["block"], 16)
    ct = library_des(key, block)
    assert des(key, block) == ct, "the tables here disagree with the library"
    words = []
    for k in round_keys(key):
        g = [(k >> (42 - 6 * i)) & 0x3F for i in range(8)]
        words += [g[0] << 24 | g[2] << 16 | g[4] << 8 | g[6], g[1] << 24 | g[3] << 16 | g[5] << 8 | g[7]]
    ip_in, ip_out = permute(block, IP, 64), permute(ct, IP, 64)
    return {"keys": words, "in": [ip_in >> 32, ip_in & 0xFFFFFFFF], "out": [ip_out >> 32, ip_out & 0xFFFFFFFF],
            "ciphertext": "%016X" % ct}


if __name__ == "__main__":
    json.dump([answer(r) for r in json.load(sys.stdin)], sys.stdout)
