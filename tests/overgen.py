#!/usr/bin/env python3
"""Random overloaded definitions, resolved by the compiler and by a naive
resolver here.

Each program defines a few overloaded values over a small family of types
(`generic | : T1 -> unit => ... | : T2 -> unit => ...`, the case
types drawn from int, string, bool, lists, pairs and type variables), a
constrained wrapper of each (`let w x = o x`) and a recursive one that
calls itself once (`let rec r x n = if n then (o x; r x false) else ()`),
and uses them at concrete types. Each case prints its own name, so the output says which case every
use chose. The resolver here picks, for a use at type U, the first case
whose type matches U (its variables instantiated consistently): the order
in which the compiler tries the cases. Every program is compiled with
`virlac -nopervasives`, linked and run; a mismatch prints the program, what
was expected and what ran, and the run fails.

    overgen.py --build BUILD [--count N] [--seed S] [--keep DIR]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

PRELUDE = """\
type out_channel
external open_descriptor_out : int -> out_channel = "dovo_ml_open_descriptor_out"
external unsafe_output : out_channel -> string -> int -> int -> unit = "dovo_ml_output"
external flush : out_channel -> unit = "dovo_ml_flush"
external string_length : string -> int = "%string_length"
let stdout = open_descriptor_out 1
let print_line s = unsafe_output stdout s 0 (string_length s); unsafe_output stdout "\\n" 0 1; flush stdout
"""

# Types as trees: ("int",), ("list", t), ("pair", a, b), ("var", name).
CONCRETE = [("int",), ("string",), ("bool",)]


def concrete(rng, depth=0):
    k = rng.randrange(5 if depth < 2 else 3)
    if k < 3:
        return CONCRETE[k]
    if k == 3:
        return ("list", concrete(rng, depth + 1))
    return ("pair", concrete(rng, depth + 1), concrete(rng, depth + 1))


def pattern_type(rng, depth=0):
    """A case type: concrete parts and type variables."""
    k = rng.randrange(6 if depth < 2 else 4)
    if k < 3:
        return CONCRETE[k]
    if k == 3:
        return ("var", rng.choice("ab"))
    if k == 4:
        return ("list", pattern_type(rng, depth + 1))
    return ("pair", pattern_type(rng, depth + 1), pattern_type(rng, depth + 1))


def show(t):
    if t[0] == "var":
        return "'" + t[1]
    if t[0] == "list":
        return "(%s) list" % show(t[1])
    if t[0] == "pair":
        return "(%s * %s)" % (show(t[1]), show(t[2]))
    return t[0]


def value(t):
    if t == ("int",):
        return "1"
    if t == ("string",):
        return '"s"'
    if t == ("bool",):
        return "true"
    if t[0] == "list":
        return "[%s]" % value(t[1])
    return "(%s, %s)" % (value(t[1]), value(t[2]))


def matches(p, t, subst):
    if p[0] == "var":
        if p[1] in subst:
            return subst[p[1]] == t
        subst[p[1]] = t
        return True
    if p[0] != t[0]:
        return False
    return all(matches(a, b, subst) for a, b in zip(p[1:], t[1:]))


def naive_choice(cases, t):
    for i, p in enumerate(cases):
        if matches(p, t, {}):
            return i
    return None


def program(rng):
    lines = [PRELUDE]
    expected = []
    values = []
    for k in range(rng.randint(1, 3)):
        cases = []
        while len(cases) < rng.randint(2, 4):
            p = pattern_type(rng)
            if p not in cases:
                cases.append(p)
        alts = " ".join('| : %s -> unit => (fun _ -> print_line "o%d.%d")' % (show(p), k, i)
                        for i, p in enumerate(cases))
        lines.append("let o%d = generic %s" % (k, alts))
        lines.append("let w%d x = o%d x" % (k, k))
        lines.append("let rec r%d x n = if n then (o%d x; r%d x false) else ()" % (k, k, k))
        values.append(cases)
    body = []
    for _ in range(rng.randint(3, 8)):
        k = rng.randrange(len(values))
        t = concrete(rng)
        i = naive_choice(values[k], t)
        if i is None:
            continue
        fn = rng.choice(["o", "w", "r"])
        arg = "(%s : %s)" % (value(t), show(t))
        body.append("%s%d %s%s" % (fn, k, arg, " true" if fn == "r" else ""))
        expected.append("o%d.%d" % (k, i))
    if not body:
        body.append('print_line "none"')
        expected.append("none")
    lines.append("let () = " + "; ".join(body))
    return "\n".join(lines) + "\n", "".join(e + "\n" for e in expected)


def run(build, work, src):
    path = os.path.join(work, "p.ml")
    with open(path, "w") as f:
        f.write(src)
    bindir = os.path.join(build, "bin")
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
    c = subprocess.run(["virlac", "-nopervasives", "-nowendlelib", "p.ml", "-o", "p.exe"], cwd=work, env=env,
                       capture_output=True, text=True, timeout=60)
    if c.returncode != 0:
        return None, c.stderr
    r = subprocess.run(["virlarun", "p.exe"], cwd=work, env=env, capture_output=True, text=True, timeout=60)
    return r.stdout, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--count", type=int, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    failed = 0
    for n in range(args.count):
        src, expected = program(rng)
        work = tempfile.mkdtemp(prefix="virla-overgen-")
        try:
            out, err = run(os.path.abspath(args.build), work, src)
            if out != expected:
                failed += 1
                print("MISMATCH in program %d:\n%s\nexpected:\n%sgot:\n%s%s" % (n, src, expected, out or "", err))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    shutil.copy(os.path.join(work, "p.ml"), os.path.join(args.keep, "p%d.ml" % n))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d programs, %d failed" % (args.count, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
