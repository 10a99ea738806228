import sys
from collections import namedtuple

Player = namedtuple("Player", "id name score")
SYLLABLES = ["ka", "to", "ri", "mu", "sen", "la", "po", "vi",
             "dor", "an", "el", "qu", "is", "ba", "ne", "th"]

seed = 7


def random():
    global seed
    seed = (seed * 1366 + 150889) % 714025
    return seed


def make_player(i):
    name = SYLLABLES[random() % 16] + SYLLABLES[random() % 16]
    return Player(i, name, random() % 1000)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
players = [make_player(i) for i in range(n)]
players.sort(key=lambda p: (-p.score, p.name, p.id))
for p in players[:5] + [players[-1]]:
    print("%d %s %d" % p)
h = 0
for p in players:
    h = (h * 31 + p.id) % 1000003
print("checksum %d" % h)
