// The first layer of the type algebra (see ctype.h): the module's cells and
// their start-up values, the binding levels, node constructors, object field
// chains and variant field lists, and class-type accessors.
//
// How it works. The levels are plain cells; entering a definition pushes the
// current and non-generalisable levels on saved_levels and leaving pops
// them, so a leave on every path restores the enclosing definition's
// levels. An object's fields are a chain of Tfield nodes ending in its row;
// sorting them keys each node by the first four bytes of its label, so a
// chain that is already sorted (as one built from a sorted list is) costs
// one comparison a field, and only a chain that repeats a label falls back
// on the stable list sort. Associating two sorted field lists is one merge
// walk over both; merging two variant rows sorts both field lists by label
// and merges them, except that a lone field absent from the other row is
// answered without sorting.
#include "typing/types/ctype.h"

#include <algorithm>

#include "typing/env/env.h"
#include "utils/misc.h"

namespace Ctype {

state cells;
const std::string dummy_method = "*dummy method*";

void init() {
  current_level = 0;
  nongen_level = 0;
  global_level = 1;
  saved_levels.clear();
  simple_abbrevs = new_memo_cell();
  dummy_type = Btype::new_type_at_level(current_level, Ttuple({}));
  free_variables_found.clear();
  expand_once_hook = try_expand_once;
  current_abbreviations = new_memo_cell();
  delayed_copies.clear();
  anti_unify_hook = state::no_anti_unification;
  unify_hook = unify_variable;
  previous_env = Env::empty_env;
  abbreviation_check_visited.clear();
  type_changed = false;
  occur_walk_in_fast_unification = false;
  cells.occur_walk_depth = 0;
  universal_pairs.clear();
  check_occurrences_at_every_step = false;
  cells.fast_form = false;
  cells.skipped_walks = 0;
  cells.unify_entry_depth = 0;
  largest_supertype_warning = false;
  cells.subtype_visited_pairs = pair_set(17);
}

void init_definition_level(int level) {
  current_level = level;
  nongen_level = level;
}

void enter_definition_level() {
  saved_levels.emplace_back(current_level, nongen_level);
  ++current_level;
  nongen_level = current_level;
}

void enter_class_definition_level() {
  saved_levels.emplace_back(current_level, nongen_level);
  ++current_level;
}

void push_levels_fix_nongen() {
  saved_levels.emplace_back(current_level, nongen_level);
  nongen_level = current_level;
}

void leave_definition_level() {
  if (saved_levels.empty()) throw Failure("hd");
  auto [c, n] = saved_levels.back();
  saved_levels.pop_back();
  current_level = c;
  nongen_level = n;
}

void reset_global_binding_level() { global_level = current_level + 1; }
int raise_global_binding_level() {
  int old = global_level;
  global_level = current_level;
  return old;
}
void set_global_binding_level(int level) { global_level = level; }

type_expr* new_global_type(const type_desc* d) { return Btype::new_type_at_level(global_level, d); }
type_expr* new_global_variable() { return Btype::new_type_at_level(global_level, Tvar()); }
type_expr* new_object_type(type_expr* fields) {
  return new_type(Tobject(fields, new_name_cell(nullptr)));
}
type_expr* new_constructor_type(const Path::t* p, type_list args) {
  return new_type(Tconstr(p, std::move(args), new_memo_cell()));
}

type_expr* fields_of_object(type_expr* ty) {
  ty = representative(ty);
  VIRLA_CHECK(ty->desc->tag() == desc_tag::Tobject, "Ctype.fields_of_object: not an object type");
  return ty->desc->t1();
}

namespace {

// A field node with its label's first four bytes as a big-endian number (a
// short label padded with zeros). Two prefixes that differ order their labels
// as the labels' own comparison does, so most comparisons take one step.
struct label_key {
  uint32_t prefix;
  type_expr* node;
};

label_key key_of(type_expr* node) {
  const std::string& l = node->desc->name();
  uint32_t p = 0;
  for (std::size_t i = 0; i < 4; ++i)
    p = (p << 8) | (i < l.size() ? static_cast<unsigned char>(l[i]) : 0u);
  return {p, node};
}

bool key_less(const label_key& a, const label_key& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return a.node->desc->name() < b.node->desc->name();
}

bool strictly_increasing(const std::vector<label_key>& keys) {
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (!key_less(keys[i - 1], keys[i])) return false;
  return true;
}

field_list fields_of_keys(const std::vector<label_key>& keys) {
  field_list l;
  l.reserve(keys.size());
  for (const label_key& k : keys) {
    const type_desc* d = k.node->desc;
    l.push_back(field{d->name(), d->kind(), d->t1()});
  }
  return l;
}

// The baseline: the list sort of the fields, last first.
field_list sorted_fields_with_repeats(type_expr* chain) {
  field_list last_first;
  for (type_expr* t = representative(chain); t->desc->tag() == desc_tag::Tfield;
       t = representative(t->desc->t2()))
    last_first.push_back(field{t->desc->name(), t->desc->kind(), t->desc->t1()});
  std::reverse(last_first.begin(), last_first.end());
  return sort_list(last_first, [](const field& a, const field& b) { return a.label < b.label; });
}

}  // namespace

// The fields sorted by the library's list sort from the last to the first.
// Labels that are all distinct have one sorted order, whatever sorts them:
// the field nodes alone are sorted by their keys (a chain already sorted, as
// one built from a sorted list is, costs one comparison a field) and the
// labels copied once. Only a chain that repeats a label takes the list sort,
// whose order of equal labels is the one specified.
std::pair<field_list, type_expr*> sorted_object_fields(type_expr* chain) {
  type_expr* t = representative(chain);
  std::size_t count = 0;
  for (type_expr* u = t; u->desc->tag() == desc_tag::Tfield; u = representative(u->desc->t2())) ++count;
  std::vector<label_key> keys;  // the Tfield nodes, first to last
  keys.reserve(count);
  while (t->desc->tag() == desc_tag::Tfield) {
    keys.push_back(key_of(t));
    t = representative(t->desc->t2());
  }
  if (strictly_increasing(keys)) return {fields_of_keys(keys), t};
  std::sort(keys.begin(), keys.end(), key_less);
  if (strictly_increasing(keys)) return {fields_of_keys(keys), t};
  return {sorted_fields_with_repeats(chain), t};
}

type_expr* build_field_chain(int level, const field_list& fields, type_expr* rest) {
  type_expr* r = rest;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    r = Btype::new_type_at_level(level, Tfield(it->label, it->kind, it->type, r));
  return r;
}

std::tuple<std::vector<field_pair>, field_list, field_list> associate_fields(
    const field_list& l1, const field_list& l2) {
  std::vector<field_pair> pairs;
  field_list only1, only2;
  std::size_t i = 0, j = 0;
  while (i < l1.size() && j < l2.size()) {
    const field &a = l1[i], &b = l2[j];
    if (a.label == b.label) {
      pairs.push_back(field_pair{a.label, a.kind, a.type, b.kind, b.type});
      ++i;
      ++j;
    } else if (a.label < b.label) {
      only1.push_back(a);
      ++i;
    } else {
      only2.push_back(b);
      ++j;
    }
  }
  only1.insert(only1.end(), l1.begin() + i, l1.end());
  only2.insert(only2.end(), l2.begin() + j, l2.end());
  return {std::move(pairs), std::move(only1), std::move(only2)};
}

type_expr* object_row_end(type_expr* ty) {
  type_expr* t = representative(ty);
  for (;;) {
    if (t->desc->tag() == desc_tag::Tobject)
      t = representative(t->desc->t1());
    else if (t->desc->tag() == desc_tag::Tfield)
      t = representative(t->desc->t2());
    else
      return t;
  }
}

bool object_row_is_open(type_expr* ty) {
  desc_tag k = object_row_end(ty)->desc->tag();
  return k == desc_tag::Tvar || k == desc_tag::Tunivar || k == desc_tag::Tconstr;
}

void close_object_type(type_expr* ty) {
  ty = representative(ty);
  VIRLA_CHECK(ty->desc->tag() == desc_tag::Tobject, "Ctype.close_object_type: not an object type");
  type_expr* t = representative(ty->desc->t1());
  while (t->desc->tag() == desc_tag::Tfield) t = representative(t->desc->t2());
  VIRLA_CHECK(t->desc->tag() == desc_tag::Tvar, "Ctype.close_object_type: the object is closed");
  Btype::link_type(t, Btype::new_type_at_level(t->level, Tnil()));
}

type_expr* object_row_variable(type_expr* ty) {
  ty = representative(ty);
  VIRLA_CHECK(ty->desc->tag() == desc_tag::Tobject, "Ctype.object_row_variable: not an object type");
  type_expr* t = representative(ty->desc->t1());
  while (t->desc->tag() == desc_tag::Tfield) t = representative(t->desc->t2());
  VIRLA_CHECK(t->desc->tag() == desc_tag::Tvar, "Ctype.object_row_variable: the object is closed");
  return t;
}

void name_object_type(Ident::t* id, type_expr* row_var, const type_list& params, type_expr* ty) {
  ty = representative(ty);
  VIRLA_CHECK(ty->desc->tag() == desc_tag::Tobject, "Ctype.name_object_type: not an object type");
  type_list args;
  args.reserve(params.size() + 1);
  args.push_back(row_var);
  args.insert(args.end(), params.begin(), params.end());
  Btype::set_type_name(ty->desc->oname(), make_type_name(Path::Pident(id), std::move(args)));
}

void remove_object_name(type_expr* ty) {
  ty = representative(ty);
  if (ty->desc->tag() == desc_tag::Tobject) {
    Btype::set_type_name(ty->desc->oname(), nullptr);
    return;
  }
  if (ty->desc->tag() == desc_tag::Tconstr) return;
  Misc::fatal_error("Ctype.remove_object_name");
}

void hide_private_object_methods(type_expr* ty) {
  ty = representative(ty);
  VIRLA_CHECK(ty->desc->tag() == desc_tag::Tobject, "Ctype.hide_private_object_methods: not an object type");
  ty->desc->oname()->contents = nullptr;  // deliberately not logged
  // Every field is visited once whatever the order, so the chain is walked
  // as it stands, unsorted.
  for (type_expr* t = representative(ty->desc->t1()); t->desc->tag() == desc_tag::Tfield;
       t = representative(t->desc->t2())) {
    const field_kind* k = Btype::field_kind_representative(t->desc->kind());
    if (k->tag == field_kind_tag::Fvar) Btype::set_field_kind(k->cell, Fabsent());
  }
}

const class_signature* class_type_signature(const class_type* c) {
  while (c->tag != class_type_tag::Tcty_signature) c = c->body;
  return c->sign;
}

type_expr* class_self_type(const class_type* c) {
  return representative(class_type_signature(c)->cty_self);
}

int class_type_arity(const class_type* c) {
  int n = 0;
  for (;;) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr: c = c->body; continue;
      case class_type_tag::Tcty_signature: return n;
      case class_type_tag::Tcty_fun: ++n; c = c->body; continue;
    }
  }
}

