#!/usr/bin/env python3
"""Random closed well-typed programs, run through both back ends.

Each program is a random tree of integer expressions over tuples, variants,
closures, `let rec`, exceptions, matches and references. The generator
evaluates the tree itself, with the language's 31-bit integers, so it knows
the exact output and exit code of each program. Every program is compiled
with `virlac -nopervasives`, linked and run, then compiled again with
`virlaopt -nopervasives`, linked with the native runtime and run; each run
must give what the generator computed (so the two back ends agree), and a
mismatch prints the program, what was expected and what each back end gave,
and the run fails.

Effects never depend on an evaluation order the language leaves open: an
exception is raised only as a branch directly inside the `try` that catches
it, a division only directly inside a `try` for Division_by_zero, and a
reference is assigned in a sequence of its own.

    progen.py --build BUILD [--count N] [--seed S] [--keep DIR] [--debug]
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
type 'a ref = { mutable contents : 'a }
type v = A | B of int | C of int * int
type r = { fa : int; mutable fb : int }
external array_get : 'a array -> int -> 'a = "%array_safe_get"
exception E of int
external open_descriptor_out : int -> out_channel = "dovo_ml_open_descriptor_out"
external unsafe_output : out_channel -> string -> int -> int -> unit = "dovo_ml_output"
external flush : out_channel -> unit = "dovo_ml_flush"
external string_length : string -> int = "%string_length"
external format_int : string -> int -> string = "dovo_format_int"
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( * ) : int -> int -> int = "%mulint"
external ( / ) : int -> int -> int = "%divint"
external ( < ) : int -> int -> bool = "%ltint"
external ( <= ) : int -> int -> bool = "%leint"
external ( = ) : int -> int -> bool = "%eq"
external raise : exn -> 'a = "%raise"
external ref : 'a -> 'a ref = "%makemutable"
external ( ! ) : 'a ref -> 'a = "%field0"
external ( := ) : 'a ref -> 'a -> unit = "%setfield0"
let stdout = open_descriptor_out 1
let print_int_line n =
  let s = format_int "%d" n in
  unsafe_output stdout s 0 (string_length s);
  unsafe_output stdout "\\n" 0 1;
  flush stdout
"""


def wrap(n):
    """The 31-bit integer that n stands for."""
    return ((n + (1 << 30)) % (1 << 31)) - (1 << 30)


def div(a, b):
    q = abs(a) // abs(b)
    return wrap(q if (a < 0) == (b < 0) else -q)


class Raised(Exception):
    def __init__(self, value):
        self.value = value


# ---------------------------------------------------------------------------
# Expressions: (source text, evaluator over an environment dict).


