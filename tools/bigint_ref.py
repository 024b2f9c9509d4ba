#!/usr/bin/env python3
"""Answers integer operations with Python's integers, for the tests of the
multi-precision integers. Each input line is "op a b" with a and b signed
hexadecimal numbers (b a bit count for shl, shr, testbit and setbit); each
output line is the result in signed hexadecimal (upper case, "0" for zero).
Division rounds towards zero and the remainder takes the dividend's sign;
"and" works on the magnitudes and keeps a's sign; shifts move the magnitude
and keep the sign; "inv" is the inverse of a modulo b in 0..b-1, 0 when
there is none."""
import sys


def parse(s):
    return -int(s[1:], 16) if s.startswith("-") else int(s, 16)


def fmt(v):
    return ("-%X" % -v) if v < 0 else ("%X" % v)


def sign(v):
    return -1 if v < 0 else 1


def answer(op, a, b):
    if op == "add":
        return fmt(a + b)
    if op == "sub":
        return fmt(a - b)
    if op == "mul":
        return fmt(a * b)
    if op in ("div", "mod"):
        q = abs(a) // abs(b) * sign(a) * sign(b)
        return fmt(q if op == "div" else a - q * b)
    if op == "cmp":
        return fmt((a > b) - (a < b))
    if op == "and":
        return fmt(sign(a) * (abs(a) & abs(b)))
    if op == "shl":
        return fmt(sign(a) * (abs(a) << b))
    if op == "shr":
        return fmt(sign(a) * (abs(a) >> b))
    if op == "bitlen":
        return fmt(abs(a).bit_length())
    if op == "testbit":
        return fmt((abs(a) >> b) & 1)
    if op == "setbit":
        return fmt(sign(a) * (abs(a) | (1 << b)))
    if op == "inv":
        try:
            return fmt(pow(a, -1, b)) if b > 1 else "0"
        except ValueError:
            return "0"
    raise SystemExit("unknown op " + op)


for line in sys.stdin:
    op, a, b = line.split()
    print(answer(op, parse(a), parse(b)))
