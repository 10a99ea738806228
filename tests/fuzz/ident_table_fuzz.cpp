// Fuzz target of the identifier tables: the input is a program of bindings
// (which table to extend, which name and stamp), run beside the name-ordered
// tree; every answer of every table made must be the tree's.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "tests/unit/typing/ident_table_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Arena::mark start = Arena::position();
  // The memo of folds points at the tables made here: put back before the
  // arena is.
  Ident::state saved = Ident::cells;
  {
    ident_table_model::model m;
    // Three bytes a binding: the table (0 means the newest), the name, the stamp.
    for (size_t i = 0; i + 3 <= size && i < 3 * 4000; i += 3) {
      size_t v = data[i] == 0 ? m.versions.size() - 1 : data[i];
      std::string name = "n" + std::to_string(data[i + 1] % 64 + (data[i + 1] >> 6) * 1000);
      int stamp = data[i + 2] == 255 ? -1 : data[i + 2];
      m.add(v, Ident::create_with_stamp(name, stamp));
    }
    size_t n = m.idents.size(), newest = m.versions.size() - 1;
    for (size_t k = 0; k < n; ++k) {
      const Ident::t* id = m.idents[k];
      if (!m.differs(newest, id->name, id).empty()) std::abort();
      const Ident::t* other = m.idents[(k * 7) % n];
      if (!m.differs(k, other->name, other).empty()) std::abort();
    }
    if (!m.keys_differ(newest).empty()) std::abort();
  }
  Ident::cells = saved;
  Arena::release_to(start);
  return 0;
}
