#!/usr/bin/env python3
"""A second, independent implementation of the order cryptography: the
binary-field curves of the parameter table, point compression, the
signatures and the encrypted order records, in plain Python. The tests run
it against the program's own code, so the two must agree bit for bit.

It reads one JSON request from standard input and writes one JSON answer:
  {"op": "setup", "set": 34}
      -> {"n", "count", "h", "g"}: group order, number of points, cofactor,
         compressed base point (hexadecimal strings)
  {"op": "decompress", "set", "v"} -> {"x", "y"} as integers in hex, or null
  {"op": "mul", "set", "k", "v"} -> compress(k * decompress(v))
  {"op": "add", "set", "v", "w"} -> compress(decompress(v) + decompress(w))
  {"op": "pubkey", "set", "d"} -> compress(d * G)
  {"op": "sign", "set", "d", "data"} -> {"first", "second"}   (data in hex)
  {"op": "verify", "set", "q", "data", "first", "second"} -> true / false
  {"op": "encrypt", "set", "q", "data"} -> hex of the 64-byte header and the
         enciphered data
  {"op": "decrypt", "set", "d", "data"} -> hex of the plain data, or null
A request may also be a list of requests; the answer is then a list.
Numbers are hexadecimal strings. The table rows come from online/Ecc.cpp.
"""
import hashlib
import json
import os
import re
import secrets
import sys

from cipher_ref import blowfish

HERE = os.path.dirname(os.path.abspath(__file__))


def load_table():
    with open(os.path.join(HERE, "..", "online", "Ecc.cpp")) as f:
        text = f.read()
    rows = re.findall(r"^\s*\{(\d+), (\d+), (\d+), (0x[0-9A-F]+), (0x[0-9A-F]+), (0x[0-9A-F]+), (\d+)\},",
                      text, re.M)
    return [tuple(int(v, 0) for v in r) for r in rows]


class Field:
    """GF(2^m) as polynomials of degree < K over GF(2^L); an element is a
    tuple of K coefficients, constant term first."""

    def __init__(self, L, K, T, P):
        self.L, self.K, self.T = L, K, T
        self.q = 1 << L
        self.exp, self.log = [0] * (2 * self.q), [0] * self.q
        v = 1
        for i in range(self.q - 1):
            self.exp[i] = self.exp[i + self.q - 1] = v
            self.log[v] = i
            v <<= 1
            if v >> L:
                v ^= self.q | P
        self.zero = (0,) * K
        self.one = (1,) + (0,) * (K - 1)

    def smul(self, a, b):
        return 0 if a == 0 or b == 0 else self.exp[self.log[a] + self.log[b]]

    def sinv(self, a):
        return self.exp[(self.q - 1 - self.log[a]) % (self.q - 1)]

    def reduce(self, coeffs):
        c = list(coeffs)
        K, T = self.K, self.T
        for d in range(len(c) - 1, K - 1, -1):
            v = c[d]
            if v:
                c[d] = 0
                c[d - K] ^= v
                c[d - K + T] ^= v
        return tuple(c[:K]) + (0,) * (K - len(c[:K]))

    def add(self, a, b):
        return tuple(x ^ y for x, y in zip(a, b))

    def mul(self, a, b):
        prod = [0] * (2 * self.K - 1)
        for i, ai in enumerate(a):
            if ai:
                for j, bj in enumerate(b):
                    if bj:
                        prod[i + j] ^= self.smul(ai, bj)
        return self.reduce(prod)

    def sqr(self, a):
        return self.mul(a, a)

    def inv(self, a):
        """By the extended Euclidean algorithm over GF(2^L)[x]; polynomials
        as lists with the constant first."""
        def deg(p):
            for i in range(len(p) - 1, -1, -1):
                if p[i]:
                    return i
            return -1

        def divmod_poly(u, v):
            u, dv = list(u), deg(v)
            quot = [0] * max(len(u), 1)
            inv_lead = self.sinv(v[dv])
            while deg(u) >= dv:
                du = deg(u)
                f = self.smul(u[du], inv_lead)
                quot[du - dv] ^= f
                for i in range(dv + 1):
                    u[i + du - dv] ^= self.smul(f, v[i])
            return quot, u

        def mulp(u, v):
            out = [0] * (len(u) + len(v))
            for i, x in enumerate(u):
                if x:
                    for j, y in enumerate(v):
                        out[i + j] ^= self.smul(x, y)
            return out

        def addp(u, v):
            n = max(len(u), len(v))
            return [(u[i] if i < len(u) else 0) ^ (v[i] if i < len(v) else 0) for i in range(n)]

        if not any(a):
            raise ZeroDivisionError
        modulus = [0] * (self.K + 1)
        modulus[0] ^= 1
        modulus[self.T] ^= 1
        modulus[self.K] ^= 1
        old_r, r = modulus, list(a)
        old_s, s = [0], [1]
        while deg(r) > 0:
            qt, rem = divmod_poly(old_r, r)
            old_r, r = r, rem
            old_s, s = s, addp(old_s, mulp(qt, s))
        c = self.sinv(r[0])
        s = [self.smul(c, x) for x in s]
        return self.reduce(s + [0] * max(0, self.K - len(s)))

    def div(self, a, b):
        return self.mul(a, self.inv(b))

    def trace(self, a):
        t, s = a, a
        for _ in range(self.L * self.K - 1):
            t = self.sqr(t)
            s = self.add(s, t)
        assert s in (self.zero, self.one)
        return 0 if s == self.zero else 1

    def to_int(self, a):
        return sum(c << (self.L * i) for i, c in enumerate(a))

    def from_int(self, v):
        assert 0 <= v < 1 << (self.L * self.K)
        return tuple((v >> (self.L * i)) & (self.q - 1) for i in range(self.K))


