// A test-only reader of type-expression text: the text is parsed by the
// language's own parser (as the type of a value specification) and turned
// into a type graph at the current level, with named variables shared across
// the reads of one reader ('a read twice is one node).
//
// Type declarations ("type 'a t = 'a list and u = A of int") are parsed as
// signature items and added to the reader's environment, with generic
// parameters and bodies, so abbreviations expand and constructors are found.
// After declaring, the current level is set past the new identifiers' stamps,
// as the type checker does at the start of a phrase, so that nothing read
// afterwards counts as escaping the scope of these types.
//
// Supported: variables and _, arrows (labels and ?labels, whose argument the
// parser wraps in option), tuples, constructors, objects (open or closed, with
// polymorphic method types), aliases ('a as 'b, for recursive types),
// polymorphic variants ([ ], [> ], [< ... > ... ]), constrained types and
// overloaded types of the extended edition.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "parsing/parsetree.h"

namespace Parsetree {
struct core_type;
struct Psig_type;
}  // namespace Parsetree

namespace Type_reader {

using namespace Types;

struct reader {
  Env::env env;
  std::map<std::string, type_expr*> vars;

  reader();
  // Adds the type declarations of TEXT to env.
  void declare(const std::string& text);
  // Reads one type expression.
  type_expr* read(const std::string& text);
  // The same from a parsed type expression.
  type_expr* build(const Parsetree::core_type* t);
  // Declares one parsed group of type declarations; the identifiers and
  // declarations made, in order.
  std::vector<std::pair<Ident::t*, const type_declaration*>> declare_group(
      const Parsetree::Psig_type& group);
  // Translates a parsed type expression (as read does).
  type_expr* translate(const Parsetree::core_type* t);
  // Reads and makes every node reached generic (a type scheme).
  type_expr* scheme(const std::string& text);
  // The named variable (made at the current level on first use).
  type_expr* var(const std::string& name);
  const Path::t* path(const std::string& type_name) const;
  const type_declaration* decl(const std::string& type_name) const;
};

// Sets the current level to the identifier counter, as a phrase starts.
void start_phrase();
// Makes every node reachable from t generic (cycles allowed).
void make_generic(type_expr* t);
// The variant type t with its row fixed (a copy of the row description).
void fix_row(type_expr* t);

}  // namespace Type_reader
