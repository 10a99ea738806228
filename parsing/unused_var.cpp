// The unused-variable pass.
//
// Every variable in scope is an entry of one stack, in binding order, with
// its use flag and the index of the entry its name shadows; a flat table
// maps each name to its newest entry. Names are interned, one kept string
// per text, so the table is keyed by the kept string's address. A name
// leaves the table when its last binding leaves scope: the table holds the
// names in scope only, a few dozen, and stays small enough to be read from
// the nearest cache by every identifier of the unit, although a unit binds
// tens of thousands of distinct names (its top-level recursive functions).
//
// A scope gathers the variables of its patterns on top of the stack as one
// group: the plain variables, then the alias names, each in source order
// (the reference order is newest first, so the group is walked backwards).
// It links the group's names, its body is checked, then the variables are
// checked and unlinked, and the group is popped. Scopes nest, so a name's
// newest entry is always in the innermost group that binds it, and every
// chain is empty again when the walk ends.
#include "parsing/unused_var.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "utils/format.h"
#include "utils/warnings.h"

namespace Unused_var {

namespace {

using namespace Parsetree;
using WK = Warnings::t::kind;

// The identity of an interned name: the address of its kept string.
using name_key = name_table::key;

name_key key_of(const Asttypes::interned& n) { return &n.str(); }

constexpr int no_entry = name_table::no_entry;

struct var {
  name_key name;
  src_loc loc;
  int shadowed;  // the entry of the same name bound before it, or no_entry
  bool used;
};

// A scope's variables: entries [begin, aliases) are the plain variables,
// [aliases, end) the alias names.
struct group {
  int begin, aliases, end;
};

// Where the groups and the variables of one group of let-bindings start.
struct let_scope {
  std::size_t first_group;
  int first_var;
};

bool silent(name_key v) { return !v->empty() && (*v)[0] == '_'; }

class checker {
 public:
  explicit checker(Format::formatter& ppf) : ppf_(ppf) {}

  void walk_structure(const Parsetree::structure& str) {
    for (const structure_item* it : str) walk_item(*it);
  }

 private:
  Format::formatter& ppf_;
  name_table table_;
  std::vector<var> stack_;
  std::vector<var> aliases_;  // the alias names of the pattern being gathered
  std::vector<group> groups_;  // the groups of the let-bindings in scope

  void link(int i) {
    int& top = table_[stack_[i].name];
    stack_[i].shadowed = top;
    top = i;
  }
  // Unlinks the newest entry of NAME, which a scope being left bound.
  void unlink(name_key name) {
    table_.pop(name, [this](int top) { return stack_[top].shadowed; });
  }
  // The plain variables are linked first, newest first, then the alias
  // names: a name bound both ways in one pattern is used through its alias.
  void add_all(const group& g) {
    for (int i = g.aliases; i-- > g.begin;) link(i);
    for (int i = g.end; i-- > g.aliases;) link(i);
  }
  void remove_all(const group& g) {
    for (int i = g.end; i-- > g.begin;) unlink(stack_[i].name);
  }
  void pop_to(int first_var) { stack_.resize(first_var); }

  void use(name_key name) {
    int top = table_.top(name);
    if (top != no_entry) stack_[top].used = true;
  }

  void warn(const src_loc& loc, WK k, name_key name) {
    Location::print_warning(loc, ppf_, Warnings::t(k, *name));
  }

  static bool unused_var_active() { return Warnings::is_active(Warnings::t(WK::Unused_var, "")); }

  // Scopes of cases, class self patterns and for-loop indices.
  void check_rm_vars(const group& g) {
    for (int i = g.aliases; i-- > g.begin;) {
      const var& v = stack_[i];
      if (!v.used && !silent(v.name)) warn(v.loc, WK::Unused_var_strict, v.name);
      unlink(v.name);
    }
    for (int i = g.end; i-- > g.aliases;) {
      const var& v = stack_[i];
      if (!v.used && !silent(v.name))
        warn(v.loc, unused_var_active() ? WK::Unused_var : WK::Unused_var_strict, v.name);
      unlink(v.name);
    }
  }

