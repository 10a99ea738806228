// The debug printers print through the two cells, which hold a printer that
// fails until the type printer connects itself; the switches live in a table
// filled on first request, so the environment is read once per name.
#include "typing/types/gdebug.h"

#include <cstdlib>
#include <unordered_map>

#include "typing/types/btype.h"

namespace Gdebug {

namespace {

[[noreturn]] void not_connected(Format::formatter&, Types::type_expr*) {
  throw Assert_failure("typing/gdebug", __LINE__, 0);
}

std::unordered_map<std::string, bool>& flags() {
  static std::unordered_map<std::string, bool> t(107);
  return t;
}

}  // namespace

type_printer scheme_printer = not_connected;
type_printer raw_printer = not_connected;

void print_type(Format::formatter& ppf, Types::type_expr* ty) { scheme_printer(ppf, ty); }
void print_raw_type(Format::formatter& ppf, Types::type_expr* ty) { raw_printer(ppf, ty); }

void print_konst_elem(Format::formatter& ppf, const Types::konst_elem& e) {
  if (!e.kdepend) {
    Format::fprintf(ppf, "(%a)", print_type, e.ktype);
    return;
  }
  Format::fprintf(ppf, "(%a < %a)", print_type, e.ktype, print_type, e.kdepend);
}

bool env_var_exists(const std::string& name) { return std::getenv(name.c_str()) != nullptr; }

bool debug_flag(const std::string& name) {
  auto it = flags().find(name);
  if (it != flags().end()) return it->second;
  bool v = env_var_exists(name);
  flags().emplace(name, v);
  return v;
}

}  // namespace Gdebug
