# A C compiler that keeps the C file it is given (its last argument) as
# kept.c and compiles nothing.
for last in "$@"; do :; done
cp "$last" kept.c
