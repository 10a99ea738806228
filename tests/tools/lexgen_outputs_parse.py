#!/usr/bin/env python3
"""Runs virlalex over every definition of a case folder that it accepts,
with both back ends, and checks that "virlaopt -dparsetree" parses each
generated file. The compiler goes on to type the file, and the actions of
most definitions use names that their definition does not declare: a file
counts as parsed when the dump is printed whole and the compiler ends with
its own report (exit code 0 or 2), whatever typing says.
Usage: lexgen_outputs_parse.py BUILD_DIR CASES_DIR"""

import glob
import os
import subprocess
import sys
import tempfile


def main():
    build, cases = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    lexgen = os.path.join(build, "bin", "virlalex")
    opt = os.path.join(build, "bin", "virlaopt")
    sources = sorted(glob.glob(os.path.join(cases, "*.mll")) + glob.glob(os.path.join(cases, "defs", "*.mll")))
    checked = failed = 0
    with tempfile.TemporaryDirectory(prefix="virla-lexgen-") as tmp:
        for src in sources:
            for mode in ([], ["-ml"]):
                out = os.path.join(tmp, "out%d.ml" % checked)
                gen = subprocess.run([lexgen, "-q"] + mode + ["-o", out, src], capture_output=True)
                if gen.returncode != 0:
                    continue  # the error cases write nothing
                checked += 1
                p = subprocess.run([opt, "-dparsetree", "-c", out], capture_output=True, cwd=tmp)
                if p.returncode not in (0, 2) or b"\n]\n\n" not in p.stderr:
                    failed += 1
                    print("FAIL %s %s\n%s" % (src, " ".join(mode), p.stderr.decode(errors="replace")[-2000:]))
    print("%d generated files parsed, %d failed" % (checked - failed, failed))
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
