# Writes a marshalled implementation tree of N structure items, each the
# expression item_NNNNNNN; every node shares one location. About 29 bytes an
# item: 5 million items make a 145 MB tree. The names are defined nowhere:
# typing stops at the first item, and the case bounds the memory of reading
# the tree.
import struct
import sys

n = int(sys.argv[1])
out = sys.stdout.buffer
MAGIC = 0x8495A6BE


def marshalled(data, objects, words32, words64):
    return struct.pack(">5I", MAGIC, len(data), objects, words32, words64) + data


def small_string(s):
    return bytes([0x20 + len(s)]) + s


name = b"gen.ml"
out.write(b"Dovo1999M011")
out.write(marshalled(small_string(name), 1, 1 + (len(name) + 4) // 4, 1 + (len(name) + 8) // 8))

# Object numbers: cons, item, Pstr_eval, expression, Pexp_ident, Lident,
# string; the location block and its position (and the file name) once.
per_item_objects = 7
LOC = 7  # the location block is object 7 of the first item, its position 8, the name 9
first = bytearray()
first += b"\xa0\xa0\x90\xa0\x90\x90" + small_string(b"item_%07d" % 0)
first += b"\xb0\xc0" + small_string(name) + b"\x41\x40\x40"  # location, position, "gen.ml", 1, 0, 0
first += b"\x04\x02"  # loc_end: the position again (objects 8 and 9 before)
first += b"\x40"  # loc_ghost
chunks = [bytes(first)]
counter = 10
# The structure item's location: the shared location.
chunks.append(b"\x06" + struct.pack(">I", counter - LOC))
pack = struct.Struct(">BI").pack
for i in range(1, n):
    # counter: number of the next object; the expression's location is read
    # after its 7 objects, the item's right after.
    d = counter + per_item_objects - LOC
    chunks.append(b"\xa0\xa0\x90\xa0\x90\x90" + small_string(b"item_%07d" % i) + pack(6, d) + pack(6, d))
    counter += per_item_objects
chunks.append(b"\x40")  # the list's end
data = b"".join(chunks)
words32 = n * (3 + 3 + 2 + 3 + 2 + 2 + 1 + (12 + 4) // 4) + 4 + 5 + 1 + (6 + 4) // 4
words64 = n * (3 + 3 + 2 + 3 + 2 + 2 + 1 + (12 + 8) // 8) + 4 + 5 + 1 + (6 + 8) // 8
out.write(marshalled(data, counter, words32, words64))
