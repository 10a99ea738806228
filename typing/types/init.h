// Start-up of the type-representation modules, in their fixed order:
// identifiers, type nodes, substitutions, predefined types (stamps 1 to 28,
// the first node ids), the environment (the initial environment) and the
// type algebra (its placeholder node). No module of this directory runs code
// with effects before this call, so stamps and node ids are reproducible.
#pragma once

namespace Typing {

void init_modules();

}  // namespace Typing
