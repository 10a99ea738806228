#!/usr/bin/env python3
"""Native code against C, bytecode and Lua: the same programs compiled by
virlaopt (native), by virlac (run under virlarun), by gcc -O2 -m32, and run
by lua5.4, the four sides alternating in one run.

    bench/native/bench.py BUILD_DIR           the benchmark
    bench/native/bench.py BUILD_DIR --check   every program at a small size: the four outputs agree

The Virla and Lua programs are those of bench/programs (fib, binarytrees,
nbody, spectralnorm, fannkuch, lib_hashtbl); the C ones are beside this
file. For each program it prints the best time of each side over 3 rounds
and the ratios native/C (below 1: native is faster than C), bytecode/native
and Lua/native (above 1: native is faster), with their ranges over the
rounds; then the geometric means.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS_DIR = os.path.join(os.path.dirname(HERE), "programs")

# name: (size for the benchmark, size for the agreement check)
PROGRAMS = {
    "fib": ("35", "20"),
    "binarytrees": ("16", "6"),
    "nbody": ("1000000", "1000"),
    "spectralnorm": ("500", "40"),
    "fannkuch": ("10", "7"),
    "lib_hashtbl": ("1000000", "5000"),
}

ROUNDS = 3
SIDES = ("native", "C", "bytecode", "lua5.4")


def run(argv):
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                   proc.stderr.decode(errors="replace").strip()))
    return elapsed, proc.stdout


def build_all(build, tmp):
    """The command of each side for each program, without its size."""
    bindir = os.path.join(build, "bin")
    lua = shutil.which("lua5.4")
    if lua is None:
        sys.exit("lua5.4 is not installed (apt-get install lua5.4)")
    commands = {}
    for name in PROGRAMS:
        ml = os.path.join(PROGRAMS_DIR, name + ".ml")
        native = os.path.join(tmp, name + ".native")
        byte = os.path.join(tmp, name + ".byte")
        c = os.path.join(tmp, name + ".c.exe")
        # The compilers write their objects beside the source: compile a copy.
        src = os.path.join(tmp, name + ".ml")
        shutil.copy(ml, src)
        subprocess.run([os.path.join(bindir, "virlaopt"), src, "-o", native], check=True, cwd=tmp)
        subprocess.run([os.path.join(bindir, "virlac"), src, "-o", byte], check=True, cwd=tmp)
        subprocess.run(["gcc", "-O2", "-m32", "-o", c, os.path.join(HERE, name + ".c"), "-lm"], check=True)
        commands[name] = {
            "native": [native],
            "C": [c],
            "bytecode": [os.path.join(bindir, "virlarun"), byte],
            "lua5.4": [lua, os.path.join(PROGRAMS_DIR, name + ".lua")],
        }
    return commands


def check(build):
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        commands = build_all(build, tmp)
        for name, (_, size) in PROGRAMS.items():
            outputs = {side: run(commands[name][side] + [size])[1] for side in SIDES}
            for side in SIDES[1:]:
                if outputs[side] != outputs["native"]:
                    failures += 1
                    print("%s %s: native and %s differ:\n--- native\n%s--- %s\n%s"
                          % (name, size, side, outputs["native"].decode(), side, outputs[side].decode()))
            print("%s %s: checked" % (name, size))
    return failures


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def bench(build):
    # (ratio name, numerator side, denominator side)
    ratios = (("native/C", "native", "C"), ("bytecode/native", "bytecode", "native"),
              ("lua/native", "lua5.4", "native"))
    best = {r[0]: [] for r in ratios}
    print("%-13s %9s %9s %9s %9s  %s" % ("program", "native", "C", "bytecode", "lua5.4",
                                         "  ".join("%-22s" % r[0] for r in ratios)))
    with tempfile.TemporaryDirectory() as tmp:
        commands = build_all(build, tmp)
        for name, (size, _) in PROGRAMS.items():
            times = {side: [] for side in SIDES}
            outputs = {}
            for _ in range(ROUNDS):
                for side in SIDES:
                    t, outputs[side] = run(commands[name][side] + [size])
                    times[side].append(t)
            for side in SIDES[1:]:
                if outputs[side] != outputs["native"]:
                    print("%s: native and %s print different outputs" % (name, side))
            line = "%-13s" % name + "".join(" %8.3fs" % min(times[s]) for s in SIDES) + " "
            for label, num, den in ratios:
                r = min(times[num]) / min(times[den])
                per_round = [a / b for a, b in zip(times[num], times[den])]
                best[label].append(r)
                line += " %7.2fx (%5.2f-%-5.2f)  " % (r, min(per_round), max(per_round))
            print(line, flush=True)
    print("best of %d alternating rounds per side; native/C below 1 and bytecode/native, lua/native "
          "above 1: native is faster" % ROUNDS)
    for label, values in best.items():
        print("native_geomean_%s: %.2f ratio" % (label.replace("/", "_over_"), geomean(values)))


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    if len(sys.argv) == 3:
        sys.exit(1 if check(build) else 0)
    bench(build)


if __name__ == "__main__":
    main()
