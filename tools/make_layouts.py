#!/usr/bin/env python3
"""Builds the layout files the program ships from the stock table and the
envelope table.

Usage: make_layouts.py STOCK_CSV ENVELOPE_CSV OUTPUT_FOLDER [STAMP_FILE]

Each layout file (".LYT") is a sequence of 122-byte layout records. The
stocks are grouped by paper and kind of stock, one file per group; within a
file the layouts of each brand follow a separator heading. Stocks with the
same figures are named in each other's note ("Same as ..."). A few generic
layouts the table lacks are added: folded greeting cards and CD-R business
cards on Letter and A4 paper. The envelopes make the group "Envelopes": one
element the size of the envelope, on the envelope as its paper, laid wide.
"""
import csv
import os
import re
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP

RECORD = struct.Struct('<50s8i8s6B24s2s')
assert RECORD.size == 122
NAME_MAX = 49

PAPER_INDEX = {'US-Letter': 0, 'A4': 4}
PAPER_NAME = {'US-Letter': 'Letter', 'A4': 'A4'}
# Paper width and height in hundredths of the paper's own unit.
PAPER_SIZE = {'US-Letter': (850, 1100), 'A4': (21000, 29700)}
UNITS = {'in': 0, 'mm': 1}

REGION_NONE, SIDE_FOLD_TALL, TOP_FOLD_WIDE, SIDE_FOLD_WIDE, TOP_FOLD_TALL = range(5)
STOCK_NORMAL, CD_CARD_HIGH, CD_CARD_WIDE, FULL_SIZE_CD = range(4)

GROUPS = [
    ('Address Labels', ('Address labels', 'Return address labels', 'Mailing labels', 'Mini address labels')),
    ('Shipping and Full-Page Labels', ('Shipping labels', 'Full-page labels')),
    ('Business Cards', ('Business cards', 'Business Cards')),
    ('Cards', ('Index cards', 'Post cards', 'Tent cards')),
    ('Filing and Media Labels', ('Filing labels', 'File folder labels', 'Binder spine inserts', 'Divider labels',
                                 'Arch file labels', 'Large arch file labels', 'Diskette labels',
                                 'Video tape face labels', 'Video tape spine labels', 'Video labels (face only)',
                                 'Cassette labels', 'DLT labels')),
]
CD_GROUP = 'CD and DVD Labels'
OTHER_GROUP = 'Multipurpose Labels'
BACK_PRINTABLE_KINDS = ('Business cards', 'Business Cards', 'Index cards', 'Post cards')

# Shorter wordings for names that would not fit the 49 characters of a name.
SHORTER = {
    'CD/DVD labels (disc labels)': 'CD/DVD disc labels',
    'CD/DVD labels (spine labels)': 'CD/DVD spine labels',
    'CD/DVD labels (disc only)': 'CD/DVD disc labels',
    'CD/DVD labels (spine only)': 'CD/DVD spine labels',
    'CD/DVD labels (rectangles)': 'CD/DVD rectangles',
    'CD/DVD case (rightside up)': 'CD/DVD case',
    'CD/DVD case (upside down)': 'CD/DVD case, upside down',
}


