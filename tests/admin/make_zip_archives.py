#!/usr/bin/python3
"""Writes the zip archives TestZipArchive reads, with Python's own zipfile module:
    make_zip_archives.py OUTDIR
The reader is checked on archives of a real writer; the damaged ones are made from these by the
test itself."""
import io
import os
import struct
import sys
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

# What the members hold; the test knows the same texts.
XML = ("<row>" + "Петров Пётр Петрович, инженер; " * 40 + "</row>\n") * 60


def path(name):
    return os.path.join(out, name)


# Stored and deflated members, an empty one, a name in UTF-8, an archive comment.
with zipfile.ZipFile(path("plain.zip"), "w") as z:
    z.writestr("a.txt", "hello", compress_type=zipfile.ZIP_STORED)
    z.writestr("xl/Sheet.xml", XML, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("empty.txt", "", compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Ёлка.txt", "ёлка", compress_type=zipfile.ZIP_STORED)
    z.comment = b"written by the test"


# Written into a stream that cannot seek back: each member's sizes and CRC follow its data
# (a data descriptor) and its local header holds zeros, as streaming writers leave them.
class Unseekable(io.RawIOBase):
    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        return self.sink.write(b)


with open(path("descriptor.zip"), "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/Sheet.xml", XML)
        z.writestr("a.txt", "hello")

# Two members of one name (zipfile warns and writes both): readers take the first.
import warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(path("duplicate.zip"), "w") as z:
    z.writestr("x.txt", "first")
    z.writestr("X.TXT", "upper")
    z.writestr("x.txt", "second")

# More members than the classic end record can count: zipfile adds the zip64 end record.
with zipfile.ZipFile(path("many.zip"), "w", compression=zipfile.ZIP_STORED) as z:
    for i in range(70000):
        z.writestr("m%05d" % i, str(i))

# A member whose sizes and offset stand in the zip64 extra field of the directory (zipfile
# does so only past 4 GiB): put together by hand.
data = b"zip64 member"
crc = zlib.crc32(data)
name = b"z.txt"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, crc, len(data), len(data),
                    len(name), 0) + name + data
extra = struct.pack("<HHQQQ", 0x0001, 24, len(data), len(data), 0)
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, crc,
                      0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                      0xFFFFFFFF) + name + extra
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
with open(path("zip64extra.zip"), "wb") as f:
    f.write(local + central + end)
