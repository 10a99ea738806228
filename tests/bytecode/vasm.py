#!/usr/bin/env python3
"""A small bytecode assembler for runtime tests and benchmarks.

    vasm.py SOURCE -o OUTPUT [--header FILE] [--omit NAME ...]
            [--raw NAME=HEX ...] [--lie NAME=LEN ...] [--count N]
            [--no-dll-sections]

writes a bytecode executable: the optional launcher header, then the sections
CODE (the assembled code, ended by STOP), DLPT, DLLS, PRIM, DATA (the global
data, marshalled), SYMB, CRCS, DBUG (when the source has events), the section
table and the trailer. --omit drops a section, --raw adds one with the given
bytes, --lie writes a false length into the table and --count a false
section count into the trailer: they make broken executables for the
loader's tests.

Source syntax, one item per line, ';' starts a comment:

    label:                     defines a label at the current code offset
                               (an instruction may follow on the line)
    OPCODE a, b, ...           an instruction; label operands are names
    .include FILE              the lines of FILE (relative to this file)
    .prim NAME                 the next primitive number names NAME
    .dllpath DIR / .dll NAME   the DLPT and DLLS entries ($VARS are expanded)
    .word N                    a raw code word (for broken code)
    .exceptions                the ten predefined exceptions in global slots 0-9
    .global VALUE              the next global slot (VALUE: 5, -3, 1.5, "text",
                               [TAG: v, ...] a block, or (v, ...) a tag-0 block)
    .event LABEL "file" line bol start end
                               a debug event at LABEL for backtraces

C_CALL1..5 take the primitive's name (numbered on first use when no .prim
declares it); C_CALLN takes the argument count and the name.
"""

import argparse
import ast
import os
import re
import struct
import sys


def load_exec_magic():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "magic.h")
    with open(path) as f:
        return re.search(r'#define VIRLA_EXEC_MAGIC "([^"]+)"', f.read()).group(1).encode()


MAGIC_EXE = load_exec_magic()
MAGIC_MARSHAL = 0x8495A6BE


def load_opcodes():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "opcodes.def")
    ops = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"OPCODE\((\w+), (-?\d+)\)", line)
            if m:
                ops[m.group(1)] = (len(ops), int(m.group(2)))
    return ops


OPCODES = load_opcodes()
# Which operand positions hold a code label, relative to that operand word.
LABEL_OPERANDS = {"PUSH_RETADDR": [0], "CLOSURE": [1], "BRANCH": [0], "BRANCHIF": [0],
                  "BRANCHIFNOT": [0], "PUSHTRAP": [0], "BEQ": [1], "BNEQ": [1], "BLTINT": [1],
                  "BLEINT": [1], "BGTINT": [1], "BGEINT": [1], "BULTINT": [1], "BUGEINT": [1]}
PRIM_OPERANDS = {"C_CALL1": 0, "C_CALL2": 0, "C_CALL3": 0, "C_CALL4": 0, "C_CALL5": 0, "C_CALLN": 1}
EXCEPTIONS = ["Out_of_memory", "Sys_error", "Failure", "Invalid_argument", "End_of_file",
              "Division_by_zero", "Not_found", "Match_failure", "Stack_overflow", "Sys_blocked_io"]


class AsmError(Exception):
    pass


# ---- values and their marshalled form -------------------------------------

class Block:
    def __init__(self, tag, fields):
        self.tag, self.fields = tag, fields


def parse_value(text):
    pos = 0

    def skip():
        nonlocal pos
        while pos < len(text) and text[pos].isspace():
            pos += 1

    def value():
        nonlocal pos
        skip()
        if text.startswith("[", pos) or text.startswith("(", pos):
            close = "]" if text[pos] == "[" else ")"
            pos += 1
            tag = 0
            if close == "]":
                m = re.compile(r"\s*(\d+)\s*:").match(text, pos)
                if not m:
                    raise AsmError("block needs a tag: [TAG: ...]")
                tag, pos = int(m.group(1)), m.end()
            fields = []
            skip()
            while not text.startswith(close, pos):
                fields.append(value())
                skip()
                if text.startswith(",", pos):
                    pos += 1
                    skip()
            pos += 1
            return Block(tag, fields)
        if text.startswith('"', pos):
            m = re.compile(r'"(?:[^"\\]|\\.)*"').match(text, pos)
            if not m:
                raise AsmError("unterminated string")
            pos = m.end()
            return ast.literal_eval("b" + m.group(0))
        m = re.compile(r"-?\d+(\.\d*)?([eE][-+]?\d+)?").match(text, pos)
        if not m:
            raise AsmError("bad value: %s" % text[pos:])
        pos = m.end()
        return float(m.group(0)) if (m.group(1) or m.group(2)) else int(m.group(0))

    v = value()
    skip()
    if pos != len(text):
        raise AsmError("junk after value: %s" % text[pos:])
    return v


