#!/usr/bin/env python3
"""Encodes serialised drawing objects and layout records with Python's struct,
field by field from the record tables, independently of the program's own
codecs. Reads one JSON object per line on stdin, writes the hex of each
encoded record on its own line.

Object:  {"type": "object", "kind": "T", "left": 1, "top": 2, "height": 3, "width": 4,
          "flags": 0, "style": 0, "fore": 0, "back": 16777215, "linesize": 1,
          "penstyle": 0, "linetype": 0,
          "font": {"height": -16, "width": 0, "weight": 400, "italic": 0, "underline": 0,
                   "strikeout": 0, "charset": 1, "outprec": 0, "clipprec": 0, "quality": 0,
                   "pitch": 0, "face": "Arial"},
          "rotation": 0, "textstyle": 1, "sdx": 0, "sdy": 0,
          "lines": ["Text"], "datakind": "B", "data": "<hex>"}
Layout:  {"type": "layout", "name": "...", "rows": 10, ... all int fields ...,
          "reserved1": "<hex 8>", "reserved2": "<hex 24>", "reserved3": "<hex 2>"}
"""
import json
import struct
import sys


def enc_object(o):
    kind = o["kind"].encode("latin-1")
    head = bytearray(171)
    struct.pack_into("<c4i4i", head, 0, kind, o["left"], o["top"], o["height"], o["width"],
                     o.get("flags", 0), o.get("style", 0), 0, 0)
    struct.pack_into("<II", head, 25, o.get("fore", 0) & 0xFFFFFFFF, o.get("back", 0xFFFFFF) & 0xFFFFFFFF)
    struct.pack_into("<BBB", head, 33, o.get("linesize", 1) & 0xFF, o.get("penstyle", 0) & 0xFF,
                     o.get("linetype", 0) & 0xFF)
    data = b""
    datakind = b"\0"
    if o["kind"] == "T":
        f = o["font"]
        rot = o.get("rotation", 0)
        face = f["face"].encode("cp1252")[:31]
        struct.pack_into("<5i8B32s", head, 36, f["height"], f.get("width", 0), rot, rot, f.get("weight", 400),
                         f.get("italic", 0), f.get("underline", 0), f.get("strikeout", 0), f.get("charset", 1),
                         f.get("outprec", 0), f.get("clipprec", 0), f.get("quality", 0), f.get("pitch", 0),
                         face)
        struct.pack_into("<Ibb", head, 96, o.get("textstyle", 1), o.get("sdx", 0), o.get("sdy", 0))
        data = b"".join(line.encode("cp1252") + b"\0" for line in o["lines"]) + b"\0"
        datakind = b"T"
    elif o["kind"] == "G" and o.get("data"):
        data = bytes.fromhex(o["data"])
        datakind = o["datakind"].encode("latin-1")
    struct.pack_into("<ic", head, 166, len(data), datakind)
    return bytes(head) + data


def enc_layout(o):
    rec = bytearray(122)
    name = o["name"].encode("cp1252")[:49]
    struct.pack_into("<50s8i", rec, 0, name, o["rows"], o["columns"], o["width"], o["height"],
                     o["top"], o["left"], o["colspace"], o["rowspace"])
    rec[82:90] = bytes.fromhex(o.get("reserved1", "00" * 8))
    struct.pack_into("<6B", rec, 90, o["regiontype"], o["backprintable"], o["papertype"],
                     o["templatekind"], o["units"], o["stocktype"])
    rec[96:120] = bytes.fromhex(o.get("reserved2", "00" * 24))
    rec[120:122] = bytes.fromhex(o.get("reserved3", "0000"))
    return bytes(rec)


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    o = json.loads(line)
    out = enc_layout(o) if o["type"] == "layout" else enc_object(o)
    print(out.hex())
