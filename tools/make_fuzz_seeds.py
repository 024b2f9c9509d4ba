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
        wmf_record(0x0000),                   # EOF
    ]
    body = b"".join(recs)
    size_words = (18 + len(body)) // 2
    max_rec = max(len(r) // 2 for r in recs)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, size_words, 2, max_rec, 0)
    out = header + body
    if placeable:
        p = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 300, 200, 1440, 0)
        checksum = 0
        for i in range(10):
            checksum ^= struct.unpack_from("<H", p, i * 2)[0]
        out = p + struct.pack("<H", checksum) + out
    return out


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
