# Writes an implementation whose expression nests N array literals.
import sys
n = int(sys.argv[1])
sys.stdout.write("let x = " + "[|" * n + "1" + "|]" * n + "\n")
