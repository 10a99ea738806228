# Writes a one-line source of N MB made of definitions, as dense as a source
# gets in nodes: "let x = 1 " over and over, after a first item that names a
# value defined nowhere, so that typing stops there and the case bounds the
# memory of reading and parsing (about 0.1 structure items a byte).
import sys

mb = int(sys.argv[1]) << 20
first = "let y = unbound "
sys.stdout.write(first + "let x = 1 " * ((mb - len(first)) // 10))
