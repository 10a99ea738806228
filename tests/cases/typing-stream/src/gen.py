#!/usr/bin/env python3
"""Writes a large interface (some 200 KiB) on standard output, with things
put in it whose order in the compiler's output the cases check: the whole
text is parsed before it is typed, so the lexer's warnings come first and a
syntax error anywhere is the unit's error.

Each argument puts one thing near the start ("early-") or near the end
("late-") of the interface:
  warning  a deprecated "#v" type (a warning of the typing), or, late,
           a "(*)" comment (a warning of the lexer)
  error    an unbound type constructor
  syntax   a syntax error
"""
import sys

GROUPS = 1500


def group(k):
    return (f"type t{k} = A{k} | B{k} of int * t{k} list\n"
            f"val f{k} : ?opt:int -> t{k} -> (t{k} * int) list\n"
            f"module M{k} : sig type u = t{k} val x : u -> u end\n")


EARLY = {
    "early-warning": "type v = [ `V ]\nval deprecated : #v -> unit\n",
    "early-error": "val unbound_early : nothere -> unit\n",
    "early-syntax": "val : int\n",
}
LATE = {
    "late-warning": "(*) a comment that starts like the end of one *)\n",
    "late-error": "val unbound_late : nothere_either -> unit\n",
    "late-syntax": "val x : int ->\n",
}

asked = sys.argv[1:]
for a in asked:
    if a not in EARLY and a not in LATE:
        sys.exit(f"gen.py: unknown argument {a}")
out = [group(0)]
out += [EARLY[a] for a in asked if a in EARLY]
out += [group(k) for k in range(1, GROUPS)]
out += [LATE[a] for a in asked if a in LATE]
out.append(group(GROUPS))
sys.stdout.write("".join(out))