  // The variables of a group of let-bindings, one group per binding.
  void check_rm_let(const let_scope& scope) {
    for (std::size_t k = scope.first_group; k < groups_.size(); ++k) {
      const group& g = groups_[k];
      bool all_unused = true;
      for (int i = g.end; i-- > g.begin;) {
        const var& v = stack_[i];
        all_unused = all_unused && (!v.used || silent(v.name));
        unlink(v.name);
      }
      for (int i = g.aliases; i-- > g.begin;)
        if (!silent(stack_[i].name) && !stack_[i].used)
          warn(stack_[i].loc, all_unused ? WK::Unused_var : WK::Unused_var_strict, stack_[i].name);
      for (int i = g.end; i-- > g.aliases;)
        if (!silent(stack_[i].name) && !stack_[i].used) warn(stack_[i].loc, WK::Unused_var, stack_[i].name);
    }
  }

  // ---- Gathering ----------------------------------------------------------

  void get_vars(const Parsetree::pattern* p) {
    using T = pattern_desc::Tag;
    const pattern_desc* d = p->ppat_desc;
    switch (d->tag) {
      case T::Ppat_any:
      case T::Ppat_constant:
      case T::Ppat_type:
        return;
      case T::Ppat_var:
        stack_.push_back({key_of(as<Ppat_var>(d).name), p->ppat_loc, no_entry, false});
        return;
      case T::Ppat_alias:
        aliases_.push_back({key_of(as<Ppat_alias>(d).name), p->ppat_loc, no_entry, false});
        get_vars(as<Ppat_alias>(d).pat);
        return;
      case T::Ppat_tuple:
        for (const Parsetree::pattern* q : as<Ppat_tuple>(d).pats) get_vars(q);
        return;
      case T::Ppat_array:
        for (const Parsetree::pattern* q : as<Ppat_array>(d).pats) get_vars(q);
        return;
      case T::Ppat_record:
        for (const pat_field& f : as<Ppat_record>(d).fields) get_vars(f.pat);
        return;
      case T::Ppat_construct:
        if (const Parsetree::pattern* a = as<Ppat_construct>(d).arg) get_vars(a);
        return;
      case T::Ppat_variant:
        if (const Parsetree::pattern* a = as<Ppat_variant>(d).arg) get_vars(a);
        return;
      case T::Ppat_or:
        get_vars(as<Ppat_or>(d).left);
        return;
      case T::Ppat_constraint:
        get_vars(as<Ppat_constraint>(d).pat);
        return;
      case T::Ppat_rtype:
        Location::prerr_warning(Location::none,
                                Warnings::t(WK::Wendle_related, "rtype is not yet supported in Unused_var.get_vars"));
        return;
    }
  }

  // Pushes the variables of P as a new group on top of the stack.
  group vars_of(const Parsetree::pattern* p) {
    group g;
    g.begin = static_cast<int>(stack_.size());
    get_vars(p);
    g.aliases = static_cast<int>(stack_.size());
    // Most patterns have no alias.
    if (!aliases_.empty()) {
      stack_.insert(stack_.end(), aliases_.begin(), aliases_.end());
      aliases_.clear();
    }
    g.end = static_cast<int>(stack_.size());
    return g;
  }

  // One variable, used or not, as its own group.
  group single_var(name_key name, const src_loc& loc, bool used) {
    int at = static_cast<int>(stack_.size());
    stack_.push_back({name, loc, no_entry, used});
    return {at, at + 1, at + 1};
  }

  // ---- Let-bindings -------------------------------------------------------

  // body: nullptr-checking callback run inside the scope; has_body false for
  // structure-level and class-level bindings.
  template <class Body>
  void bindings(Asttypes::rec_flag rec, const Parsetree::list<binding>& bs, bool has_body, Body&& body) {
    if (rec != Asttypes::rec_flag::Recursive) {
      for (const binding& b : bs) walk_exp(b.exp);
      if (!has_body) return;
    }
    let_scope scope = gather(bs);
    for (std::size_t i = scope.first_group; i < groups_.size(); ++i) add_all(groups_[i]);
    if (rec == Asttypes::rec_flag::Recursive)
      for (const binding& b : bs) walk_exp(b.exp);
    if (has_body) {
      body();
      check_rm_let(scope);
    } else {
      for (std::size_t i = scope.first_group; i < groups_.size(); ++i) remove_all(groups_[i]);
    }
    groups_.resize(scope.first_group);
    pop_to(scope.first_var);
  }

