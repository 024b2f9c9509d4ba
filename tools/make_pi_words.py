#!/usr/bin/env python3
"""Prints the first N 32-bit words of the fractional part of pi in
hexadecimal (0x243F6A88, 0x85A308D3, ...): the initial constants of the
Blowfish P-array (18 words) and S-boxes (4 x 256 words), as C++ rows.

Usage: make_pi_words.py [N]   (N = 1042 by default)
"""
import sys


def arctan_inv(x, one):
    """arctan(1/x) * one by its series."""
    total = term = one // x
    x2, n, sign = x * x, 1, 1
    while term:
        term //= x2
        n += 2
        sign = -sign
        total += sign * (term // n)
    return total


def pi_words(count):
    bits = 32 * count + 64
    one = 1 << bits
    # Machin: pi = 16 arctan(1/5) - 4 arctan(1/239)
    pi = 16 * arctan_inv(5, one) - 4 * arctan_inv(239, one)
    frac = pi - (3 << bits)
    return [(frac >> (bits - 32 * (i + 1))) & 0xFFFFFFFF for i in range(count)]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1042
    words = pi_words(count)
    for i in range(0, count, 6):
        print("    " + ", ".join("0x%08X" % w for w in words[i:i + 6]) + ",")


if __name__ == "__main__":
    main()
