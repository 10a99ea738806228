// Constructor and label descriptions derived from type and exception
// declarations: argument types, run-time tags (constant constructors and
// constructors with arguments are numbered separately), label positions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "typing/types/types.h"

namespace Datarepr {

using namespace Types;

struct Constr_not_found : std::exception {
  const char* what() const noexcept override { return "Datarepr.Constr_not_found"; }
};

// The placeholder node (id and level -1) and label that fill label arrays
// before their descriptions exist.
type_expr* no_type();
const label_description* dummy_label();

std::vector<std::pair<std::string, const constructor_description*>> constructor_descriptions(
    type_expr* res, const std::vector<constructor_decl>& cstrs, Asttypes::private_flag priv);

const constructor_description* exception_description(const Path::t* path,
                                                     const type_list& args);

std::vector<std::pair<std::string, const label_description*>> label_descriptions(
    type_expr* res, const std::vector<label_decl>& lbls, record_representation repres,
    Asttypes::private_flag priv);

const constructor_decl& constructor_of_tag(const constructor_tag& tag,
                                           const std::vector<constructor_decl>& cstrs);

}  // namespace Datarepr
