#!/usr/bin/python3
"""Writes a test workbook from a JSON description read on standard input.

Usage: make_workbook.py OUTPUT < description.json

Run it with Debian's /usr/bin/python3, which has python3-xlwt and python3-openpyxl.

The description:
{
  "format": "xls" | "xlsx",
  "date1904": false,                 # the workbook counts dates from 1904
  "active": 0,                       # the tab the book opens on, written as given even when
                                     # that sheet is hidden (openpyxl would pick another)
  "views": true,                     # false: no window records at all, so no tab is marked
                                     # active (xlsx <bookViews>, xls WINDOW1)
  "sheets": [
    {"name": "Лист1",
     "state": "visible",             # or "hidden", "veryHidden"
     "kind": "worksheet",            # or "chart": a chart sheet (xls: a worksheet's records
                                     # under a BOUNDSHEET that says chart)
     "merge": [[2, 1, 5, 1]],        # merged ranges: first row, first column, last row, last
                                     # column; a cell given inside one, other than its top-left,
                                     # stays in the file as a value the range hides
     "cells": [
      {"r": 1, "c": 1, "v": "text"},                 # 1-based row and column
      {"r": 1, "c": 2, "v": 1234},                   # number
      {"r": 1, "c": 3, "v": 12.5, "fmt": "0.00"},    # number with a number format
      {"r": 1, "c": 4, "v": true},                   # boolean
      {"r": 1, "c": 5, "v": null},                   # blank cell that carries a format
      {"r": 1, "c": 6, "t": "date", "v": "2024-03-05", "fmt": "DD.MM.YYYY"},
      {"r": 1, "c": 7, "t": "date", "v": "2024-03-05T10:30:00"},
      {"r": 1, "c": 8, "t": "error", "v": "#N/A"},
      {"r": 1, "c": 9, "t": "formula", "f": "1+2", "v": 3},       # formula with its result:
      {"r": 1, "c": 10, "t": "formula", "f": "1/0", "v": "#DIV/0!", "error": true}
    ]}                                   # a number, text, true/false, an error, or null for ""
  ],
  "sheet_xml": "<sheetData>...</sheetData>",  # xlsx: replaces the first worksheet's cells as written
  "shared_strings_xml": "<sst ...>...</sst>", # xlsx: replaces the shared string table
  "encrypt": true                    # xls: the FILEPASS record of a book saved with a password
}

Two more formats make files that only look like workbooks:
  {"format": "zip", "parts": {"name": "text", ...}}   a zip archive of those parts
  {"format": "ole2", "stream": "EncryptedPackage", "text": "..."}
      an OLE2 compound file with one stream of that name; EncryptedPackage is where Excel
      keeps the package of an .xlsx saved with a password to open
"""

import datetime
import io
import json
import re
import struct
import sys
import zipfile


def parse_when(text):
    if "T" in text:
        return datetime.datetime.fromisoformat(text)
    if ":" in text:
        return datetime.time.fromisoformat(text)
    return datetime.date.fromisoformat(text)


def default_date_format(value):
    if isinstance(value, datetime.datetime):
        return "DD.MM.YYYY hh:mm:ss"
    if isinstance(value, datetime.time):
        return "hh:mm:ss"
    return "DD.MM.YYYY"


def cell_value(cell):
    kind = cell.get("t")
    value = cell.get("v")
    if kind == "date":
        return parse_when(value)
    return value


# The visibility byte of BOUNDSHEET; openpyxl's sheet_state takes the names.
SHEET_STATES = {"visible": 0, "hidden": 1, "veryHidden": 2}


# xlwt's own table lacks #N/A and gives #VALUE! the code of #NUM!.
XLS_ERROR_CODES = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17,
                   "#NAME?": 0x1D, "#NUM!": 0x24, "#N/A": 0x2A}


