# Writes a 50 MB source on one line: a long comment, a long run of blanks, a
# long string literal and 131,072 definitions, each of which typing keeps
# in the typed tree.
import sys

mb = 1 << 20
out = sys.stdout
out.write("(* " + "generated " * (2 * mb) + "*)")
out.write(" " * (20 * mb))
out.write('let s = "' + "text " * (mb // 2) + '" ')
out.write("let x = 1 " * (mb // 8))
pad = 50 * mb - out.tell() - len("let y = s")
out.write(" " * pad + "let y = s")
