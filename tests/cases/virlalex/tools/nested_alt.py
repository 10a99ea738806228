# Writes a lexer definition whose one clause is DEPTH alternatives nested
# to the right, ('b'|('b'|(...'a'...))), to standard output.
import sys

depth = int(sys.argv[1])
print("rule tok = parse " + "('b'|" * depth + "'a'" + ")" * depth + " { 1 } | eof { 0 }")