class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.counter = 0

    def fresh(self, base):
        self.counter += 1
        return "%s%d" % (base, self.counter)

    def int_expr(self, env, depth):
        """env: name -> kind ('int', 'fun', 'pair', 'var'). Returns (text, eval)."""
        r = self.rng
        ints = [x for x, k in env.items() if k == "int"]
        if depth <= 0 or r.random() < 0.15:
            if ints and r.random() < 0.6:
                x = r.choice(ints)
                return x, lambda e, x=x: e[x]
            n = r.randint(-20, 100)
            return ("(%d)" % n if n < 0 else str(n)), lambda e, n=n: n
        choice = r.randrange(16)
        d = depth - 1
        if choice <= 2:
            op = r.choice(["+", "-", "*"])
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            f = {"+": lambda x, y: wrap(x + y), "-": lambda x, y: wrap(x - y), "*": lambda x, y: wrap(x * y)}[op]
            return "(%s %s %s)" % (a, op, b), lambda e: f(ea(e), eb(e))
        if choice == 3:
            op = r.choice(["<", "<=", "="])
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            t, et = self.int_expr(env, d)
            f_, ef = self.int_expr(env, d)
            cmp = {"<": lambda x, y: x < y, "<=": lambda x, y: x <= y, "=": lambda x, y: x == y}[op]
            return ("(if %s %s %s then %s else %s)" % (a, op, b, t, f_),
                    lambda e: et(e) if cmp(ea(e), eb(e)) else ef(e))
        if choice == 4:
            x = self.fresh("x")
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr({**env, x: "int"}, d)
            return "(let %s = %s in %s)" % (x, a, b), lambda e: eb({**e, x: ea(e)})
        if choice == 5:
            x, y = self.fresh("p"), self.fresh("q")
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            c, ec = self.int_expr({**env, x: "int", y: "int"}, d)
            return ("(let (%s, %s) = (%s, %s) in %s)" % (x, y, a, b, c),
                    lambda e: ec({**e, x: ea(e), y: eb(e)}))
        if choice == 6:
            return self.match_expr(env, d)
        if choice == 7:
            # A closure over the environment, applied twice.
            f, x = self.fresh("f"), self.fresh("y")
            body, ebody = self.int_expr({**env, x: "int"}, d)
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)

            def ev(e):
                fn = lambda v: ebody({**e, x: v})
                return wrap(fn(ea(e)) - fn(eb(e)))
            return "(let %s %s = %s in %s %s - %s %s)" % (f, x, body, f, a, f, b), ev
        if choice == 8:
            # A curried closure, partially applied.
            f, x, y = self.fresh("g"), self.fresh("a"), self.fresh("b")
            body, ebody = self.int_expr({**env, x: "int", y: "int"}, d)
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            h = self.fresh("h")

            def ev(e):
                va = ea(e)
                return ebody({**e, x: va, y: eb(e)})
            return "(let %s %s %s = %s in let %s = %s %s in %s %s)" % (f, x, y, body, h, f, a, h, b), ev
        if choice == 9:
            # let rec over a small count.
            f, n = self.fresh("r"), self.fresh("n")
            base, ebase = self.int_expr(env, d)
            step, estep = self.int_expr({**env, n: "int"}, d)
            k = r.randint(0, 6)

            def ev(e):
                def rec(m):
                    if m <= 0:
                        return ebase(e)
                    return wrap(estep({**e, n: m}) + rec(m - 1))
                return rec(k)
            return ("(let rec %s %s = if %s <= 0 then %s else %s + %s (%s - 1) in %s %d)"
                    % (f, n, n, base, step, f, n, f, k)), ev
        if choice == 10:
            # An exception raised directly inside its handler's try.
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            v, ev_ = self.int_expr(env, d)
            ok, eok = self.int_expr(env, d)
            m = self.fresh("m")
            h, eh = self.int_expr({**env, m: "int"}, d)

            def ev(e):
                if ea(e) < eb(e):
                    return eh({**e, m: ev_(e)})
                return eok(e)
            return ("(try (if %s < %s then raise (E %s) else %s) with E %s -> %s)"
                    % (a, b, v, ok, m, h)), ev
        if choice == 11:
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            c, ec = self.int_expr(env, d)

            def ev(e):
                vb = eb(e)
                if vb == 0:
                    return ec(e)
                return div(ea(e), vb)
            return "(try %s / %s with Division_by_zero -> %s)" % (a, b, c), ev
        if choice == 13:
            # A record with a mutable field, updated in place.
            rc, x = self.fresh("rc"), self.fresh("t")
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)
            c, ec = self.int_expr({**env, x: "int"}, d)

            def ev(e):
                fa, fb = ea(e), eb(e)
                fb = ec({**e, x: fa})
                return wrap(fa + fb)
            return ("(let %s = { fa = %s; fb = %s } in %s.fb <- (let %s = %s.fa in %s); %s.fa + %s.fb)"
                    % (rc, a, b, rc, x, rc, c, rc, rc)), ev
        if choice == 14:
            # An optional argument, given once and defaulted once.
            o, k, x = self.fresh("o"), self.fresh("k"), self.fresh("z")
            dflt, edflt = self.int_expr(env, d)
            body, ebody = self.int_expr({**env, k: "int", x: "int"}, d)
            a, ea = self.int_expr(env, d)
            b, eb = self.int_expr(env, d)

            def ev(e):
                va = ea(e)
                return wrap(ebody({**e, k: edflt(e), x: va}) + ebody({**e, k: eb(e), x: va}))
            return ("(let %s ?(%s = %s) %s = %s in %s %s + %s ~%s:%s %s)"
                    % (o, k, dflt, x, body, o, a, o, k, b, a)), ev
        if choice == 15:
            # An array literal, read at a position in range.
            items = [self.int_expr(env, d) for _ in range(r.randint(1, 6))]
            i = r.randrange(len(items))
            return ("(array_get [| %s |] %d)" % ("; ".join(t for t, _ in items), i),
                    lambda e, items=items, i=i: items[i][1](e))
        # A reference updated in a sequence.
        rname, x = self.fresh("c"), self.fresh("t")
        a, ea = self.int_expr(env, d)
        b, eb = self.int_expr({**env, x: "int"}, d)

        def ev(e):
            cell = ea(e)
            cell = eb({**e, x: cell})
            return cell
        return "(let %s = ref %s in %s := (let %s = !%s in %s); !%s)" % (rname, a, rname, x, rname, b, rname), ev

    def match_expr(self, env, d):
        r = self.rng
        a, ea = self.int_expr(env, d)
        b, eb = self.int_expr(env, d)
        kind = r.randrange(3)
        if kind == 0:
            scrut, es = "A", lambda e: ("A",)
        elif kind == 1:
            scrut, es = "(B %s)" % a, lambda e: ("B", ea(e))
        else:
            scrut, es = "(C (%s, %s))" % (a, b), lambda e: ("C", ea(e), eb(e))
        n, p, q = self.fresh("n"), self.fresh("u"), self.fresh("w")
        ca, eca = self.int_expr(env, d)
        cb, ecb = self.int_expr({**env, n: "int"}, d)
        cc, ecc = self.int_expr({**env, p: "int", q: "int"}, d)
        guard = r.random() < 0.3
        gtext = " when %s < %s" % (p, q) if guard else ""
        text = "(match %s with A -> %s | B %s -> %s | C (%s, %s)%s -> %s%s)" % (
            scrut, ca, n, cb, p, q, gtext, cc, " | C (_, _) -> 7" if guard else "")

        def ev(e):
            v = es(e)
            if v[0] == "A":
                return eca(e)
            if v[0] == "B":
                return ecb({**e, n: v[1]})
            if guard and not v[1] < v[2]:
                return 7
            return ecc({**e, p: v[1], q: v[2]})
        return text, ev


