# Writes a lexer definition whose one clause is 'a'? repeated COUNT times to
# standard output.
import sys

count = int(sys.argv[1])
print("rule tok = parse " + " ".join(["'a'?"] * count) + " { 1 } | eof { 0 }")
