#!/usr/bin/python3
"""Writes the starting corpus of every fuzz target: small valid inputs of each reader and a few
broken ones. Usage: make_seeds.py OUTPUT_DIR (a folder per target is made beneath it).

The workbooks are written by tests/support/make_workbook.py, so run it with Debian's
/usr/bin/python3, which has python3-xlwt and python3-openpyxl.
"""

import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "..", "tests", "support", "make_workbook.py")


def scramble(text):
    return bytes(255 - b for b in text)


def put(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def workbook(desc):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "book")
        subprocess.run([sys.executable, MAKER, path], input=json.dumps(desc).encode(), check=True)
        with open(path, "rb") as f:
            return f.read()


# The order fuzz/FuzzWorkbook.cpp expects the parts in, separated by the byte 0x01.
XLSX_PARTS = ["xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
              "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "_rels/.rels"]


def as_parts(xlsx):
    package = zipfile.ZipFile(io.BytesIO(xlsx))
    names = set(package.namelist())
    parts = []
    for name in XLSX_PARTS:
        content = package.read(name) if name in names else b""
        if name == "xl/_rels/workbook.xml.rels" and b"sharedStrings" not in content:
            # The fuzz target's package keeps its parts under the names above.
            content = content.replace(b"</Relationships>", (
                b'<Relationship Id="rIdS" Target="sharedStrings.xml" Type="http://schemas.'
                b'openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>'
                b"</Relationships>"))
        parts.append(content)
    return b"\x01".join(parts)


CELLS = [
    {"r": 1, "c": 1, "v": "Фамилия"}, {"r": 1, "c": 2, "v": 1234},
    {"r": 1, "c": 3, "v": 12.5, "fmt": "0.00"}, {"r": 1, "c": 4, "v": True},
    {"r": 1, "c": 5, "v": None},
    {"r": 2, "c": 1, "t": "date", "v": "2024-03-05", "fmt": "DD.MM.YYYY"},
    {"r": 2, "c": 2, "t": "date", "v": "2024-03-05T10:30:00"},
    {"r": 2, "c": 3, "t": "error", "v": "#N/A"},
    {"r": 3, "c": 1, "t": "formula", "f": "1+2", "v": 3},
    {"r": 3, "c": 2, "t": "formula", "f": "1/0", "v": "#DIV/0!", "error": True},
    {"r": 3, "c": 3, "t": "formula", "f": "\"a\"&\"b\"", "v": "ab"},
    {"r": 3, "c": 4, "t": "formula", "f": "1=1", "v": True},
    {"r": 15, "c": 15, "v": "  пробелы  "},
]

# Ranges over the cells above: down a column, across a row, over both, past the used range.
MERGES = [[1, 1, 2, 1], [3, 2, 3, 4], [4, 5, 6, 6], [10, 1, 40, 20]]

# A hidden first sheet of lists, the directory on the active second one, a chart after it.
TABS_MERGED_XLS = {"format": "xls", "active": 1, "sheets": [
    {"name": "Списки", "state": "hidden", "cells": [{"r": 1, "c": 1, "v": "Да"}]},
    {"name": "Справочник", "merge": MERGES, "cells": CELLS},
    {"name": "Диаграмма", "kind": "chart", "cells": []}]}


M64 = (1 << 64) - 1


def copy_checksum(payload):
    """The local copy's checksum, as core/LocalCopy.cpp computes it."""
    k1, k2 = 0x9E3779B97F4A7C15, 0xFF51AFD7ED558CCD
    rotl = lambda x, r: ((x << r) | (x >> (64 - r))) & M64
    h = k1 ^ len(payload)
    padded = payload + b"\0" * (-len(payload) % 8)
    for i in range(0, len(padded), 8):
        h = rotl(((h ^ int.from_bytes(padded[i:i + 8], "little")) * k2) & M64, 29)
    h ^= h >> 33
    h = (h * k1) & M64
    h ^= h >> 29
    return h


def local_copy(facts, texts, rows, columns=13, version=1):
    """A local copy of the directory: facts are the five texts and four numbers of the
    header's payload, texts the distinct texts, rows each an id and twelve text numbers."""
    def text(t):
        units = t.encode("utf-16-le", "surrogatepass")
        return struct.pack("<I", len(units) // 2) + units
    payload = b"".join(text(t) for t in facts[:5])
    payload += struct.pack("<iiiq", *facts[5:])
    payload += struct.pack("<II", columns, len(texts)) + b"".join(text(t) for t in texts)
    payload += struct.pack("<I", len(rows))
    for row in rows:
        payload += struct.pack("<i12I", *row)
    return (b"VELMCOPY" + struct.pack("<IIQQ", version, 0, len(payload), copy_checksum(payload))
            + payload)


def main():
    out = sys.argv[1]

    # The configuration file.
    put(out, "config", "client", b"SERVER=db.local:3307\r\nUSER=bob\r\nPASSWORD=" +
        scramble(b"s3cret") + b"\r\nTIMEOUT1=120\r\nTIMEOUT2=15\r\n")
    put(out, "config", "admin", b";comment\n-x\nADMIN+\nXLS=" + "C:\\Справочник.xls".encode("cp1251") +
        b"\nuser=guest\nDefaultDbPassword=x\n")
    put(out, "config", "utf8", "  server = сервер \n\tTIMEOUT1=abc\nTIMEOUT2=3601\nUSER=ГОСТЬ\n")

    # Text tables.
    put(out, "csv", "semicolon", "Фамилия;Имя;Телефон\r\nИванов;Иван;123\r\n")
    put(out, "csv", "quoted", '"a;b";"line\r\nbreak";"say ""hi"""\n1,2;3\n;\n')
    put(out, "csv", "sep", "sep=,\r\na,b,c\r\n1,,3,\r\n")
    put(out, "csv", "tabs-bom", "\ufeffa\tb\tc\n\t\t\n")
    put(out, "csv", "utf16", b"\xff\xfe" + "x;y\r\n1;2\r\n".encode("utf-16-le"))
    put(out, "csv", "cp1251", "Петров;Пётр\n".encode("cp1251"))
    put(out, "csv", "stray-quotes", 'a;"b\n"c"d;5" x\n"e\r\nf";"";"g""\n"h')

    # .xls
    put(out, "xls", "cells", workbook({"format": "xls", "sheets": [{"cells": CELLS}]}))
    put(out, "xls", "1904", workbook({"format": "xls", "date1904": True, "sheets": [
        {"cells": [{"r": 1, "c": 1, "t": "date", "v": "1904-01-02"}]}, {"cells": []}]}))
    put(out, "xls", "tabs-merged", workbook(TABS_MERGED_XLS))
    put(out, "xls", "encrypted", workbook({"format": "xls", "encrypt": True,
                                           "sheets": [{"cells": [{"r": 1, "c": 1, "v": 1}]}]}))
    put(out, "xls", "package", workbook({"format": "ole2", "stream": "EncryptedPackage",
                                         "text": "not a book"}))

    # .xlsx, as parts and as zips.
    book = workbook({"format": "xlsx", "sheets": [{"cells": CELLS}]})
    put(out, "xlsx", "cells-parts", as_parts(book))
    put(out, "xlsx", "cells.zip", book)
    tabs = workbook(dict(TABS_MERGED_XLS, format="xlsx"))
    put(out, "xlsx", "tabs-merged.zip", tabs)
    merged = workbook({"format": "xlsx", "sheets": [{"merge": MERGES, "cells": CELLS}]})
    put(out, "xlsx", "merged-parts", as_parts(merged))
    inline = workbook({"format": "xlsx", "date1904": True, "sheets": [{"cells": []}],
                       "sheet_xml": '<sheetData><row r="2"><c r="B2" t="inlineStr"><is><r><t>a'
                                    '</t></r><rPh><t>x</t></rPh><r><t>&amp;_x0041_</t></r></is>'
                                    '</c><c t="d"><v>2024-03-05T10:30:00</v></c><c t="b"><v>1'
                                    '</v></c><c><v>45000.5</v></c></row><row><c r="XFD1048576" '
                                    't="e"><v>#REF!</v></c></row></sheetData>',
                       "shared_strings_xml": '<sst><si><t xml:space="preserve"> a </t></si><si/>'
                                             '<si><r><t><![CDATA[<b>]]></t></r></si></sst>'})
    put(out, "xlsx", "inline-parts", as_parts(inline))
    put(out, "xlsx", "not-a-book.zip", workbook({"format": "zip", "parts": {"a.txt": "text"}}))

    # Filter expressions.
    for i, text in enumerate([
            "name = 'Иванов Иван' and salary > 100.5 or id <> 3",
            "born >= '01.05.1980' and stamp < '2024-03-01 10:00:00' or stamp = '01.03.2024'",
            "ok = 1 and mark = '+' or name <= 'O''Brien'", "ФИО = 'x'", "salary = -.5",
            "name = 'unterminated", "id = 1 and", "born = 'ab.cd.efgh'"]):
        put(out, "filter", "expr%d" % i, text)

    # Column layouts.
    put(out, "gridlayout", "ini", "[TFormJournal\\GridRing\\MemRing\\NvColumns]\n"
        "name=\"2,ФИО,190,MS Sans Serif,8,0,0,0,0,-2147483643,0\"\n"
        "title=\"0,Должность, со словами,140,Arial,12,1,1,1,2,255,-2147483640\"\n"
        "flag=1,*,11\n"
        "[Velm\\TFormJournal\\GridRing\\MemRing\\Default]\n"
        "dt=\"3,Дата,,,200,0,0,0,1,,\"\nid=x,,,99999999999\n")
    put(out, "gridlayout", "pairs", "name=0,ФИО,190,Arial,6\ntitle=1,Должность,140,Arial,14\n"
        "nosuch=2,Нет,50\n")

    # Request file names.
    put(out, "ringname", "usual", "123\x014951234567\x012011-03-02 10:05:07")
    put(out, "ringname", "guest", "\x01200\x012011-03-02 10:05:07")
    put(out, "ringname", "escape", "../x\x01a/b:c*d\x01\r\n")
    put(out, "ringname", "utf16", b"\x02" + "Иванов\x01\ud83d\ude00\x01x".encode("utf-16-le",
                                                                              "surrogatepass"))

    # Local copies of the directory.
    facts = ["127.0.0.1:3306", "ivanov", "Иванов Иван", "123", "2026-12-15 14:05:00",
             42, 1, 7, 1781532300000]
    texts = ["Инженер", "Иванов Иван", "Отдел 1", "123", "", "\ud83d\ude00"]
    put(out, "localcopy", "two-rows", local_copy(facts, texts, [
        [7, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0], [-1, 0, 6, 3, 3, 3, 5, 0, 0, 0, 4, 4, 0]]))
    put(out, "localcopy", "empty", local_copy(["", "", "", "", "", 0, 0, 0, 0], [], []))
    put(out, "localcopy", "other-version", local_copy(facts, texts, [], version=2))


if __name__ == "__main__":
    main()
