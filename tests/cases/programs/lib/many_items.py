# A unit of N definitions, each reading the one before it, then a print of
# the last: the translation and the code generator walk its long chain of
# items without deepening the C++ stack.
import sys
n = int(sys.argv[1])
out = ["open Io", "external ( + ) : int -> int -> int = \"%addint\"", "let x0 = 0"]
for i in range(1, n):
    out.append("let x%d = x%d + 1" % (i, i - 1))
out.append("let () = print_int_line x%d" % (n - 1))
sys.stdout.write("\n".join(out) + "\n")
