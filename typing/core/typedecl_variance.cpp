// Variances of type parameters: how each parameter occurs in a definition.
//
// A walk visits the definition in three polarities at once (positive,
// negative, and a third one for the arguments of function types and of
// parameters whose own third flag is set), keeping one visited set per
// polarity, so each node is walked at most once per polarity and cyclic
// types end. A group of recursive declarations reaches its variances by a
// fixpoint from (false, false, false) upwards: each round computes every
// member in the environment of the previous round's variances and combines
// the results by "or", so no flag is ever lost; the checks run once, at the
// end, for the members whose names do not begin with "#".
#include <unordered_map>
#include <vector>

#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/core/typedecl.h"

namespace Typedecl {

namespace {

using Types::type_declaration;
using Types::variance;

constexpr unsigned char pos_flag = 1, neg_flag = 2, third_flag = 4;

struct polarity_walk {
  Env::env env;
  node_marks marks;

  bool seen(type_expr* t, bool p, bool n, bool c) {
    unsigned char f = (p ? pos_flag : 0) | (n ? neg_flag : 0) | (c ? third_flag : 0);
    return f == 0 || !marks.add(t, f);
  }

  void walk(type_expr* t, bool p, bool n, bool c) {
    t = Btype::representative(t);
    if (seen(t, p, n, c)) return;
    const type_desc* d = t->desc;
    switch (d->tag()) {
      case desc_tag::Tarrow:
        walk(d->t1(), n, p, true);
        walk(d->t2(), p, n, c);
        return;
      case desc_tag::Ttuple:
        for (type_expr* a : d->args()) walk(a, p, n, c);
        return;
      case desc_tag::Tconstr: walk_constr(d, p, n, c); return;
      case desc_tag::Tobject:
      case desc_tag::Tsubst:
      case desc_tag::Tpoly: walk(d->t1(), p, n, c); return;
      case desc_tag::Tfield:
        walk(d->t1(), p, n, c);
        walk(d->t2(), p, n, c);
        return;
      case desc_tag::Tvariant: walk_row(d->row(), p, n, c); return;
      case desc_tag::Tkonst: walk(d->t1(), p, n, c); return;
      case desc_tag::Toverload:
        walk(d->over()->over_aunif, p, n, c);
        for (type_expr* k : d->over()->over_cases) walk(k, p, n, c);
        return;
      case desc_tag::Tpath: VIRLA_UNREACHABLE("Typedecl.collect_variance: a path type in a definition");
      case desc_tag::Tvar:
      case desc_tag::Tnil:
      case desc_tag::Tunivar:
      case desc_tag::Tlink: return;
    }
  }

  void walk_constr(const type_desc* d, bool p, bool n, bool c) {
    if (d->args().empty()) return;
    const type_declaration* decl = nullptr;
    try {
      decl = Env::find_type_by_path(d->path(), env);
    } catch (const Not_found&) {
    }
    for (std::size_t i = 0; i < d->args().size(); i++) {
      if (!decl || i >= decl->type_variance.size()) {
        walk(d->args()[i], true, true, true);
        continue;
      }
      const variance& v = decl->type_variance[i];
      walk(d->args()[i], (p && v.co) || (n && v.contra), (p && v.contra) || (n && v.co), c || v.inj);
    }
  }