def write_xls(desc, out):
    import xlwt
    import xlwt.CompoundDoc

    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = bool(desc.get("date1904"))
    styles = {}

    def style(fmt):
        if fmt not in styles:
            styles[fmt] = xlwt.easyxf(num_format_str=fmt)
        return styles[fmt]

    formulas = {}  # (sheet, row, col) of formula cells, from 0
    for index, sheet_desc in enumerate(desc["sheets"]):
        sheet = book.add_sheet(sheet_desc.get("name", "Sheet%d" % (index + 1)),
                               cell_overwrite_ok=True)
        sheet.visibility = SHEET_STATES[sheet_desc.get("state", "visible")]
        for r1, c1, r2, c2 in sheet_desc.get("merge", []):
            if (r2 - r1 + 1) * (c2 - c1 + 1) > 10000:
                # write_merge would write a blank cell into each; the range alone will do.
                sheet.merged_ranges.append((r1 - 1, r2 - 1, c1 - 1, c2 - 1))
            else:
                # Blank cells under the range; the cells below then write over them.
                sheet.write_merge(r1 - 1, r2 - 1, c1 - 1, c2 - 1)
        for cell in sheet_desc["cells"]:
            r, c = cell["r"] - 1, cell["c"] - 1
            value = cell_value(cell)
            fmt = cell.get("fmt")
            if cell.get("t") == "date":
                sheet.write(r, c, value, style(fmt or default_date_format(value)))
            elif cell.get("t") == "error":
                sheet.row(r).set_cell_error(c, XLS_ERROR_CODES[value])
            elif cell.get("t") == "formula":
                sheet.write(r, c, xlwt.Formula(cell["f"]), style(fmt or "General"))
                formulas[(index, r, c)] = cell
            elif value is None:
                sheet.write(r, c, None, style(fmt or "General"))
            elif fmt:
                sheet.write(r, c, value, style(fmt))
            else:
                sheet.write(r, c, value)

    book.set_active_sheet(desc.get("active", 0))
    records = split_records(book.get_biff_data())
    if not desc.get("views", True):
        records = [(rtype, payload) for rtype, payload in records if rtype != 0x003D]
    kinds = iter([sheet.get("kind", "worksheet") for sheet in desc["sheets"]])
    records = [(rtype, payload[:5] + b"\x02" + payload[6:])
               if rtype == 0x0085 and next(kinds) == "chart" else (rtype, payload)
               for rtype, payload in records]
    if formulas:
        records = with_formula_results(records, formulas)
    if desc.get("encrypt"):
        # An RC4 FILEPASS right after the globals' BOF, as Excel writes for a book saved with
        # a password to open. The records after it stay plain, which is enough to be seen.
        payload = struct.pack("<HHH", 1, 1, 1) + bytes(range(48))
        records.insert(1, (0x002F, payload))
    xlwt.CompoundDoc.XlsDoc().save(out, join_records(records))


def split_records(stream):
    records = []
    pos = 0
    while pos < len(stream):
        rtype, rlen = struct.unpack_from("<HH", stream, pos)
        records.append((rtype, stream[pos + 4:pos + 4 + rlen]))
        pos += 4 + rlen
    return records


def join_records(records):
    """The stream of the records, with each BOUNDSHEET pointing at its sheet's BOF again."""
    offsets = []
    pos = 0
    for rtype, payload in records:
        if rtype == 0x0809:
            offsets.append(pos)
        pos += 4 + len(payload)
    sheet_offsets = iter(offsets[1:])
    out = bytearray()
    for rtype, payload in records:
        if rtype == 0x0085:
            payload = struct.pack("<I", next(sheet_offsets)) + payload[4:]
        out += struct.pack("<HH", rtype, len(payload)) + payload
    return bytes(out)


