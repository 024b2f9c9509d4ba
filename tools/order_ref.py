#!/usr/bin/env python3
"""A second, independent encoder and decoder of the order formats: the
signed catalogue, the customer's order record, the order item and the order
package, the price of an order line, the weighted checksum and the package
name, written from the format tables in plain Python. The tests run it
against the program's own code, so the two must agree byte for byte.

It reads a JSON list of requests from standard input and writes a list of
answers. Texts are strings whose characters are their bytes (Latin-1), byte
buffers are hexadecimal, money is in 0.00001 dollar. Descriptions have the
same keys as those of online/Orderservice.h.
  {"op": "catalogue_encode", "catalogue": desc}             -> hex of the signed span
  {"op": "catalogue_encode", "catalogue": desc, "d": hex}   -> hex with its signature
  {"op": "catalogue_decode", "data": hex, "q": key hex}     -> desc, or {"error": kind}
  {"op": "record_encode", "record": desc} -> hex;  {"op": "record_decode", "data"} -> desc
  {"op": "item_encode", "item": desc} -> hex;      {"op": "item_decode", "data"} -> desc
  {"op": "price", "product": desc, "quantity", "shipping", "option"} -> total or null
  {"op": "checksum", "data": hex} -> number
  {"op": "package_name", "name": text, "day", "hour", "minute", "second"} -> text
  {"op": "package_encode", "count", "products": [{"item", "design", "picture"}],
   and either "sealed": hex (the encrypted record as it stands) or
   "record": desc with "q": key hex (compressed and encrypted here)} -> hex
  {"op": "package_decode", "data": hex, "d": private key hex}
      -> {"count", "sealed", "record", "products": [{"item", "design", "picture"}]}
         with design and picture inflated, or {"error": text}
"""
import json
import struct
import sys
import zlib

import ecc_ref

ORDER_SET = 34

HEADER_TEXTS = [("contact_name", 4, 50), ("contact_email", 54, 128), ("contact_phone1", 182, 20),
                ("contact_phone2", 202, 20), ("update_url", 222, 128), ("ftp_host", 350, 128),
                ("ftp_folder", 478, 128)]

RECORD_FIELDS = [("Name", 0, 50), ("ShipName", 50, 50), ("Addr1", 100, 50), ("ShipAddr1", 150, 50),
                 ("Addr2", 200, 50), ("ShipAddr2", 250, 50), ("City", 300, 40), ("ShipCity", 340, 40),
                 ("State", 380, 20), ("ShipState", 400, 20), ("Zip", 420, 20), ("ShipZip", 440, 20),
                 ("Country", 460, 30), ("ShipCountry", 490, 30), ("DayPhone", 520, 20),
                 ("EvePhone", 540, 20), ("Fax", 560, 20), ("Email", 580, 100), ("ShipNotes", 680, 256),
                 ("CardNo", 937, 30), ("CardExp", 967, 10)]


class Refused(Exception):
    pass


def text_bytes(s):
    return s.encode("latin-1")


def put_text(buf, offset, width, s, cut):
    b = text_bytes(s)
    if cut:
        b = b.split(b"\0")[0][:width - 1]
    elif len(b) >= width or b"\0" in b:
        raise Refused("text too long")
    buf[offset:offset + width] = b + bytes(width - len(b))


def get_text(buf, offset, width):
    field = bytes(buf[offset:offset + width])
    if b"\0" not in field:
        raise Refused("text without its zero")
    return field.split(b"\0")[0].decode("latin-1")


def u32(buf, offset):
    return struct.unpack_from("<I", buf, offset)[0]


def i32(buf, offset):
    return struct.unpack_from("<i", buf, offset)[0]


def key_bytes(hexkey):
    return bytes.fromhex(hexkey)


def key_number(key):
    """A 32-byte key or signature half: eight little-endian words, word 0 first."""
    return int.from_bytes(key, "little")