  void walk_row(const row_desc* r, bool p, bool n, bool c) {
    const row_desc* row = Btype::row_representative(r);
    for (const auto& [l, f0] : row->row_fields) {
      const row_field* f = Btype::row_field_representative(f0);
      if (f->tag == row_field_tag::Rpresent && f->arg) walk(f->arg, p, n, c);
      if (f->tag == row_field_tag::Reither)
        for (type_expr* t : f->args) walk(t, p, n, c);
    }
    walk(row->row_more, p, n, c);
  }
};

std::pair<bool, bool> normalised(std::pair<bool, bool> r) {
  if (!r.first && !r.second) return {true, true};
  return r;
}

void fill_cells(std::vector<variance_cell>& cells, const type_list& vars) {
  cells.clear();
  for (type_expr* v : vars) cells.push_back(variance_cell{Btype::representative(v)});
}

// One set of cells serves every computation (see state): the common
// computation allocates nothing but its result.
variance_scratch& scratch() { return cells.variance; }

// Whether every parameter is a variable.
bool variable_parameters(const type_declaration* decl) {
  for (type_expr* p : decl->type_params)
    if (Btype::representative(p)->desc->tag() != desc_tag::Tvar) return false;
  return true;
}

// The requirement on parameter I: none given counts as both.
std::pair<bool, bool> required_at(const required_variance& req, std::size_t i) {
  return normalised(i < req.first.size() ? req.first[i] : std::pair<bool, bool>{false, false});
}

bool in(const type_list& l, type_expr* t) {
  for (type_expr* x : l)
    if (Btype::representative(x) == t) return true;
  return false;
}

// The free variables of the body that are not parameters.
type_list free_non_parameters(const type_declaration* decl) {
  type_expr* body = decl->type_manifest;
  if (decl->type_kind.tag == type_kind_tag::Type_variant) {
    type_list items;
    for (const auto& c : decl->type_kind.constructors) items.push_back(Btype::new_generic_type(Ttuple(c.second)));
    body = Btype::new_generic_type(Ttuple(items));
  } else if (decl->type_kind.tag == type_kind_tag::Type_record) {
    type_list items;
    for (const auto& l : decl->type_kind.labels) items.push_back(l.type);
    body = Btype::new_generic_type(Ttuple(items));
  }
  type_list r;
  if (!body) return r;
  for (type_expr* v : Ctype::free_type_variables(body)) {
    v = Btype::representative(v);
    if (!in(decl->type_params, v)) r.push_back(v);
  }
  return r;
}

bool is_private(const type_declaration* decl) {
  if (decl->type_kind.tag != type_kind_tag::Type_abstract)
    return decl->type_kind.priv == Asttypes::private_flag::Private;
  return !decl->type_manifest || Btype::has_constructor_row(decl->type_manifest);
}

[[noreturn]] void bad_variance(const Location::t& loc, int pos, std::pair<bool, bool> found,
                               std::pair<bool, bool> expected) {
  error e(error::Tag::Bad_variance);
  e.position = pos;
  e.found = found;
  e.expected = expected;
  throw Error(loc, std::move(e));
}

}  // namespace

namespace {

void set_cells(polarity_walk& w, std::vector<variance_cell>& cells) {
  for (variance_cell& cell : cells) {
    unsigned char f = w.marks.get(cell.var);
    if (f & pos_flag) cell.co = true;
    if (f & neg_flag) cell.cn = true;
    if (f & third_flag) cell.ct = true;
  }
}

}  // namespace

void collect_variance(Env::env env, std::vector<variance_cell>& cells, bool p, bool n, bool c,
                      type_expr* ty) {
  polarity_walk w{env, {}};
  w.walk(ty, p, n, c);
  set_cells(w, cells);
}

std::vector<variance> compute_declaration_variance(Env::env env, bool check, const type_declaration* decl,
                                                   const required_variance& req, bool closed) {
  // A closed declaration whose parameters are variables has no free
  // variable but them: the ones the group's check found nowhere else.
  bool no_frees = !check || (closed && variable_parameters(decl));
  // Without parameters there is nothing to compute, and nothing to check
  // unless there are free variables.
  if (no_frees && decl->type_params.empty()) return {};
  const Parsetree::src_loc& loc = req.second;
  std::size_t arity = decl->type_params.size();
  if (decl->type_kind.tag == type_kind_tag::Type_abstract && !decl->type_manifest) {
    std::vector<variance> r;
    r.reserve(arity);
    for (std::size_t i = 0; i < arity; i++) {
      auto [c, n] = required_at(req, i);
      r.push_back(variance{c, n, n});
    }
    return r;
  }
  variance_scratch& cells = scratch();
  std::vector<variance_cell>& params = cells.params;
  std::vector<variance_cell>& used = cells.used;
  std::vector<variance_cell>& allowed = cells.allowed;
  fill_cells(params, decl->type_params);
  type_list frees = no_frees ? type_list{} : free_non_parameters(decl);
  fill_cells(used, frees);
  fill_cells(allowed, frees);
  // A walk only records the polarities of the parameters and of the free
  // variables; without either (most declarations) it has nothing to record.
  bool nothing_to_record = params.empty() && used.empty();
  auto collect = [&](bool p, bool n, bool c, type_expr* t) {
    if (nothing_to_record) return;
    polarity_walk w{env, {}};
    w.walk(t, p, n, c);
    set_cells(w, params);
    set_cells(w, used);
  };
  if (decl->type_kind.tag == type_kind_tag::Type_abstract) collect(true, false, false, decl->type_manifest);
  for (const auto& cd : decl->type_kind.constructors)
    for (type_expr* a : cd.second) collect(true, false, false, a);
  for (const auto& l : decl->type_kind.labels) {
    bool m = l.mut == Asttypes::mutable_flag::Mutable;
    collect(true, m, m, l.type);
  }
  bool priv = is_private(decl);
  for (std::size_t i = 0; i < params.size(); i++) {
    type_expr* ty = params[i].var;
    auto [c, n] = required_at(req, i);
    if (ty->desc->tag() == desc_tag::Tvar && !priv) continue;
    params[i].co = c;
    params[i].cn = n;
    params[i].ct = n;
    collect_variance(env, allowed, c, n, n, ty);
  }
  for (std::size_t i = 0; i < used.size(); i++) {
    bool co1 = used[i].co, cn1 = used[i].cn, co2 = allowed[i].co, cn2 = allowed[i].cn;
    if (!((co1 && !co2) || (cn1 && !cn2))) continue;
    if (!co2 && !cn2) {
      error e(error::Tag::Unbound_type_var);
      e.t1 = used[i].var;
      e.decl = decl;
      throw Error(loc, std::move(e));
    }
    bad_variance(loc, 0, {co1, cn1}, {co2, cn2});
  }
  std::vector<variance> r;
  r.reserve(arity);
  for (std::size_t i = 0; i < params.size(); i++) {
    const variance_cell& cell = params[i];
    auto [c, n] = required_at(req, i);
    if ((cell.co && !c) || (cell.cn && !n)) bad_variance(loc, (int)i + 1, {cell.co, cell.cn}, {c, n});
    bool abstract = decl->type_kind.tag == type_kind_tag::Type_abstract;
    r.push_back(variance{cell.co, cell.cn, abstract ? cell.ct : cell.cn});
  }
  return r;
}

std::vector<variance> initial_variance(const std::pair<Ident::t*, const type_declaration*>& d) {
  return std::vector<variance>(d.second->type_params.size(), variance{false, false, false});
}

namespace {

using variances = std::vector<std::vector<variance>>;

// The variances a fixpoint starts from: no flag set.
variances initial_variances(const decl_list& decls) {
  variances v;
  v.reserve(decls.size());
  for (const auto& d : decls) v.push_back(initial_variance(d));
  return v;
}

// Whether a member has parameters or carries variances. Closed members
// with neither have no variances to reach and nothing to check: the
// fixpoint is their first round, which takes them as they are bound.
bool any_variances(const decl_list& decls) {
  for (const auto& d : decls)
    if (!d.second->type_params.empty() || !d.second->type_variance.empty()) return true;
  return false;
}

bool all_unset(const variances& v) {
  for (const auto& params : v)
    for (const variance& x : params)
      if (x.co || x.contra || x.inj) return false;
  return true;
}

// One round of the fixpoint: each member's variances in ENV, where the
// members carry the current ones, joined with the current ones.
variances next_round(Env::env env, const decl_list& decls, const std::vector<required_variance>& required,
                     const variances& current) {
  variances next;
  next.reserve(decls.size());
  for (std::size_t i = 0; i < decls.size(); i++) {
    std::vector<variance> v = compute_declaration_variance(env, false, decls[i].second, required[i]);
    for (std::size_t k = 0; k < v.size() && k < current[i].size(); k++) {
      v[k].co = v[k].co || current[i][k].co;
      v[k].contra = v[k].contra || current[i][k].contra;
      v[k].inj = v[k].inj || current[i][k].inj;
    }
    next.push_back(std::move(v));
  }
  return next;
}

// The checks of the members whose names do not begin with "#", once the
// variances are final.
bool checked_member(const std::pair<Ident::t*, const type_declaration*>& d) {
  const std::string& name = Ident::get_name(d.first);
  return name.empty() || name[0] != '#';
}

void check_final_variances(Env::env env, const decl_list& decls, const std::vector<required_variance>& required,
                           bool closed) {
  for (std::size_t i = 0; i < decls.size(); i++)
    if (checked_member(decls[i])) compute_declaration_variance(env, true, decls[i].second, required[i], closed);
}

// The only round of members that do not name each other, together with the
// final checks: the checking computation gives the variances the round
// gives, and STORE (position, variances) takes them member by member. When
// it fails, the round and the checks run again in their order, so that the
// error is the one they report (the round looks no member up, so the
// variances stored before do not change it).
template <class Store>
void round_with_checks(Env::env env, const decl_list& decls, const std::vector<required_variance>& required,
                       bool closed, Store&& store) {
  try {
    for (std::size_t i = 0; i < decls.size(); i++)
      store(i, compute_declaration_variance(env, checked_member(decls[i]), decls[i].second, required[i], closed));
  } catch (const Error&) {
    next_round(env, decls, required, initial_variances(decls));
    check_final_variances(env, decls, required, closed);
    throw;
  }
}

}  // namespace

namespace {

decl_list copies_with(const decl_list& decls, const variances& v) {
  decl_list copies;
  for (std::size_t i = 0; i < decls.size(); i++) {
    auto* d = Arena::make<type_declaration>(*decls[i].second);
    d->type_variance = v[i];
    copies.emplace_back(decls[i].first, d);
  }
  return copies;
}

// The last member is bound first.
Env::env bind_all(Env::env env, const decl_list& decls) {
  for (std::size_t i = decls.size(); i-- > 0;)
    env = Env::bind_type(decls[i].first, Path::Pident(decls[i].first), decls[i].second, env);
  return env;
}

// The identifiers that binding the declarations makes: one for each
// constructor and each label.
int identifiers_of_binding(const decl_list& decls) {
  int n = 0;
  for (const auto& [id, d] : decls)
    n += (int)(d->type_kind.constructors.size() + d->type_kind.labels.size());
  return n;
}

// Whether the members carry the variances V already: copies with V would
// be equal to them.
bool carry_variances(const decl_list& decls, const variances& v) {
  for (std::size_t i = 0; i < decls.size(); i++)
    if (decls[i].second->type_variance != v[i]) return false;
  return true;
}

// The environment a binding of the members gives, with the copies bound
// when they are not the members themselves.
struct members_binding {
  Env::env env;
  std::optional<decl_list> copies;
};

// BOUND with the members themselves, their binding's stamps drawn.
members_binding take_bound(const decl_list& decls, Env::env bound) {
  Ident::raise_stamp_counter(Ident::stamp_counter() + identifiers_of_binding(decls));
  return {bound, std::nullopt};
}

// ENV with the members with the variances V bound. Where BOUND holds the
// members themselves and they carry V, a binding of copies would make the
// same environment: BOUND is taken, and the stamps of the constructors and
// labels that binding would make are drawn all the same so that later
// identifiers (and the levels taken from the stamp counter) keep their
// numbers.
members_binding bind_with_variances(Env::env env, const decl_list& decls, const variances& v,
                                    std::optional<Env::env> bound) {
  if (bound && carry_variances(decls, v)) return take_bound(decls, *bound);
  decl_list copies = copies_with(decls, v);
  int before = Ident::stamp_counter();
  Env::env newenv = bind_all(env, copies);
  VIRLA_CHECK(Ident::stamp_counter() - before == identifiers_of_binding(decls),
              "Typedecl.bind_with_variances: a binding made other identifiers than its constructors and labels");
  return {newenv, std::move(copies)};
}

// The fixpoint of members that do not name each other: their variances do
// not depend on the members' own, so the first round is the last, and as it
// looks up no member it runs before any binding. The one binding made is
// that of the final round; the round before it, when there is one, would
// have made as many identifiers, and their stamps are drawn all the same.
members_binding independent_variances(Env::env env, const decl_list& decls,
                                      const std::vector<required_variance>& required, bool closed,
                                      std::optional<Env::env> bound) {
  variances final_;
  final_.reserve(decls.size());
  round_with_checks(env, decls, required, closed,
                    [&](std::size_t, std::vector<variance> v) { final_.push_back(std::move(v)); });
  if (!all_unset(final_)) Ident::raise_stamp_counter(Ident::stamp_counter() + identifiers_of_binding(decls));
  return bind_with_variances(env, decls, final_, bound);
}

members_binding fixpoint(Env::env env, const decl_list& decls, const std::vector<required_variance>& required,
                         bool members_named, bool closed, std::optional<Env::env> bound) {
  if (!members_named) return independent_variances(env, decls, required, closed, bound);
  if (closed && bound && !any_variances(decls)) return take_bound(decls, *bound);
  variances current = initial_variances(decls);
  for (;;) {
    members_binding b = bind_with_variances(env, decls, current, bound);
    const decl_list& members = b.copies ? *b.copies : decls;
    variances next = next_round(b.env, members, required, current);
    if (next != current) {
      current = std::move(next);
      continue;
    }
    check_final_variances(b.env, members, required, closed);
    return b;
  }
}

}  // namespace

Env::env variance_fixpoint(Env::env env, decl_list& decls, const std::vector<required_variance>& required,
                           bool members_named, bool closed, std::optional<Env::env> bound) {
  members_binding b = fixpoint(env, decls, required, members_named, closed, bound);
  if (b.copies) decls = std::move(*b.copies);
  return b.env;
}

void variance_fixpoint_in_place(Env::env env, const std::vector<type_declaration*>& decls, const decl_list& members,
                                const std::vector<required_variance>& required, bool members_named, bool closed) {
  if (!members_named) {
    round_with_checks(env, members, required, closed,
                      [&](std::size_t i, std::vector<variance> v) { decls[i]->type_variance = std::move(v); });
    return;
  }
  variances current = initial_variances(members);
  auto set_variances = [&] {
    for (std::size_t i = 0; i < decls.size(); i++) decls[i]->type_variance = current[i];
  };
  for (;;) {
    set_variances();
    variances next = next_round(env, members, required, current);
    if (next == current) break;
    current = std::move(next);
  }
  check_final_variances(env, members, required, closed);
}

std::vector<class_variance_result> compute_class_variance(Env::env env,
                                                          const std::vector<class_variance_item>& items) {
  decl_list decls;
  std::vector<required_variance> required;
  for (const auto& it : items) {
    decls.emplace_back(it.obj_id, it.obj_abbr);
    required.push_back(it.req);
  }
  variance_fixpoint(env, decls, required, true, false);
  std::vector<class_variance_result> r;
  for (std::size_t i = 0; i < items.size(); i++) {
    const type_declaration* obj = decls[i].second;
    auto* cl_abbr = Arena::make<type_declaration>(*items[i].cl_abbr);
    cl_abbr->type_variance = obj->type_variance;
    std::vector<std::pair<bool, bool>> pairs;
    for (const variance& v : obj->type_variance) pairs.emplace_back(v.co, v.contra);
    auto* cls = Arena::make<class_declaration>(*items[i].clty);
    cls->cty_variance = pairs;
    auto* clty = Arena::make<cltype_declaration>(*items[i].cltydef);
    clty->clty_variance = pairs;
    r.push_back({obj, cl_abbr, cls, clty});
  }
  return r;
}

}  // namespace Typedecl
