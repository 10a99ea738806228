// A small reader of type expressions for the printing tests: the text of a
// type (as written after "val x :") is parsed by the compiler's parser and
// turned into a type graph without an environment.
//
// Names: 'a denotes one generalised variable per name and per reader; "_" a
// fresh one. Predefined type names (int, list, option, ...) take their
// predefined paths; any other name becomes a path of identifiers made once
// per name, so M.t is the component t of a module M. The type of an optional
// argument is the option type the parser makes of it. "t as 'a" links
// 'a to t, which makes recursive types.
#pragma once

#include <map>
#include <string>

#include "typing/types/types.h"

namespace print_reader {

struct reader {
  // The level of the nodes made (generic by default).
  int level;
  explicit reader(int lvl);
  reader();
  Types::type_expr* read(const std::string& text);
  Types::type_expr* var(const std::string& name);
  Ident::t* ident(const std::string& name);

  std::map<std::string, Types::type_expr*> vars;
  std::map<std::string, Ident::t*> idents;
};

}  // namespace print_reader
