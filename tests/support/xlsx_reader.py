#!/usr/bin/python3
"""Reads an XLSX workbook with openpyxl, a reader independent of the one that wrote it, and prints
it as JSON: the sheets in workbook order, each with its rows, each cell with its kind ("s" text,
"n" number, "" empty), its value as text and its number format."""
import json
import sys

import openpyxl


def cell(c):
    v = c.value
    if v is None:
        return {"kind": "", "value": "", "format": c.number_format}
    if isinstance(v, str):
        return {"kind": "s" if c.data_type in ("s", "inlineStr") else c.data_type, "value": v,
                "format": c.number_format}
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return {"kind": c.data_type, "value": str(v), "format": c.number_format}


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for ws in wb.worksheets:
        sheets.append({"name": ws.title, "rows": [[cell(c) for c in row] for row in ws.iter_rows()]})
    json.dump(sheets, sys.stdout, ensure_ascii=False)


main()
