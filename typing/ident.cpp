/*
 * Allocates identifiers in the compilation arena and renders them as text. Fresh stamps come from
 * one shared counter, incremented before use, so the first after init is 1 and 0 stays free for
 * persistent identifiers. Printing tells the kinds apart by stamp alone.
 */
#include "typing/ident.h"

#include "utils/format.h"

namespace Ident {

state cells;

namespace {

t* make(std::string_view name, int stamp, int flags) {
  return Arena::make<t>(t{stamp, std::string(name), flags});
}
}  // namespace

void init() { cells = state{}; }

t* create_fresh(std::string_view name) { return make(name, ++cells.counter, 0); }
t* create_persistent(std::string_view name) { return make(name, 0, flag_global); }
t* create_predef_exn(std::string_view name) { return make(name, ++cells.counter, flag_predef_exn); }
t* with_fresh_stamp(const t* id) { return make(id->name, ++cells.counter, id->flags); }
// Leaves the counter alone, so a later fresh identifier can repeat this stamp unless
// raise_stamp_counter is called with it.
t* create_with_stamp(std::string_view name, int stamp) { return make(name, stamp, 0); }
std::string name_with_stamp(const t* id) { return id->name + "_" + std::to_string(id->stamp); }
std::string toplevel_name_with_stamp(const t* id) {
  return id->name + "/" + std::to_string(id->stamp);
}
t* hidden_copy(const t* id) { return make(id->name, -1, id->flags); }
int stamp_counter() { return cells.counter; }
void raise_stamp_counter(int stamp) {
  if (stamp > cells.counter) cells.counter = stamp;
}

// The first call only records; later ones rewind. With 40 recorded and the counter at 95, the next
// fresh stamp is 41 again.
void reset_stamp_counter() {
  if (cells.recorded < 0)
    cells.recorded = cells.counter;
  else
    cells.counter = cells.recorded;
}

std::string to_string(const t* id) {
  if (id->stamp == 0) return id->name + "!";
  if (id->stamp == -1) return id->name + "#";
  return id->name + "/" + std::to_string(id->stamp) + (is_global(id) ? "g" : "");
}

// Must keep the same cases as to_string; a persistent identifier shows no "g" although its global
// flag is set.
void print(Format::formatter& ppf, const t* id) {
  if (id->stamp == 0) {
    Format::fprintf(ppf, "%s!", id->name.c_str());
  } else if (id->stamp == -1) {
    Format::fprintf(ppf, "%s#", id->name.c_str());
  } else {
    Format::fprintf(ppf, "%s/%i%s", id->name.c_str(), id->stamp, is_global(id) ? "g" : "");
  }
}

}  // namespace Ident