  // Pushes the groups of the patterns of BS, in order, one above the other.
  let_scope gather(const Parsetree::list<binding>& bs) {
    let_scope scope{groups_.size(), static_cast<int>(stack_.size())};
    for (const binding& b : bs) groups_.push_back(vars_of(b.pat));
    return scope;
  }

  void match_case(const binding& c) {
    group g = vars_of(c.pat);
    add_all(g);
    walk_exp(c.exp);
    check_rm_vars(g);
    pop_to(g.begin);
  }

  // ---- Structures and modules ---------------------------------------------

  void walk_item(const Parsetree::structure_item& it) {
    using T = structure_item_desc::Tag;
    const structure_item_desc* d = it.pstr_desc;
    switch (d->tag) {
      case T::Pstr_eval:
        walk_exp(as<Pstr_eval>(d).exp);
        return;
      case T::Pstr_value:
        bindings(as<Pstr_value>(d).rec, as<Pstr_value>(d).bindings, false, [] {});
        return;
      case T::Pstr_module:
        walk_mod(as<Pstr_module>(d).mod);
        return;
      case T::Pstr_recmodule:
        for (const rec_module_binding& b : as<Pstr_recmodule>(d).bindings) walk_mod(b.mod);
        return;
      case T::Pstr_class:
        for (const class_declaration* c : as<Pstr_class>(d).decls) walk_class(c->pci_expr);
        return;
      case T::Pstr_genprimitive:
        Format::err_formatter().print_flush();
        std::fputs("Unused_var.structure_item\n", stderr);
        std::fflush(stderr);
        return;
      default:
        return;
    }
  }

  void walk_mod(const Parsetree::module_expr* m) {
    using T = module_expr_desc::Tag;
    const module_expr_desc* d = m->pmod_desc;
    switch (d->tag) {
      case T::Pmod_ident:
        return;
      case T::Pmod_structure:
        walk_structure(as<Pmod_structure>(d).str);
        return;
      case T::Pmod_functor:
        walk_mod(as<Pmod_functor>(d).body);
        return;
      case T::Pmod_apply:
        walk_mod(as<Pmod_apply>(d).fn);
        walk_mod(as<Pmod_apply>(d).arg);
        return;
      case T::Pmod_constraint:
        walk_mod(as<Pmod_constraint>(d).mod);
        return;
    }
  }

  // ---- Expressions --------------------------------------------------------