def with_formula_results(records, formulas):
    """xlwt leaves a formula's result empty, for Excel to compute; put in the results that
    Excel would have saved: a number in the record, or a flag and a STRING record after it."""
    out = []
    bofs = 0
    for rtype, payload in records:
        if rtype == 0x0809:
            bofs += 1
        cell = None
        if rtype == 0x0006 and bofs >= 2:
            cell = formulas.get((bofs - 2,) + struct.unpack_from("<HH", payload, 0))
        if cell is None:
            out.append((rtype, payload))
            continue
        value = cell.get("v")
        text = None
        if cell.get("error"):
            result = bytes([2, 0, XLS_ERROR_CODES[value], 0, 0, 0, 0xFF, 0xFF])
        elif isinstance(value, bool):
            result = bytes([1, 0, int(value), 0, 0, 0, 0xFF, 0xFF])
        elif isinstance(value, (int, float)):
            result = struct.pack("<d", value)
        elif value:
            result = bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
            text = value
        else:
            result = bytes([3, 0, 0, 0, 0, 0, 0xFF, 0xFF])
        out.append((rtype, payload[:6] + result + payload[14:]))
        if text is not None:
            units = text.encode("utf-16-le")
            out.append((0x0207, struct.pack("<HB", len(units) // 2, 1) + units))
    return out


def write_xlsx(desc, out):
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    from openpyxl.worksheet.cell_range import CellRange
    from openpyxl.worksheet.merge import MergedCellRange

    book = openpyxl.Workbook()
    book.remove(book.active)
    if desc.get("date1904"):
        book.epoch = CALENDAR_MAC_1904
    worksheet_formulas = []  # of each worksheet in turn, as openpyxl numbers their parts
    for index, sheet_desc in enumerate(desc["sheets"]):
        name = sheet_desc.get("name", "Sheet%d" % (index + 1))
        if sheet_desc.get("kind") == "chart":
            sheet = book.create_chartsheet(name)
            sheet.sheet_state = sheet_desc.get("state", "visible")
            continue
        sheet = book.create_sheet(name)
        sheet.sheet_state = sheet_desc.get("state", "visible")
        for cell in sheet_desc["cells"]:
            target = sheet.cell(row=cell["r"], column=cell["c"])
            value = cell_value(cell)
            target.value = "=" + cell["f"] if cell.get("t") == "formula" else value
            if cell.get("t") == "date":
                target.number_format = cell.get("fmt") or default_date_format(value)
            elif cell.get("fmt"):
                target.number_format = cell["fmt"]
        for r1, c1, r2, c2 in sheet_desc.get("merge", []):
            hidden = [cell for cell in sheet_desc["cells"]
                      if r1 <= cell["r"] <= r2 and c1 <= cell["c"] <= c2
                      and (cell["r"], cell["c"]) != (r1, c1)]
            if hidden or (r2 - r1 + 1) * (c2 - c1 + 1) > 10000:
                # merge_cells empties the cells under the range (cell by cell), as Excel
                # does; LibreOffice can keep them, and so does the range added alone.
                sheet.merged_cells.add(MergedCellRange(
                    sheet, CellRange(min_row=r1, min_col=c1, max_row=r2, max_col=c2).coord))
            else:
                sheet.merge_cells(start_row=r1, start_column=c1, end_row=r2, end_column=c2)
        worksheet_formulas.append(
            [cell for cell in sheet_desc["cells"] if cell.get("t") == "formula"])
    if "active" in desc:
        book.active = desc["active"]

    buffer = io.BytesIO()
    book.save(buffer)
    data = buffer.getvalue()
    for number, formulas in enumerate(worksheet_formulas, 1):
        if formulas:
            data = replace_part(data, "xl/worksheets/sheet%d.xml" % number,
                                lambda xml, formulas=formulas:
                                with_xlsx_formula_results(xml, formulas))
    if "active" in desc or not desc.get("views", True):
        data = replace_part(data, "xl/workbook.xml", lambda xml: with_views(xml, desc))
    if "sheet_xml" in desc or "shared_strings_xml" in desc:
        data = replace_parts(data, desc)
    with open(out, "wb") as f:
        f.write(data)


def with_views(xml, desc):
    """openpyxl moves the active tab off a hidden sheet; write it as asked, or no views."""
    if not desc.get("views", True):
        return re.sub(r"<bookViews>.*?</bookViews>|<bookViews\s*/>", "", xml, flags=re.S)
    return re.sub(r'activeTab="\d+"', 'activeTab="%d"' % desc["active"], xml)


def with_xlsx_formula_results(xml, formulas):
    """openpyxl writes formulas with an empty <v>; put in what Excel would have saved."""
    from openpyxl.utils import get_column_letter
    from xml.sax.saxutils import escape

    for cell in formulas:
        ref = get_column_letter(cell["c"]) + str(cell["r"])
        value = cell.get("v")
        if cell.get("error"):
            kind, text = ' t="e"', value
        elif isinstance(value, bool):
            kind, text = ' t="b"', "1" if value else "0"
        elif isinstance(value, (int, float)):
            kind, text = "", repr(value)
        else:
            kind, text = ' t="str"', value or ""
        pattern = r'(<c r="%s"[^>]*?)(?: t="\w+")?>(<f>.*?</f>)<v\s*/?>(?:</v>)?</c>' % ref
        xml = re.sub(pattern, lambda m: "%s%s>%s<v>%s</v></c>" % (
            m.group(1), kind, m.group(2), escape(text)), xml, count=1, flags=re.S)
    return xml


def replace_part(data, name, change):
    source = zipfile.ZipFile(io.BytesIO(data))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as target:
        for part in source.namelist():
            content = source.read(part)
            if part == name:
                content = change(content.decode("utf-8")).encode("utf-8")
            target.writestr(part, content)
    return buffer.getvalue()


def replace_parts(data, desc):
    source = zipfile.ZipFile(io.BytesIO(data))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as target:
        names = source.namelist()
        for name in names:
            part = source.read(name)
            if name == "xl/worksheets/sheet1.xml" and "sheet_xml" in desc:
                text = part.decode("utf-8")
                text = re.sub(r"<sheetData\s*/>|<sheetData>.*</sheetData>",
                              lambda _: desc["sheet_xml"], text, flags=re.S)
                part = text.encode("utf-8")
            if name == "xl/sharedStrings.xml" and "shared_strings_xml" in desc:
                part = desc["shared_strings_xml"].encode("utf-8")
            target.writestr(name, part)
        if "shared_strings_xml" in desc and "xl/sharedStrings.xml" not in names:
            target.writestr("xl/sharedStrings.xml", desc["shared_strings_xml"].encode("utf-8"))
    if "shared_strings_xml" in desc and "xl/sharedStrings.xml" not in names:
        return with_shared_strings_relation(buffer.getvalue())
    return buffer.getvalue()


def with_shared_strings_relation(data):
    """Declares an added xl/sharedStrings.xml in the package as Excel would."""
    rels_name = "xl/_rels/workbook.xml.rels"
    relation = ('<Relationship Id="rIdStrings" Target="sharedStrings.xml" Type="http://'
                'schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>')
    override = ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
    source = zipfile.ZipFile(io.BytesIO(data))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as target:
        for name in source.namelist():
            part = source.read(name)
            if name == rels_name:
                part = part.replace(b"</Relationships>", relation.encode() + b"</Relationships>")
            if name == "[Content_Types].xml":
                part = part.replace(b"</Types>", override.encode() + b"</Types>")
            target.writestr(name, part)
    return buffer.getvalue()


def write_zip(desc, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for name, text in desc["parts"].items():
            target.writestr(name, text.encode("utf-8"))


def write_ole2(desc, out):
    import xlwt.CompoundDoc

    buffer = io.BytesIO()
    xlwt.CompoundDoc.XlsDoc().save(buffer, desc["text"].encode("utf-8"))
    raw = bytearray(buffer.getvalue())
    # XlsDoc names its one stream Workbook; rename it in the directory entry.
    old = "Workbook\x00".encode("utf-16-le")
    new = (desc["stream"] + "\x00").encode("utf-16-le")
    pos = raw.rfind(old)
    raw[pos:pos + 64] = new + b"\x00" * (64 - len(new))
    raw[pos + 64:pos + 66] = struct.pack("<H", len(new))
    with open(out, "wb") as f:
        f.write(raw)


def main():
    desc = json.load(sys.stdin)
    out = sys.argv[1]
    writers = {"xls": write_xls, "xlsx": write_xlsx, "zip": write_zip, "ole2": write_ole2}
    if desc["format"] in writers:
        writers[desc["format"]](desc, out)
    else:
        sys.exit("unknown format " + desc["format"])


if __name__ == "__main__":
    main()
