# Writes an implementation whose expression nests N array literals. With a
# second argument F the nest is the argument of F, which the source does not
# define: typing stops at F, so that the case measures the parser and the
# passes over the tree rather than the typing of nested literals (its time
# grows faster than the depth).
import sys
n = int(sys.argv[1])
nest = "[|" * n + "1" + "|]" * n
if len(sys.argv) > 2:
    nest = sys.argv[2] + " " + nest
sys.stdout.write("let x = " + nest + "\n")
