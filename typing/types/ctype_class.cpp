// Class type matching: whether a class type (or a class declaration with its
// parameters) provided by one side can stand where another is expected, and
// every reason why not.
//
// Both entry points first compare the self types' methods, the instance
// variables and the concrete-method sets, collecting each discrepancy; only
// when there is none do they walk both class types in step, which stops at
// the first type that does not match (the internal class_failure, carrying
// its list, is caught at the entry point). The instance version instantiates
// the subject below the generic level, so its variables are fixed, and the
// pattern at the generic level, so its variables may be bound; the
// declaration version compares as they are, with one renaming shared by every
// equality test of the match.
//
// The stages put their failures in front of the list built so far; here the
// list is built backwards in `acc` (the last entry is the head) and reversed
// once at the end.
#include <algorithm>
#include <stdexcept>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/subst.h"

namespace Ctype {

namespace {

using tag = class_match_failure_tag;

// The second Ctype.Failure: a structural check's failure list.
struct class_failure {
  class_match_failures list;
};

class_match_failure named(tag t, const std::string& name) {
  class_match_failure f{t};
  f.name = name;
  return f;
}
class_match_failure traced(tag t, trace tr, const std::string& name = {}) {
  class_match_failure f{t};
  f.tr = std::move(tr);
  f.name = name;
  return f;
}
class_match_failure class_mismatch(const class_type* c1, const class_type* c2) {
  class_match_failure f{tag::CM_Class_type_mismatch};
  f.c1 = c1;
  f.c2 = c2;
  return f;
}
class_match_failure hide_virtual(const char* kind, const std::string& name) {
  class_match_failure f{tag::CM_Hide_virtual};
  f.kind = kind;
  f.name = name;
  return f;
}

[[noreturn]] void fail(class_match_failures l) { throw class_failure{std::move(l)}; }

struct level_guard {
  int saved;
  level_guard() : saved(current_level) {}
  ~level_guard() { current_level = saved; }
};

struct self_association {
  const class_signature* s1;
  const class_signature* s2;
  std::vector<field_pair> common;
  field_list only1, only2;
  type_expr* rest1;
  type_expr* rest2;
};

self_association associate_self_types(pair_set& pairs, const class_type* pattern,
                                      const class_type* subject) {
  self_association a;
  a.s1 = class_type_signature(pattern);
  a.s2 = class_type_signature(subject);
  type_expr* t1 = Btype::representative(a.s1->cty_self);
  type_expr* t2 = Btype::representative(a.s2->cty_self);
  pairs.add({t1, t2}, unit_value{});
  auto [fields1, rest1] = sorted_object_fields(fields_of_object(t1));
  auto [fields2, rest2] = sorted_object_fields(fields_of_object(t2));
  a.rest1 = rest1;
  a.rest2 = rest2;
  std::tie(a.common, a.only1, a.only2) = associate_fields(fields1, fields2);
  return a;
}

// Stage a: methods of the pattern the subject lacks (last to first). With
// HIDE, an undecided kind becomes absent and only the virtuality counts.
void hidden_methods(const self_association& a, bool hide, class_match_failures& acc) {
  for (auto it = a.only1.rbegin(); it != a.only1.rend(); ++it) {
    const field_kind* k = Btype::field_kind_representative(it->kind);
    if (k->tag != field_kind_tag::Fvar)
      acc.push_back(named(tag::CM_Hide_public, it->label));
    else if (hide)
      Btype::set_field_kind(k->cell, Fabsent());
    if (!a.s1->cty_concr.count(it->label)) acc.push_back(hide_virtual("method", it->label));
  }
}

// Stage b: the subject's methods the pattern lacks, in name order in front.
void missing_methods(const self_association& a, class_match_failures& acc) {
  for (auto it = a.only2.rbegin(); it != a.only2.rend(); ++it)
    acc.push_back(named(tag::CM_Missing_method, it->label));
}

// Stages e to g: instance variables and concrete methods.
void variables_and_concrete_methods(const self_association& a, class_match_failures& acc) {
  for (const auto& [name, v] : a.s2->cty_vars) {
    auto p = a.s1->cty_vars.find(name);
    if (p == a.s1->cty_vars.end()) {
      acc.push_back(named(tag::CM_Missing_value, name));
      continue;
    }
    const auto& [mut, virt, ty] = v;
    const auto& [mut1, virt1, ty1] = p->second;
    if (mut == Asttypes::mutable_flag::Mutable && mut1 != Asttypes::mutable_flag::Mutable)
      acc.push_back(named(tag::CM_Non_mutable_value, name));
    else if (virt == Asttypes::virtual_flag::Concrete && virt1 != Asttypes::virtual_flag::Concrete)
      acc.push_back(named(tag::CM_Non_concrete_value, name));
  }
  for (const auto& [name, v] : a.s1->cty_vars)
    if (std::get<1>(v) == Asttypes::virtual_flag::Virtual && !a.s2->cty_vars.count(name))
      acc.push_back(hide_virtual("instance variable", name));
  std::vector<std::string> concrete_only;
  for (const std::string& m : a.s2->cty_concr)
    if (!a.s1->cty_concr.count(m)) concrete_only.push_back(m);
  for (auto it = concrete_only.rbegin(); it != concrete_only.rend(); ++it) {
    bool missing = std::any_of(a.only2.begin(), a.only2.end(),
                               [&](const field& f) { return f.label == *it; });
    if (!missing) acc.push_back(named(tag::CM_Virtual_method, *it));
  }
}

const std::tuple<Asttypes::mutable_flag, Asttypes::virtual_flag, type_expr*>& pattern_variable(
    const class_signature* s1, const std::string& name) {
  auto it = s1->cty_vars.find(name);
  if (it == s1->cty_vars.end()) throw std::logic_error("typing/ctype: class variable sets differ");
  return it->second;
}

// The structural checks, parameterised by the type test (pattern first).
struct structural_check {
  Env::env env;
  std::function<void(type_expr*, type_expr*)> test;
  bool equality;  // the equality version's differences

