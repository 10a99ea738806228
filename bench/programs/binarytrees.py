import sys


def make(d):
    if d == 0:
        return ((), ())
    return (make(d - 1), make(d - 1))


def check(t):
    if not t:
        return 0
    return 1 + check(t[0]) + check(t[1])


n = int(sys.argv[1]) if len(sys.argv) > 1 else 16
max_depth = max(6, n)
stretch = max_depth + 1
print("stretch tree of depth %d\t check: %d" % (stretch, check(make(stretch))))
long_lived = make(max_depth)
for d in range(4, max_depth + 1, 2):
    iterations = 1 << (max_depth - d + 4)
    total = 0
    for _ in range(iterations):
        total += check(make(d))
    print("%d\t trees of depth %d\t check: %d" % (iterations, d, total))
print("long lived tree of depth %d\t check: %d" % (max_depth, check(long_lived)))
