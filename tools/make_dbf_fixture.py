#!/usr/bin/python3
"""Writes a small dBASE table for the tests with the python3-dbf package.

usage: make_dbf_fixture.py OUT.dbf CODEPAGE [--memo] [--vfp]

The table has a character, a numeric (two decimals), an integer numeric, a
date and a logical field (and a memo field with --memo), names with letters
outside ASCII, empty values, and every third record deleted. With --vfp it is a
Visual FoxPro table, its name field allowing null values.
"""
import datetime
import sys

import dbf

NAMES = ["Zoë Åström", "Bob", "Jürgen Müller", "Ana Peña", "Œuvre", "Ça va", "", "Ñandú", "Émile"]


def main():
    out, codepage = sys.argv[1], sys.argv[2]
    memo = "--memo" in sys.argv[3:]
    vfp = "--vfp" in sys.argv[3:]
    fields = "name C(24)%s; amount N(9,2); qty N(5,0); born D; member L" % (" null" if vfp else "")
    if memo:
        fields += "; notes M"
    table = dbf.Table(out, fields, dbf_type="vfp" if vfp else "db3", codepage=codepage)
    table.open(dbf.READ_WRITE)
    for i, name in enumerate(NAMES):
        # Skip characters the code page cannot hold.
        name = name.encode(codepage, "replace").decode(codepage)
        amount = None if i == 4 else round(i * 12.5 - 20.25, 2)
        qty = None if i == 6 else i * 7
        born = None if i == 1 else datetime.date(1950 + 7 * i, 1 + i, 2 + 3 * i)
        member = None if i == 5 else (i % 2 == 0)
        row = [name, amount, qty, born, member]
        if memo:
            row.append("memo %d" % i)
        table.append(tuple(row))
    for i in range(len(NAMES)):
        if i % 3 == 2:
            dbf.delete(table[i])
    table.close()


if __name__ == "__main__":
    main()
