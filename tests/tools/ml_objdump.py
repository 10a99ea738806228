#!/usr/bin/env python3
"""Assembles one file with the layer's "ml" and prints the object's code
(disassembled in Intel syntax, with relocations), its data sections and its
symbols, so that a case compares the encodings. On failure prints what ml
wrote on stderr and exits with its code."""
import os
import subprocess
import sys

src = sys.argv[1]
obj = os.path.splitext(src)[0] + ".obj"
rc = subprocess.run(["ml", "/nologo", "/coff", "/Cp", "/c", "/Fo" + obj, src]).returncode
if rc != 0:
    sys.exit(rc)
if os.path.exists(obj + ".s"):
    sys.exit("temporary file left behind")
def run(*args):
    out = subprocess.run(["objdump"] + list(args) + [obj], stdout=subprocess.PIPE, check=True).stdout.decode()
    # Drop the banner with the file name and format.
    lines = out.splitlines()
    while lines and (not lines[0].strip() or "file format" in lines[0]):
        lines.pop(0)
    print("\n".join(lines))
run("-d", "-r", "-M", "intel", "-j", ".text")
if "--data" in sys.argv:
    run("-s", "-j", ".data")
    run("-r", "-j", ".data")
if "--syms" in sys.argv:
    out = subprocess.run(["objdump", "-t", obj], stdout=subprocess.PIPE, check=True).stdout.decode()
    syms = [l for l in out.splitlines() if "*ABS*" not in l and (" g " in l or "*UND*" in l)]
    print("\n".join(sorted(syms, key=lambda l: l.split()[-1])))
