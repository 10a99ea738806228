import math
import sys


def eval_a(i, j):
    return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1)


def mul_av(n, v):
    return [sum(eval_a(i, j) * v[j] for j in range(n)) for i in range(n)]


def mul_atv(n, v):
    return [sum(eval_a(j, i) * v[j] for j in range(n)) for i in range(n)]


def mul_atav(n, v):
    return mul_atv(n, mul_av(n, v))


n = int(sys.argv[1]) if len(sys.argv) > 1 else 300
u = [1.0] * n
for _ in range(10):
    v = mul_atav(n, u)
    u = mul_atav(n, v)
vbv = sum(a * b for a, b in zip(u, v))
vv = sum(b * b for b in v)
print("%.9f" % math.sqrt(vbv / vv))
