#!/usr/bin/env python3
"""Reads a results table as a spreadsheet would: UTF-8 with BOM, ';' between fields.
Prints one row a line, fields separated by the unit separator (0x1f)."""
import csv
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
if not data.startswith(b"\xef\xbb\xbf"):
    sys.exit("no byte-order mark")
text = data[3:].decode("utf-8")
for row in csv.reader(text.splitlines(keepends=True), delimiter=";", quotechar='"', strict=True):
    sys.stdout.write("\x1f".join(row) + "\n")
