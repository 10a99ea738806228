# Writes a source whose typing once took time or memory out of proportion
# to its size: KIND N, where KIND is one of
#   list, record, app   a list literal, a record, an application nested N deep
#   record_first        a record of two fields nested N deep in the first one
#   record_last         the same nested in the last one
#   let                 N nested local definitions
#   tags                a list of N distinct polymorphic-variant tags
#   functor             N nested applications of the identity functor
#   functor_named       the same applications, each bound to a name
#   share               N definitions, each a pair of the one before
#   simple              simple definitions, N bytes of them
import sys
kind, n = sys.argv[1], int(sys.argv[2])
w = sys.stdout.write
if kind == "list":
    w("let x = " + "[" * n + "1" + "]" * n + "\n")
elif kind == "record":
    w("type 'a r = { f : 'a }\nlet x = " + "{ f = " * n + "1" + " }" * n + "\n")
elif kind == "record_first":
    w("type 'a t = { n : 'a; v : int }\nlet x = " + "{ n = " * n + "1" + "; v = 2 }" * n + "\n")
elif kind == "record_last":
    w("type 'a t = { v : int; n : 'a }\nlet x = " + "{ v = 2; n = " * n + "1" + " }" * n + "\n")
elif kind == "app":
    w("let f x = x\nlet y = " + "f (" * n + "1" + ")" * n + "\n")
elif kind == "let":
    w("let x = " + "let a = " * n + "1" + " in a" * n + "\n")
elif kind == "tags":
    w("let x = [" + "; ".join("`C%d" % i for i in range(n)) + "]\n")
elif kind == "functor":
    w("module F (X : sig end) = X\nmodule B = struct end\nmodule R = " + "F (" * n + "B" + ")" * n + "\n")
elif kind == "functor_named":
    w("module F (X : sig end) = X\nmodule M0 = struct end\n")
    for i in range(1, n + 1): w("module M%d = F (M%d)\n" % (i, i - 1))
elif kind == "share":
    w("let x0 = 1\n")
    for i in range(1, n + 1): w("let x%d = (x%d, x%d)\n" % (i, i - 1, i - 1))
elif kind == "simple":
    i = 0; size = 0
    while size < n:
        line = "let v%d = %d\n" % (i, i); w(line); size += len(line); i += 1
