#!/usr/bin/env python3
"""Searches the table of 120 curve parameter sets of the cryptography module
and prints it as C++ rows {L, K, T, P, b, s, c}.

A row describes the curve y^2 + xy = x^3 + b over GF(2^m), m = L * K, the
field built as GF(2^L)[x] / (x^K + x^T + 1) over GF(2^L) = GF(2)[x] / (x^L + P).
Each row satisfies:
  - x^L + P is primitive (x generates the small field's multiplicative group);
  - x^K + x^T + 1 is irreducible over GF(2), T the smallest such, and
    gcd(L, K) = 1, so it stays irreducible over GF(2^L);
  - m0, the number of points over GF(2^L), equals 2^L - 2^((L+1)//2 + 1) + 2s;
  - n = #E / (m0 * c) is a prime, with #E = 2^m + 1 - t_K from the traces
    t_0 = 2, t_1 = 2^L + 1 - m0, t_(k+1) = t_1 t_k - 2^L t_(k-1).
Rows are sorted by m, from 24 to 1918 bits; rows 0, 34, 35 and 119 are fixed
and checked, the others are searched, about half of them with an even m.

Usage: make_curve_table.py > rows.txt   (takes a few minutes)
"""
import math
import random
import sys

FIXED = {
    0: (8, 3, 1, 0x1D, 0x6E, 6, 1),
    34: (13, 17, 3, 0x1B, 0x305, 0x30, 1),
    35: (10, 23, 5, 0x9, 0xC, 8, 139),
    119: (14, 137, 21, 0x2B, 0x2D, 0x74, 1),
}
ROWS = 120
EVEN_ROWS = 62
MAX_C = 32041


def is_probable_prime(n, rounds=32):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, r = n - 1, 0
    while d % 2 == 0:
        d //= 2
        r += 1
    rng = random.Random(n)
    for _ in range(rounds):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def small_primes(limit):
    sieve = bytearray([1]) * (limit + 1)
    sieve[0:2] = b"\0\0"
    for i in range(2, int(limit ** 0.5) + 1):
        if sieve[i]:
            sieve[i * i :: i] = bytearray(len(sieve[i * i :: i]))
    return [i for i in range(limit + 1) if sieve[i]]


PRIMES = small_primes(MAX_C)


def prime_factors(n):
    out, p = [], 2
    while p * p <= n:
        while n % p == 0:
            out.append(p)
            n //= p
        p += 1
    if n > 1:
        out.append(n)
    return sorted(set(out))


# --- polynomials over GF(2) as Python integers --------------------------------

def pmulmod(a, b, f):
    deg = f.bit_length() - 1
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if (a >> deg) & 1:
            a ^= f
    return r


def pmod(a, f):
    deg = f.bit_length() - 1
    while a.bit_length() - 1 >= deg:
        a ^= f << (a.bit_length() - 1 - deg)
    return a


def pgcd(a, b):
    while b:
        a, b = b, pmod(a, b)
    return a


def x_pow_2k(k, f):
    """x^(2^k) mod f."""
    r = 2
    for _ in range(k):
        r = pmulmod(r, r, f)
    return r