  void run(bool with_trace, const class_type* p, const class_type* s);
  void shapes(bool with_trace, const class_type* p, const class_type* s);
  void guarded(tag t, type_expr* a, type_expr* b, const std::string& name = {}) {
    try {
      test(a, b);
    } catch (const Unify& u) {
      fail({traced(t, expand_trace(env, u.tr), name)});
    }
  }
};

void structural_check::shapes(bool with_trace, const class_type* p, const class_type* s) {
  using ct = class_type_tag;
  if (equality && p->tag == ct::Tcty_constr && s->tag == ct::Tcty_constr)
    return run(true, p->body, s->body);
  if (p->tag == ct::Tcty_constr) return run(true, p->body, s);
  if (s->tag == ct::Tcty_constr) return run(true, p, s->body);
  if (p->tag == ct::Tcty_fun && s->tag == ct::Tcty_fun && p->lbl == s->lbl) {
    guarded(tag::CM_Parameter_mismatch, p->arg, s->arg);
    return run(false, p->body, s->body);
  }
  if (p->tag == ct::Tcty_signature && s->tag == ct::Tcty_signature) {
    const class_signature* s1 = p->sign;
    const class_signature* s2 = s->sign;
    auto [fields1, rest1] = sorted_object_fields(fields_of_object(s1->cty_self));
    auto [fields2, rest2] = sorted_object_fields(fields_of_object(s2->cty_self));
    auto [common, only1, only2] = associate_fields(fields1, fields2);
    for (const field_pair& f : common) guarded(tag::CM_Meth_type_mismatch, f.t1, f.t2, f.label);
    for (const auto& [name, v] : s2->cty_vars) {
      type_expr* ty1 = std::get<2>(pattern_variable(s1, name));
      type_expr* ty2 = std::get<2>(v);
      if (equality)
        guarded(tag::CM_Val_type_mismatch, ty2, ty1, name);
      else
        guarded(tag::CM_Val_type_mismatch, ty1, ty2, name);
    }
    return;
  }
  if (equality && !with_trace) fail({class_mismatch(p, s)});
  fail({});
}

void structural_check::run(bool with_trace, const class_type* p, const class_type* s) {
  try {
    shapes(with_trace, p, s);
  } catch (class_failure& f) {
    if (with_trace) f.list.insert(f.list.begin(), class_mismatch(p, s));
    throw;
  }
}

class_match_failures finish(class_match_failures acc) {
  std::reverse(acc.begin(), acc.end());
  return acc;
}

}  // namespace

class_match_failures class_type_mismatches(Env::env env, const class_type* pattern,
                                           const class_type* subject) {
  pair_set pairs = new_pair_set(53);
  level_guard guard;
  current_level = Btype::generalised_level - 1;
  const class_type* subject_inst = instantiate_class_type({}, subject).second;
  const class_type* subject_copy = Subst::apply_to_class_type(Subst::identity, subject_inst);
  current_level = Btype::generalised_level;
  const class_type* pattern_inst = instantiate_class_type({}, pattern).second;

  self_association a = associate_self_types(pairs, pattern_inst, subject_copy);
  class_match_failures acc;
  hidden_methods(a, true, acc);
  missing_methods(a, acc);
  moregen_types_fresh(true, pairs, env, a.rest1, a.rest2);
  for (auto it = a.common.rbegin(); it != a.common.rend(); ++it) {
    try {
      moregen_field_kinds(it->k1, it->k2);
    } catch (const Unify&) {
      acc.push_back(named(tag::CM_Public_method, it->label));
    }
  }
  variables_and_concrete_methods(a, acc);
  if (!acc.empty()) {
    acc.push_back(class_mismatch(pattern_inst, subject_copy));
    return finish(std::move(acc));
  }
  structural_check check{env,
                         [&](type_expr* t1, type_expr* t2) {
                           moregen_types_fresh(true, pairs, env, t1, t2);
                         },
                         false};
  try {
    check.run(true, pattern_inst, subject_copy);
    return {};
  } catch (class_failure& f) {
    return std::move(f.list);
  }
}

class_match_failures class_declaration_mismatches(Env::env env, const type_list& pattern_params,
                                                  const class_type* pattern_type,
                                                  const type_list& subject_params,
                                                  const class_type* subject_type) {
  pair_set pairs = new_pair_set(53);
  renaming ren;
  self_association a = associate_self_types(pairs, pattern_type, subject_type);
  class_match_failures acc;
  hidden_methods(a, false, acc);
  missing_methods(a, acc);
  equal_types_fresh(true, pairs, ren, env, a.rest1, a.rest2);
  for (auto it = a.common.rbegin(); it != a.common.rend(); ++it) {
    const field_kind* k1 = Btype::field_kind_representative(it->k1);
    const field_kind* k2 = Btype::field_kind_representative(it->k2);
    if (k1->tag == field_kind_tag::Fabsent || k2->tag == field_kind_tag::Fabsent)
      throw Assert_failure("typing/ctype", 0, 0);  // an absent method kind
    if (k1->tag == k2->tag) continue;
    acc.push_back(named(k1->tag == field_kind_tag::Fvar ? tag::CM_Private_method
                                                          : tag::CM_Public_method,
                        it->label));
  }
  variables_and_concrete_methods(a, acc);
  if (!acc.empty()) return finish(std::move(acc));

  auto equal = [&](type_expr* t1, type_expr* t2) {
    equal_types_fresh(true, pairs, ren, env, t1, t2);
  };
  try {
    if (pattern_params.size() != subject_params.size()) {
      class_match_failure f{tag::CM_Parameter_arity_mismatch};
      f.n1 = static_cast<int>(pattern_params.size());
      f.n2 = static_cast<int>(subject_params.size());
      fail({f});
    }
    structural_check check{env, equal, true};
    for (std::size_t i = 0; i < pattern_params.size(); ++i)
      check.guarded(tag::CM_Type_parameter_mismatch, pattern_params[i], subject_params[i]);
    check.run(false, pattern_type, subject_type);
    return {};
  } catch (class_failure& f) {
    return std::move(f.list);
  }
}

}  // namespace Ctype
