# Writes a source whose second line holds one long token:
#   long_token.py LENGTH [ident|int]
# a name of LENGTH characters bound to x, or a decimal literal of LENGTH
# digits bound to y.
import sys

n = int(sys.argv[1])
kind = sys.argv[2] if len(sys.argv) > 2 else "ident"
line = "let " + "a" * n + " = x\n" if kind == "ident" else "let y = " + "1" * n + "\n"
sys.stdout.write("let x = 1\n" + line)