# ---- catalogue ------------------------------------------------------------------

def encode_product(p):
    buf = bytearray(2512)
    put_text(buf, 0, 32, p.get("name", ""), False)
    put_text(buf, 32, 2048, p.get("description", ""), False)
    struct.pack_into("<i", buf, 2080, p.get("minimum_quantity", 0))
    for j, t in enumerate(p.get("tiers", [])):
        struct.pack_into("<I", buf, 2084 + 4 * j, t["price"])
        struct.pack_into("<I", buf, 2116 + 4 * j, t["from"])
        struct.pack_into("<I", buf, 2148 + 4 * j, t["to"])
    for k, o in enumerate(p.get("options", [])):
        put_text(buf, 2180 + 32 * k, 32, o["name"], False)
        struct.pack_into("<I", buf, 2436 + 4 * k, o["price"])
        struct.pack_into("<i", buf, 2468 + 4 * k, o["flat"])
    s = p.get("shipping", {})
    struct.pack_into("<III", buf, 2500, s.get("standard", 0), s.get("express", 0), s.get("international", 0))
    return bytes(buf)


def decode_product(buf):
    tiers, options = [], []
    for j in range(8):
        price = u32(buf, 2084 + 4 * j)
        if price == 0:
            break
        tiers.append({"from": u32(buf, 2116 + 4 * j), "to": u32(buf, 2148 + 4 * j), "price": price})
    names = [get_text(buf, 2180 + 32 * k, 32) for k in range(8)]
    for k in range(8):
        if not names[k]:
            break
        options.append({"name": names[k], "price": u32(buf, 2436 + 4 * k), "flat": i32(buf, 2468 + 4 * k)})
    standard, express, international = struct.unpack_from("<III", buf, 2500)
    return {"name": get_text(buf, 0, 32), "description": get_text(buf, 32, 2048),
            "minimum_quantity": i32(buf, 2080), "tiers": tiers, "options": options,
            "shipping": {"standard": standard, "express": express, "international": international}}


def encode_catalogue_body(c):
    head = bytearray(610)
    struct.pack_into("<I", head, 0, c.get("minimum_version", 0))
    for name, offset, width in HEADER_TEXTS:
        put_text(head, offset, width, c.get(name, ""), False)
    products = c.get("products", [])
    struct.pack_into("<I", head, 606, len(products))
    key = key_bytes(c.get("order_key", "00" * 32))
    assert len(key) == 32
    return bytes(head) + key + b"".join(encode_product(p) for p in products)


def sign(body, d):
    sig = ecc_ref.handle({"op": "sign", "set": ORDER_SET, "d": d, "data": body.hex()})
    return int(sig["first"], 16).to_bytes(32, "little") + int(sig["second"], 16).to_bytes(32, "little")


def decode_catalogue(data, q):
    if len(data) < 610:
        return {"error": "short head"}
    n = u32(data, 606)
    end = 706 + 2512 * n
    if len(data) < end:
        return {"error": "short body"}
    if len(data) > end:
        return {"error": "content"}
    span = data[:end - 64]
    first, second = key_number(data[end - 64:end - 32]), key_number(data[end - 32:end])
    if not ecc_ref.handle({"op": "verify", "set": ORDER_SET, "q": q, "data": span.hex(),
                           "first": "%X" % first, "second": "%X" % second}):
        return {"error": "signature"}
    try:
        c = {"minimum_version": u32(data, 0)}
        for name, offset, width in HEADER_TEXTS:
            c[name] = get_text(data, offset, width)
        c["order_key"] = data[610:642].hex()
        c["products"] = [decode_product(data[642 + 2512 * i:642 + 2512 * (i + 1)]) for i in range(n)]
    except Refused:
        return {"error": "content"}
    return c


# ---- order record and item ------------------------------------------------------

