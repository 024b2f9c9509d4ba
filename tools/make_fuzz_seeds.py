#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

usage: make_fuzz_seeds.py [corpus folder]   (default: fuzz/corpus beside tools/)

Every seed is a small, sound file of the reader's format, built here with
Python's struct (design files and records through design_file.py and
object_records.py, dBASE tables through make_dbf_fixture.py, pictures through
ImageMagick), so the fuzzer starts from inputs that reach deep into each
reader. Inputs that once found a fault are kept in the same folders under
names starting with "fault-"; this script never removes them.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOOLS, "..", "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def records(*objs):
    text = "".join(json.dumps(o) + "\n" for o in objs)
    out = subprocess.run([sys.executable, os.path.join(TOOLS, "object_records.py")], input=text.encode(),
                         stdout=subprocess.PIPE, check=True).stdout.decode().split()
    return [bytes.fromhex(h) for h in out]


def magick(args, suffix):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "out" + suffix)
        subprocess.run(["convert"] + args + [path], check=True)
        return open(path, "rb").read()


FONT = {"height": -16, "weight": 400, "charset": 1, "face": "Arial"}


def layout(name="Sample 2 x 5", rows=5, columns=2, width=400, height=200, top=50, left=15, colspace=20,
           rowspace=0, regiontype=0, units=0, papertype=0, stocktype=0):
    return {"type": "layout", "name": name, "rows": rows, "columns": columns, "width": width, "height": height,
            "top": top, "left": left, "colspace": colspace, "rowspace": rowspace, "regiontype": regiontype,
            "backprintable": 1, "papertype": papertype, "templatekind": 0, "units": units, "stocktype": stocktype}


def design(path_name, regions, zoom=100, lay=None, datafile=""):
    d = {"zoom": zoom, "datafile": datafile, "layout": records(lay or layout())[0].hex(), "regions": regions}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "d.qul")
        subprocess.run([sys.executable, os.path.join(TOOLS, "design_file.py"), out], input=json.dumps(d).encode(),
                       check=True)
        put("design", path_name, open(out, "rb").read())


# --- pictures --------------------------------------------------------------
BMP24 = magick(["-size", "3x2", "gradient:red-blue", "-type", "TrueColor"], ".bmp")
bmps = {
    "bmp-24bit.bmp": BMP24,
    "bmp-8bit-palette.bmp": magick(["-size", "5x3", "gradient:", "-type", "Palette", "-define",
                                    "bmp:format=bmp3"], ".bmp"),
    "bmp-1bit.bmp": magick(["-size", "9x2", "pattern:checkerboard", "-monochrome", "-define", "bmp:format=bmp3"],
                           ".bmp"),
    "bmp-4bit-rle.bmp": magick(["-size", "6x4", "pattern:checkerboard", "-colors", "8", "-type", "Palette",
                                "-compress", "RLE", "-define", "bmp:format=bmp3", "-define", "bmp3:bit-depth=4"],
                               ".bmp"),
    "bmp-8bit-rle.bmp": magick(["-size", "7x3", "gradient:", "-type", "Palette", "-compress", "RLE", "-define",
                                "bmp:format=bmp3"], ".bmp"),
    "bmp-32bit-alpha.bmp": magick(["-size", "2x2", "xc:#ff000080", "-type", "TrueColorAlpha"], ".bmp"),
    "bmp-core-header.bmp": magick(["-size", "4x2", "gradient:", "-type", "Palette", "-define", "bmp:format=bmp2"],
                                  ".bmp"),
}
for name, data in bmps.items():
    put("dib", "file-" + name, b"\x01" + data)
    put("dib", "packed-" + name, b"\x00" + data[14:])
    put("dib", "split-" + name, b"\x02" + data[14:])
    put("identify", name, data)

pcx = {
    "pcx-8bit.pcx": magick(["-size", "5x3", "gradient:", "-type", "Palette"], ".pcx"),
    "pcx-24bit.pcx": magick(["-size", "3x2", "gradient:red-blue", "-type", "TrueColor"], ".pcx"),
    "pcx-1bit.pcx": magick(["-size", "9x2", "pattern:checkerboard", "-monochrome"], ".pcx"),
    "pcx-4bit.pcx": magick(["-size", "6x3", "gradient:", "-colors", "16", "-type", "Palette"], ".pcx"),
}
for name, data in pcx.items():
    put("pcx", name, data)
    put("identify", name, data)
put("identify", "picture.png", magick(["-size", "3x2", "gradient:"], ".png"))
put("identify", "picture.gif", magick(["-size", "3x2", "gradient:"], ".gif"))
put("identify", "picture.jpg", magick(["-size", "8x8", "gradient:"], ".jpg"))
put("identify", "picture.tif", magick(["-size", "3x2", "gradient:"], ".tif"))

# --- metafiles -------------------------------------------------------------


