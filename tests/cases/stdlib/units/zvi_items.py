#!/usr/bin/env python3
"""Prints the items of library modules' compiled interfaces in the order
the ".zvi" holds them, one "kind name" a line (items of
sub-structures indented as -i prints them): the interface is read back
by typing a unit that includes the module, so what is printed is what the
library directory holds, not the source. Usage: zvi_items.py MODULE..."""
import os
import re
import subprocess
import sys

ITEM = re.compile(r"^( *)(val|external|type|and|exception|module|class) (.*)$")


def item(indent, kind, rest):
    if kind in ("val", "external"):
        name = re.match(r"(\( [^)]* \)|\S+) :", rest).group(1)
    elif kind in ("type", "and"):
        # the name is the last word before "=" (after the parameters)
        name = rest.split("=")[0].split()[-1]
        kind = "type"
    else:
        name = rest.split()[0]
    print("%s%s %s" % (indent, kind, name))
    # a short signature printed on the module's own line
    one_line = re.match(r"\S+ : sig (.*) end$", rest)
    if kind == "module" and one_line:
        m = ITEM.match(one_line.group(1))
        if m:
            item(indent + "    ", m.group(2), m.group(3))


def items(module):
    src = "zvi_items_%s.ml" % module.lower()
    with open(src, "w") as f:
        f.write("include %s\n" % module)
    out = subprocess.run(["virlaopt", "-i", src], capture_output=True,
                         text=True)
    os.remove(src)
    if out.returncode != 0:
        sys.stdout.write(out.stderr)
        return
    for line in out.stdout.splitlines():
        m = ITEM.match(line)
        if not m:
            continue
        item(*m.groups())


for m in sys.argv[1:]:
    print("#", m)
    items(m)