def encode_record(r):
    buf = bytearray(977)
    for name, offset, width in RECORD_FIELDS:
        put_text(buf, offset, width, r.get(name, ""), True)
    struct.pack_into("<b", buf, 936, r.get("CardType", 0))
    return bytes(buf)


def decode_record(buf):
    if len(buf) < 977:
        raise Refused("short record")
    r = {name: get_text(buf, offset, width) for name, offset, width in RECORD_FIELDS}
    r["CardType"] = struct.unpack_from("<b", buf, 936)[0]
    return r


def weighted_checksum(data):
    return sum(b * (i + 1) for i, b in enumerate(data)) % (1 << 32)


def encode_item(it):
    buf = bytearray(104)
    put_text(buf, 4, 32, it.get("name", ""), True)
    struct.pack_into("<iB", buf, 36, it.get("quantity", 0), it.get("shipping", 0))
    put_text(buf, 41, 32, it.get("option", ""), True)
    struct.pack_into("<i", buf, 73, it.get("total", 0))
    put_text(buf, 77, 10, it.get("extension", ""), True)
    struct.pack_into("<BIIII", buf, 87, it.get("format", 1), it.get("design_compressed_length", 0),
                     it.get("design_length", 0), it.get("picture_compressed_length", 0),
                     it.get("picture_length", 0))
    struct.pack_into("<I", buf, 0, weighted_checksum(buf[4:]))
    return bytes(buf)


def decode_item(buf):
    if len(buf) < 104:
        raise Refused("short item")
    if u32(buf, 0) != weighted_checksum(buf[4:104]):
        raise Refused("item checksum")
    fmt, dc, dl, pc, pl = struct.unpack_from("<BIIII", buf, 87)
    return {"name": get_text(buf, 4, 32), "quantity": i32(buf, 36), "shipping": buf[40],
            "option": get_text(buf, 41, 32), "total": i32(buf, 73), "extension": get_text(buf, 77, 10),
            "format": fmt, "design_compressed_length": dc, "design_length": dl,
            "picture_compressed_length": pc, "picture_length": pl}


# ---- price and name ---------------------------------------------------------------

def price(p, q, s, k):
    """The order line's total; None where the program refuses the line."""
    if q < 0 or s not in (0, 1, 2) or not -1 <= k < 8:
        return None
    total = 0.0
    for t in p.get("tiers", []):
        if t["from"] <= q <= t["to"]:
            total = float(q) * float(t["price"]) * 0.00001
            break
    ship = p.get("shipping", {})
    total = total + float(ship.get(("standard", "express", "international")[s], 0)) * 0.00001
    options = p.get("options", [])
    if k >= 0:
        o = options[k] if k < len(options) else {"price": 0, "flat": 0}
        if o["flat"]:
            total = total + float(o["price"]) * 0.00001
        else:
            total = total + float(q) * float(o["price"]) * 0.00001
    result = int(total * 100000.0)  # truncation toward zero
    return result if result <= 0x7FFFFFFF else None


def package_name(name, day, hour, minute, second):
    b = text_bytes(name).split(b"\0")[0]
    at = lambda i: b[i] if i < len(b) else 0
    second_char = at(1)
    for i in range(len(b) - 1, 0, -1):
        if b[i] == 0x20:
            second_char = at(i + 1)
            break
    out = ""
    for c in (at(0), second_char):
        if c == 0:
            continue
        if c < 0x20 or c == 0x7F or c in b"/\\":
            out += "_"
        else:
            out += bytes([c]).decode("cp1252", errors="replace")
    return out + "%02d%02d%02d%02d.owz" % (day, hour, minute, second)


# ---- package ----------------------------------------------------------------------

