// Translclass: class definitions and immediate objects to Lambda terms.
//
// How it works. A class becomes code that, when run, builds the class's
// method table through the object library DovointernalOO: the table is
// created with the public method labels, the instance variables get slots
// and the methods their labels, the method closures are installed, and the
// inherited classes' initialisers fill their part of the table. The result
// is the class value, a block of four fields: the object constructor, the
// class initialiser (table to environment initialiser), the environment
// initialiser, and the class's environment.
//
// Two functions are built from the class expression: the object initialiser
// (allocate the object, store the instance variables' initial values, run
// the inherited object initialisers and the initializers) and the class
// initialiser, which wraps it with the table's construction.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "bytecomp/lambda.h"
#include "parsing/location.h"
#include "typing/core/typedtree.h"

namespace Format {
class formatter;
}

namespace Translclass {

enum class error_tag { Illegal_class_expr, Tags };
struct error {
  error_tag tag;
  std::string label1, label2;  // Tags
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(l), err(std::move(e)) {}
  const char* what() const noexcept override { return "Translclass.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// One class of a definition: the group's identifiers, the class's
// identifier, arity, public method names, expression and virtual flag.
Lambda::term transl_class_decl(const std::vector<Ident::t*>& ids, Ident::t* cl_id, int arity,
                               const std::vector<std::string>& pub_meths, const Typedtree::class_expr* cl,
                               Asttypes::virtual_flag vflag);

// An immediate object: its class expression with its public method names.
Lambda::term transl_object_class(Ident::t* id, const std::vector<std::string>& pub_meths,
                                 const Typedtree::class_expr* cl);

}  // namespace Translclass
