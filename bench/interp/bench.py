#!/usr/bin/env python3
"""Times the interpreter on small hand-written bytecode programs against the
same algorithms under lua5.4, and prints the time ratios.

    bench/interp/bench.py [BUILD_DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))


def timed(argv, env=None):
    start = time.perf_counter()
    out = subprocess.run(argv, stdout=subprocess.PIPE, check=True, env=env).stdout
    return time.perf_counter() - start, out.decode().strip()


def interleaved(rounds, ours_argv, theirs_argv):
    """Runs the two programs alternately (ours, theirs, ours, ...) and returns
    the best time of each, their outputs and the range of the per-round
    ratios theirs/ours."""
    ours, theirs, ratios = [], [], []
    out1 = out2 = None
    for _ in range(rounds):
        a, out1 = timed(ours_argv)
        b, out2 = timed(theirs_argv)
        ours.append(a)
        theirs.append(b)
        ratios.append(b / a)
    return min(ours), min(theirs), out1, out2, min(ratios), max(ratios)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SRC, "build"))
    virlarun = os.path.join(build, "bin", "virlarun")
    lua = shutil.which("lua5.4")
    if lua is None:
        subprocess.run(["apt-get", "install", "-y", "-qq", "lua5.4"], check=False)
        lua = shutil.which("lua5.4")
    rounds = 5
    print("%-8s %10s %10s %8s  %s" % ("program", "virlarun", "lua5.4", "ratio", "range"))
    figures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("fib", "loop", "lists"):
            exe = os.path.join(tmp, name + ".exe")
            subprocess.run([sys.executable, os.path.join(SRC, "tests", "bytecode", "vasm.py"),
                            os.path.join(HERE, name + ".s"), "-o", exe], check=True)
            if lua is None:
                print("%-8s %9.3fs %10s" % (name, timed([virlarun, exe])[0], "-"))
                continue
            ours, theirs, out1, out2, lo, hi = interleaved(
                rounds, [virlarun, exe], [lua, os.path.join(HERE, name + ".lua")])
            if out1 != out2:
                print("%s: results differ: %s vs %s" % (name, out1, out2))
            print("%-8s %9.3fs %9.3fs %7.2fx  %.2f-%.2f" % (name, ours, theirs, theirs / ours, lo, hi))
            figures.append((name, theirs / ours))
    print("ratio = lua time / virlarun time, best of %d alternating rounds each "
          "(above 1: the interpreter is faster)" % rounds)
    for name, ratio in figures:
        print("interp_%s_lua_over_virlarun: %.2f ratio" % (name, ratio))


if __name__ == "__main__":
    main()
