#!/usr/bin/env python3
"""Lexer-generator benchmark: virlalex against flex on the same definition.

Generates a large lexer definition (lower-case keywords, identifiers
starting with a capital letter, integer and float numbers, strings with
escapes, nested comments, operators) in both notations, at a base size (300 keywords, 50 operators) and at its double,
then times `virlalex` (table back end and "-ml") and `flex` alternately,
N rounds, each run a fresh process that reads the definition and writes
its output. Prints the best wall time and the best processor time (user and
system, the command's own helper processes counted: flex runs m4) of each,
and the ratios with their range.
Usage: bench.py BUILD_DIR [ROUNDS]

The identifiers start with a capital letter so that the keywords' states
do not also continue identifiers: with identifiers that overlap 300
keywords every keyword state carries a row of some 64 entries, and the
transition table exceeds the 32768 entries of the table format (virlalex
then reports the overflow, as it must).
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

VOWELS = "aeiou"
CONSONANTS = "bcdfghklmnprstvz"
OPERATORS = [
    "+", "-", "*", "/", "%", "=", "==", "!=", "<", ">", "<=", ">=", "&&", "||", "!", "&", "|", "^",
    "~", "<<", ">>", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "->", "=>", "::",
    ":", ";", ",", ".", "..", "...", "?", "??", "(", ")", "[", "]", "{", "}", "@", "#",
    "$", "<>", "<-", ":=", "|>", "<|", "**", "++", "--", "?.", "!!", "~>", "<~", "&&&", "|||",
    "^^", "%%", "//", "\\", "`", "=~", "!~", "<=>", ">>>", "<<<", "+.", "-.", "*.", "/.", ".=",
    "#(", "#[", "@@", "$$", "::=", "->>", "<<-", "=>>", "<==", "==>", "|=>", "<=|", "-|", "|-",
    "-*", "*-", "~~",
]


def keywords(n):
    seed = 12345
    words, seen = [], set()
    while len(words) < n:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        k = 2 + (seed >> 16) % 3
        w = ""
        for _ in range(k):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            w += CONSONANTS[(seed >> 8) % len(CONSONANTS)] + VOWELS[(seed >> 20) % len(VOWELS)]
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def ml_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def virla_definition(kws, ops):
    out = ["{ type token = Kw of int | Ident of string | Int of string | Float of string",
           "  | String of string | Op of int | Eof }",
           "let upper = ['A'-'Z']",
           "let letter = ['a'-'z' 'A'-'Z' '_']",
           "let digit = ['0'-'9']",
           "rule token = parse",
           "  [' ' '\\t' '\\n' '\\r']+ { token lexbuf }",
           "| \"(*\" { comment 0 lexbuf; token lexbuf }"]
    for i, k in enumerate(kws):
        out.append("| %s { Kw %d }" % (ml_string(k), i))
    out.append("| upper (letter | digit | '\\'')* as id { Ident id }")
    out.append("| digit+ as n { Int n }")
    out.append("| (digit+ '.' digit* (['e' 'E'] ['+' '-']? digit+)?) as f { Float f }")
    out.append("| '\"' (([^ '\"' '\\\\'] | '\\\\' _)* as s) '\"' { String s }")
    for i, o in enumerate(ops):
        out.append("| %s { Op %d }" % (ml_string(o), i))
    out.append("| eof { Eof }")
    out.append("and comment depth = parse")
    out.append("  \"*)\" { if depth > 0 then comment (depth - 1) lexbuf }")
    out.append("| \"(*\" { comment (depth + 1) lexbuf }")
    out.append("| eof { () }")
    out.append("| _ { comment depth lexbuf }")
    return "\n".join(out) + "\n"


def flex_definition(kws, ops):
    out = ["%{", "enum { KW = 1, IDENT, INT, FLOAT, STRING, OP };", "static int depth;", "%}",
           "%option noyywrap", "%x COMMENT",
           "upper [A-Z]", "letter [a-zA-Z_]", "digit [0-9]", "%%",
           "[ \\t\\n\\r]+ { }",
           "\"(*\" { depth = 0; BEGIN(COMMENT); }"]
    for i, k in enumerate(kws):
        out.append("%s { return KW + %d; }" % (c_string(k), i))
    out.append("{upper}({letter}|{digit}|')* { return IDENT; }")
    out.append("{digit}+ { return INT; }")
    out.append("{digit}+\\.{digit}*([eE][+-]?{digit}+)? { return FLOAT; }")
    out.append("\\\"([^\"\\\\]|\\\\(.|\\n))*\\\" { return STRING; }")
    for i, o in enumerate(ops):
        out.append("%s { return OP + %d; }" % (c_string(o), i))
    out.append("<COMMENT>\"*)\" { if (depth > 0) depth--; else BEGIN(INITIAL); }")
    out.append("<COMMENT>\"(*\" { depth++; }")
    out.append("<COMMENT>.|\\n { }")
    out.append("%%")
    return "\n".join(out) + "\n"


def ensure_flex():
    if shutil.which("flex"):
        return
    print("flex missing: installing Debian's flex", file=sys.stderr)
    subprocess.run(["apt-get", "install", "-y", "-q", "flex"], check=True, stdout=subprocess.DEVNULL)


def children_cpu():
    """Processor time of the waited-for children (and the processes they waited for)."""
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ru.ru_utime + ru.ru_stime


def timed(argv, cwd):
    """The wall time and the processor time of one run of the command."""
    c0 = children_cpu()
    t0 = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    t = time.perf_counter() - t0
    c = children_cpu() - c0
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(argv), p.stderr.decode(errors="replace")))
    return t, c


def instructions(argv, cwd):
    """Instructions executed by the command and its children (callgrind)."""
    p = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes", "--callgrind-out-file=/dev/null"]
                       + argv, cwd=cwd, capture_output=True)
    total = 0
    for line in p.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            total += int(line.split(":")[-1].strip().replace(",", ""))
    return total


def bench_size(build, tmp, nkw, nops, rounds):
    d = os.path.join(tmp, "k%d" % nkw)
    os.makedirs(d)
    kws, ops = keywords(nkw), OPERATORS[:nops]
    with open(os.path.join(d, "big.mll"), "w") as f:
        f.write(virla_definition(kws, ops))
    with open(os.path.join(d, "big.l"), "w") as f:
        f.write(flex_definition(kws, ops))
    lex = os.path.join(build, "bin", "virlalex")
    runs = {
        "tables": [lex, "-q", "-o", "tables.ml", "big.mll"],
        "code": [lex, "-q", "-ml", "-o", "code.ml", "big.mll"],
        "flex": ["flex", "-o", "lex.yy.c", "big.l"],
    }
    times = {k: [] for k in runs}
    cpu = {k: [] for k in runs}
    for _ in range(rounds):
        for k, argv in runs.items():
            wall, processor = timed(argv, d)
            times[k].append(wall)
            cpu[k].append(processor)
    stats = subprocess.run([lex, "-o", "stats.ml", "big.mll"], cwd=d, capture_output=True).stdout.decode().strip()
    counts = {k: instructions(argv, d) for k, argv in runs.items()} if shutil.which("valgrind") else None
    return times, cpu, stats, counts


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    ensure_flex()
    flex_version = subprocess.run(["flex", "--version"], capture_output=True).stdout.decode().strip()
    print("peer: %s; %d rounds, alternating" % (flex_version, rounds))
    results = []
    with tempfile.TemporaryDirectory(prefix="virla-lexgen-bench-") as tmp:
        for nkw, nops in ((300, 50), (600, 100)):
            times, cpu, stats, counts = bench_size(build, tmp, nkw, nops, rounds)
            print("%d keywords, %d operators: %s" % (nkw, nops, stats.replace("\n", "; ")))
            if counts:
                print("  instructions (callgrind, flex with its m4 child): tables %d, code %d, flex %d"
                      % (counts["tables"], counts["code"], counts["flex"]))
                for k in ("tables", "code"):
                    print("lexgen_%s_%d_instr_ratio: %.3f" % (k, nkw, counts[k] / counts["flex"]))
            results.append((nkw, times, cpu))
    for nkw, times, cpu in results:
        for label, table in (("wall", times), ("cpu", cpu)):
            best = {k: min(v) for k, v in table.items()}
            for k in ("tables", "code"):
                ratios = [a / b for a, b in zip(table[k], table["flex"]) if b > 0]
                print("lexgen_%s_%d_%s: %.2f ms (flex %.2f ms), ratio %.2f (range %.2f-%.2f)"
                      % (k, nkw, label, best[k] * 1e3, best["flex"] * 1e3,
                         best[k] / best["flex"] if best["flex"] > 0 else float("nan"),
                         min(ratios, default=float("nan")), max(ratios, default=float("nan"))))
    base, double = results[0][1], results[1][1]
    for k in ("tables", "code", "flex"):
        print("growth_%s: %.2f (time at 600 keywords / time at 300)" % (k, min(double[k]) / min(base[k])))
    for nkw, times, cpu in results:
        for k in ("tables", "code"):
            print("lexgen_%s_%d_ratio: %.3f" % (k, nkw, min(times[k]) / min(times["flex"])))
            if min(cpu["flex"]) > 0:
                print("lexgen_%s_%d_cpu_ratio: %.3f" % (k, nkw, min(cpu[k]) / min(cpu["flex"])))


if __name__ == "__main__":
    main()
