#!/usr/bin/env python3
"""Method calls per second under virlarun against the same loop in Lua 5.4
(tables and metatables), alternating the runs:

    bench/methods/bench.py BUILD_DIR

Two loops: "cached" sends to objects of one class through one call site
(the call site's cache always hits), "uncached" to objects of four classes
(every call misses the cache and searches the method table). Each runs at
N and 2N calls; a time includes the start of the program. The ratio is
Lua's best time over virlarun's (above 1: virlarun is faster), with the
range of the per-round ratios. Under valgrind (when installed) it also
prints the instructions virlarun executes per call, from the counts at two
sizes (so that the start of the program drops out); they repeat exactly.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (10_000_000, 20_000_000)
ROUNDS = 5
COUNTED = (100_000, 200_000)  # sizes run under callgrind


def run(argv):
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), proc.returncode,
                                                   proc.stderr.decode(errors="replace").strip()))
    return elapsed, proc.stdout


def instructions(argv):
    """The instructions that callgrind counts for the command."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    match = re.search(r"Collected : (\d+)", proc.stderr.decode())
    if match is None:
        raise RuntimeError("callgrind printed no count for %s" % " ".join(argv))
    return int(match.group(1))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    lua = shutil.which("lua5.4")
    if lua is None:
        sys.exit("methods: lua5.4 is not installed")
    figures = []
    with tempfile.TemporaryDirectory() as tmp:
        # Compiled from a copy, so that the objects are written in tmp.
        source = os.path.join(tmp, "methods.ml")
        shutil.copyfile(os.path.join(HERE, "methods.ml"), source)
        exe = os.path.join(tmp, "methods")
        subprocess.run([os.path.join(build, "bin", "virlac"), "-o", exe, source], check=True,
                       stderr=subprocess.DEVNULL)
        print("%-9s %9s %10s %11s %10s %11s %7s %-11s" % ("loop", "calls", "virlarun", "calls/s",
                                                          "lua5.4", "calls/s", "ratio", "range"))
        for mode in ("cached", "uncached"):
            best_ours = {}
            for n in SIZES:
                ours = [os.path.join(build, "bin", "virlarun"), exe, mode, str(n)]
                peer = [lua, os.path.join(HERE, "methods.lua"), mode, str(n)]
                t_ours, t_peer = [], []
                for _ in range(ROUNDS):
                    t, out_ours = run(ours)
                    t_ours.append(t)
                    t, out_peer = run(peer)
                    t_peer.append(t)
                if out_ours != out_peer:
                    sys.exit("methods %s %d: virlarun printed %r, lua5.4 %r" % (mode, n, out_ours, out_peer))
                a, b = min(t_ours), min(t_peer)
                per_round = [q / p for p, q in zip(t_ours, t_peer)]
                print("%-9s %9d %9.3fs %11.3g %9.3fs %11.3g %6.2fx %5.2f-%-5.2f"
                      % (mode, n, a, n / a, b, n / b, b / a, min(per_round), max(per_round)), flush=True)
                best_ours[n] = a
                figures.append(("methods_%s_%d_calls_per_second" % (mode, n), n / a, "calls/s"))
                figures.append(("methods_%s_%d_lua_over_virlarun" % (mode, n), b / a, "ratio"))
            small, large = SIZES
            figures.append(("methods_%s_growth" % mode, best_ours[large] / best_ours[small], "ratio"))
            if shutil.which("valgrind") is not None:
                counts = [instructions([os.path.join(build, "bin", "virlarun"), exe, mode, str(n)])
                          for n in COUNTED]
                figures.append(("methods_%s_instructions_per_call" % mode,
                                (counts[1] - counts[0]) / (COUNTED[1] - COUNTED[0]), "instructions"))
    print("ratio = lua5.4 time / virlarun time, best of %d alternating rounds (above 1: virlarun is faster);"
          " growth = virlarun time at %d calls / at %d" % (ROUNDS, SIZES[1], SIZES[0]))
    for name, value, unit in figures:
        print("%s: %.4g %s" % (name, value, unit))


if __name__ == "__main__":
    main()
