// The number of built-in primitives and their names by number, generated
// from common/primitives.def.
#pragma once

namespace Primitives {

inline constexpr const char* const builtin_names[] = {
#define DOVO_PRIM(name) #name,
#include "common/primitives.def"
};

inline constexpr int builtin_count = sizeof(builtin_names) / sizeof(builtin_names[0]);
static_assert(builtin_count == 249, "the runtime has 249 built-in primitives");

}  // namespace Primitives
