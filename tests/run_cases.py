#!/usr/bin/env python3
"""End-to-end case runner.

A suite is a folder of cases. A case is named by a file of the suite:

  NAME            the input (any file except "cmd", README files and the
                  expectation files below); subfolders hold auxiliary inputs
  NAME.cmd        the command line of the case (optional: otherwise the
                  suite's "cmd" file, with "{}" replaced by NAME)
  NAME.stdout     the exact expected standard output (absent: empty)
  NAME.stderr     the exact expected standard error (absent: empty)
  NAME.code       the expected exit code (absent: 0)

A case may consist of NAME.cmd alone. Each case runs in a fresh copy of the
suite folder, with the build's bin/ and tools/ directories first on PATH and
VIRLA_BUILD naming the build directory. Command lines are split like a POSIX
shell would split words, but no shell runs them; "{build}" and "{src}" expand
to the build directory and the source tree.

With --update the runner writes the actual results as the expectations of the
cases that fail (review them before committing).
VIRLA_SKIP_CASES, a list of "SUITE/NAME" separated by blanks, names cases not
to run (a CI configuration in which they cannot pass says why); an entry
"SUITE/NAME@native" leaves the case out of the native mode only, and
"SUITE/NAME@stress" out of runs under the collector's stress mode
(VIRLA_GC_STRESS=1) only.
The last line printed is "N passed, N failed", and ", N skipped" when any was.

With --native the cases run under the native back end against the same
expectations: "virlac" on the search path stands for virlaopt (object and
library names take their native suffixes, ".zvo" becoming ".zvx" and ".zva"
".zvxa"; a "-nopervasives" program links the native runtime, which virlaopt
leaves out then) and "virlarun PROG ARGS" runs the native PROG itself.
Where the two compilers print different messages, NAME.native.stdout,
NAME.native.stderr or NAME.native.code stands for the case's own in native
mode. Cases that cannot pass natively yet are named, each with its reason, in
cases/native-skip.list.
"""

import argparse
import concurrent.futures
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

EXPECT_SUFFIXES = (".stdout", ".stderr", ".code", ".cmd")
SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 120
NATIVE_SKIP_LIST = os.path.join(SRC, "tests", "cases", "native-skip.list")
SHIMS = ("virlac", "virlarun")


def native_skips():
    """SUITE/NAME to its reason, from the native skip list."""
    skips = {}
    for line in read(NATIVE_SKIP_LIST).decode().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            label, _, reason = line.partition(" ")
            skips[label] = reason.strip()
    return skips


def native_suffix(arg):
    for old, new in ((".zvo", ".zvx"), (".zva", ".zvxa")):
        if arg.endswith(old):
            return arg[: -len(old)] + new
    return arg


def shim(name, args, build):
    """Runs what the bytecode command NAME ARGS stands for in native mode."""
    if name == "virlarun":
        # virlarun's own options come before the program.
        while args and args[0].startswith("-"):
            args = args[1:]
        if not args:
            sys.exit("virlarun (native mode): no program")
        prog = args[0] if "/" in args[0] else os.path.join(".", args[0])
        # The program sees its name as the command line gave it, as under
        # virlarun.
        os.execv(prog, args)
    argv = [os.path.join(build, "bin", "virlaopt")]
    # -custom and -make-runtime only choose how bytecode finds its runtime.
    argv += [native_suffix(a) for a in args if a not in ("-custom", "-make-runtime")]
    linking = not any(a in ("-c", "-a", "-i", "-pack", "-output-obj", "-v", "-version", "-where") for a in args)
    if "-nopervasives" in args and linking:
        argv += ["-cclib", os.path.join(build, "lib", "virla", "libasmrun.lib")]
    os.execv(argv[0], argv)


def make_shims(directory, build):
    for name in SHIMS:
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write('#!/bin/sh\nexec %s %s --build %s --shim %s "$@"\n'
                    % (shlex.quote(sys.executable), shlex.quote(os.path.abspath(__file__)),
                       shlex.quote(build), name))
        os.chmod(path, 0o755)


def find_cases(suite):
    names = set()
    for entry in sorted(os.listdir(suite)):
        path = os.path.join(suite, entry)
        if not os.path.isfile(path):
            continue
        if entry.endswith(".cmd"):
            names.add(entry[:-4])
        elif entry == "cmd" or entry.startswith("README") or entry.endswith(EXPECT_SUFFIXES):
            continue
        else:
            names.add(entry)
    return sorted(names)


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def command_of(suite, name, build):
    own = os.path.join(suite, name + ".cmd")
    if os.path.exists(own):
        text = read(own).decode()
    else:
        text = read(os.path.join(suite, "cmd")).decode().replace("{}", name)
    text = text.replace("{build}", build).replace("{src}", SRC).strip()
    if not text:
        raise ValueError("no command for case %s" % name)
    return shlex.split(text)


