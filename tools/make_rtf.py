#!/usr/bin/env python3
"""Turns a readable text of the program's (the readme, the licence) into RTF.

usage: make_rtf.py SOURCE.txt OUTPUT.RTF

The source is UTF-8 text in a small markup:
  "# text"    a title: bold, 16 point, centred
  "## text"   a heading: bold, 13 point
  "- text"    a list item: a bullet, indented with a hanging first line
  "**text**"  bold words inside a paragraph
  a blank line ends a paragraph; the lines of one paragraph are joined.
Characters of Windows-1252 are written as \\'hh escapes, all others as \\u escapes.
"""
import re
import sys


def escape(text):
    out = []
    for ch in text:
        if ch in '\\{}':
            out.append('\\' + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            try:
                b = ch.encode('cp1252')
                out.append("\\'%02x" % b[0])
            except UnicodeEncodeError:
                code = ord(ch)
                if code > 0xFFFF:
                    raise SystemExit('character outside the basic plane: U+%X' % code)
                if code > 0x7FFF:
                    code -= 0x10000
                out.append('\\u%d?' % code)
    return ''.join(out)


def inline(text):
    parts = re.split(r'\*\*(.+?)\*\*', text)
    out = []
    for i, part in enumerate(parts):
        out.append('{\\b %s}' % escape(part) if i % 2 else escape(part))
    return ''.join(out)


def paragraphs(lines):
    block = []
    for line in lines + ['']:
        line = line.rstrip()
        starts_item = line.startswith('- ') or line.startswith('#')
        if not line or (starts_item and block):
            if block:
                yield block
            block = []
        if line:
            block.append(line)
            if line.startswith('#'):
                yield block
                block = []


def convert(source):
    out = ['{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1',
           '{\\fonttbl{\\f0\\fswiss Arial;}}',
           '{\\colortbl;\\red0\\green0\\blue128;}']
    for block in paragraphs(source.splitlines()):
        first = block[0]
        if first.startswith('## '):
            out.append('\\pard\\sb120\\sa60\\plain\\f0\\fs26\\b\\cf1 %s\\par' % escape(first[3:]))
        elif first.startswith('# '):
            out.append('\\pard\\qc\\sa120\\plain\\f0\\fs32\\b\\cf1 %s\\par' % escape(first[2:]))
        elif first.startswith('- '):
            text = ' '.join([first[2:]] + [l.strip() for l in block[1:]])
            out.append("\\pard\\li360\\fi-240\\tx360\\sa60\\plain\\f0\\fs20 {\\pntext\\'95\\tab}%s\\par" % inline(text))
        else:
            text = ' '.join(l.strip() for l in block)
            out.append('\\pard\\sa120\\plain\\f0\\fs20 %s\\par' % inline(text))
    out.append('}')
    return '\r\n'.join(out) + '\r\n'


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        rtf = convert(f.read())
    with open(sys.argv[2], 'w', encoding='ascii', newline='') as f:
        f.write(rtf)


if __name__ == '__main__':
    main()
