/* Binary trees: many short-lived trees allocated while a long-lived one
   stays, with malloc and free. */
#include <stdio.h>
#include <stdlib.h>

typedef struct node {
  struct node *l, *r;
} node;

static node* make(int d) {
  node* t = malloc(sizeof *t);
  if (d == 0) {
    t->l = t->r = NULL;
  } else {
    t->l = make(d - 1);
    t->r = make(d - 1);
  }
  return t;
}

/* Leaves count nothing, as in the Virla program: a node of depth 0 counts 1. */
static int check(const node* t) { return t->l == NULL ? 1 : 1 + check(t->l) + check(t->r); }

static void release(node* t) {
  if (t->l != NULL) {
    release(t->l);
    release(t->r);
  }
  free(t);
}

int main(int argc, char** argv) {
  int n = argc > 1 ? atoi(argv[1]) : 16;
  int max_depth = n > 6 ? n : 6;
  int stretch = max_depth + 1;
  node* s = make(stretch);
  printf("stretch tree of depth %d\t check: %d\n", stretch, check(s));
  release(s);
  node* long_lived = make(max_depth);
  for (int d = 4; d <= max_depth; d += 2) {
    int iterations = 1 << (max_depth - d + 4);
    int sum = 0;
    for (int i = 1; i <= iterations; i++) {
      node* t = make(d);
      sum += check(t);
      release(t);
    }
    printf("%d\t trees of depth %d\t check: %d\n", iterations, d, sum);
  }
  printf("long lived tree of depth %d\t check: %d\n", max_depth, check(long_lived));
  release(long_lived);
  return 0;
}
