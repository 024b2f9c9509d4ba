#!/usr/bin/env python3
"""Writes comma-separated text with Python's csv module, as other programs do.

Usage: contacts_csv.py OUT [ENCODING] < rows.json
The rows are a JSON list of lists of strings, the first being the column
names. ENCODING defaults to utf-8 ("utf-8-sig" writes a byte-order mark).
"""
import csv
import json
import sys

rows = json.load(sys.stdin)
encoding = sys.argv[2] if len(sys.argv) > 2 else "utf-8"
with open(sys.argv[1], "w", newline="", encoding=encoding) as f:
    csv.writer(f).writerows(rows)