def encode_package(req):
    if "sealed" in req:
        sealed = bytes.fromhex(req["sealed"])
    else:
        compressed = zlib.compress(encode_record(req["record"]))
        sealed = bytes.fromhex(ecc_ref.handle({"op": "encrypt", "set": ORDER_SET, "q": req["q"],
                                               "data": compressed.hex()}))
    out = struct.pack("<IIIBBIIII", 0x00072370, 200, weighted_checksum(sealed[:4]), 1, 2,
                      len(sealed) - 64, len(sealed), 977, req["count"])
    out += sealed
    for p in req["products"]:
        out += encode_item(p["item"]) + bytes.fromhex(p["design"]) + bytes.fromhex(p.get("picture", ""))
    return out


def inflate(data, length):
    if length > len(data) * 1032:
        raise Refused("claims too much")
    d = zlib.decompressobj()
    out = d.decompress(data, length)
    if len(out) != length or not d.eof or d.unused_data or d.unconsumed_tail:
        raise Refused("damaged")
    return out


def decode_package(data, d):
    if len(data) < 30:
        raise Refused("short header")
    magic, version, checksum, b1, b2, clen, elen, plain, count = struct.unpack_from("<IIIBBIIII", data, 0)
    if (magic, version, b1, b2, plain) != (0x00072370, 200, 1, 2, 977):
        raise Refused("not a package")
    if clen == 0 or clen > 977 + 13 or elen != clen + 64:  # zlib's bound for 977 bytes
        raise Refused("record lengths")
    sealed = data[30:30 + elen]
    if len(sealed) != elen or weighted_checksum(sealed[:4]) != checksum:
        raise Refused("record")
    plain_record = ecc_ref.handle({"op": "decrypt", "set": ORDER_SET, "d": d, "data": sealed.hex()})
    if plain_record is None:
        raise Refused("decrypt")
    record = decode_record(inflate(bytes.fromhex(plain_record), 977))
    pos, products = 30 + elen, []
    while pos < len(data):
        if len(products) >= count:
            raise Refused("too many products")
        item = decode_item(data[pos:pos + 104])
        if (item["format"] != 1 or item["design_compressed_length"] == 0 or item["design_length"] == 0
                or (item["picture_compressed_length"] == 0) != (item["picture_length"] == 0)):
            raise Refused("item lengths")
        pos += 104
        design = data[pos:pos + item["design_compressed_length"]]
        pos += len(design)
        picture = data[pos:pos + item["picture_compressed_length"]]
        pos += len(picture)
        if len(design) != item["design_compressed_length"] or len(picture) != item["picture_compressed_length"]:
            raise Refused("cut short")
        products.append({"item": item, "design": inflate(design, item["design_length"]).hex(),
                         "picture": inflate(picture, item["picture_length"]).hex() if picture else ""})
    return {"count": count, "sealed": sealed.hex(), "record": record, "products": products}


def handle(req):
    op = req["op"]
    try:
        if op == "catalogue_encode":
            body = encode_catalogue_body(req["catalogue"])
            return (body + sign(body, req["d"]) if "d" in req else body).hex()
        if op == "catalogue_decode":
            return decode_catalogue(bytes.fromhex(req["data"]), req["q"])
        if op == "record_encode":
            return encode_record(req["record"]).hex()
        if op == "record_decode":
            return decode_record(bytes.fromhex(req["data"]))
        if op == "item_encode":
            return encode_item(req["item"]).hex()
        if op == "item_decode":
            return decode_item(bytes.fromhex(req["data"]))
        if op == "price":
            return price(req["product"], req["quantity"], req["shipping"], req["option"])
        if op == "checksum":
            return weighted_checksum(bytes.fromhex(req["data"]))
        if op == "package_name":
            return package_name(req["name"], req["day"], req["hour"], req["minute"], req["second"])
        if op == "package_encode":
            return encode_package(req).hex()
        if op == "package_decode":
            return decode_package(bytes.fromhex(req["data"]), req["d"])
    except Refused as e:
        return {"error": str(e)}
    raise SystemExit("unknown op " + op)


if __name__ == "__main__":
    json.dump([handle(r) for r in json.load(sys.stdin)], sys.stdout)
