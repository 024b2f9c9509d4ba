#!/usr/bin/python3
"""Writes a Clipper table of two fields, NOTE C(LENGTH) and AGE N(3), with the
python3-dbf package.

usage: make_note_age_dbf.py OUT.dbf LENGTH [NOTE AGE]...

Each NOTE AGE pair is one record. A NOTE longer than 255 characters keeps the
high byte of its length in the descriptor's decimals byte. An AGE of digits is
written by the package; any other AGE is what dBASE and Clipper store where
the package refuses to (the asterisks of a number too wide for its field, a
lone sign): it is put into the record as it stands, right-aligned.
"""
import sys

import dbf

AGE_WIDTH = 3


def main():
    out, length, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    if len(pairs) % 2:
        sys.exit("every NOTE needs an AGE")
    records = list(zip(pairs[0::2], pairs[1::2]))
    table = dbf.Table(out, "note C(%d); age N(%d,0)" % (length, AGE_WIDTH), dbf_type="clp")
    table.open(dbf.READ_WRITE)
    for note, age in records:
        table.append((note, int(age) if age.isdigit() else None))
    table.close()

    with open(out, "r+b") as f:
        head = f.read(12)
        header_size = int.from_bytes(head[8:10], "little")
        record_size = int.from_bytes(head[10:12], "little")
        if record_size != 1 + length + AGE_WIDTH:
            sys.exit("unexpected record size %d" % record_size)
        for i, (_, age) in enumerate(records):
            if not age.isdigit():
                f.seek(header_size + i * record_size + 1 + length)
                f.write(age.rjust(AGE_WIDTH).encode("ascii"))


if __name__ == "__main__":
    main()