def marshal(v):
    out = bytearray()
    counts = {"objects": 0, "w32": 0, "w64": 0}

    def item(v):
        if isinstance(v, int):
            if 0 <= v < 64:
                out.append(0x40 + v)
            elif -128 <= v < 128:
                out.extend(struct.pack(">Bb", 0x00, v))
            elif -32768 <= v < 32768:
                out.extend(struct.pack(">Bh", 0x01, v))
            else:
                out.extend(struct.pack(">Bi", 0x02, v))
        elif isinstance(v, bytes):
            n = len(v)
            if n < 32:
                out.append(0x20 + n)
            elif n < 256:
                out.extend(struct.pack(">BB", 0x09, n))
            else:
                out.extend(struct.pack(">BI", 0x0A, n))
            out.extend(v)
            counts["objects"] += 1
            counts["w32"] += 1 + (n + 4) // 4
            counts["w64"] += 1 + (n + 8) // 8
        elif isinstance(v, float):
            out.append(0x0C)
            out.extend(struct.pack("<d", v))
            counts["objects"] += 1
            counts["w32"] += 3
            counts["w64"] += 2
        elif isinstance(v, Block):
            size = len(v.fields)
            if v.tag < 16 and size < 8:
                out.append(0x80 + v.tag + (size << 4))
            else:
                out.extend(struct.pack(">BI", 0x08, (size << 10) | v.tag))
            if size > 0:
                counts["objects"] += 1
                counts["w32"] += 1 + size
                counts["w64"] += 1 + size
            for f in v.fields:
                item(f)
        else:
            raise AsmError("cannot marshal %r" % (v,))

    item(v)
    header = struct.pack(">IIIII", MAGIC_MARSHAL, len(out), counts["objects"], counts["w32"], counts["w64"])
    return header + bytes(out)


# ---- the assembler --------------------------------------------------------

def split_operands(text):
    parts, depth, cur, quote = [], 0, "", False
    for ch in text:
        if ch == '"':
            quote = not quote
        if ch == "," and not quote:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def expand_includes(path, depth=0):
    if depth > 8:
        raise AsmError("includes nested too deeply")
    lines = []
    with open(path) as f:
        for raw in f.read().splitlines():
            m = re.match(r"\s*\.include\s+(\S+)", raw)
            if m:
                lines.extend(expand_includes(os.path.join(os.path.dirname(path), m.group(1)), depth + 1))
            else:
                lines.append(raw)
    return lines