  void walk_exp(const Parsetree::expression* e) {
    using T = expression_desc::Tag;
    const expression_desc* d = e->pexp_desc;
    switch (d->tag) {
      case T::Pexp_ident: {
        Lid lid = as<Pexp_ident>(d).lid;
        if (lid->tag == Longident::t::Tag::Lident) use(key_of(lid->name));
        return;
      }
      case T::Pexp_let: {
        const auto& l = as<Pexp_let>(d);
        bindings(l.rec, l.bindings, true, [&] { walk_exp(l.body); });
        return;
      }
      case T::Pexp_function: {
        const auto& f = as<Pexp_function>(d);
        if (f.default_val) walk_exp(f.default_val);
        for (const binding& c : f.cases) match_case(c);
        return;
      }
      case T::Pexp_match:
        walk_exp(as<Pexp_match>(d).exp);
        for (const binding& c : as<Pexp_match>(d).cases) match_case(c);
        return;
      case T::Pexp_try:
        walk_exp(as<Pexp_try>(d).exp);
        for (const binding& c : as<Pexp_try>(d).cases) match_case(c);
        return;
      case T::Pexp_apply:
        walk_exp(as<Pexp_apply>(d).fn);
        for (const label_arg& a : as<Pexp_apply>(d).args) walk_exp(a.exp);
        return;
      case T::Pexp_tuple:
        for (const Parsetree::expression* x : as<Pexp_tuple>(d).exps) walk_exp(x);
        return;
      case T::Pexp_array:
        for (const Parsetree::expression* x : as<Pexp_array>(d).exps) walk_exp(x);
        return;
      case T::Pexp_construct:
        if (as<Pexp_construct>(d).arg) walk_exp(as<Pexp_construct>(d).arg);
        return;
      case T::Pexp_variant:
        if (as<Pexp_variant>(d).arg) walk_exp(as<Pexp_variant>(d).arg);
        return;
      case T::Pexp_record:
        for (const exp_field& f : as<Pexp_record>(d).fields) walk_exp(f.exp);
        if (as<Pexp_record>(d).with) walk_exp(as<Pexp_record>(d).with);
        return;
      case T::Pexp_field: walk_exp(as<Pexp_field>(d).exp); return;
      case T::Pexp_constraint: walk_exp(as<Pexp_constraint>(d).exp); return;
      case T::Pexp_send: walk_exp(as<Pexp_send>(d).exp); return;
      case T::Pexp_assert: walk_exp(as<Pexp_assert>(d).exp); return;
      case T::Pexp_assertexception: walk_exp(as<Pexp_assertexception>(d).exp); return;
      case T::Pexp_lazy: walk_exp(as<Pexp_lazy>(d).exp); return;
      case T::Pexp_poly: walk_exp(as<Pexp_poly>(d).exp); return;
      case T::Pexp_setinstvar: walk_exp(as<Pexp_setinstvar>(d).val); return;
      case T::Pexp_setfield:
        walk_exp(as<Pexp_setfield>(d).exp);
        walk_exp(as<Pexp_setfield>(d).val);
        return;
      case T::Pexp_ifthenelse: {
        const auto& i = as<Pexp_ifthenelse>(d);
        walk_exp(i.cond);
        walk_exp(i.then_);
        if (i.else_) walk_exp(i.else_);
        return;
      }
      case T::Pexp_sequence:
        walk_exp(as<Pexp_sequence>(d).first);
        walk_exp(as<Pexp_sequence>(d).second);
        return;
      case T::Pexp_while:
        walk_exp(as<Pexp_while>(d).cond);
        walk_exp(as<Pexp_while>(d).body);
        return;
      case T::Pexp_when:
        walk_exp(as<Pexp_when>(d).guard);
        walk_exp(as<Pexp_when>(d).body);
        return;
      case T::Pexp_for: {
        const auto& f = as<Pexp_for>(d);
        walk_exp(f.from);
        walk_exp(f.to);
        group g = single_var(key_of(f.var), e->pexp_loc, true);
        add_all(g);
        walk_exp(f.body);
        check_rm_vars(g);
        pop_to(g.begin);
        return;
      }
      case T::Pexp_override:
        for (const override_field& f : as<Pexp_override>(d).fields) walk_exp(f.exp);
        return;
      case T::Pexp_letmodule:
        walk_mod(as<Pexp_letmodule>(d).mod);
        walk_exp(as<Pexp_letmodule>(d).body);
        return;
      case T::Pexp_object:
        walk_cstr(as<Pexp_object>(d).str);
        return;
      case T::Pexp_rtype:
        walk_type(as<Pexp_rtype>(d).ty);
        return;
      case T::Pexp_generic:
        Location::prerr_warning(e->pexp_loc, Warnings::t(WK::Wendle_related, "Unused_var.expression: not yet implemented"));
        return;
      case T::Pexp_constant:
      case T::Pexp_new:
      case T::Pexp_typedecl:
      case T::Pexp_regexp:
      case T::Pexp_assertfalse:
        return;
    }
  }

  // ---- Type expressions (under run-time type expressions) ------------------