def irreducible(f):
    n = f.bit_length() - 1
    if x_pow_2k(n, f) != 2:
        return False
    for q in prime_factors(n):
        if pgcd(f, x_pow_2k(n // q, f) ^ 2) != 1:
            return False
    return True


def primitive(L, P):
    f = (1 << L) | P
    if not irreducible(f):
        return False
    order = (1 << L) - 1
    for q in prime_factors(order):
        e, r, base = order // q, 1, 2
        while e:
            if e & 1:
                r = pmulmod(r, base, f)
            base = pmulmod(base, base, f)
            e >>= 1
        if r == 1:
            return False
    return True


def smallest_trinomial(K):
    for T in range(1, K // 2 + 1):
        if irreducible((1 << K) | (1 << T) | 1):
            return T
    return None


# --- the curve over the small field ------------------------------------------

class SmallField:
    def __init__(self, L, P):
        self.L, self.q = L, 1 << L
        self.exp = [0] * (2 * self.q)
        self.log = [0] * self.q
        v = 1
        for i in range(self.q - 1):
            self.exp[i] = v
            self.log[v] = i
            v <<= 1
            if v & self.q:
                v ^= self.q | P
        for i in range(self.q - 1, 2 * self.q):
            self.exp[i] = self.exp[i - (self.q - 1)]
        # The trace is linear: the trace of each basis element x^i.
        self.trace_mask = 0
        for i in range(L):
            t, z = 0, 1 << i
            for _ in range(L):
                t ^= z
                z = self.mul(z, z)
            assert t in (0, 1)
            self.trace_mask |= t << i

    def mul(self, a, b):
        if a == 0 or b == 0:
            return 0
        return self.exp[self.log[a] + self.log[b]]

    def points(self, b):
        """Points of y^2 + xy = x^3 + b over GF(2^L), with infinity."""
        count = 2  # infinity and (0, sqrt b)
        qm1, mask, log, exp = self.q - 1, self.trace_mask, self.log, self.exp
        lb = log[b]
        for x in range(1, self.q):
            beta = x ^ exp[(lb - 2 * log[x]) % qm1]
            if bin(beta & mask).count("1") % 2 == 0:
                count += 2
        return count


def curve_order(L, K, m0):
    q = 1 << L
    t = q + 1 - m0
    t0, t1 = 2, t
    for _ in range(K - 1):
        t0, t1 = t1, t * t1 - q * t0
    return (1 << (L * K)) + 1 - t1


def split_cofactor(nprime):
    """c <= MAX_C with nprime / c prime, or None."""
    rest, c = nprime, 1
    for p in PRIMES:
        while rest % p == 0:
            rest //= p
            c *= p
            if c > MAX_C:
                return None
    if rest > 1 and is_probable_prime(rest):
        return c
    return None


_fields = {}
_points = {}


def field(L, P):
    if (L, P) not in _fields:
        _fields[(L, P)] = SmallField(L, P)
    return _fields[(L, P)]


def m0_of(L, P, b):
    if (L, P, b) not in _points:
        _points[(L, P, b)] = field(L, P).points(b)
    return _points[(L, P, b)]


def s_of(L, m0):
    return (m0 - (1 << L) + (1 << (((L + 1) // 2) + 1))) // 2


def check_row(row):
    L, K, T, P, b, s, c = row
    assert 8 <= L <= 16 and 3 <= K <= 193, row
    assert math.gcd(L, K) == 1, row
    assert primitive(L, P), row
    assert irreducible((1 << K) | (1 << T) | 1), row
    m0 = m0_of(L, P, b)
    assert m0 == (1 << L) - (1 << (((L + 1) // 2) + 1)) + 2 * s, (row, m0)
    E = curve_order(L, K, m0)
    assert E % (m0 * c) == 0, row
    assert is_probable_prime(E // (m0 * c)), row


_primpoly = {8: 0x1D, 10: 0x9, 13: 0x1B, 14: 0x2B}


def primitive_poly(L):
    if L not in _primpoly:
        _primpoly[L] = next(P for P in range(1, 1 << L, 2) if primitive(L, P))
    return _primpoly[L]


_searched = {}


def search(L, K, tries=400):
    if (L, K) not in _searched:
        _searched[(L, K)] = search_row(L, K, tries)
    return _searched[(L, K)]


def search_row(L, K, tries):
    T = smallest_trinomial(K)
    if T is None:
        return None
    P = primitive_poly(L)
    for b in range(2, min(tries + 2, 1 << L)):
        m0 = m0_of(L, P, b)
        E = curve_order(L, K, m0)
        c = split_cofactor(E // m0)
        if c is not None:
            return (L, K, T, P, b, s_of(L, m0), c)
    return None


def candidates(lo, hi, even):
    out = {}
    for L in range(8, 17):
        for K in range(3, 194):
            m = L * K
            if lo < m < hi and (m % 2 == 0) == even and math.gcd(L, K) == 1:
                out.setdefault(m, []).append((L, K))
    return out


def pick(lo, hi, evens, odds):
    """evens + odds rows with lo < m < hi, spread over the range."""
    rows = []
    for even, count in ((True, evens), (False, odds)):
        cands = candidates(lo, hi, even)
        ms = sorted(cands)
        used = set()
        for i in range(count):
            target = lo + (hi - lo) * (i + 0.5) / count
            for m in sorted((m for m in ms if m not in used), key=lambda m: abs(m - target)):
                row = None
                for L, K in cands[m]:
                    row = search(L, K)
                    if row:
                        break
                used.add(m)
                if row:
                    rows.append(row)
                    break
            else:
                raise SystemExit("no row near %d" % target)
            print("found m=%d %r" % (rows[-1][0] * rows[-1][1], rows[-1]), file=sys.stderr)
    return rows


def main():
    for row in FIXED.values():
        check_row(row)
    # 33 rows between rows 0 and 34, 83 between rows 35 and 119; with the
    # three even fixed rows (24, 230, 1918) 62 rows have an even m.
    low = pick(24, 221, 18, 15)
    high = pick(230, 1918, 41, 42)
    rows = [FIXED[0]] + sorted(low, key=lambda r: r[0] * r[1]) + [FIXED[34], FIXED[35]] \
        + sorted(high, key=lambda r: r[0] * r[1]) + [FIXED[119]]
    assert len(rows) == ROWS
    assert sum((r[0] * r[1]) % 2 == 0 for r in rows) == EVEN_ROWS
    ms = [r[0] * r[1] for r in rows]
    assert ms == sorted(ms) and len(set(ms)) == ROWS
    for r in rows:
        check_row(r)
    for i, (L, K, T, P, b, s, c) in enumerate(rows):
        print("    {%d, %d, %d, 0x%X, 0x%X, 0x%X, %d}, // %d: m = %d" % (L, K, T, P, b, s, c, i, L * K))


if __name__ == "__main__":
    main()
