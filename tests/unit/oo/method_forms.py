#!/usr/bin/env python3
"""Checks the built-in method forms of stdlib/method_forms.def against the
object library and, when present, the class translation.

- the constructors of DovointernalOO.impl, in the interface and in the
  implementation, are the forms in order, then Closure;
- the reader of descriptions (method_impl) reads, for each form, its operands
  in the listed order and hands them to the form's builder, with a new cache
  slot last for the send forms; each builder takes them in that order;
- the class translation, if it exists, includes the list or else numbers
  every form name as the list does.
Prints one line per fault and exits 1 if there is any."""

import os
import re
import sys

SRC = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def read(rel):
    with open(os.path.join(SRC, rel), encoding="utf-8") as f:
        return f.read()


def strip_comments(text):
    # Comments of the language nest; strings hold no "(*" in these files.
    out, depth, i = [], 0, 0
    while i < len(text):
        if text.startswith("(*", i):
            depth, i = depth + 1, i + 2
        elif depth and text.startswith("*)", i):
            depth, i = depth - 1, i + 2
        else:
            if not depth:
                out.append(text[i])
            i += 1
    return "".join(out)


def forms():
    entries = re.findall(r'^METHOD_FORM\((\w+), (\w+), "(\w*)"\)$',
                         read("stdlib/method_forms.def"), re.M)
    return [(ctor, name, list(ops)) for ctor, name, ops in entries]


def impl_constructors(source):
    m = re.search(r"type impl\s*=(.*?)(?=\n(?:type|let|val)\b|\Z)",
                  strip_comments(source), re.S)
    if not m:
        return None
    return re.findall(r"\b([A-Z]\w*)(?:\s+of\s+\w+)?", m.group(1))


def main():
    faults = []
    table = forms()
    if len(table) != 24:
        faults.append("method_forms.def: %d forms, expected 24" % len(table))
    want = [ctor for ctor, _, _ in table] + ["Closure"]

    for rel in ("stdlib/dovointernalOO.mli", "stdlib/dovointernalOO.ml"):
        got = impl_constructors(read(rel))
        if got != want:
            faults.append("%s: impl is %s, expected %s" % (rel, got, want))

    ml = strip_comments(read("stdlib/dovointernalOO.ml"))
    reader = re.search(r"let method_impl\b(.*?)\nlet ", ml, re.S)
    arms = {}
    if reader:
        for ctor, body in re.findall(r"(?:\||with)\s*([A-Z]\w*)\s*->(.*?)(?=\n\s*\||\Z)",
                                     reader.group(1), re.S):
            arms[ctor] = body
    else:
        faults.append("dovointernalOO.ml: no method_impl")
    for ctor, name, ops in table:
        send = name.startswith("send_")
        params = ops + (["c"] if send else [])
        builder = re.search(r"^let %s((?:\s+\w+)*)\s*(?::\s*\w+\s*)?=" % name, ml, re.M)
        if not builder:
            faults.append("dovointernalOO.ml: no builder %s" % name)
        elif builder.group(1).split() != params:
            faults.append("dovointernalOO.ml: %s takes %s, expected %s"
                          % (name, builder.group(1).split(), params))
        body = arms.get(ctor)
        if body is None:
            faults.append("dovointernalOO.ml: method_impl has no case %s" % ctor)
            continue
        reads = re.findall(r"let (\w+) = (?:next|int) \(\) in", body)
        if reads != ops:
            faults.append("method_impl %s reads %s, expected %s" % (ctor, reads, ops))
        call = re.search(r"\b%s\b((?:\s+(?:\w+|\((?:magic \w+|new_cache table)\)))*)\s*$"
                         % name, body.strip())
        if not call:
            faults.append("method_impl %s does not end in a call of %s" % (ctor, name))
            continue
        args = [re.sub(r"\(magic (\w+)\)", r"\1", a)
                for a in re.findall(r"\((?:magic \w+|new_cache table)\)|\w+", call.group(1))]
        args = ["c" if a == "(new_cache table)" else a for a in args]
        if args != params:
            faults.append("method_impl %s calls %s with %s, expected %s"
                          % (ctor, name, args, params))

    translclass = os.path.join(SRC, "bytecomp", "translclass.cpp")
    if os.path.exists(translclass):
        text = open(translclass, encoding="utf-8").read()
        if "method_forms.def" not in text:
            numbers = dict(re.findall(r'"(\w+)"\s*,\s*(\d+)', text))
            for code, (_, name, _) in enumerate(table):
                if numbers.get(name) != str(code):
                    faults.append("bytecomp/translclass.cpp: form %s is %s, expected %d"
                                  % (name, numbers.get(name), code))

    for fault in faults:
        print(fault)
    print("%d forms checked, %d faults" % (len(table), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
