#!/usr/bin/env python3
"""Runs programs written in Virla, compiled by virlac and run by virlarun,
against the same programs in Lua 5.4 (and Python 3 for the "programs" set),
alternating the runs, and prints the time ratios.

    bench/programs/bench.py BUILD_DIR programs   the language benchmark (Lua and Python peers)
    bench/programs/bench.py BUILD_DIR library    the core library benchmark (Lua peer)
    bench/programs/bench.py BUILD_DIR printf     formatted output: Printf.sprintf, Format.fprintf (Lua peer)
    bench/programs/bench.py BUILD_DIR --check    every program at a small size: the outputs agree

A ratio is the peer's best time over virlarun's best time (above 1: the
compiled program is faster), with the range of the per-round ratios.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (size for the benchmark, size for the agreement check, extra environment of virlarun)
PROGRAMS = {
    "fib": ("35", "20", {}),
    "binarytrees": ("15", "6", {}),
    "nbody": ("100000", "1000", {}),
    "spectralnorm": ("300", "40", {}),
    "fannkuch": ("9", "7", {}),
    "wordfreq": ("300000", "5000", {}),
    "exprinterp": ("24", "12", {}),
    "recsort": ("300000", "5000", {}),
}

# List.map is not tail-recursive: a million elements need a stack of more
# than the default million words.
LIBRARY = {
    "lib_hashtbl": ("1000000", "5000", {}),
    "lib_sort": ("1000000", "5000", {}),
    "lib_buffer": ("100", "10", {}),
    "lib_list": ("1000000", "5000", {"VIRLARUNPARAM": "l=8M"}),
}

# Formatted output: a fixed document of a million lines, by Printf.sprintf
# and by Format.fprintf, against the same text made with string.format.
PRINTF = {
    "fmt_printf": ("1000000", "3000", {}),
    "fmt_format": ("1000000", "3000", {}),
}

SUITES = {"programs": PROGRAMS, "library": LIBRARY, "printf": PRINTF}

ROUNDS = 3


def run(argv, env=None):
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                   proc.stderr.decode(errors="replace").strip()))
    return elapsed, proc.stdout


def compile_all(build, names, tmp):
    virlac = os.path.join(build, "bin", "virlac")
    exes = {}
    for name in names:
        # The compiler writes a unit's .zvi and .zvo beside its source, so the
        # source is compiled from a copy in the temporary directory.
        source = os.path.join(tmp, name + ".ml")
        shutil.copyfile(os.path.join(HERE, name + ".ml"), source)
        exe = os.path.join(tmp, name)
        subprocess.run([virlac, source, "-o", exe], check=True, cwd=tmp)
        exes[name] = exe
    return exes


def peers(with_python):
    found = []
    lua = shutil.which("lua5.4")
    found.append(("lua5.4", lua, ".lua"))
    if with_python:
        found.append(("python3", shutil.which("python3"), ".py"))
    return found


def commands(build, exe, name, size, extra, peer_list):
    env = dict(os.environ, **extra)
    cmds = [("virlarun", [os.path.join(build, "bin", "virlarun"), exe, size], env)]
    for label, path, ext in peer_list:
        if path is not None:
            cmds.append((label, [path, os.path.join(HERE, name + ext), size], None))
    return cmds


def check(build):
    """Runs every program at its small size under all three; returns the number of disagreements."""
    failures = 0
    table = dict(PROGRAMS, **LIBRARY, **PRINTF)
    with tempfile.TemporaryDirectory() as tmp:
        exes = compile_all(build, table, tmp)
        for name, (_, size, extra) in table.items():
            peer_list = peers(name in PROGRAMS)
            for label, path, _ in peer_list:
                if path is None:
                    print("%s: skipped %s: %s is not installed" % (name, label, label))
            outputs = [(label, run(argv, env)[1]) for label, argv, env in
                       commands(build, exes[name], name, size, extra, peer_list)]
            ours = outputs[0][1]
            for label, out in outputs[1:]:
                if out != ours:
                    failures += 1
                    print("%s %s: virlarun and %s differ:\n--- virlarun\n%s--- %s\n%s"
                          % (name, size, label, ours.decode(), label, out.decode()))
            print("%s %s: %s agree" % (name, size, ", ".join(label for label, _ in outputs)))
    return failures


def bench(build, suite):
    table = SUITES[suite]
    peer_list = peers(suite == "programs")
    missing = [label for label, path, _ in peer_list if path is None]
    if missing:
        print("skipped peers (not installed): %s" % ", ".join(missing))
    labels = [label for label, path, _ in peer_list if path is not None]
    ratios = {label: [] for label in labels}
    figures = []
    print("%-13s %9s %s" % ("program", "virlarun", "".join("%10s %7s %-11s" % (l, "ratio", "range")
                                                        for l in labels)))
    with tempfile.TemporaryDirectory() as tmp:
        exes = compile_all(build, table, tmp)
        for name, (size, _, extra) in table.items():
            cmds = commands(build, exes[name], name, size, extra, peer_list)
            times = [[] for _ in cmds]
            outputs = [None] * len(cmds)
            for _ in range(ROUNDS):
                for i, (_, argv, env) in enumerate(cmds):
                    t, outputs[i] = run(argv, env)
                    times[i].append(t)
            line = "%-13s %8.3fs" % (name, min(times[0]))
            for i, (label, _, _) in enumerate(cmds[1:], 1):
                if outputs[i] != outputs[0]:
                    print("%s: virlarun and %s print different outputs" % (name, label))
                best = min(times[i]) / min(times[0])
                per_round = [b / a for a, b in zip(times[0], times[i])]
                line += "%9.3fs %6.2fx %5.2f-%-5.2f" % (min(times[i]), best, min(per_round),
                                                          max(per_round))
                ratios[label].append(best)
                figures.append(("%s_%s_%s_over_virlarun" % (suite, name, label.rstrip("0123456789.")),
                                best))
            print(line, flush=True)
    print("ratio = peer time / virlarun time, best of %d alternating rounds each "
          "(above 1: the compiled program is faster)" % ROUNDS)
    for label in labels:
        gm = math.exp(sum(math.log(r) for r in ratios[label]) / len(ratios[label]))
        figures.append(("%s_geomean_%s_over_virlarun" % (suite, label.rstrip("0123456789.")), gm))
    for name, value in figures:
        print("%s: %.2f ratio" % (name, value))


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("programs", "library", "printf", "--check"):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "--check":
        sys.exit(1 if check(build) else 0)
    bench(build, sys.argv[2])


if __name__ == "__main__":
    main()
