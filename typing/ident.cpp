#include "typing/ident.h"

#include "utils/format.h"

namespace Ident {
namespace {
int counter = 0;
int recorded = -1;

t* make(std::string_view name, int stamp, int flags) {
  return Arena::make<t>(t{stamp, std::string(name), flags});
}
}  // namespace

void init() {
  counter = 0;
  recorded = -1;
}

t* create_fresh(std::string_view name) { return make(name, ++counter, 0); }
t* create_persistent(std::string_view name) { return make(name, 0, flag_global); }
t* create_predef_exn(std::string_view name) { return make(name, ++counter, flag_predef_exn); }
t* with_fresh_stamp(const t* id) { return make(id->name, ++counter, id->flags); }
t* create_with_stamp(std::string_view name, int stamp) { return make(name, stamp, 0); }
std::string name_with_stamp(const t* id) { return id->name + "_" + std::to_string(id->stamp); }
std::string toplevel_name_with_stamp(const t* id) {
  return id->name + "/" + std::to_string(id->stamp);
}
t* hidden_copy(const t* id) { return make(id->name, -1, id->flags); }
int stamp_counter() { return counter; }
void raise_stamp_counter(int stamp) {
  if (stamp > counter) counter = stamp;
}

void reset_stamp_counter() {
  if (recorded < 0)
    recorded = counter;
  else
    counter = recorded;
}

std::string to_string(const t* id) {
  if (id->stamp == 0) return id->name + "!";
  if (id->stamp == -1) return id->name + "#";
  return id->name + "/" + std::to_string(id->stamp) + (is_global(id) ? "g" : "");
}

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