class Infinity:
    """The point at infinity (decompression gives None for no point)."""


INF = Infinity()


class CurveRef:
    def __init__(self, row):
        L, K, T, P, b, s, c = row
        self.F = F = Field(L, K, T, P)
        self.m = L * K
        self.b = (b,) + (0,) * (K - 1)
        q = 1 << L
        m0 = q - (1 << ((L + 1) // 2 + 1)) + 2 * s
        t = q + 1 - m0
        tr = [2, t]
        for _ in range(K - 1):
            tr.append(t * tr[-1] - q * tr[-2])
        self.count = (1 << self.m) + 1 - tr[K]
        self.h = m0 * c
        assert self.count % self.h == 0
        self.n = self.count // self.h
        if self.m % 2 == 0:
            # Some element of the basis 2^i x^j has trace 1.
            self.tau = next(e for e in (self.F.from_int(1 << bit) for bit in range(self.m))
                            if self.F.trace(e) == 1)
        counter = 0
        while True:
            xs = []
            for _ in range(K):
                counter += 1
                xs.append(counter % q)
            x = tuple(xs)
            y = self.solve(x, 0)
            if y is None:
                continue
            G = self.mul(self.h, (x, y))
            if G is not INF:
                self.G = G
                break

    def on_curve(self, p):
        if p is INF:
            return True
        F = self.F
        x, y = p
        return F.add(F.sqr(y), F.mul(x, y)) == F.add(F.mul(F.sqr(x), x), self.b)

    def solve(self, x, bit):
        F = self.F
        if x == F.zero:
            return None
        x2 = F.sqr(x)
        rhs = F.add(F.mul(x2, x), self.b)
        if rhs == F.zero:
            return F.zero
        beta = F.div(rhs, x2)
        if F.trace(beta):
            return None
        if self.m % 2:
            z = beta
            for _ in range((self.m - 1) // 2):
                z = F.add(F.sqr(F.sqr(z)), beta)
        else:
            # z = sum_{i=1}^{m-1} tau^(2^i) * sum_{j=0}^{i-1} beta^(2^j)
            z, theta, part = F.zero, self.tau, beta
            for _ in range(1, self.m):
                theta = F.sqr(theta)
                z = F.add(z, F.mul(part, theta))
                part = F.add(F.sqr(part), beta)
        assert F.add(F.sqr(z), z) == beta
        if (z[0] & 1) != bit:
            z = (z[0] ^ 1,) + z[1:]
        return F.mul(x, z)

    def add(self, p, q):
        F = self.F
        if p is INF:
            return q
        if q is INF:
            return p
        (x1, y1), (x2, y2) = p, q
        if x1 == x2:
            if y1 != y2 or x1 == F.zero:
                return INF
            lam = F.add(x1, F.div(y1, x1))
            x3 = F.add(F.sqr(lam), lam)
            y3 = F.add(F.add(F.sqr(x1), F.mul(lam, x3)), x3)
            return (x3, y3)
        lam = F.div(F.add(y1, y2), F.add(x1, x2))
        x3 = F.add(F.add(F.add(F.sqr(lam), lam), x1), x2)
        y3 = F.add(F.add(F.mul(lam, F.add(x1, x3)), x3), y1)
        return (x3, y3)

    def mul(self, k, p):
        """Plain double-and-add from the lowest bit."""
        result, addend = INF, p
        while k > 0:
            if k & 1:
                result = self.add(result, addend)
            addend = self.add(addend, addend)
            k >>= 1
        return result

    def compress(self, p):
        F = self.F
        if p is INF:
            return 0
        x, y = p
        if x == F.zero:
            return 1
        return 2 * F.to_int(x) + (F.div(y, x)[0] & 1)

    def decompress(self, v):
        F = self.F
        if v < 0 or v >> (self.m + 1):
            return None
        bit, xi = v & 1, v >> 1
        x = F.from_int(xi)
        if x == F.zero:
            if bit == 0:
                return INF
            r = self.b
            for _ in range(self.m - 1):
                r = F.sqr(r)
            return (F.zero, r)
        y = self.solve(x, bit)
        return None if y is None else (x, y)


_curves = {}
TABLE = load_table()


def curve(i):
    if i not in _curves:
        _curves[i] = CurveRef(TABLE[i])
    return _curves[i]


def digest_number(data):
    return int.from_bytes(hashlib.sha1(data).digest(), "little")


def shared_key(C, point):
    return (C.F.to_int(point[0]) & ((1 << 160) - 1)).to_bytes(20, "little")


def handle(req):
    op, C = req["op"], curve(req["set"])
    F = C.F
    h = lambda v: "%X" % v
    num = lambda name: int(req[name], 16)
    if op == "setup":
        return {"n": h(C.n), "count": h(C.count), "h": h(C.h), "g": h(C.compress(C.G))}
    if op == "decompress":
        p = C.decompress(num("v"))
        if p is None:
            return None
        if p is INF:
            return {"x": "0", "y": "0"}
        assert C.on_curve(p)
        return {"x": h(F.to_int(p[0])), "y": h(F.to_int(p[1]))}
    if op == "mul":
        return h(C.compress(C.mul(num("k"), C.decompress(num("v")))))
    if op == "add":
        return h(C.compress(C.add(C.decompress(num("v")), C.decompress(num("w")))))
    if op == "pubkey":
        return h(C.compress(C.mul(num("d"), C.G)))
    if op == "sign":
        e, d = digest_number(bytes.fromhex(req["data"])), num("d")
        while True:
            k = secrets.randbelow(C.n - 1) + 1
            r = F.to_int(C.mul(k, C.G)[0]) % C.n
            s = pow(k, -1, C.n) * (e + d * r) % C.n
            if r and s:
                return {"first": h(s), "second": h(r)}
    if op == "verify":
        first, second = num("first"), num("second")
        if not (1 <= first < C.n and 1 <= second < C.n):
            return False
        Q = C.decompress(num("q"))
        if Q is None or Q is INF:
            return False
        e = digest_number(bytes.fromhex(req["data"]))
        w = pow(first, -1, C.n)
        X = C.add(C.mul(e * w % C.n, C.G), C.mul(second * w % C.n, Q))
        return X is not INF and F.to_int(X[0]) % C.n == second
    if op == "encrypt":
        Q = C.decompress(num("q"))
        k = 2 + secrets.randbelow(C.n - 3)
        header = C.compress(C.mul(k, C.G)).to_bytes(64, "little")
        key = shared_key(C, C.mul(k, Q))
        return (header + blowfish(bytes.fromhex(req["data"]), key)).hex()
    if op == "decrypt":
        data = bytes.fromhex(req["data"])
        R = C.decompress(int.from_bytes(data[:64], "little"))
        if R is None or R is INF:
            return None
        return blowfish(data[64:], shared_key(C, C.mul(num("d"), R)), decrypt=True).hex()
    raise SystemExit("unknown op " + op)


def main():
    req = json.load(sys.stdin)
    out = [handle(r) for r in req] if isinstance(req, list) else handle(req)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
