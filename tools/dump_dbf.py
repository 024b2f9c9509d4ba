#!/usr/bin/python3
"""Prints a dBASE table's field names and live records as JSON, read with
python3-dbfread: the reference the program's own reader is checked against.

Strings are stripped of blanks, dates written yyyy-mm-dd, memo fields left
out of the records, Visual FoxPro's null-flag system fields left out entirely.
"""
import datetime
import json
import sys

import dbfread


def value(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.isoformat()
    if isinstance(v, str):
        return v.strip()
    return v


def main():
    table = dbfread.DBF(sys.argv[1], load=True)
    memo = {f.name for f in table.fields if f.type in ("M", "0")}
    names = [f.name for f in table.fields if f.type != "0"]
    records = [{k: value(v) for k, v in r.items() if k not in memo} for r in table.records]
    json.dump({"encoding": table.encoding, "fields": names, "records": records}, sys.stdout,
              ensure_ascii=False)


if __name__ == "__main__":
    main()
