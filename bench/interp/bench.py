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


def best_of(n, argv, env=None):
    runs = [timed(argv, env) for _ in range(n)]
    return min(r[0] for r in runs), runs[0][1]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SRC, "build"))
    virlarun = os.path.join(build, "bin", "virlarun")
    lua = shutil.which("lua5.4")
    if lua is None:
        subprocess.run(["apt-get", "install", "-y", "-qq", "lua5.4"], check=False)
        lua = shutil.which("lua5.4")
    print("%-8s %10s %10s %8s" % ("program", "virlarun", "lua5.4", "ratio"))
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("fib", "loop", "lists"):
            exe = os.path.join(tmp, name + ".exe")
            subprocess.run([sys.executable, os.path.join(SRC, "tests", "bytecode", "vasm.py"),
                            os.path.join(HERE, name + ".s"), "-o", exe], check=True)
            ours, out1 = best_of(3, [virlarun, exe])
            if lua is None:
                print("%-8s %9.3fs %10s" % (name, ours, "-"))
                continue
            theirs, out2 = best_of(3, [lua, os.path.join(HERE, name + ".lua")])
            if out1 != out2:
                print("%s: results differ: %s vs %s" % (name, out1, out2))
            print("%-8s %9.3fs %9.3fs %7.2fx" % (name, ours, theirs, theirs / ours))
    print("ratio = lua time / virlarun time (above 1: the interpreter is faster)")


if __name__ == "__main__":
    main()