def wmf_record(function, *words, raw=b""):
    body = struct.pack("<%dh" % len(words), *words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf_file(records, placeable, objects):
    """A Windows metafile of `records` (its end record added) with room for
    `objects` objects, behind a placeable header when asked."""
    recs = records + [wmf_record(0x0000)]  # EOF
    body = b"".join(recs)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, max(len(r) // 2 for r in recs), 0)
    out = header + body
    if placeable:
        p = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 300, 200, 1440, 0)
        checksum = 0
        for i in range(10):
            checksum ^= struct.unpack_from("<H", p, i * 2)[0]
        out = p + struct.pack("<H", checksum) + out
    return out


def wmf(placeable):
    dib = BMP24[14:]
    recs = [
        wmf_record(0x020B, 0, 0),             # SetWindowOrg y, x
        wmf_record(0x020C, 200, 300),         # SetWindowExt y, x
        wmf_record(0x02FA, raw=struct.pack("<HhhI", 0, 3, 0, 0x0000FF)),   # CreatePenIndirect
        wmf_record(0x012D, 0),                # SelectObject
        wmf_record(0x02FC, raw=struct.pack("<HIH", 0, 0x00FF00, 0)),       # CreateBrushIndirect
        wmf_record(0x012D, 1),
        wmf_record(0x041B, 150, 250, 10, 10),  # Rectangle bottom, right, top, left
        wmf_record(0x0418, 190, 290, 100, 100),  # Ellipse
        wmf_record(0x0325, 3, 0, 0, 100, 50, 200, 0),  # Polyline
        wmf_record(0x0521, 5, raw=b"Hello\0" + struct.pack("<hh", 20, 30)),  # TextOut
        wmf_record(0x0F43, raw=struct.pack("<IH8h", 0x00CC0020, 0, 2, 3, 0, 0, 40, 60, 5, 5) + dib),  # StretchDIB
        wmf_record(0x01F0, 0),                # DeleteObject
    ]
    return wmf_file(recs, placeable, objects=2)


def emr(kind, body):
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf():
    dib = BMP24[14:]
    info, bits = dib[:40], dib[40:]
    text = "Hi".encode("utf-16-le")
    ext_text = struct.pack("<4iIff", 0, 0, 100, 40, 1, 1.0, 1.0) + struct.pack("<iiIII4iI", 10, 10, 2, 76, 0,
                                                                                    0, 0, 100, 40, 80) \
        + text + struct.pack("<2i", 10, 10)
    stretch = struct.pack("<4i6i4I2I2i", 0, 0, 60, 40, 5, 5, 0, 0, 3, 2, 80, 40, 120, len(bits), 0, 0x00CC0020,
                          60, 40) + info + bits
    recs = [
        emr(9, struct.pack("<ii", 300, 200)),        # SetWindowExtEx
        emr(38, struct.pack("<IIiiI", 1, 0, 2, 0, 0xFF)),  # CreatePen
        emr(37, struct.pack("<I", 1)),               # SelectObject
        emr(39, struct.pack("<IIII", 2, 0, 0x00FF00, 0)),  # CreateBrushIndirect
        emr(37, struct.pack("<I", 2)),
        emr(43, struct.pack("<4i", 10, 10, 150, 100)),  # Rectangle
        emr(42, struct.pack("<4i", 100, 50, 290, 190)),  # Ellipse
        emr(87, struct.pack("<4iI", 0, 0, 200, 50, 3) + struct.pack("<6h", 0, 0, 100, 50, 200, 0)),  # Polyline16
        emr(84, ext_text),                           # ExtTextOutW
        emr(81, stretch),                            # StretchDIBits
        emr(40, struct.pack("<I", 1)),               # DeleteObject
        emr(14, struct.pack("<III", 0, 16, 20)),     # EOF
    ]
    body = b"".join(recs)
    total = 88 + len(body)
    header = struct.pack("<4i4iIIIIHHIII2i2i", 0, 0, 299, 199, 0, 0, 7620, 5080, 0x464D4520, 0x10000, total,
                         len(recs) + 1, 3, 0, 0, 0, 0, 1000, 1000, 254, 254)
    return emr(1, header) + body


put("metafile", "wmf.wmf", wmf(False))
put("metafile", "placeable.wmf", wmf(True))
put("metafile", "enhanced.emf", emf())

# --- object records --------------------------------------------------------
text_obj = {"type": "object", "kind": "T", "left": 10, "top": 20, "height": 40, "width": 200, "font": FONT,
            "lines": ["Hello", "World"], "textstyle": 1, "rotation": 0}
turned_text = dict(text_obj, rotation=450, lines=["Turned"], sdx=2, sdy=2, style=1)
box_obj = {"type": "object", "kind": "B", "left": 5, "top": 5, "height": 60, "width": 80, "style": 2,
           "linesize": 3}
round_obj = dict(box_obj, kind="R", style=1)
ellipse_obj = dict(box_obj, kind="C", style=0)
line_obj = {"type": "object", "kind": "L", "left": 0, "top": 0, "height": 30, "width": 90, "linetype": 2}
bmp_obj = {"type": "object", "kind": "G", "left": 30, "top": 30, "height": 20, "width": 30, "datakind": "B",
           "data": BMP24.hex()}
emf_obj = dict(bmp_obj, datakind="M", data=emf().hex())
objs = records(text_obj, turned_text, box_obj, round_obj, ellipse_obj, line_obj, bmp_obj, emf_obj)
names = ["text", "text-turned", "box", "roundbox", "ellipse", "line", "picture-bitmap", "picture-metafile"]
ZOOM100 = struct.pack("<HB", 100, 0)
ZOOM_KEEP = struct.pack("<HB", 400, 1)
for name, rec in zip(names, objs):
    put("object", name, ZOOM100 + rec)
put("object", "keep-inside-zoom400", ZOOM_KEEP + records(dict(box_obj, left=2000, top=3000))[0])

# --- clipboard blocks ------------------------------------------------------


def clip_block(recs, version=600):
    body = b"".join(recs)
    return struct.pack("<3i", version, len(recs), 12 + len(body)) + body


put("clipblock", "empty", clip_block([]))
put("clipblock", "text-and-box", clip_block([objs[0], objs[2]]))
put("clipblock", "every-kind", clip_block(objs))
put("clipblock", "beyond-the-surface", clip_block(records(dict(box_obj, left=2000, top=3000))))
put("clipblock", "wrong-version", clip_block([objs[2]], version=601))

# --- designs ---------------------------------------------------------------
design("design-two-regions.qul", [
    {"side": 0, "face": 0, "count": 4, "objects": b"".join(objs[:4]).hex(), "margins": [8, 8, 8, 8]},
    {"side": 1, "face": 0, "count": 3, "objects": b"".join(objs[4:7]).hex(), "bgkind": "B",
     "background": BMP24.hex()},
])
design("folded-card.qul", [
    {"side": 0, "face": 0, "count": 1, "objects": objs[0].hex()},
    {"side": 0, "face": 1, "count": 1, "objects": objs[7].hex()},
    {"side": 1, "face": 0, "count": 1, "objects": objs[2].hex(), "bgkind": "M", "background": emf().hex()},
], zoom=200, lay=layout(regiontype=2), datafile="C:\\Data\\names.dbf")
design("template-metric.cct", [{"side": 0, "face": 0, "count": 2, "objects": (objs[0] + objs[5]).hex()}],
       lay=layout(units=1, width=6350, height=2540, top=1270, left=500))

# --- layout files ----------------------------------------------------------
group = records(
    layout("===== Address labels"),
    layout("Address 3 x 10<>30 labels per sheet", rows=10, columns=3, width=263, height=100, top=50, left=19,
           colspace=12),
    layout("....."),
    layout("Folded card", rows=1, columns=1, width=850, height=550, regiontype=1, stocktype=1),
    layout("CD labels", rows=2, columns=1, width=460, height=460, regiontype=0, stocktype=3, papertype=1),
    layout("A4 metric 2 x 7", rows=7, columns=2, width=9910, height=3810, top=1510, left=470, colspace=250,
           units=1, papertype=9),
    layout("Wide card", rows=1, columns=1, width=1100, height=425, regiontype=4),
)
put("layout", "group.LYT", b"".join(group))
put("layout", "partial-record.LYT", b"".join(group[:2]) + group[2][:60])

# --- tables ----------------------------------------------------------------
with tempfile.TemporaryDirectory() as d:
    for cp in ("cp1252", "cp437"):
        path = os.path.join(d, cp + ".dbf")
        subprocess.run(["/usr/bin/python3", os.path.join(TOOLS, "make_dbf_fixture.py"), path, cp], check=True)
        put("dbf", "table-" + cp + ".dbf", open(path, "rb").read())


def dbase3(fields, rows, header_size=None, record_size=None):
    """A dBASE III table of character and numeric fields: fields as (name,
    type, length, decimals), rows as the records' bytes after their flag."""
    desc = b"".join(struct.pack("<11sc4xBB14x", n.encode(), t.encode(), l, dec) for n, t, l, dec in fields)
    header_size = header_size if header_size is not None else 32 + len(desc) + 1
    record_size = record_size if record_size is not None else 1 + sum(f[2] for f in fields)
    head = struct.pack("<B3BIHH20x", 3, 124, 1, 2, len(rows), header_size, record_size)
    return head + desc + b"\r" + b"".join(b" " + r for r in rows) + b"\x1a"


# A header size that leaves out the terminator after the descriptors, and a
# character field with a number in its decimals byte and spare record bytes.
put("dbf", "header-size-without-terminator.dbf",
    dbase3([("NAME", "C", 10, 0), ("AGE", "N", 3, 0)], [b"Smith      42"], header_size=96))
put("dbf", "character-field-with-decimals.dbf",
    dbase3([("NAME", "C", 10, 2), ("AGE", "N", 3, 0)], [b"Smith      42" + b" " * 600], record_size=614))
# A header size with room for the first descriptor only (refused), and a
# 300-character field (length byte 44, decimals byte 1) with spare record bytes.
put("dbf", "header-size-inside-descriptors.dbf",
    dbase3([("NAME", "C", 10, 0), ("AGE", "N", 3, 0)], [b"Smith      42"], header_size=64))
put("dbf", "long-character-field-with-spare-bytes.dbf",
    dbase3([("NOTE", "C", 44, 1), ("AGE", "N", 3, 0)], [b"y" * 299 + b"! 42" + b" " * 20], record_size=324))


def bindata(rows, protected=False, deleted=()):
    # Fields: name (string 12), count (integer), price (float), when (date), ok (boolean).
    fields = [("Name", 1, 16, 12), ("Count", 3, 4, 0), ("Price", 6, 8, 0), ("When", 9, 4, 0), ("Ok", 5, 2, 0)]
    desc = b"".join(struct.pack("<28sBIII", n.encode(), t, w, s, 0) for n, t, w, s in fields)
    record_size = 8 + sum(f[2] for f in fields)
    body = b""
    free_head = -1
    for i, (name, count, price, when, ok) in enumerate(rows):
        link = 0
        if i in deleted:
            link = free_head & 0xFFFFFFFF
            free_head = i
        rec = struct.pack("<II", link, 0) + name.encode("cp1252").ljust(16, b"\0") + struct.pack(
            "<idih", count, price, when, ok)
        if protected:
            rec = bytes(b ^ 0x5A for b in rec)
        body += rec
    check = bytes([23]) * 16
    if protected:
        check = bytes(b ^ 0x5A for b in b"%~~BlAnKsEaLs~~%")
    header = struct.pack("<Ii16sIIIIii", 11699, 100, check, len(fields), record_size, len(rows) - len(deleted),
                         len(deleted), free_head, 48 + len(desc))
    return header + desc + body


ROWS = [("Anna", 3, 2.5, 738000, 1), ("B\xe9la", -7, 1e10, 0, 0), ("", 0, -0.125, 1, 1), ("Zo\xeb", 42, 3.0, 740000, 0)]
put("bindata", "table.dat", bindata(ROWS))
put("bindata", "table-deleted.dat", bindata(ROWS, deleted=(1,)))
put("bindata", "table-protected.dat", bindata(ROWS, protected=True))

put("csv", "plain.txt", "Anna,Smith,\"12 Main St\",Springfield\r\nBob,\"O\"\"Neil\",,\"Apt 5, Floor 2\"\r\n")
put("csv", "mixed-endings.txt", "a b c\n\"unterminated, line\r  x ,  y  ,\rlast")
put("csv", "latin1.txt", "Z\xf6e,\xc5str\xf6m\n\n,,,\n")

# --- importer --------------------------------------------------------------


def mrb_record(kind, shape=(10, 20, 210, 60), pic=(0, 0, 0, 0), text=b"", length=0, pen=1):
    r = bytearray(b"\x5A" * 248)
    r[0] = ord(kind)
    r[1:76] = text[:74].ljust(75, b"\0")
    for i in range(3):
        struct.pack_into("<i", r, 76 + 4 * i, (0, 0, 255)[i])
        struct.pack_into("<i", r, 88 + 4 * i, 255)
    font = records(dict(text_obj))[0][36:96]
    r[100:160] = font
    struct.pack_into("<4i", r, 160, *pic)
    struct.pack_into("<4i", r, 176, *shape)
    r[192] = pen
    struct.pack_into("<I", r, 196, length)
    struct.pack_into("<II", r, 204, 0, 0)
    r[216] = 1
    r[217] = 1
    return bytes(r)


def mrb(version, recs, picture=b"", text=b"", back_kind=0, back=b""):
    h = bytearray(b"\x77" * 56)
    struct.pack_into("<II", h, 0, version, len(recs))
    struct.pack_into("<II", h, 16, len(back), back_kind)
    margins = struct.pack("<4i", 11, 22, 33, 44)
    lay = records(layout("Imported 2 x 5"))[0]
    block = b"C:\\Data\\names.dbf".ljust(2804, b"\0")
    return bytes(h) + margins + lay + block + b"".join(recs) + picture + text + back


dib = BMP24[14:]
put("import", "old-form.mrb", b"\x00" + mrb(120, [mrb_record("T", text=b"Hello\rWorld"), mrb_record("B"),
                                                 mrb_record("L", shape=(0, 0, 100, 40))]))
put("import", "new-form.mrb", b"\x00" + mrb(200, [mrb_record("T", length=150), mrb_record("G", pic=(5, 105, 5, 55),
                                                                                         length=len(dib)),
                                                 mrb_record("C")],
                                           picture=dib, text=b"Line one".ljust(75, b"\0") + b"Two".ljust(75, b"\0"),
                                           back_kind=2, back=dib))
put("import", "metafile-background.mrb", b"\x00" + mrb(250, [mrb_record("R")], back_kind=1, back=wmf(False)))

# --- settings ---------------------------------------------------------------
put("registry", "store.json", json.dumps({"name": "", "keys": [{"name": "Software", "keys": [{
    "name": "Quillane", "values": [{"name": "", "type": "string", "data": "default"}],
    "keys": [{"name": "Window", "values": [{"name": "Left", "type": "integer", "data": 10},
                                            {"name": "Maximized", "type": "string", "data": "1"},
                                            {"name": "Big", "type": "integer", "data": 4294967295}]},
             {"name": "Recent Files", "values": [{"name": "File1", "type": "string", "data": "/tmp/a.qul"}]}]}]}]},
    indent=1))
put("registry", "not-an-object.json", "[1, 2, {\"name\": 3}]")

put("ini", "settings.ini", "; comment\r\n[General]\r\nName = \"Quoted value\" \r\nCount=-12abc\r\n\r\n"
    "[general]\r\nName=second\r\n[Empty]\r\nKey=\r\nnoequals\r\n")
put("ini", "lf-and-bom.ini", "\xef\xbb\xbf[S\xc3\xa9ction]\nk='v'\n[ broken\nx=1\r[Last]\ry = 2")

# --- online ordering, the HTTP reply, setup, the personal database import -----
sys.path.insert(0, TOOLS)
import order_ref  # noqa: E402
import zlib  # noqa: E402

# The order targets' fixed key pair (fuzz/OrderKeys.h holds the same).
ORDER_D = "5EED0F0CA7A1061E0123456789ABCDEF"
ORDER_Q_NUMBER = "1CE509B805F4CD07485B5D8EEF9FCC5302BC2E267E494A030486AEA6"
ORDER_Q = int(ORDER_Q_NUMBER, 16).to_bytes(32, "little").hex()  # as stored


def catalogue(products):
    body = order_ref.encode_catalogue_body({
        "minimum_version": 110, "contact_name": "Order desk", "contact_email": "orders@example.com",
        "contact_phone1": "555-0100", "update_url": "http://example.com/owiz", "ftp_host": "ftp.example.com",
        "ftp_folder": "/incoming", "order_key": ORDER_Q, "products": products})
    return body + order_ref.sign(body, ORDER_D)


CARDS = {"name": "Business cards", "description": "{\\rtf1\\ansi Printed {\\b cards}\\par}", "minimum_quantity": 100,
         "tiers": [{"from": 100, "to": 499, "price": 40000}, {"from": 500, "to": 4294967295, "price": 30000}],
         "options": [{"name": "Rounded corners", "price": 1000000, "flat": 1},
                     {"name": "Gloss", "price": 500, "flat": 0}],
         "shipping": {"standard": 500000, "express": 900000, "international": 0}}
put("catalogue", "two-products.bin", catalogue([CARDS, {"name": "Labels", "tiers": [{"from": 0, "to": 10,
                                                                                    "price": 1}]}]))
put("catalogue", "no-products.bin", catalogue([]))


def package(products, count=None):
    record = {"Name": "Ann Example", "Addr1": "1 Main St", "City": "Springfield", "Country": "USA",
              "Email": "ann@example.com", "CardType": 0, "CardNo": "4111111111111111", "CardExp": "12/29"}
    parts = []
    for name, design, picture in products:
        cd, cp = zlib.compress(design), (zlib.compress(picture) if picture else b"")
        item = {"name": name, "quantity": 250, "shipping": 1, "option": "Gloss", "total": 12345678,
                "extension": "qul", "format": 1, "design_compressed_length": len(cd), "design_length": len(design),
                "picture_compressed_length": len(cp), "picture_length": len(picture)}
        parts.append({"item": item, "design": cd.hex(), "picture": cp.hex()})
    return order_ref.encode_package({"record": record, "q": ORDER_Q_NUMBER, "count": len(parts) if count is None else count,
                                     "products": parts})


put("order", "two-products.owz", package([("Business cards", b"QUL design " * 20, BMP24),
                                          ("Labels", b"another design", b"")]))
put("order", "record-only.owz", package([], count=1))

put("http", "ok-with-body.txt", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
    "Set-Cookie: id=42; path=/\r\n\r\nhello")
put("http", "redirect.txt", "HTTP/1.1 302 Found\nLocation:   http://example.com/next \nContent-length: x12y\n\n")
put("http", "ends-inside.txt", "HTTP/1.0 404 Not Found\r\nServer: test\r\n")

put("setup", "SETUP.DAT", "[Info]\r\nName=Quillane\r\nBy=Example Labels\r\nCaption=Quillane Setup\r\n"
    "DefaultDir=~/Programs/Labels\r\nSpaceKB=2048\r\nReadMeFile=README.TXT\r\nUnInstallRun=#00/duruzove\r\n"
    "MustRun=#05/tool\r\nMustCmd=--quiet \"two words\"\r\nDocuments=#00/quillane\r\n"
    "[Options]\r\nShowStartMenu=1\r\nShowOptions=1\r\n1.Text=Samples\r\n1.Msg=Sample designs\r\n"
    "2.Text=Clip art\r\n2.Default=0\r\n2.Msg=Pictures\r\n"
    "[Messages]\r\nWelcomeMsg=Welcome\r\nRunMsg=Run it now?\r\n"
    "[Directories]\r\n3=#00/Samples\r\n4=#00/Clipart\r\n5=#00/Tools\r\n6=#05/Nested/#00\r\n"
    "[Files]\r\nTotal=4\r\n0.Name=quillane\r\n0.Destination=0\r\n0.Description=Program\r\n"
    "1.Name=sample.qul\r\n1.Destination=3\r\n1.Option=1\r\n2.Name=clip.pcx\r\n2.Destination=4\r\n2.Option=2\r\n"
    "3.Name=tool\r\n3.Destination=5\r\n"
    "[HKEY_CURRENT_USER]\r\n0.SubKey=Software\\Quillane\\Labels\r\n0.Value=Path\r\n0.Data=#00\r\n"
    "[StartMenu]\r\nFolder=Labels\r\nTotal=2\r\n0.Name=Quillane\r\n0.Link=#00/quillane\r\n0.CmdLine=\r\n"
    "1.Name=Uninstall\r\n1.Link=#00/duruzove\r\n1.CmdLine=#00/DURUZOVE.DAT\r\n")
put("setup", "refused.dat", "[Info]\nName=X\nCaption=Y\nDefaultDir=/opt/x\nSpaceKB=1\n[Directories]\n7=/etc\n"
    "[Files]\nTotal=3\n0.Name=../escape\n1.Name=a\n1.Destination=2\n2.Name=b\n2.Destination=150\n"
    "[StartMenu]\nFolder=a/b\nTotal=101\n")

# The uninstall target lays out an installation under its scratch home and
# puts its folders in place of @H (home), @F (installation folder), @A
# (applications folder), @D (desktop) and @S (data folder). The log names
# what an installation made, and a few things it did not make.
put("uninstall", "DURUZOVE.DAT", "[Uninstall]\r\nName=Quillane\r\nRun=@F/quillane\r\nCmd=--uninstall\r\n"
    "Files.Total=3\r\nFiles.0=@F/quillane\r\nFiles.1=@F/Samples/sample.qul\r\nFiles.2=@H/Documents/keep.txt\r\n"
    "Directories.Total=4\r\nDirectories.0=@H/Programs\r\nDirectories.1=@F\r\nDirectories.2=@F/Samples\r\n"
    "Directories.3=@H/Documents\r\n"
    "HKEY_CURRENT_USER.Total=2\r\nHKEY_CURRENT_USER.0=Software\\Quillane\\Labels\r\n"
    "HKEY_CURRENT_USER.0.Value=Path\r\nHKEY_CURRENT_USER.1=Software\\Quillane\r\n"
    "StartMenu.Folder=@A/Labels\r\nStartMenu.Total=2\r\nStartMenu.0=@A/Labels/Quillane.desktop\r\n"
    "StartMenu.1=@A/Labels/../../guard\r\nDesktopIcon=@D/Quillane.desktop\r\n"
    "Desktop.Total=2\r\nDesktop.0=@S/applications/quillane.desktop\r\n"
    "Desktop.1=@S/icons/hicolor/48x48/apps/quillane.png\r\nDesktopFolders.Total=2\r\n"
    "DesktopFolders.0=@S/icons/hicolor/48x48/apps\r\nDesktopFolders.1=@S/icons/hicolor/48x48\r\n")

put("pdbimp", "contacts.csv", "\xef\xbb\xbfName,Company,Address,Phone\r\n\"Doe, Jane\",Acme,\"1 Main St\r\nSuite 2\","
    "555-0100\r\n\r\n  Bob  ,\"He said \"\"hi\"\"\",,\r\nCarol\rDave,x\n")
put("pdbimp", "latin1.csv", "Nom,Ville\nJos\xe9,Montr\xe9al\n\"unterminated,quote\n")

# --- inputs that once found a fault ------------------------------------------
# A stored object far beyond any surface (Left = Width = 0x60000000): placing
# it overflowed the control's geometry.
huge = dict(box_obj, left=0x60000000, width=0x60000000, top=0x7FFFFFFF, height=0x7FFFFFFF)
huge_rec = records(huge)[0]
put("object", "fault-object-bounds-overflow", ZOOM100 + huge_rec)
put("object", "fault-object-bounds-overflow-zoom1000", struct.pack("<HB", 1000, 1) + huge_rec)
design("fault-object-bounds-overflow.qul", [{"side": 0, "face": 0, "count": 2, "objects": (huge_rec + objs[0]).hex()},
                                            {"side": 1, "face": 0, "count": 1, "objects": huge_rec.hex()}])
put("import", "fault-object-bounds-overflow.mrb",
    b"\x00" + mrb(200, [mrb_record("B", shape=(0x60000000, -0x80000000, 0x7FFFFFFF, 0x7FFFFFFF))]))
# A millimetre layout with huge columns and width: the preview's conversion
# to 1/100 inch overflowed.
put("layout", "fault-metric-preview-overflow.LYT", b"".join(records(
    layout("Huge metric", columns=0x7FFFFFFF, width=0x7FFFFFFF, units=1),
    layout("Huge metric row", columns=0x7FFFFFFF, width=1000000000, units=1),
    layout("Huge metric spaced", columns=0x7FFFFFFF, width=0x7FFFFFFF, colspace=0x7FFFFFFF, left=0x7FFFFFFF,
           units=1),
    layout("Huge negative metric", rows=-0x80000000, columns=-0x80000000, width=-0x80000000,
           colspace=-0x80000000, left=-0x80000000, height=-0x80000000, top=-0x80000000, units=1),
)))
# An uninstall log claiming 99999999 files: the uninstaller read the whole
# log again for each of the entries it looked for.
put("uninstall", "fault-uninstall-huge-counts", "[Uninstall]\nName=Quillane\nFiles.Total=99999999\n"
    "Directories.Total=-4\n")

# --- readers of outside input, second round ----------------------------------
SEP = b"\n====\n"  # cuts an input into the parts a target hands its reader


def joined(*parts):
    return SEP.join(p.encode("latin-1") if isinstance(p, str) else p for p in parts)


# The settings store: whole stores as the store writes them (its envelope,
# nested keys, both value types, the program's own keys).
def store(root):
    return json.dumps({"format": "Quillane settings 1", "root": root}, indent=1)


def key(name, values=(), keys=()):
    k = {"name": name}
    if values:
        k["values"] = [{"name": n, "type": t, "data": d} for n, t, d in values]
    if keys:
        k["keys"] = list(keys)
    return k


program_keys = key("Quillane", [("", "string", "default")], [
    key("Window", [("Left", "integer", 10), ("Top", "integer", -2147483648), ("Big", "integer", 4294967295),
                   ("Maximized", "string", "1")]),
    key("Recent Files", [("File1", "string", "/tmp/a.qul"), ("File2", "string", "/home/\u00e9t\u00e9/b.cct")]),
    key("Options", [("Grid", "integer", 1), ("Units", "string", "mm"), ("Empty", "string", "")]),
])
put("registry", "store-program.json", store(key("", keys=[key("Software", keys=[program_keys])])))
put("registry", "store-deep.json", store(key("", [("Top", "string", "x")], [
    key("Software", keys=[key("VEK Development", keys=[key("Shared", keys=[key("Proxy", [
        ("Use Proxy", "string", "1"), ("Proxy", "string", "proxy.example"), ("Proxy Port", "string", "8080")])])]),
        key("Quillane", keys=[key("Labels", [("Path", "string", "/opt/q")]), key("News 1", [("MsgNum", "string", "2")])])])])))
# What the reader skips: unknown types, fractions, numbers out of range,
# names twice, names with a backslash, keys without a name.
put("registry", "store-skipped.json", store(key("", keys=[key("Software", [
    ("A", "binary", "00"), ("B", "integer", 1.5), ("C", "integer", 4294967296), ("D", "string", 7),
    ("E", "string", "first"), ("E", "string", "second"), ("F", "integer", -2147483649)], [
    key("Quillane"), key("Quillane", [("Twice", "string", "y")]), key("A\\B"), {"values": []}, key("")])])))
put("registry", "store-wrong-format.json", json.dumps({"format": "Quillane settings 2", "root": program_keys}))

# The news message file; after a line "====", what the dialog remembers
# from when it was last closed ("name=value" lines).
NEWS_THREE = ("[Msg]\r\nNum=3\r\n0.Msg=Merge names from a table.\r\n0.Go=www.example.com/tips/merge\r\n"
              "1.Msg=Print a test sheet first.\r\n2.Msg=Order cards online.\r\n2.Go=shop.example.com/cards?x=1&y=2\r\n")
put("netmsg", "three-with-links.msg", NEWS_THREE)
put("netmsg", "remembered-first.msg", joined(NEWS_THREE, "Show=1\nMsgNum=0\nUse Proxy=1\nProxy=proxy.example.com\n"
                                                           "Proxy Port=8080"))
put("netmsg", "remembered-beyond.msg", joined(NEWS_THREE, "MsgNum=7\nShow=0"))
put("netmsg", "remembered-not-a-number.msg", joined(NEWS_THREE, "MsgNum=-2x\nUse Proxy=yes\nProxy Port=99999"))
put("netmsg", "count-beyond.msg", "[Msg]\nNum=2147483647\n0.Msg=First\n1.Msg=Second\n")
put("netmsg", "gaps-and-case.msg", "\xef\xbb\xbf[msg]\nnum=6\n0.MSG=A\n3.msg=D\n5.GO=www.example.com\n07.Msg=no\n"
    "+1.Msg=no\n[Other]\nNum=9\n")
put("netmsg", "no-count.msg", "[Msg]\n0.Msg=Text without a count\n")
put("netmsg", "bad-counts.msg", "[Msg]\nNum=-1\nNum=99999999999\n0.Msg=x\n")

# The hand-over message: a 4-byte big-endian length, then NUL-separated names.
def handover(names, length=None):
    payload = b"\0".join(n.encode("utf-8") for n in names)
    return struct.pack(">I", len(payload) if length is None else length) + payload


put("handover", "two-files", handover(["/home/ann/Designs/card.qul", "/tmp/\u00e9t\u00e9 label.cct"]))
put("handover", "no-files", handover([]))
put("handover", "empty-names", handover(["", "/a", "", ""]))
put("handover", "short", handover(["/home/ann/card.qul"], length=200))
put("handover", "too-long", handover(["/x"], length=(1 << 20) + 1))
put("handover", "two-messages", handover(["/first.qul"]) + handover(["/second.qul"]))

# The desktop files: the user's mimeapps.list, the older one among the
# applications, the mime package and the desktop entry in place.
put("desktop", "empty", joined("", "", "", ""))
put("desktop", "other-default", joined(
    "[Added Associations]\napplication/x-quillane-design=other.desktop;\n\n# a comment\n"
    "[Default Applications]\ntext/plain=editor.desktop\napplication/x-quillane-template = other.desktop ;\n",
    "", "<?xml version=\"1.0\"?>\n<mime-info/>\n", "[Desktop Entry]\nName=Old\n"))
put("desktop", "older-list-names-one", joined(
    "[Default Applications]\r\n", "[Default Applications]\napplication/x-quillane-design=quillane.desktop\n",
    "", ""))
put("desktop", "no-defaults-section", joined("[Removed Associations]\nimage/png=x.desktop\n[Default Applications", "",
                                             "", ""))
# Lists the uninstall edits: lines naming the program alone for its types
# (in any group, with blanks and CR LF) go; a comment, another type, the
# program beside another application stay.
put("desktop", "uninstall-keeps-others", joined(
    "[Added Associations]\r\napplication/x-quillane-design=quillane.desktop;other.desktop;\r\n"
    "text/plain=quillane.desktop;\r\n# application/x-quillane-design=quillane.desktop\r\n\r\n"
    "[Default Applications]\r\napplication/x-quillane-design=quillane.desktop;\r\n"
    "application/x-quillane-template = quillane.desktop\r\nimage/png=viewer.desktop\r\n", "", "", ""))
put("desktop", "defaults-naming-none", joined(
    "[Default Applications]\napplication/x-quillane-design=\napplication/x-quillane-template= ; \n"
    "[Default Applications]\napplication/x-quillane-design=\n", "", "", ""))
put("desktop", "only-the-program", joined(
    "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"
    "application/x-quillane-template=quillane.desktop;\n", "", "", ""))
put("desktop", "removed-association", joined(
    "[Removed Associations]\napplication/x-quillane-design=quillane.desktop;", "", "", ""))

# Pictures as the picture loader reads them.
put("picture", "gradient.png", magick(["-size", "6x4", "gradient:red-blue"], ".png"))
put("picture", "palette.png", magick(["-size", "5x3", "gradient:", "-type", "Palette", "-define", "png:color-type=3"],
                                     ".png"))
put("picture", "grey16.png", magick(["-size", "4x3", "gradient:", "-depth", "16", "-type", "Grayscale"], ".png"))
put("picture", "alpha.png", magick(["-size", "3x3", "xc:#ff000080", "-type", "TrueColorAlpha"], ".png") + b"\0")
put("picture", "colour.jpg", magick(["-size", "9x7", "gradient:green-yellow"], ".jpg"))
put("picture", "grey.jpg", magick(["-size", "8x8", "gradient:", "-colorspace", "Gray"], ".jpg") + b"\0")
put("picture", "colour.tif", magick(["-size", "5x4", "gradient:red-blue"], ".tif"))
put("picture", "palette.tif", magick(["-size", "4x3", "gradient:", "-type", "Palette"], ".tif") + b"\0")
put("picture", "mono.tif", magick(["-size", "9x2", "pattern:checkerboard", "-monochrome", "-compress", "Group4"],
                                  ".tif"))
put("picture", "picture.gif", magick(["-size", "3x2", "gradient:"], ".gif"))
put("picture", "bmp-24bit.bmp", BMP24)
put("picture", "bmp-8bit-palette.bmp", bmps["bmp-8bit-palette.bmp"] + b"\0")
put("picture", "pcx-8bit.pcx", pcx["pcx-8bit.pcx"])
put("picture", "pcx-24bit.pcx", pcx["pcx-24bit.pcx"] + b"\0")

# Foreign clipboard formats: the first byte picks image/png, image/bmp,
# image/x-bmp, image/jpeg, image/gif, image/tiff, image/x-emf, image/x-wmf,
# text/plain or the program's own objects.
put("paste", "png", b"\x00" + magick(["-size", "6x4", "gradient:red-blue"], ".png"))
put("paste", "bmp", b"\x01" + BMP24)
put("paste", "x-bmp", b"\x02" + bmps["bmp-8bit-palette.bmp"])
put("paste", "jpeg", b"\x03" + magick(["-size", "9x7", "gradient:green-yellow"], ".jpg"))
put("paste", "gif", b"\x04" + magick(["-size", "3x2", "gradient:"], ".gif"))
put("paste", "tiff", b"\x05" + magick(["-size", "5x4", "gradient:red-blue"], ".tif"))
put("paste", "emf", b"\x06" + emf())
put("paste", "wmf", b"\x07" + wmf(True))
put("paste", "text", b"\x08" + "Pasted text\r\nwith two lines and \u00e9".encode("utf-8"))
put("paste", "objects", b"\x09" + clip_block(objs[:3]))

# The order service tool's descriptions.
put("orderjson", "catalogue.json", json.dumps({
    "minimum_version": 110, "contact_name": "Order desk", "contact_email": "orders@example.com",
    "contact_phone1": "555-0100", "contact_phone2": "", "update_url": "http://example.com/owiz",
    "ftp_host": "ftp.example.com", "ftp_folder": "/incoming", "order_key": ORDER_Q,
    "products": [CARDS, {"name": "Labels", "tiers": [{"from": 0, "to": 10, "price": 1}]}]}, indent=1))
put("orderjson", "catalogue-refused.json", json.dumps({"products": [{"name": "x", "tiers": [{"price": 0}],
                                                                     "options": [{"price": 5}]}],
                                                       "colour": "red", "order_key": "12"}))
put("orderjson", "record.json", json.dumps({"Name": "Ann Example", "Addr1": "1 Main St", "City": "Springfield",
                                            "Country": "USA", "Email": "ann@example.com", "CardType": 2,
                                            "CardNo": "4111111111111111", "CardExp": "12/29"}))
put("orderjson", "item.json", json.dumps({"name": "Business cards", "quantity": 250, "shipping": 1,
                                          "option": "Gloss", "total": 12345678, "extension": "qul", "format": 1,
                                          "design_compressed_length": 10, "design_length": 20,
                                          "picture_compressed_length": 0, "picture_length": 0}))

# HTTP replies to the client's first, second and third requests ($PEER is
# the scripted peer's address).
put("httpclient", "length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello")
put("httpclient", "until-close", "HTTP/1.1 200 OK\r\nServer: peer\r\n\r\n[Msg]\r\nNum=1\r\n0.Msg=Hi\r\n")
put("httpclient", "short-body", "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nonly this")
put("httpclient", "error-page", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here.")
put("httpclient", "redirect", joined("HTTP/1.0 302 Found\r\nLocation: http://$PEER/next.msg\r\n\r\n",
                                     "HTTP/1.0 200 OK\r\nSet-Cookie: a=b\r\n\r\nthe body after the move"))
put("httpclient", "redirects-all-the-way", joined(*["HTTP/1.0 301 Moved\r\nLocation: http://$PEER/again\r\n\r\n"] * 3))
put("httpclient", "redirect-elsewhere", "HTTP/1.0 302 Found\r\nLocation: ftp://example.com/x\r\n\r\n")
put("httpclient", "big-body", "HTTP/1.0 200 OK\r\n\r\n" + "x" * 600)

# FTP: the answer to SYST, the listing and its final reply, the download
# and its final reply, the final reply after the upload.
UNIX_LIST = ("total 3\r\ndrwxr-xr-x   2 owner group   4096 Jan  2 10:00 incoming\r\n"
             "-rw-r--r--   1 owner group  12345 Mar 14  2019 order 1.owz\r\n"
             "lrwxrwxrwx   1 owner group      7 Feb 29 23:59 link -> target\r\n")
put("ftpdata", "unix", joined("215 UNIX Type: L8\r\n", UNIX_LIST, "226 Listing sent\r\n", "the file's bytes\n",
                              "226 Transfer complete\r\n", "226 Stored\r\n"))
put("ftpdata", "dos", joined("215 Windows_NT\r\n", "01-02-19  10:00AM       <DIR>          incoming\r\n"
                             "03-14-19  09:15PM                12345 order.owz\r\n", "226 Done\r\n", "",
                             "226 Empty file sent\r\n", "250 Stored\r\n"))
put("ftpdata", "as400", joined("215 OS/400 is the remote operating system.\r\n",
                               "QSYS            77824 02/23/00 15:09:55 *DIR       QSYS/\r\n", "226 OK\r\n",
                               "x" * 100, "226-More to say\r\n226 Done\r\n", "226 OK\r\n"))
put("ftpdata", "failures", joined("502 Command not implemented\r\n", "partial", "426 Connection closed; aborted\r\n",
                                  "half a file", "451 Local error\r\n", "552 Exceeded storage\r\n"))
put("ftpdata", "multi-line", joined("215-First\r\n215 UNIX\r\n", UNIX_LIST, "226-Listing\r\n extra\r\n226 End\r\n",
                                    "bytes", "150 Again\r\n", "226 OK\r\n"))

# The order wizard's upload over an active data connection: the plan of the
# data connection (F: a connection from a foreign address, S: the server's
# own, A: Abort while the client waits for it, T: Abort as the transfer
# starts), then the greeting and the replies to USER, PASS, TYPE, CWD, PORT
# and STOR, the final reply after the data, and the replies to ABOR and QUIT.
UPLOAD = {"plan": "S", "greeting": "220 Order service ready\r\n",
          "user": "331 Anonymous login ok, send your e-mail address as password\r\n", "pass": "230 Logged in\r\n",
          "type": "200 Type set to I\r\n", "cwd": "250 Directory changed to /incoming\r\n",
          "port": "200 PORT command successful\r\n", "stor": "150 Opening BINARY mode data connection\r\n",
          "final": "226 Transfer complete\r\n", "abor": "225 ABOR command successful\r\n",
          "quit": "221 Goodbye\r\n"}


def upload(name, **changes):
    u = dict(UPLOAD, **changes)
    put("ftpupload", name, joined(*(u[k] for k in ("plan", "greeting", "user", "pass", "type", "cwd", "port",
                                                   "stor", "final", "abor", "quit"))))


upload("sent")
upload("foreign-connection-first", plan="FS")
upload("foreign-connection-only", plan="F", final="426 Connection closed; transfer aborted\r\n",
       abor="226 Abort successful\r\n")
upload("abort-while-waiting", plan="A", final="426 Transfer aborted\r\n", abor="226 ABOR command successful\r\n")
upload("abort-after-a-foreign-connection", plan="FA", final="426 Transfer aborted\r\n",
       abor="226 ABOR command successful\r\n")
upload("abort-while-sending", plan="ST", final="426 Connection closed; transfer aborted\r\n",
       abor="226 ABOR command successful\r\n")
upload("abor-not-understood", plan="A", final="426 Transfer aborted\r\n", abor="500 Unknown command\r\n")
upload("no-password-asked", greeting="120 Ready in a minute\r\n220-Welcome\r\n220 Ready\r\n", user="230 Welcome\r\n",
       final="226-Stored\r\n as Ann Example 0101.owz\r\n226 Done\r\n")
upload("type-refused", type="504 Type not implemented for that parameter\r\n")
upload("folder-refused", cwd="550 /incoming: No such file or directory\r\n")
upload("port-refused", port="500 Illegal PORT command\r\n", quit="500 QUIT not understood\r\n")
upload("file-refused", stor="553 Could not create file\r\n")
upload("cut-while-sending", final="226 Transf")

# Scanned frames: a count (1 + n % 3), then per frame its format (0 grey,
# 1 RGB, 2 red, 3 green, 4 blue), last-frame flag, depth, pixels and bytes
# per line, lines (signed) and data length, then the data.
def frames(*fs):
    head = struct.pack("<B", len(fs) - 1)
    data = b""
    for fmt, last, depth, ppl, bpl, lines, d in fs:
        head += struct.pack("<BBBHHhH", fmt, last, depth, ppl, bpl, lines, len(d))
        data += d
    return head + data


put("saneframes", "grey8", frames((0, 1, 8, 4, 4, 3, bytes(range(0, 240, 20)))))
put("saneframes", "grey1", frames((0, 1, 1, 10, 2, 2, b"\xa5\x40\x0f\xc0")))
put("saneframes", "grey16-unknown-lines", frames((0, 1, 16, 3, 6, -1, bytes(range(36)))))
put("saneframes", "rgb8", frames((1, 1, 8, 2, 6, 2, bytes(range(0, 240, 20)))))
put("saneframes", "rgb16", frames((1, 1, 16, 2, 12, 1, bytes(range(12)))))
put("saneframes", "three-pass", frames((2, 0, 8, 3, 3, 2, b"\x10\x20\x30\x40\x50\x60"),
                                       (4, 0, 8, 3, 3, 2, b"\x11\x21\x31\x41\x51\x61"),
                                       (3, 1, 8, 3, 3, 2, b"\x12\x22\x32\x42\x52\x62")))
put("saneframes", "mismatched", frames((2, 0, 8, 3, 3, 2, b"\x10" * 6), (3, 1, 8, 4, 4, 2, b"\x20" * 8)))

# What the scanner helper sends: messages of a 32-bit length and a body (a
# code, then 32-bit numbers and length-prefixed byte strings).
def helper_msg(code, *fields):
    body = struct.pack("<B", code)
    for f in fields:
        body += struct.pack("<I", len(f)) + f if isinstance(f, bytes) else struct.pack("<i", f)
    return struct.pack("<I", len(body)) + body


def scan_frame(fmt, last, bpl, ppl, lines, depth, status=0):
    return helper_msg(20, status, fmt, last, bpl, ppl, lines, depth)


def scan_data(d):
    return helper_msg(21, d)


def scan_done(status=0, text=b"Success"):
    return helper_msg(22, status, text)


def option(name, kind, unit, size, cap, constraint=0, rng=(0, 0, 0), words=(), strings=()):
    fields = [1, name, name.title(), kind, unit, size, cap, constraint, *rng, len(words), *words, len(strings),
              *strings]
    return fields


def options_reply(*opts):
    fields = [0, len(opts)]
    for o in opts:
        fields += o if o else [0]
    return helper_msg(4, *fields)


put("sanereply", "grey-scan", scan_frame(0, 1, 4, 4, 3, 8) + scan_data(bytes(range(0, 120, 10)))
    + scan_done())
put("sanereply", "colour-in-pieces", scan_frame(1, 1, 6, 2, 2, 8) + scan_data(bytes(range(0, 60, 10)))
    + scan_data(bytes(range(60, 120, 10))) + scan_done())
put("sanereply", "three-pass", scan_frame(2, 0, 3, 3, 2, 8) + scan_data(b"\x10\x20\x30\x40\x50\x60")
    + scan_frame(4, 0, 3, 3, 2, 8) + scan_data(b"\x11\x21\x31\x41\x51\x61")
    + scan_frame(3, 1, 3, 3, 2, 8) + scan_data(b"\x12\x22\x32\x42\x52\x62") + scan_done())
put("sanereply", "unknown-lines", scan_frame(0, 1, 6, 3, -1, 16) + scan_data(bytes(range(36))) + scan_done())
put("sanereply", "failed-scan", scan_frame(0, 1, 4, 4, 3, 8) + scan_data(b"\x80" * 4)
    + scan_done(9, b"Error during device I/O"))
put("sanereply", "failed-start", scan_frame(0, 0, 0, 0, 0, 0, status=9) + scan_done(9, b"Error during device I/O"))
put("sanereply", "devices", helper_msg(2, 0, 2, b"test:0", b"Noname", b"frontend-tester", b"virtual device",
                                       b"test:1", b"Noname", b"frontend-tester", b"virtual device"))
put("sanereply", "options", options_reply(
    option(b"", 1, 0, 4, 4),
    option(b"mode", 3, 0, 32, 5, 3, strings=(b"Gray", b"Color")),
    option(b"depth", 1, 0, 4, 5, 2, words=(1, 8, 16)),
    None,
    option(b"resolution", 2, 4, 4, 5, 1, rng=(1 << 16, 1200 << 16, 1 << 16))))
put("sanereply", "length-too-large", struct.pack("<I", 0xFFFFFFFF) + b"\x16")

# Catalogues whose signature the catalogue target checks: it checks one
# signed body in 16, by the first byte of the body's SHA-1 digest.
import hashlib  # noqa: E402


def checked_catalogue(products):
    for n in range(1000):
        body = order_ref.encode_catalogue_body({
            "minimum_version": 110, "contact_name": "Order desk %d" % n, "contact_email": "orders@example.com",
            "update_url": "http://example.com/owiz", "ftp_host": "ftp.example.com", "ftp_folder": "/incoming",
            "order_key": ORDER_Q, "products": products})
        if hashlib.sha1(body).digest()[0] % 16 == 0:
            return body + order_ref.sign(body, ORDER_D)
    raise SystemExit("no catalogue body found whose signature the target checks")


put("catalogue", "checked-one-product.bin", checked_catalogue([CARDS]))
put("catalogue", "checked-no-products.bin", checked_catalogue([]))

# --- metafiles holding every record kind the player handles ------------------
# Enhanced metafiles: one per group of records, each record laid out as the
# format gives it, so playback goes through every kind.
def rect(l, t, r, b):
    return struct.pack("<4i", l, t, r, b)


BOUNDS = rect(0, 0, 300, 200)
DIB_INFO, DIB_BITS = BMP24[14:54], BMP24[54:]
MONO = magick(["-size", "8x8", "pattern:checkerboard", "-monochrome", "-define", "bmp:format=bmp3"], ".bmp")
MONO_INFO, MONO_BITS = MONO[14:14 + 40 + 8], MONO[14 + 40 + 8:]


def poly(kind, points, small=False):
    fmt = "<2h" if small else "<2i"
    return emr(kind, BOUNDS + struct.pack("<I", len(points)) + b"".join(struct.pack(fmt, *p) for p in points))


def polypoly(kind, figures, small=False):
    fmt = "<2h" if small else "<2i"
    pts = [p for f in figures for p in f]
    return emr(kind, BOUNDS + struct.pack("<II", len(figures), len(pts)) + b"".join(struct.pack("<I", len(f)) for f in figures)
               + b"".join(struct.pack(fmt, *p) for p in pts))


def region(*rects):
    body = b"".join(rect(*r) for r in rects)
    return struct.pack("<4I", 32, 1, len(rects), len(body)) + BOUNDS + body


def bitmap_record(kind, head, info, bits):
    # head: the fields before the offsets, measured from the record's start
    # (8 bytes of type and size included).
    off_bmi = 8 + len(head) + 16
    return emr(kind, head + struct.pack("<4I", off_bmi, len(info), off_bmi + len(info), len(bits)) + info + bits)


def blt(kind, stretch):
    head = BOUNDS + struct.pack("<4iI2i6fII", 10, 10, 60, 40, 0x00CC0020, 0, 0, 1, 0, 0, 1, 0, 0, 0xFFFFFF, 0)
    off_bmi = 8 + len(head) + 16 + (8 if stretch else 0)
    tail = struct.pack("<2i", 3, 2) if stretch else b""
    return emr(kind, head + struct.pack("<4I", off_bmi, len(DIB_INFO), off_bmi + len(DIB_INFO), len(DIB_BITS))
               + tail + DIB_INFO + DIB_BITS)


def logfont(face="Arial", height=-20, escapement=0):
    name = face.encode("utf-16-le").ljust(64, b"\0")
    return struct.pack("<5i8B", height, 0, escapement, 0, 700, 1, 1, 0, 0, 0, 0, 0, 0) + name


def text_record(kind, text, wide):
    data = text.encode("utf-16-le") if wide else text.encode("latin-1")
    data += b"\0" * (-len(data) % 4)
    off_string = 8 + 16 + 12 + 40
    off_dx = off_string + len(data)
    dx = struct.pack("<%di" % len(text), *([12] * len(text)))
    return emr(kind, BOUNDS + struct.pack("<Iff", 1, 1.0, 1.0) + struct.pack("<2iIII", 20, 30, len(text), off_string, 4)
               + rect(0, 0, 200, 60) + struct.pack("<I", off_dx) + data + dx)


def enhanced(records):
    body = b"".join(records) + emr(14, struct.pack("<III", 0, 16, 20))
    total = 88 + len(body)
    header = struct.pack("<4i4iIIIIHHIII2i2i", 0, 0, 299, 199, 0, 0, 7620, 5080, 0x464D4520, 0x10000, total,
                         len(records) + 2, 8, 0, 0, 0, 0, 1000, 1000, 254, 254)
    return emr(1, header) + body


put("metafile", "emf-state.emf", enhanced([
    emr(17, struct.pack("<I", 8)),                          # SetMapMode anisotropic
    emr(9, struct.pack("<ii", 600, 400)),                   # SetWindowExtEx
    emr(10, struct.pack("<ii", 0, 0)),                      # SetWindowOrgEx
    emr(11, struct.pack("<ii", 300, 200)),                  # SetViewportExtEx
    emr(12, struct.pack("<ii", 0, 0)),                      # SetViewportOrgEx
    emr(31, struct.pack("<4i", 1, 1, 1, 1)),                # ScaleViewportExtEx
    emr(32, struct.pack("<4i", 2, 1, 2, 1)),                # ScaleWindowExtEx
    emr(18, struct.pack("<I", 1)), emr(19, struct.pack("<I", 2)), emr(21, struct.pack("<I", 3)),
    emr(22, struct.pack("<I", 24)), emr(24, struct.pack("<I", 0x0000FF)), emr(25, struct.pack("<I", 0xFFFF00)),
    emr(57, struct.pack("<I", 2)),                          # SetArcDirection
    emr(33, b""),                                           # SaveDC
    emr(35, struct.pack("<6f", 1, 0, 0, 1, 5, 5)),          # SetWorldTransform
    emr(36, struct.pack("<6fI", 1, 0.2, 0, 1, 0, 0, 2)),    # ModifyWorldTransform
    emr(30, rect(0, 0, 280, 180)),                          # IntersectClipRect
    emr(29, rect(100, 100, 120, 120)),                      # ExcludeClipRect
    emr(26, struct.pack("<2i", 2, 2)),                      # OffsetClipRgn
    emr(75, struct.pack("<II", 64, 1) + region((0, 0, 150, 100), (150, 100, 300, 200))),  # ExtSelectClipRgn
    emr(15, struct.pack("<2iI", 50, 50, 0x00FF00)),         # SetPixelV
    emr(34, struct.pack("<i", -1)),                         # RestoreDC
    emr(17, struct.pack("<I", 2)), emr(17, struct.pack("<I", 3)), emr(17, struct.pack("<I", 4)),
    emr(17, struct.pack("<I", 5)), emr(17, struct.pack("<I", 6)), emr(17, struct.pack("<I", 7)),
    emr(17, struct.pack("<I", 1)),
]))
put("metafile", "emf-shapes.emf", enhanced([
    emr(38, struct.pack("<IIiiI", 1, 2, 3, 0, 0xFF)),       # CreatePen
    emr(37, struct.pack("<I", 1)),
    emr(39, struct.pack("<IIII", 2, 2, 0x00FF00, 3)),       # CreateBrushIndirect, hatched
    emr(37, struct.pack("<I", 2)),
    emr(37, struct.pack("<I", 0x80000000 | 4)),             # a stock object
    emr(43, rect(10, 10, 150, 100)), emr(42, rect(100, 50, 290, 190)),
    emr(44, rect(20, 20, 120, 90) + struct.pack("<2i", 15, 10)),                  # RoundRect
    emr(45, rect(10, 10, 110, 110) + struct.pack("<4i", 110, 60, 60, 10)),         # Arc
    emr(46, rect(10, 10, 110, 110) + struct.pack("<4i", 110, 60, 60, 10)),         # Chord
    emr(47, rect(10, 10, 110, 110) + struct.pack("<4i", 110, 60, 60, 10)),         # Pie
    emr(55, rect(10, 10, 110, 110) + struct.pack("<4i", 60, 10, 110, 60)),         # ArcTo
    emr(41, struct.pack("<2iIff", 150, 100, 40, 30.0, 120.0)),                     # AngleArc
    emr(27, struct.pack("<2i", 5, 5)), emr(54, struct.pack("<2i", 200, 150)),       # MoveToEx, LineTo
    poly(2, [(0, 0), (50, 100), (100, 0), (150, 100)]), poly(3, [(0, 0), (100, 0), (50, 80)]),
    poly(4, [(0, 0), (100, 50), (200, 0)]), poly(5, [(10, 10), (20, 30), (40, 10)]),
    poly(6, [(30, 30), (60, 90)]),
    polypoly(7, [[(0, 0), (10, 10)], [(20, 20), (30, 10), (40, 40)]]),
    polypoly(8, [[(0, 0), (50, 0), (25, 40)], [(60, 60), (90, 60), (75, 90)]]),
    poly(85, [(0, 0), (50, 100), (100, 0), (150, 100)], True), poly(86, [(0, 0), (100, 0), (50, 80)], True),
    poly(87, [(0, 0), (100, 50), (200, 0)], True), poly(88, [(10, 10), (20, 30), (40, 10)], True),
    poly(89, [(30, 30), (60, 90)], True),
    polypoly(90, [[(0, 0), (10, 10)], [(20, 20), (30, 10), (40, 40)]], True),
    polypoly(91, [[(0, 0), (50, 0), (25, 40)], [(60, 60), (90, 60), (75, 90)]], True),
    emr(40, struct.pack("<I", 1)), emr(40, struct.pack("<I", 2)),
]))
put("metafile", "emf-paths-regions.emf", enhanced([
    emr(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)), emr(37, struct.pack("<I", 1)),
    emr(59, b""), emr(27, struct.pack("<2i", 10, 10)), emr(54, struct.pack("<2i", 100, 10)),
    emr(54, struct.pack("<2i", 50, 90)), emr(61, b""), emr(60, b""), emr(62, BOUNDS),           # FillPath
    emr(59, b""), poly(4, [(0, 0), (100, 50), (200, 0)]), emr(60, b""), emr(64, BOUNDS),        # StrokePath
    emr(59, b""), emr(43, rect(10, 10, 90, 90)), emr(60, b""), emr(65, b""), emr(66, b""),
    emr(63, BOUNDS),                                                                            # StrokeAndFillPath
    emr(59, b""), emr(42, rect(10, 10, 200, 150)), emr(60, b""), emr(67, struct.pack("<I", 1)), # SelectClipPath
    emr(59, b""), emr(27, struct.pack("<2i", 0, 0)), emr(68, b""),                              # AbortPath
    emr(71, BOUNDS + struct.pack("<II", 48, 1) + region((0, 0, 50, 50))),                       # FillRgn
    emr(74, BOUNDS + struct.pack("<I", 64) + region((0, 0, 20, 20), (30, 30, 60, 60))),         # PaintRgn
    emr(75, struct.pack("<II", 0, 5)),                                                          # ExtSelectClipRgn: reset
    emr(70, struct.pack("<I", 8) + b"comment!"),                                                # Comment
]))
put("metafile", "emf-objects-bitmaps-text.emf", enhanced([
    emr(49, struct.pack("<IHH", 1, 0x300, 2) + struct.pack("<4B4B", 255, 0, 0, 0, 0, 0, 255, 0)),   # CreatePalette
    emr(95, struct.pack("<5I", 2, 0, 0, 0, 0) + struct.pack("<6I", 0x00012000, 3, 0, 0x00FF00, 0, 2)
        + struct.pack("<2I", 5, 3)),                                                                 # ExtCreatePen
    emr(37, struct.pack("<I", 2)),
    bitmap_record(94, struct.pack("<II", 3, 0), DIB_INFO, DIB_BITS),                              # DIB pattern brush
    emr(37, struct.pack("<I", 3)), emr(43, rect(0, 0, 100, 100)),
    bitmap_record(93, struct.pack("<II", 4, 0), MONO_INFO, MONO_BITS),                            # mono brush
    emr(37, struct.pack("<I", 4)), emr(42, rect(50, 50, 150, 150)),
    emr(82, struct.pack("<I", 5) + logfont()), emr(37, struct.pack("<I", 5)),                     # font
    text_record(84, "Wide", True), text_record(83, "Narrow", False),
    emr(82, struct.pack("<I", 6) + logfont("Courier", 16, 900)), emr(37, struct.pack("<I", 6)),
    text_record(84, "Turned", True),
    blt(76, False), blt(77, True),                                                                # BitBlt, StretchBlt
    emr(80, BOUNDS + struct.pack("<6i", 5, 5, 0, 0, 3, 2)
        + struct.pack("<4I", 76, len(DIB_INFO), 76 + len(DIB_INFO), len(DIB_BITS)) + struct.pack("<3I", 0, 0, 2)
        + DIB_INFO + DIB_BITS),                                                                   # SetDIBitsToDevice
    emr(40, struct.pack("<I", 2)), emr(40, struct.pack("<I", 5)), emr(40, struct.pack("<I", 1)),
]))


# Windows metafiles: the same groups in the older records (sizes in words,
# points y before x, boxes bottom, right, top, left).
def windows(records, placeable=True):
    return wmf_file(records, placeable, objects=8)


def wmf_points(points):
    return struct.pack("<h", len(points)) + b"".join(struct.pack("<2h", *p) for p in points)


WMF_FONT = struct.pack("<5h8B", -20, 0, 0, 0, 700, 1, 1, 0, 0, 0, 0, 0, 0) + b"Arial\0\0\0"
put("metafile", "wmf-state-shapes.wmf", windows([
    wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 200, 300),
    wmf_record(0x020F, 1, 1), wmf_record(0x0410, 1, 1, 1, 1), wmf_record(0x020D, 0, 0), wmf_record(0x020E, 200, 300),
    wmf_record(0x0211, 0, 0), wmf_record(0x0412, 1, 1, 1, 1),
    wmf_record(0x0201, raw=struct.pack("<I", 0xFFFF00)), wmf_record(0x0102, 1), wmf_record(0x0104, 13),
    wmf_record(0x0105, 0), wmf_record(0x0106, 2), wmf_record(0x0107, 3), wmf_record(0x0209, raw=struct.pack("<I", 0xFF)),
    wmf_record(0x012E, 24), wmf_record(0x001E), wmf_record(0x0416, 180, 280, 0, 0), wmf_record(0x0415, 60, 60, 50, 50),
    wmf_record(0x0220, 1, 1),
    wmf_record(0x02FA, raw=struct.pack("<HhhI", 1, 2, 0, 0x0000FF)), wmf_record(0x012D, 0),
    wmf_record(0x02FC, raw=struct.pack("<HIH", 2, 0x00FF00, 3)), wmf_record(0x012D, 1),
    wmf_record(0x0214, 10, 10), wmf_record(0x0213, 150, 200), wmf_record(0x041F, raw=struct.pack("<I2h", 0xFF, 5, 5)),
    wmf_record(0x041B, 150, 250, 10, 10), wmf_record(0x0418, 190, 290, 100, 100),
    wmf_record(0x061C, 10, 15, 90, 120, 20, 20), wmf_record(0x061D, raw=struct.pack("<I4h", 0x00F00021, 20, 30, 5, 5)),
    wmf_record(0x0817, 10, 60, 60, 110, 110, 110, 10, 10), wmf_record(0x081A, 10, 60, 60, 110, 110, 110, 10, 10),
    wmf_record(0x0830, 10, 60, 60, 110, 110, 110, 10, 10),
    wmf_record(0x0324, raw=wmf_points([(0, 0), (100, 0), (50, 80)])),
    wmf_record(0x0325, raw=wmf_points([(0, 0), (100, 50), (200, 0)])),
    wmf_record(0x0538, raw=struct.pack("<3h", 2, 3, 3) + b"".join(struct.pack("<2h", *p) for p in
                                                                  [(0, 0), (50, 0), (25, 40), (60, 60), (90, 60), (75, 90)])),
    wmf_record(0x0127, -1), wmf_record(0x01F0, 0), wmf_record(0x01F0, 1),
]))
put("metafile", "wmf-objects-text-bitmaps.wmf", windows([
    wmf_record(0x020B, 0, 0), wmf_record(0x020C, 200, 300),
    wmf_record(0x00F7, raw=struct.pack("<HH", 0x300, 2) + struct.pack("<8B", 255, 0, 0, 0, 0, 0, 255, 0)),  # palette
    wmf_record(0x0142, raw=struct.pack("<HH", 5, 0) + DIB_INFO + DIB_BITS),                               # pattern brush
    wmf_record(0x012D, 1), wmf_record(0x041B, 100, 100, 0, 0),
    wmf_record(0x02FB, raw=WMF_FONT), wmf_record(0x012D, 2),
    wmf_record(0x0521, 5, raw=b"Hello\0" + struct.pack("<hh", 20, 30)),
    wmf_record(0x0A32, raw=struct.pack("<hhhH4h", 40, 20, 5, 4, 0, 0, 100, 60) + b"Text\0" + b"\0"
               + struct.pack("<5h", 10, 10, 10, 10, 10)),                                                 # ExtTextOut
    wmf_record(0x0A32, raw=struct.pack("<hhhH", 60, 20, 3, 0) + b"abc\0"),
    wmf_record(0x0940, raw=struct.pack("<I6h", 0x00CC0020, 0, 0, 2, 3, 10, 10) + DIB_INFO + DIB_BITS),  # DIBBitBlt
    wmf_record(0x0B41, raw=struct.pack("<I8h", 0x00CC0020, 2, 3, 0, 0, 40, 60, 50, 50) + DIB_INFO + DIB_BITS),  # DIBStretchBlt
    wmf_record(0x0D33, raw=struct.pack("<H8h", 0, 2, 0, 0, 0, 2, 3, 70, 70) + DIB_INFO + DIB_BITS),        # SetDIBitsToDevice
    wmf_record(0x0F43, raw=struct.pack("<IH8h", 0x00CC0020, 0, 2, 3, 0, 0, 40, 60, 5, 5) + DIB_INFO + DIB_BITS),
    wmf_record(0x06FF, raw=struct.pack("<h", 0) + struct.pack("<hhhhhhhhhh", 6, 0, 0x4, 0, 1, 0, 0, 50, 50, 0)),
    wmf_record(0x012C, 3), wmf_record(0x01F9, raw=bytes(20)), wmf_record(0x06FE, raw=bytes(12)),
    wmf_record(0x02FD, raw=bytes(8)), wmf_record(0x02FE, raw=bytes(8)),
    wmf_record(0x01F0, 1), wmf_record(0x01F0, 2),
]))
