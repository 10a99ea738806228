// The state and helpers that the translation of expressions (cmmgen.cpp)
// and the emission of units and start-up functions (cmmgen_unit.cpp) share.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asmcomp/cmmgen.h"

namespace Cmmgen {

// The limits of the compiler's own integers (31 bits).
inline constexpr int32_t Marshal_min = -(1 << 30);
inline constexpr int32_t Marshal_max = (1 << 30) - 1;

struct queued_function {
  std::string label;
  std::vector<Ident::t*> params;
  Clambda::uterm body;
};

struct state {
  // Data labels and constant symbols: incremented, then used. Never reset.
  int label_counter = 0;
  std::vector<std::pair<std::string, Lambda::constant>> pending_constants;             // oldest first
  std::vector<std::pair<std::string, std::vector<Clambda::ufunction>>> pending_closures;  // oldest first
  std::deque<queued_function> function_queue;
  std::unordered_map<std::string, int> immstring_labels;
};
extern state cells;

int new_data_label();
std::string new_const_symbol();
expr int_const(int64_t v);
expr transl_constant(Lambda::constant c);
int64_t closure_block_size(const std::vector<Clambda::ufunction>& funs);
std::string apply_symbol(int n);
std::string curry_symbol(int n);
Lambda::prim simplify_prim(Lambda::prim p);
bool same_expr(expr a, expr b);

}  // namespace Cmmgen