def program(rng, index):
    g = Gen(rng)
    lines = [PRELUDE]
    out = []
    env = {}
    values = {}
    for _ in range(rng.randint(2, 6)):
        if rng.random() < 0.4:
            name = g.fresh("top")
            text, ev = g.int_expr(env, rng.randint(1, 4))
            values[name] = ev(values)
            env[name] = "int"
            lines.append("let %s = %s" % (name, text))
        else:
            text, ev = g.int_expr(env, rng.randint(1, 5))
            out.append(ev(values))
            lines.append("let () = print_int_line %s" % text)
    code, stderr = 0, ""
    if rng.random() < 0.1:
        v = rng.randint(0, 9)
        lines.append("let () = raise (E %d)" % v)
        # An exception is named with the unit that defines it.
        code, stderr = 2, "Fatal error: exception P%d.E(%d)\n" % (index, v)
    source = "\n".join(lines) + "\n"
    stdout = "".join("%d\n" % v for v in out)
    return source, stdout, stderr, code


def compile_command(build, backend, flags, exe, ml):
    """The command that compiles and links ml under the back end."""
    if backend == "bytecode":
        return [os.path.join(build, "bin", "virlac"), "-nopervasives"] + flags + ["-o", exe, "builtintypes.zvo", ml]
    runtime = os.path.join(build, "lib", "virla", "libasmrun.lib")
    return ([os.path.join(build, "bin", "virlaopt"), "-nopervasives"] + flags +
            ["-cclib", runtime, "-o", exe, "builtintypes.zvx", ml])


def run(build, source, workdir, name, flags, backend):
    ml = os.path.join(workdir, name + ".ml")
    with open(ml, "w") as f:
        f.write(source)
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "bin") + os.pathsep + os.path.join(build, "tools") + os.pathsep + env["PATH"]
    exe = os.path.join(workdir, name + ("" if backend == "bytecode" else ".native"))
    c = subprocess.run(compile_command(build, backend, flags, exe, ml), cwd=workdir, env=env,
                       capture_output=True, text=True, timeout=60)
    if c.returncode != 0:
        return None, "compile failed (%d):\n%s%s" % (c.returncode, c.stdout, c.stderr), c.returncode
    p = subprocess.run([exe], cwd=workdir, env=env, capture_output=True, text=True, timeout=60)
    return p.stdout, p.stderr, p.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, type=os.path.abspath)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="directory to keep the programs in")
    ap.add_argument("--debug", action="store_true", help="compile with -g")
    args = ap.parse_args()
    workdir = args.keep or tempfile.mkdtemp(prefix="progen-")
    os.makedirs(workdir, exist_ok=True)
    # The run-time declarations of the predefined types, which the
    # programs' own type declarations refer to.
    src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for compiler in ("virlac", "virlaopt"):
        subprocess.run([os.path.join(args.build, "bin", compiler), "-nostdlib", "-I",
                        os.path.join(args.build, "lib", "virla"), "-nopervasives", "-nobuiltintypes", "-c", "-o",
                        os.path.join(workdir, "builtintypes"), os.path.join(src, "stdlib", "builtintypes.ml")],
                       check=True)
    rng = random.Random(args.seed)
    failures = 0
    for i in range(args.count):
        source, stdout, stderr, code = program(rng, i)
        name = "p%d" % i
        flags = ["-g"] if args.debug else []
        got = {b: run(args.build, source, workdir, name, flags, b) for b in ("bytecode", "native")}
        wrong = [b for b in got if got[b] != (stdout, stderr, code)]
        if wrong:
            failures += 1
            print("MISMATCH in program %d (seed %d) under %s:\n%s" % (i, args.seed, " and ".join(wrong), source))
            print("expected: code %d\nstdout:\n%sstderr:\n%s" % (code, stdout, stderr))
            for b in wrong:
                got_out, got_err, got_code = got[b]
                print("got (%s): code %s\nstdout:\n%sstderr:\n%s" % (b, got_code, got_out, got_err))
            if failures >= 3:
                break
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
    print("%d programs, %d mismatches" % (args.count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
