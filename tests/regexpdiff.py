#!/usr/bin/env python3
"""Differential test of the library's Regexp against the compiler's own
analysis of regular-expression literals (typing/core/regexp.cpp).

A seeded generator makes literals of two kinds: well-formed patterns built
from every construct (groups, named groups, clusters, look-arounds,
classes with ranges and POSIX names, escapes, quoting, callouts,
quantifiers), with a mutation now and then, and short runs of the
fragments where the lexer's rules meet (a "(?" that starts no extension,
ranges ended by an escape, a "[" in a class, numbers past the largest
integer, a backslash at the end). tests/regexpdiff/dump.ml, compiled with
virlac and run under virlarun, prints for each literal its tokens, its
analysis and its pattern text, or the exception the library raises;
build/tests/regexp_dump prints the same through the compiler's analysis.
The first differences are printed with the literal, and the run fails.

    regexpdiff.py --build BUILD [--seed S] [--count N] [--keep DIR]
"""

import os
import random
import shutil
import sys

import twin_diff

HERE = os.path.dirname(os.path.abspath(__file__))

NAMES = ['x', 'y', 'ab', 'n1', 'w_2', 'zZ']
ESCAPES = ['d', 'D', 's', 'w', 'W', '.', '\\', '(', '[', ']', '-', 'n', 'x41', 'x{4f}', 'x{}', 'xg',
           'x', 'c', 'cA', 'c/', 'p{Lu}', 'pL', 'P{', 'p{}', 'p', 'N{X}', 'N', '1', '12', '123', '1234',
           '\\p\\a', '\\c\\x', 'E', 'Q']
POSIX = ['alpha', 'digit', 'word', 'xdigit', 'foo', 'Alpha', '^', 'a]b']


def quantifier(r):
    q = r.choice(['*', '+', '?', '{2}', '{1,}', '{2,5}', '{0}', '{,3}', '{3', '{2,x}', '{007}'])
    return q + ('?' if r.random() < 0.3 else '')


def member(r):
    k = r.randrange(9)
    if k == 0:
        return r.choice('abz09-^.|(')
    if k == 1:
        return r.choice('am') + '-' + r.choice('z]\\[-.')
    if k == 2:
        return 'a-\\' + r.choice(['d', 'w', 'x41', 'n', 'Q', 'S', '123'])
    if k == 3:
        return '[:' + ('^' if r.random() < 0.4 else '') + r.choice(POSIX) + ':]'
    if k == 4:
        return '\\Q' + r.choice(['', 'a]', '-\\']) + r.choice(['\\E', ''])
    if k == 5:
        return '\\' + r.choice(ESCAPES)
    if k == 6:
        return '\\' + r.choice(ESCAPES) + '-' + r.choice('z\\]')
    if k == 7:
        return '-[:alpha:]'
    return r.choice(['[', '[:', '[:a'])


def atom(r, depth):
    k = r.randrange(16 if depth < 4 else 8)
    if k == 0:
        return r.choice('abxyz09_{},]-') + (quantifier(r) if r.random() < 0.3 else '')
    if k == 1:
        return r.choice(['.', '$', '^', '|'])
    if k == 2:
        return '\\' + r.choice(ESCAPES) + (quantifier(r) if r.random() < 0.2 else '')
    if k == 3:
        return '\\Q' + r.choice(['a.b', '', '\\', '\\\\E', '(']) + r.choice(['\\E', ''])
    if k == 4:
        return '[' + ('^' if r.random() < 0.3 else '') + ''.join(member(r) for _ in range(r.randrange(4))) + \
            (']' if r.random() < 0.9 else '') + (quantifier(r) if r.random() < 0.2 else '')
    if k == 5:
        return '(?C' + r.choice(['1', '2', '254', '255', '0', '99999999999', '1073741824', 'a', '_b', 'ab',
                                 'A']) + ')'
    if k == 6:
        return '(?#' + r.choice(['', 'note', 'a(b']) + ')'
    if k == 7:
        return '(?' + r.choice(['', 'i', 'im-sx', '-', 'i-', 'q']) + ')'
    body = sequence(r, depth + 1)
    close = ')' if r.random() < 0.93 else ''
    if k in (8, 9):
        return '(' + body + close + (quantifier(r) if r.random() < 0.3 else '')
    if k == 10:
        return '(?P<' + r.choice(NAMES + ['1x', '']) + '>' + body + close
    if k == 11:
        return '(?' + r.choice(['', 'i', 's-m']) + ':' + body + close
    if k == 12:
        return r.choice(['(?=', '(?!', '(?<=', '(?<!', '(?>', '(?<']) + body + close
    if k == 13:
        return r.choice(['(?P=', '(?P>']) + r.choice(NAMES + ['9']) + ')'
    if k == 14:
        return r.choice(['(?R)', '(?P1)', '(?P12)', '(?P)', '(?R'])
    return body


def sequence(r, depth):
    return ''.join(atom(r, depth) for _ in range(r.randrange(4 if depth else 6)))


FRAGMENTS = ['a', '(', ')', '(?', 'P', '<', '>', '=', '!', ':', 'C', 'R', '#', '[', '[^', ']', '[:', ':]',
             ':', '^', '-', '\\', 'Q', 'E', 'd', 'x', '{', '}', ',', '1', '99999999999', '*', '+', '?',
             '|', '.', '$', 'alpha', 'n', '\n', '\x00', '\xe9']


def literal(r):
    if r.random() < 0.3:
        return ''.join(r.choice(FRAGMENTS) for _ in range(r.randrange(1, 10)))
    s = sequence(r, 0)
    if s and r.random() < 0.15:
        i = r.randrange(len(s) + 1)
        s = s[:i] + r.choice(FRAGMENTS) + s[i:]
    return s


def main():
    a = twin_diff.parse_arguments(2000)
    env = twin_diff.tool_environment(a.build)
    with twin_diff.work_directory(a, 'regexpdiff') as d:
        r = random.Random(a.seed)
        lits = [literal(r) for _ in range(a.count)]
        # Every callout number taken: the analysis runs out of numbers.
        lits.append(''.join('(?Cc%d)' % i for i in range(254)))
        lits.append(''.join('(?Cc%d)' % i for i in range(255)))
        data = os.path.join(d, 'literals.hex')
        with open(data, 'w') as f:
            for s in lits:
                f.write(s.encode('latin-1').hex() + '\n')
        # Compiled from a copy: the compiler writes its units beside the source.
        shutil.copy(os.path.join(HERE, 'regexpdiff', 'dump.ml'), d)
        outputs = twin_diff.run_both(d, env, a.build, 'dump.ml', [], [data], 'regexp_dump', [data])
        if outputs is None:
            return 1
        lib, cpp = outputs
        got = lib.split('\n')
        want = cpp.split('\n')
        failures = 0
        for i, s in enumerate(lits):
            g = got[i] if i < len(got) else None
            w = want[i] if i < len(want) else None
            if g != w:
                failures += 1
                if failures <= a.max_failures:
                    print('literal %d (seed %d): %r' % (i, a.seed, s))
                    print('  library:  %s' % g)
                    print('  compiler: %s' % w)
        print('%d literals, %d differ (seed %d)' % (len(lits), failures, a.seed))
        return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
