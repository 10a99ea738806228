/* A hash table of integer keys with chaining that doubles its bucket array
   when it holds twice as many keys as buckets: n keys inserted, then 2n
   looked up, half of them missing. */
#include <stdio.h>
#include <stdlib.h>

typedef struct entry {
  int key, value;
  struct entry* next;
} entry;

typedef struct {
  entry** buckets;
  unsigned size, count;
} table;

static unsigned hash(int key) {
  unsigned h = (unsigned)key * 0x9E3779B1u;
  return h ^ (h >> 16);
}

static void resize(table* t) {
  unsigned size = t->size * 2;
  entry** b = calloc(size, sizeof *b);
  for (unsigned i = 0; i < t->size; i++)
    for (entry *e = t->buckets[i], *next; e != NULL; e = next) {
      next = e->next;
      unsigned j = hash(e->key) & (size - 1);
      e->next = b[j];
      b[j] = e;
    }
  free(t->buckets);
  t->buckets = b;
  t->size = size;
}

static entry* find(const table* t, int key) {
  for (entry* e = t->buckets[hash(key) & (t->size - 1)]; e != NULL; e = e->next)
    if (e->key == key) return e;
  return NULL;
}

static void replace(table* t, int key, int value) {
  entry* e = find(t, key);
  if (e != NULL) {
    e->value = value;
    return;
  }
  e = malloc(sizeof *e);
  unsigned i = hash(key) & (t->size - 1);
  e->key = key;
  e->value = value;
  e->next = t->buckets[i];
  t->buckets[i] = e;
  if (++t->count > 2 * t->size) resize(t);
}

int main(int argc, char** argv) {
  int n = argc > 1 ? atoi(argv[1]) : 1000000;
  table t = {calloc(16, sizeof(entry*)), 16, 0};
  for (int i = 0; i < n; i++) replace(&t, i * 2, i);
  int hits = 0, sum = 0;
  for (int k = 0; k < 2 * n; k++) {
    /* A membership test, then the lookup, as the other sides do. */
    if (find(&t, k) != NULL) {
      hits++;
      sum = (sum + find(&t, k)->value) % 1000003;
    }
  }
  printf("%u keys, %d hits, sum %d\n", t.count, hits, sum);
  for (unsigned i = 0; i < t.size; i++)
    for (entry *e = t.buckets[i], *next; e != NULL; e = next) {
      next = e->next;
      free(e);
    }
  free(t.buckets);
  return 0;
}
