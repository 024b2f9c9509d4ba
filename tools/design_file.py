#!/usr/bin/env python3
"""Builds a design or template file with Python's struct from a JSON
description on stdin, field by field from the file's record tables,
independently of the program's writer. Writes the file to the path given as
the first argument.

{"zoom": 100, "password": "<hex 8>", "datafile": "C:\\data.csv",
 "layout": "<hex 122>",
 "regions": [{"side": 0, "face": 0, "bgkind": "B", "background": "<hex>",
              "margins": [8, 8, 8, 8], "count": 2, "objects": "<hex>"}]}
"""
import json
import struct
import sys

d = json.load(sys.stdin)
header = bytearray(528)
struct.pack_into("<IIII", header, 0, 600, 0x7B34DEA1, d["zoom"], len(d["regions"]))
header[16:24] = bytes.fromhex(d.get("password", "00" * 8))
name = d.get("datafile", "").encode("cp1252")
header[272:272 + len(name)] = name
out = bytes(header) + bytes.fromhex(d["layout"])
for r in d["regions"]:
    objects = bytes.fromhex(r.get("objects", ""))
    rh = bytearray(140)
    struct.pack_into("<BBcxII", rh, 0, r["face"], r["side"], r.get("bgkind", " ").encode("latin-1"),
                     r.get("count", 0), len(objects))
    out += bytes(rh) + struct.pack("<4i", *r.get("margins", [8, 8, 8, 8]))
    out += bytes.fromhex(r.get("background", ""))
    out += objects
open(sys.argv[1], "wb").write(out)