def hundredths(text):
    return int((Decimal(text) * 100).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def group_of(description):
    if description.startswith('CD/DVD'):
        return CD_GROUP
    for name, kinds in GROUPS:
        if description in kinds:
            return name
    return OTHER_GROUP


def natural_key(text):
    return [int(p) if p.isdigit() else p.lower() for p in re.split(r'(\d+)', text)]


def record(name, rows, columns, width, height, top, left, column_space, row_space, *, region=REGION_NONE,
           back=0, paper=0, units=0, stock=STOCK_NORMAL):
    data = name.encode('cp1252')
    if len(data) > NAME_MAX:
        raise ValueError('name too long: %r' % name)
    return RECORD.pack(data, rows, columns, width, height, top, left, column_space, row_space, b'\0' * 8,
                       region, back, paper, 0, units, stock, b'\0' * 24, b'\0' * 2)


def fits(paper, units, rows, columns, width, height, top, left, column_space, row_space):
    paper_width, paper_height = PAPER_SIZE[paper]
    used_width = left + columns * width + (columns - 1) * column_space
    used_height = top + rows * height + (rows - 1) * row_space
    if used_width > paper_width:
        paper_width, paper_height = paper_height, paper_width
    return used_width <= paper_width and used_height <= paper_height


class Layout:
    def __init__(self, row):
        self.brand = row['brand'].strip()
        self.part = row['part'].strip()
        self.description = row['description'].strip()
        self.paper = row['paper']
        self.units = UNITS[row['unit']]
        if PAPER_INDEX.get(self.paper) is None:
            raise ValueError('unknown paper %r' % self.paper)
        self.shape = row['shape']
        self.rows = int(row['rows'])
        self.columns = int(row['columns'])
        self.figures = tuple(hundredths(row[k]) for k in ('width', 'height', 'top', 'left', 'column_gap', 'row_gap'))
        self.key = (self.paper, self.shape, self.rows, self.columns, self.figures)
        self.trim_to_paper()
        self.same_as = []

    def trim_to_paper(self):
        """A few stocks are listed a fraction of a millimetre wider or taller
        than their sheet (labels that run to the sheet's edges): their
        elements are narrowed to the sheet."""
        width, height, top, left, column_space, row_space = self.figures
        paper_width, paper_height = PAPER_SIZE[self.paper]
        used_width = left + self.columns * width + (self.columns - 1) * column_space
        if paper_width < used_width <= paper_width * 101 // 100:
            width = (paper_width - left - (self.columns - 1) * column_space) // self.columns
        used_height = top + self.rows * height + (self.rows - 1) * row_space
        if paper_height < used_height <= paper_height * 101 // 100:
            height = (paper_height - top - (self.rows - 1) * row_space) // self.rows
        self.figures = (width, height, top, left, column_space, row_space)

    def title(self):
        text = '%s %s %s' % (self.brand, self.part, self.description)
        if len(text) > NAME_MAX:
            text = '%s %s %s' % (self.brand, self.part, SHORTER.get(self.description, self.description))
        return text[:NAME_MAX]

    def name(self):
        title = self.title()
        budget = NAME_MAX - len(title) - 2
        if not self.same_as or budget < len('Same as ') + 4:
            return title
        note = 'Same as '
        shown = 0
        for i, other in enumerate(self.same_as):
            item = other.part if other.brand == self.brand else '%s %s' % (other.brand, other.part)
            left = len(self.same_as) - i - 1
            tail = ' +%d' % left if left else ''
            candidate = note + (', ' if shown else '') + item
            if len(candidate) + len(tail) > budget:
                break
            note = candidate
            shown += 1
        if shown == 0:
            return title
        if shown < len(self.same_as):
            note += ' +%d' % (len(self.same_as) - shown)
        return '%s<>%s' % (title, note)

    def encoded(self):
        width, height, top, left, column_space, row_space = self.figures
        if self.rows < 1 or self.columns < 1 or width <= 0 or height <= 0:
            raise ValueError('bad figures for %s %s' % (self.brand, self.part))
        if not fits(self.paper, self.units, self.rows, self.columns, *self.figures):
            raise ValueError('%s %s does not fit on its paper' % (self.brand, self.part))
        return record(self.name(), self.rows, self.columns, width, height, top, left, column_space, row_space,
                      back=1 if self.description in BACK_PRINTABLE_KINDS else 0,
                      paper=PAPER_INDEX[self.paper], units=self.units,
                      stock=FULL_SIZE_CD if self.shape == 'cd' else STOCK_NORMAL)


def extra_layouts():
    """Generic layouts the stock table has none of: (paper, group, heading, records)."""
    out = []
    # Folded greeting cards. The region type names the finished card: the
    # faces lie side by side (side fold) or one above the other (top fold).
    for paper, (w, h), u, unit_name, fmt in (
            ('US-Letter', (850, 1100), 0, 'in', lambda v: ('%.3f' % (v / 100)).rstrip('0').rstrip('.')),
            ('A4', (21000, 29700), 1, 'mm', lambda v: ('%.1f' % (v / 100)).rstrip('0').rstrip('.'))):
        p = PAPER_INDEX[paper]

        def size(a, b):
            return '%s x %s %s' % (fmt(a), fmt(b), unit_name)
        cards = [
            # Half-fold: the whole sheet folded once.
            ('Half-fold card, side fold, %s' % size(h // 2, w), 1, 1, h, w, SIDE_FOLD_TALL),
            ('Half-fold card, top fold, %s' % size(w, h // 2), 1, 1, w, h, TOP_FOLD_WIDE),
            # Quarter-fold: cards a quarter of the sheet, two per sheet.
            ('Quarter-fold card, side fold, %s' % size(w // 2, h // 2), 2, 1, w, h // 2, SIDE_FOLD_TALL),
            ('Quarter-fold card, top fold, %s' % size(h // 2, w // 2), 1, 2, h // 2, w, TOP_FOLD_WIDE),
            ('Quarter-fold card, side fold, %s' % size(h // 2, w // 2), 2, 1, h, w // 2, SIDE_FOLD_WIDE),
            ('Quarter-fold card, top fold, %s' % size(w // 2, h // 2), 1, 2, w // 2, h, TOP_FOLD_TALL),
        ]
        records = [record(name, rows, cols, ew, eh, 0, 0, 0, 0, region=region, back=1, paper=p, units=u)
                   for name, rows, cols, ew, eh, region in cards]
        out.append((paper, 'Cards', 'Greeting cards', records))

    # CD-R business cards: the small discs the size of a business card.
    letter = [
        record('CD-R business card, wide 3.25 x 2.25 in', 4, 2, 325, 225, 62, 75, 50, 25,
               paper=0, units=0, stock=CD_CARD_WIDE),
        record('CD-R business card, high 2.25 x 3.25 in', 3, 3, 225, 325, 37, 37, 50, 25,
               paper=0, units=0, stock=CD_CARD_HIGH),
    ]
    a4 = [
        record('CD-R business card, wide 82 x 57 mm', 4, 2, 8200, 5700, 1950, 1800, 1000, 1000,
               paper=4, units=1, stock=CD_CARD_WIDE),
        record('CD-R business card, high 57 x 82 mm', 3, 3, 5700, 8200, 1550, 1150, 800, 1000,
               paper=4, units=1, stock=CD_CARD_HIGH),
    ]
    out.append(('US-Letter', CD_GROUP, 'CD-R business cards', letter))
    out.append(('A4', CD_GROUP, 'CD-R business cards', a4))
    return out


ENVELOPE_GROUP = 'Envelopes'
# The envelope sizes of the program's paper table (indexes 6 to 16).
ENVELOPE_PAPERS = range(6, 17)


def envelope_layouts(csv_path):
    """The envelopes, by section: [(heading, records)]. Each envelope is one
    element as large as the envelope, laid wide (the address runs along the
    long side): its paper is the envelope, which printing turns to match."""
    sections = []
    papers = set()
    with open(csv_path, newline='', encoding='utf-8') as f:
        for row in csv.DictReader(f):
            paper = int(row['paper'])
            if paper not in ENVELOPE_PAPERS or paper in papers:
                raise ValueError('envelope paper %r is not an envelope or is listed twice' % row['paper'])
            papers.add(paper)
            width, height = hundredths(row['width']), hundredths(row['height'])
            if width < height or height <= 0:
                raise ValueError('%s: an envelope is laid wide' % row['name'])
            name = row['name'].strip()
            if row['note'].strip():
                name += '<>' + row['note'].strip()
            rec = record(name, 1, 1, width, height, 0, 0, 0, 0, paper=paper, units=UNITS[row['unit']])
            heading = row['section'].strip()
            if not sections or sections[-1][0] != heading:
                sections.append((heading, []))
            sections[-1][1].append(rec)
    missing = set(ENVELOPE_PAPERS) - papers
    if missing:
        raise ValueError('no envelope for paper %s' % sorted(missing))
    return sections


def separator(text):
    return record('===== %s =====' % text, 0, 0, 0, 0, 0, 0, 0, 0)


def spacer():
    return record('.....', 0, 0, 0, 0, 0, 0, 0, 0)


def build(csv_path, envelope_csv_path):
    with open(csv_path, newline='', encoding='utf-8') as f:
        layouts = [Layout(row) for row in csv.DictReader(f)]
    by_key = {}
    for l in layouts:
        by_key.setdefault(l.key, []).append(l)
    for same in by_key.values():
        for l in same:
            l.same_as = sorted((o for o in same if o is not l), key=lambda o: (o.brand != l.brand, natural_key(o.part)))

    files = {}  # file name -> list of sections (heading, records)
    for l in layouts:
        group = '%s %s' % (PAPER_NAME[l.paper], group_of(l.description))
        files.setdefault(group, {}).setdefault(l.brand, []).append(l)

    out = {}
    for group, brands in files.items():
        order = sorted(brands, key=lambda b: (b != 'Avery', b != 'Herma', b.lower()))
        sections = []
        for brand in order:
            items = sorted(brands[brand], key=lambda l: (l.description.lower(), natural_key(l.part)))
            sections.append((brand, [l.encoded() for l in items]))
        out[group] = sections
    for paper, group_kind, heading, records in extra_layouts():
        group = '%s %s' % (PAPER_NAME[paper], group_kind)
        out.setdefault(group, []).append((heading, records))
    out[ENVELOPE_GROUP] = envelope_layouts(envelope_csv_path)

    result = {}
    for group, sections in out.items():
        data = []
        for i, (heading, records) in enumerate(sections):
            if i:
                data.append(spacer())
            data.append(separator(heading))
            data.extend(records)
        result[group] = b''.join(data)
    return result


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    files = build(argv[1], argv[2])
    os.makedirs(argv[3], exist_ok=True)
    for group, data in sorted(files.items()):
        path = os.path.join(argv[3], group + '.LYT')
        tmp = path + '.tmp'
        with open(tmp, 'wb') as f:
            f.write(data)
        os.replace(tmp, path)
    if len(argv) == 5:
        with open(argv[4], 'w') as f:
            f.write('\n'.join(sorted(files)) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