  void walk_type(const Parsetree::core_type* t) {
    if (!t) return;
    using T = core_type_desc::Tag;
    const core_type_desc* d = t->ptyp_desc;
    switch (d->tag) {
      case T::Ptyp_any:
      case T::Ptyp_var:
        return;
      case T::Ptyp_arrow:
        walk_type(as<Ptyp_arrow>(d).arg);
        walk_type(as<Ptyp_arrow>(d).res);
        return;
      case T::Ptyp_tuple:
        for (const Parsetree::core_type* x : as<Ptyp_tuple>(d).tys) walk_type(x);
        return;
      case T::Ptyp_overload:
        for (const Parsetree::core_type* x : as<Ptyp_overload>(d).tys) walk_type(x);
        return;
      case T::Ptyp_constr:
        for (const Parsetree::core_type* x : as<Ptyp_constr>(d).args) walk_type(x);
        return;
      case T::Ptyp_class:
        for (const Parsetree::core_type* x : as<Ptyp_class>(d).args) walk_type(x);
        return;
      case T::Ptyp_object:
        for (const core_field_type* f : as<Ptyp_object>(d).fields)
          if (f->pfield_desc.tag == core_field_desc::Tag::Pfield) walk_type(f->pfield_desc.ty);
        return;
      case T::Ptyp_alias:
        walk_type(as<Ptyp_alias>(d).ty);
        return;
      case T::Ptyp_variant:
        for (const row_field& r : as<Ptyp_variant>(d).rows) {
          if (r.tag == row_field::Tag::Rtag)
            for (const Parsetree::core_type* x : r.args) walk_type(x);
          else
            walk_type(r.inherit);
        }
        return;
      case T::Ptyp_poly:
        walk_type(as<Ptyp_poly>(d).ty);
        return;
      case T::Ptyp_konst:
        for (const konst_elem& k : as<Ptyp_konst>(d).konst) {
          walk_type(k.ty);
          walk_type(k.bound);
        }
        walk_type(as<Ptyp_konst>(d).ty);
        return;
      case T::Ptyp_lident: {
        Lid lid = as<Ptyp_lident>(d).lid;
        if (lid->tag == Longident::t::Tag::Lident) use(key_of(lid->name));
        return;
      }
    }
  }

  // ---- Classes ------------------------------------------------------------

  void walk_class(const Parsetree::class_expr* c) {
    using T = class_expr_desc::Tag;
    const class_expr_desc* d = c->pcl_desc;
    switch (d->tag) {
      case T::Pcl_constr:
        return;
      case T::Pcl_structure:
        walk_cstr(as<Pcl_structure>(d).str);
        return;
      case T::Pcl_fun:
        walk_class(as<Pcl_fun>(d).body);
        return;
      case T::Pcl_apply:
        walk_class(as<Pcl_apply>(d).fn);
        for (const label_arg& a : as<Pcl_apply>(d).args) walk_exp(a.exp);
        return;
      case T::Pcl_let: {
        const auto& l = as<Pcl_let>(d);
        bindings(l.rec, l.bindings, true, [&] { walk_class(l.body); });
        return;
      }
      case T::Pcl_constraint:
        walk_class(as<Pcl_constraint>(d).expr);
        return;
    }
  }

  void walk_cstr(const Parsetree::class_structure& cs) {
    group g = vars_of(cs.self);
    add_all(g);
    for (const class_field* f : cs.fields) walk_field(*f);
    check_rm_vars(g);
    pop_to(g.begin);
  }

  void walk_field(const Parsetree::class_field& f) {
    using T = Parsetree::class_field::Tag;
    switch (f.tag) {
      case T::Pcf_inher:
        walk_class(f.inher);
        return;
      case T::Pcf_val:
      case T::Pcf_meth:
      case T::Pcf_init:
        walk_exp(f.exp);
        return;
      case T::Pcf_let:
        bindings(f.rec, f.bindings, false, [] {});
        return;
      default:
        return;
    }
  }
};

}  // namespace

const Parsetree::structure& warn_unused_in_structure(Format::formatter& ppf, const Parsetree::structure& str) {
  if (Warnings::is_active(Warnings::t(WK::Unused_var, "")) || Warnings::is_active(Warnings::t(WK::Unused_var_strict, ""))) {
    checker c(ppf);
    c.walk_structure(str);
  }
  return str;
}

}  // namespace Unused_var
