#!/usr/bin/env python3
"""Runs a command and checks its peak resident memory against a file's size.

    peak_memory.py FACTOR FILE COMMAND...

prints "peak memory within FACTOR times the size of FILE" when the largest
resident set of the command (and of the processes it waited for) stays at or
below FACTOR times the size of FILE, and the figures otherwise; the output
and exit code of the command pass through, and the exit code is 1 when the
bound is passed and the command succeeded.
"""
import os
import resource
import subprocess
import sys


def main():
    factor = float(sys.argv[1])
    path = sys.argv[2]
    rc = subprocess.call(sys.argv[3:])
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    size = os.path.getsize(path)
    sys.stdout.flush()
    if peak <= factor * size:
        print(f"peak memory within {sys.argv[1]} times the size of {path}")
        return rc
    print(f"peak memory {peak // 1024} KB, more than {sys.argv[1]} times the size of {path} ({size} bytes)")
    return rc if rc != 0 else 1


if __name__ == "__main__":
    sys.exit(main())
