#!/usr/bin/python3
"""Reads a table written by qelvane-panel back, as a spreadsheet program would, for the tests.

Prints one line of facts about the file, then one line per row: each cell as the hexadecimal of its
UTF-8 text ("-" for an empty cell), separated by spaces.
  CSV:  "bom=1"
  XLSX: "freeze=A2 filter=A1:AM3 formulas=0 text=1 widths=w1,w2,..."
"""

import csv
import sys
import zipfile


def cell_hex(value):
    return value.encode("utf-8").hex() if value else "-"


def main(path):
    if path.lower().endswith(".csv"):
        with open(path, "rb") as raw:
            print("bom=%d" % (raw.read(3) == b"\xef\xbb\xbf"))
        with open(path, encoding="utf-8-sig", newline="") as f:
            for row in csv.reader(f):
                print(" ".join(cell_hex(c) for c in row))
        return
    import openpyxl
    with zipfile.ZipFile(path) as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    book = openpyxl.load_workbook(path)
    ws = book.active
    text = all(c.data_type == "s" for row in ws.iter_rows() for c in row if c.value is not None)
    widths = [ws.column_dimensions[openpyxl.utils.get_column_letter(i)].width for i in range(1, ws.max_column + 1)]
    print("freeze=%s filter=%s formulas=%d text=%d widths=%s" % (
        ws.freeze_panes, ws.auto_filter.ref, sheet.count("<f>") + sheet.count("<f "), text,
        ",".join("%g" % w for w in widths)))
    for row in ws.iter_rows(values_only=True):
        print(" ".join(cell_hex(c) for c in row))


if __name__ == "__main__":
    main(sys.argv[1])
