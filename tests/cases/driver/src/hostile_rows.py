# Writes a source whose polymorphic-variant types once took memory quadratic
# in their tags: KIND N, where KIND is one of
#   match   two functions matching the N tags `A1 ... `AN, used on one value
#   build   two functions returning the N tags, joined by a conditional
import sys
kind, n = sys.argv[1], int(sys.argv[2])
w = sys.stdout.write
tags = ["`A%d" % i for i in range(1, n + 1)]
if kind == "match":
    for f in "fg":
        w("let %s = function " % f + " | ".join("%s -> %d" % (t, i) for i, t in enumerate(tags)) + "\n")
    w("let h x = f x + g x\n")
elif kind == "build":
    for f, other in (("f", "`B"), ("g", "`C")):
        w("let %s = function " % f + " | ".join("%d -> %s" % (i, t) for i, t in enumerate(tags)) + " | _ -> %s\n" % other)
    w("let h b x = if b then f x else g x\n")