def run_case(suite, name, build, shims):
    env = dict(os.environ)
    path = [os.path.join(build, "bin"), os.path.join(build, "tools"), env.get("PATH", "")]
    env["PATH"] = os.pathsep.join(([shims] if shims else []) + path)
    env["VIRLA_BUILD"] = build
    with tempfile.TemporaryDirectory(prefix="virla-case-") as tmp:
        work = os.path.join(tmp, "w")
        shutil.copytree(suite, work)
        try:
            argv = command_of(suite, name, build)
            proc = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            return proc.stdout, proc.stderr, proc.returncode
        except subprocess.TimeoutExpired as e:
            return e.stdout or b"", (e.stderr or b"") + b"\n[timed out]\n", -999
        except (OSError, ValueError) as e:
            return b"", ("[cannot run: %s]\n" % e).encode(), -998


def diff(label, expected, actual):
    exp = expected.decode("utf-8", "replace").splitlines(keepends=True)
    act = actual.decode("utf-8", "replace").splitlines(keepends=True)
    lines = difflib.unified_diff(exp, act, "expected " + label, "actual " + label)
    return "".join(l if l.endswith("\n") else l + "\n\\ no newline at end\n" for l in lines)


def expectation(base, suffix, native, default=b""):
    """The expected bytes of a case; in native mode NAME.native.SUFFIX, when
    present, stands for NAME.SUFFIX (the compilers' own messages differ)."""
    if native and os.path.exists(base + ".native" + suffix):
        return read(base + ".native" + suffix)
    return read(base + suffix, default)


def check(suite, name, build, update, shims):
    out, err, code = run_case(suite, name, build, shims)
    base = os.path.join(suite, name)
    native = shims is not None
    want_out = expectation(base, ".stdout", native)
    want_err = expectation(base, ".stderr", native)
    want_code = int(expectation(base, ".code", native, b"0").strip() or b"0")
    report = []
    if out != want_out:
        report.append(diff("stdout", want_out, out))
    if err != want_err:
        report.append(diff("stderr", want_err, err))
    if code != want_code:
        report.append("exit code: expected %d, got %d\n" % (want_code, code))
    if report and update:
        for suffix, data, empty in ((".stdout", out, b""), (".stderr", err, b"")):
            if data != empty:
                with open(base + suffix, "wb") as f:
                    f.write(data)
            elif os.path.exists(base + suffix):
                os.remove(base + suffix)
        if code != 0:
            with open(base + ".code", "w") as f:
                f.write("%d\n" % code)
        elif os.path.exists(base + ".code"):
            os.remove(base + ".code")
    return name, report


def main():
    # A shim's own command line: --build BUILD --shim NAME ARGS...
    if len(sys.argv) >= 5 and sys.argv[1] == "--build" and sys.argv[3] == "--shim":
        shim(sys.argv[4], sys.argv[5:], sys.argv[2])
    ap = argparse.ArgumentParser(description="Run end-to-end cases.")
    ap.add_argument("--build", default=os.path.join(SRC, "build"), help="build directory")
    ap.add_argument("--update", action="store_true", help="rewrite the expectations of failing cases")
    ap.add_argument("-j", type=int, default=os.cpu_count() or 4, help="parallel cases")
    ap.add_argument("--native", action="store_true", help="run the cases under the native back end")
    ap.add_argument("suites", nargs="+", help="suite folders")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if args.native and args.update:
        ap.error("--update writes the expectations of both back ends: run it without --native")

    skipped_cases = set(os.environ.get("VIRLA_SKIP_CASES", "").split())
    skip_reasons = native_skips() if args.native else {}
    shims = tempfile.mkdtemp(prefix="virla-shims-") if args.native else None
    if shims:
        make_shims(shims, build)
    try:
        return run_suites(args, build, skipped_cases, skip_reasons, shims)
    finally:
        if shims:
            shutil.rmtree(shims)


def run_suites(args, build, skipped_cases, skip_reasons, shims):
    passed = failed = skipped = 0
    stress = os.environ.get("VIRLA_GC_STRESS") == "1"
    for suite in args.suites:
        suite = os.path.abspath(suite)
        cases = []
        for name in find_cases(suite):
            label = os.path.join(os.path.basename(suite), name)
            if (label in skipped_cases or (shims and label + "@native" in skipped_cases)
                    or (stress and label + "@stress" in skipped_cases)):
                skipped += 1
                print("SKIP %s" % label)
            elif label in skip_reasons:
                skipped += 1
                print("SKIP %s (native: %s)" % (label, skip_reasons[label]))
            else:
                cases.append(name)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
            results = list(pool.map(lambda n: check(suite, n, build, args.update, shims), cases))
        for name, report in results:
            label = os.path.join(os.path.basename(suite), name)
            if report:
                failed += 1
                print("FAIL %s\n%s" % (label, "".join(report)))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed) + (", %d skipped" % skipped if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
