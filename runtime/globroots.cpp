// Registered global roots: a skip list of the registered addresses in
// increasing order, with 17 levels. Levels are drawn from a linear
// congruential generator: level k has probability (3/4) (1/4)^k.
#include "runtime/gc_internal.h"

namespace {

constexpr int Max_level = 16;

struct GlobalRoot {
  Value* root;
  GlobalRoot* forward[Max_level + 1];  // only level + 1 entries are allocated
};

struct {
  GlobalRoot* forward[Max_level + 1];
  int level;
} roots_head = {{nullptr}, 0};

uint32_t random_seed = 0;

int random_level() {
  random_seed = random_seed * 69069u + 25173u;
  uint32_t r = random_seed;
  int level = 0;
  while (r >= 0xC0000000u && level < Max_level) {
    level++;
    r <<= 2;
  }
  return level;
}

// Fills update[i] with the forward array that links to the first entry not
// below r at level i, and returns that entry at level 0 (or null).
GlobalRoot* find_predecessors(Value* r, GlobalRoot** update[]) {
  GlobalRoot** fwd = roots_head.forward;
  for (int i = roots_head.level; i >= 0; i--) {
    GlobalRoot* e;
    while ((e = fwd[i]) != nullptr && e->root < r) fwd = e->forward;
    update[i] = fwd;
  }
  return fwd[0];
}

}  // namespace

extern "C" {

void dovo_register_global_root(Value* r) {
  GlobalRoot** update[Max_level + 1];
  GlobalRoot* e = find_predecessors(r, update);
  if (e != nullptr && e->root == r) return;
  int level = random_level();
  if (level > roots_head.level) {
    for (int i = roots_head.level + 1; i <= level; i++)
      update[i] = roots_head.forward;
    roots_head.level = level;
  }
  e = (GlobalRoot*)dovo_stat_alloc(offsetof(GlobalRoot, forward) + (level + 1) * sizeof(GlobalRoot*));
  e->root = r;
  for (int i = 0; i <= level; i++) {
    e->forward[i] = update[i][i];
    update[i][i] = e;
  }
}

void dovo_remove_global_root(Value* r) {
  GlobalRoot** update[Max_level + 1];
  GlobalRoot* e = find_predecessors(r, update);
  if (e == nullptr || e->root != r) return;
  for (int i = 0; i <= roots_head.level; i++) {
    if (update[i][i] == e) update[i][i] = e->forward[i];
  }
  dovo_stat_free(e);
  while (roots_head.level > 0 && roots_head.forward[roots_head.level] == nullptr)
    roots_head.level--;
}

void dovo_scan_global_roots(scanning_action f) {
  for (GlobalRoot* e = roots_head.forward[0]; e != nullptr; e = e->forward[0]) f(*e->root, e->root);
}

}  // extern "C"
