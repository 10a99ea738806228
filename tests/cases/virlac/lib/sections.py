#!/usr/bin/env python3
"""Prints the section table of a bytecode executable: one line per section,
its name and length, then the contents of the name-list sections (DLPT,
DLLS) and the entry count of DBUG."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
count = struct.unpack(">I", data[-16:-12])[0]
print("magic", data[-12:].decode(), "sections", count)
table = len(data) - 16 - 8 * count
entries = [(data[table + 8 * i:table + 8 * i + 4].decode(), struct.unpack(">I", data[table + 8 * i + 4:table + 8 * i + 8])[0])
           for i in range(count)]
start = table - sum(n for _, n in entries)
print("header bytes", "yes" if start > 0 else "none")
for name, n in entries:
    body = data[start:start + n]
    line = "%s %d" % (name, n)
    if name in ("DLPT", "DLLS"):
        line += " " + repr([s.decode() for s in body.split(b"\0")[:-1]])
    if name == "DBUG":
        line += " entries %d" % struct.unpack(">I", body[:4])[0]
    if name == "CODE":
        line += " ends with STOP" if body[-4:] == b"\x8f\0\0\0" else " no STOP"
    print(line)
    start += n
