/*
 * Turns type and exception declarations into the descriptions that carry run-time tags and label
 * positions. Constructors and labels are numbered by their order in the declaration, so reordering
 * a list changes the tags or positions. constructor_of_tag reverses the constructor numbering by
 * counting again over the declarations, so both loops must count alike.
 */
#include "typing/types/datarepr.h"

#include "typing/types/predef.h"

namespace Datarepr {

// Static objects rather than arena objects made on first use, so that a
// caller giving the arena back to an earlier mark keeps them.
type_expr* no_type() {
  static const list_desc unit{desc_tag::Ttuple};
  static type_expr t{&unit, -1, -1};
  return &t;
}

const label_description* dummy_label() {
  // The placeholder's array is empty, so its position of -1 indexes nothing.
  static const label_array none;
  static const label_description l{no_type(), no_type(), Asttypes::mutable_flag::Immutable,
                                   -1, &none, record_representation::Record_regular,
                                   Asttypes::private_flag::Public};
  return &l;
}

std::vector<std::pair<std::string, const constructor_description*>> constructor_descriptions(
    type_expr* res, const std::vector<constructor_decl>& cstrs, Asttypes::private_flag priv) {
  // The totals are counted first because each description stores both.
  int consts = 0, nonconsts = 0;
  for (const auto& c : cstrs) (c.second.empty() ? consts : nonconsts)++;
  int nconst = 0, nblock = 0;
  std::vector<std::pair<std::string, const constructor_description*>> r;
  r.reserve(cstrs.size());
  for (const auto& [name, args] : cstrs) {
    // For A | B of int | C | D of int, A and C become constants 0 and 1, B and D blocks 0 and 1.
    constructor_tag tag = args.empty()
                              ? constructor_tag{constructor_tag_kind::Cstr_constant, nconst++}
                              : constructor_tag{constructor_tag_kind::Cstr_block, nblock++};
    r.emplace_back(name, Arena::make<constructor_description>(constructor_description{
                             res, args, static_cast<int>(args.size()), tag, consts, nonconsts,
                             priv}));
  }
  return r;
}

const constructor_description* exception_description(const Path::t* path,
                                                     const type_list& args) {
  // Exceptions are told apart by path, not number: each gets 0, and both totals are -1.
  constructor_tag tag{constructor_tag_kind::Cstr_exception, 0, path};
  return Arena::make<constructor_description>(constructor_description{
      Predef::exn_type, args, static_cast<int>(args.size()), tag, -1, -1,
      Asttypes::private_flag::Public});
}

std::vector<std::pair<std::string, const label_description*>> label_descriptions(
    type_expr* res, const std::vector<label_decl>& lbls, record_representation repres,
    Asttypes::private_flag priv) {
  // Allocated at full size before the loop, since all descriptions of the record share its
  // address; each slot holds the dummy until its label is built.
  auto* all = Arena::make<label_array>(lbls.size(), dummy_label());
  std::vector<std::pair<std::string, const label_description*>> r;
  r.reserve(lbls.size());
  int pos = 0;
  for (const label_decl& l : lbls) {
    auto* d = Arena::make<label_description>(
        label_description{res, l.type, l.mut, pos, all, repres, priv});
    (*all)[pos++] = d;
    r.emplace_back(l.name, d);
  }
  return r;
}

// The result refers into cstrs, so it lives no longer than that list. An exception tag matches
// neither branch and ends in the throw.
const constructor_decl& constructor_of_tag(const constructor_tag& tag,
                                           const std::vector<constructor_decl>& cstrs) {
  int nconst = 0, nblock = 0;
  for (const constructor_decl& c : cstrs) {
    if (c.second.empty()) {
      if (tag.kind == constructor_tag_kind::Cstr_constant && tag.n == nconst) return c;
      ++nconst;
    } else {
      if (tag.kind == constructor_tag_kind::Cstr_block && tag.n == nblock) return c;
      ++nblock;
    }
  }
  throw Constr_not_found();
}

}  // namespace Datarepr
