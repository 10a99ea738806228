import sys
from collections import Counter

SYLLABLES = ["ka", "to", "ri", "mu", "sen", "la", "po", "vi",
             "dor", "an", "el", "qu", "is", "ba", "ne", "th"]

seed = 42


def random():
    global seed
    seed = (seed * 1366 + 150889) % 714025
    return seed


def generate(n):
    parts = []
    for i in range(1, n + 1):
        for _ in range(random() % 3 + 1):
            parts.append(SYLLABLES[random() % 16])
        parts.append("\n" if i % 12 == 0 else " ")
    return "".join(parts)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 300000
counts = Counter(generate(n).split())
entries = sorted(counts.items(), key=lambda e: (-e[1], e[0]))
print("%d words, %d distinct" % (n, len(entries)))
for w, c in entries[:10]:
    print("%-10s %d" % (w, c))