def assemble(source):
    code = []            # words; label references are (label, reference index)
    labels = {}
    prims, dllpath, dlls, globals_, events = [], [], [], [], []

    def prim_number(name):
        if name not in prims:
            prims.append(name)
        return prims.index(name)

    for lineno, raw in enumerate(source.splitlines(), 1):
        line = raw.split(";", 1)[0].strip() if '"' not in raw else strip_comment(raw)
        if not line:
            continue
        try:
            m = re.match(r"([A-Za-z_]\w*):\s*(.*)$", line)
            if m:
                labels[m.group(1)] = len(code)
                line = m.group(2)
                if not line:
                    continue
            if line.startswith("."):
                directive, _, rest = line.partition(" ")
                rest = rest.strip()
                if directive == ".prim":
                    prim_number(rest)
                elif directive == ".dllpath":
                    dllpath.append(os.path.expandvars(rest))
                elif directive == ".dll":
                    dlls.append(os.path.expandvars(rest))
                elif directive == ".word":
                    code.append(int(rest, 0))
                elif directive == ".exceptions":
                    globals_.extend(Block(0, [n.encode()]) for n in EXCEPTIONS)
                elif directive == ".global":
                    globals_.append(parse_value(rest))
                elif directive == ".event":
                    m = re.fullmatch(r'(\w+)\s+"([^"]*)"\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)', rest)
                    if not m:
                        raise AsmError("bad .event")
                    events.append((m.group(1), m.group(2), *map(int, m.groups()[2:])))
                else:
                    raise AsmError("unknown directive %s" % directive)
                continue
            name, _, rest = line.partition(" ")
            name = name.upper()
            if name not in OPCODES:
                raise AsmError("unknown opcode %s" % name)
            number, count = OPCODES[name]
            operands = split_operands(rest)
            code.append(number)
            if name == "SWITCH":
                # SWITCH nconsts, nblocks, label...
                nconst, nblock = int(operands[0]), int(operands[1])
                targets = operands[2:]
                if len(targets) != nconst + nblock:
                    raise AsmError("SWITCH needs %d labels" % (nconst + nblock))
                code.append(nconst + (nblock << 16))
                base = len(code)
                code.extend((t, base) for t in targets)
                continue
            if name == "CLOSUREREC":
                # CLOSUREREC v, label0, label1, ...
                v, targets = int(operands[0]), operands[1:]
                code.extend([len(targets), v])
                base = len(code)
                code.extend((t, base) for t in targets)
                continue
            if len(operands) != count:
                raise AsmError("%s takes %d operands" % (name, count))
            for i, op in enumerate(operands):
                if i in LABEL_OPERANDS.get(name, []):
                    code.append((op, len(code)))
                elif PRIM_OPERANDS.get(name) == i:
                    code.append(prim_number(op))
                else:
                    code.append(int(op, 0))
        except (AsmError, ValueError, IndexError) as e:
            raise AsmError("line %d: %s" % (lineno, e))
    code.append(OPCODES["STOP"][0])

    words = []
    for w in code:
        if isinstance(w, tuple):
            label, ref = w
            if label not in labels:
                raise AsmError("undefined label %s" % label)
            words.append(labels[label] - ref)
        else:
            words.append(w)
    code_bytes = b"".join(struct.pack("<i", w) for w in words)

    dbug = None
    if events:
        evs = 0  # the empty list
        for label, fname, line, bol, start, end in reversed(events):
            pos_start = Block(0, [fname.encode(), line, bol, start])
            pos_end = Block(0, [fname.encode(), line, bol, end])
            ev = Block(0, [labels[label] * 4, b"", Block(0, [pos_start, pos_end, 0]), 0, 0, 0, 0, 0, 0])
            evs = Block(0, [ev, evs])
        dbug = struct.pack(">II", 1, 0) + marshal(evs)

    def names(lst):
        return b"".join(n.encode() + b"\0" for n in lst)

    sections = [("CODE", code_bytes), ("DLPT", names(dllpath)), ("DLLS", names(dlls)),
                ("PRIM", names(prims)), ("DATA", marshal(Block(0, globals_))),
                ("SYMB", marshal(0)), ("CRCS", marshal(0))]
    if dbug is not None:
        sections.append(("DBUG", dbug))
    return sections


def strip_comment(line):
    quote = False
    for i, ch in enumerate(line):
        if ch == '"':
            quote = not quote
        elif ch == ";" and not quote:
            return line[:i].strip()
    return line.strip()


def write_executable(sections, out, header=None, lies=None, count=None):
    lies = lies or {}
    with open(out, "wb") as f:
        if header:
            with open(header, "rb") as h:
                f.write(h.read())
        for _, data in sections:
            f.write(data)
        for name, data in sections:
            length = lies.get(name, len(data))
            f.write(name.encode()[:4].ljust(4, b"\0") + struct.pack(">I", length))
        f.write(struct.pack(">I", len(sections) if count is None else count) + MAGIC_EXE)
    if header:
        os.chmod(out, 0o755)


def main():
    ap = argparse.ArgumentParser(description="Assemble a bytecode executable.")
    ap.add_argument("source")
    ap.add_argument("-o", dest="output", required=True)
    ap.add_argument("--header", help="launcher header to put in front")
    ap.add_argument("--omit", action="append", default=[], help="leave out a section")
    ap.add_argument("--raw", action="append", default=[], help="NAME=HEX: add a section with these bytes")
    ap.add_argument("--lie", action="append", default=[], help="NAME=LEN: a false length in the table")
    ap.add_argument("--count", type=int, help="a false section count in the trailer")
    ap.add_argument("--no-dll-sections", action="store_true", help="leave out DLPT and DLLS")
    args = ap.parse_args()
    try:
        sections = assemble("\n".join(expand_includes(args.source)))
    except (OSError, AsmError) as e:
        print("vasm: %s: %s" % (args.source, e), file=sys.stderr)
        return 2
    omit = set(args.omit) | ({"DLPT", "DLLS"} if args.no_dll_sections else set())
    sections = [(n, d) for n, d in sections if n not in omit]
    for raw in args.raw:
        name, _, hexbytes = raw.partition("=")
        sections.append((name, bytes.fromhex(hexbytes)))
    lies = {n: int(v, 0) for n, _, v in (l.partition("=") for l in args.lie)}
    write_executable(sections, args.output, args.header, lies, args.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