row_field_list sort_row_fields(const row_field_list& l) {
  using P = row_field_list::value_type;
  return row_field_list(sort_list(std::vector<P>(l.begin(), l.end()),
                                  [](const P& a, const P& b) { return a.first < b.first; }));
}

namespace {
bool has_label(const row_field_list& l, const std::string& s) { return l.position_of(s) < l.size(); }
}  // namespace

std::tuple<row_field_list, row_field_list, std::vector<row_field_pair>> merge_row_fields(
    const row_field_list& f1, const row_field_list& f2) {
  if (f1.empty() || f2.empty()) return {f1, f2, {}};
  if (f1.size() == 1 && !has_label(f2, f1[0].first)) return {f1, f2, {}};
  if (f2.size() == 1 && !has_label(f1, f2[0].first)) return {f1, f2, {}};
  row_field_list s1 = sort_row_fields(f1), s2 = sort_row_fields(f2);
  row_field_list r1, r2;
  std::vector<row_field_pair> pairs;  // built newest first
  std::size_t i = 0, j = 0;
  while (i < s1.size() && j < s2.size()) {
    if (s1[i].first == s2[j].first) {
      pairs.push_back(row_field_pair{s1[i].first, s1[i].second, s2[j].second});
      ++i;
      ++j;
    } else if (s1[i].first < s2[j].first) {
      r1.push_back(s1[i++]);
    } else {
      r2.push_back(s2[j++]);
    }
  }
  r1.insert(r1.end(), s1.begin() + i, s1.end());
  r2.insert(r2.end(), s2.begin() + j, s2.end());
  // The pairs come out in descending label order, as pushed on a list.
  std::vector<row_field_pair> rpairs(pairs.rbegin(), pairs.rend());
  return {std::move(r1), std::move(r2), std::move(rpairs)};
}

row_field_list filter_row_fields(bool erase, const row_field_list& fields) {
  std::vector<bool> keep(fields.size(), false);
  for (std::size_t k = fields.size(); k-- > 0;) {
    const row_field* f = Btype::row_field_representative(fields[k].second);
    if (f->tag == row_field_tag::Rabsent) continue;
    if (f->tag == row_field_tag::Reither && !f->matching && erase) {
      Btype::set_row_field_link(f->cell, Rabsent());
      continue;
    }
    keep[k] = true;
  }
  row_field_list r;
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (keep[k]) r.push_back(fields[k]);
  return r;
}

}  // namespace Ctype
