// The conversion walks a type graph once per entry call, keeping the value
// built for each node (so shared nodes, type variables above all, give
// shared values) and the placeholder declarations it made. A node's record
// is made and remembered before its description is converted, so a cyclic
// graph gives a cyclic value instead of an endless walk.
#include "typing/core/typertype.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "utils/clflags.h"
#include "utils/misc.h"
#include "typing/print/printtyp.h"
#include "utils/warnings.h"

namespace Typertype {

using Marshal::value;
using Types::desc_tag;
using Types::type_expr;

// Only the missing-declaration message reads e.name; the others are fixed text.
void print_error(Format::formatter& ppf, const error& e) {
  switch (e.tag) {
    case error_tag::Unsupported:
      Format::fprintf(ppf, "This type construction is not yet supported in run time types");
      return;
    case error_tag::Cannot_have_full_path:
      Format::fprintf(ppf, "This expression is not permitted inside run time type pattern");
      return;
    case error_tag::Multiply_bound_type_variable:
      Format::fprintf(ppf, "This type variable is bound several times in this matching");
      return;
    case error_tag::Missing_runtime_declaration:
      Format::fprintf(ppf,
                      "The run-time type declaration %s is not found@ "
                      "(the library's run-time types are not in the load path)",
                      e.name.c_str());
      return;
  }
}

// Converts the prefix before the block that holds it: M.t gives Pdot(Pident(("M", stamp)), "t",
// pos). Every call builds new blocks, so converting a path twice gives two equal but separate
// values.
value runtime_path(Marshal::heap& heap, const Path::t* p) {
  switch (p->kind) {
    case Path::Kind::Pident: {
      // Name and stamp form a pair of their own, which is the single field of the Pident block.
      value id = heap.block(0, {heap.string(p->ident->name), Marshal::of_int(p->ident->stamp)});
      return heap.block(layout::Pident, {id});
    }
    case Path::Kind::Pdot:
      return heap.block(layout::Pdot, {runtime_path(heap, p->prefix), heap.string(p->name), Marshal::of_int(p->pos)});
    case Path::Kind::Papply:
      return heap.block(layout::Papply, {runtime_path(heap, p->prefix), runtime_path(heap, p->arg)});
  }
  throw Assert_failure("typing/typertype", 0, 0);
}

namespace {

// A list value of the elements, in order.
value list_of(Marshal::heap& heap, const std::vector<value>& elements) {
  // The immediate 0 is the empty list and a cell is a tag-0 block of head and tail. Going from the
  // last element means that each cell's tail exists before the cell: {a, b} makes (b, 0), then (a,
  // (b, 0)).
  value l = Marshal::of_int(0);
  for (size_t i = elements.size(); i-- > 0;) l = heap.block(0, {elements[i], l});
  return l;
}

// The same immediate as the empty list. It also serves as the filler result once a conversion has
// failed, so a caller must test `failed` before it reads anything into it.
value none() { return Marshal::of_int(0); }
value some(Marshal::heap& heap, value v) { return heap.block(0, {v}); }

// A form without a run-time representation fails the conversion: `failed`
// is set, every walk returns at once with a meaningless value, and each node
// on the way back out prints the warning with its type, innermost first.
struct converter {
  Marshal::heap& heap;
  // The caller's result, filled as the walk goes; it must outlive the converter.
  conversion& out;
  // Keyed by representative and kept for the converter's whole life, so everything converted
  // through one converter shares its variables.
  std::unordered_map<type_expr*, value> seen;
  // Never reset: after a failure the converter is of no more use.
  bool failed = false;

  converter(Marshal::heap& h, conversion& o) : heap(h), out(o) {}

  // A fresh placeholder declaration for the type at p, in its Box, listed
  // with p; the result is the attachment (run-time path, Box).
  value attachment(const Path::t* p) {
    // The fields follow the order that declaration() uses: name, parameters, arity, kind,
    // manifest, variance, group. The two must change together.
    value dummy = heap.block(0, {heap.string(layout::placeholder_name), list_of(heap, {}), Marshal::of_int(-1),
                                 Marshal::of_int(layout::Type_abstract), none(), list_of(heap, {}),
                                 list_of(heap, {})});
    // The list and the Box refer to the same block, which is how the placeholder can later be
    // found and bound. A path met twice is listed twice, with a placeholder for each.
    out.placeholders.emplace_back(dummy, p);
    return heap.block(0, {runtime_path(heap, p), heap.block(layout::Box, {dummy})});
  }

  value list(const Types::type_list& ts) {
    std::vector<value> vs;
    vs.reserve(ts.size());
    for (type_expr* t : ts) {
      vs.push_back(convert(t));
      // The elements after a failing one are not converted, so they print no warnings of their
      // own.
      if (failed) return none();
    }
    return list_of(heap, vs);
  }

  // The description of a node, converted.
  value description(type_expr* t) {
    const Types::type_desc* d = t->desc;
    switch (d->tag()) {
      case desc_tag::Tvar:
      case desc_tag::Tpath:  // a variable standing for a run-time type the translation provides
        // All variables get this same description. What tells two of them apart is the node around
        // it, which convert makes once per variable.
        return Marshal::of_int(layout::Tvar);
      case desc_tag::Tarrow: {
        value label = heap.string(d->name());
        value arg = convert(d->t1());
        if (failed) return none();
        value res = convert(d->t2());
        if (failed) return none();
        return heap.block(layout::Tarrow, {label, arg, res});
      }
      case desc_tag::Ttuple: {
        value items = list(d->args());
        if (failed) return none();
        return heap.block(layout::Ttuple, {items});
      }
      case desc_tag::Tconstr: {
        // The type's declaration is not followed, only named by its path and a placeholder, so the
        // walk stays within the type expression. The placeholder is made before the arguments are
        // converted: for `int list`, the one for list is listed before the one for int.
        value att = attachment(d->path());
        value args = list(d->args());
        if (failed) return none();
        return heap.block(layout::Tconstr, {att, args});
      }
      default:
        failed = true;
        return none();
    }
  }

  value convert(type_expr* t0) {
    // Resolved first, so that `seen` is searched and filled under the same key whichever link led
    // to the node.
    type_expr* t = Btype::representative(t0);
    // The value found may still be under construction, with its description not yet set. That is
    // enough for a cycle, which needs only the reference.
    if (auto it = seen.find(t); it != seen.end()) return it->second;
    value node = heap.block(0, layout::type_expr_size);
    seen.emplace(t, node);
    // Nodes are listed at their first visit, so an outer node comes before the ones inside it.
    out.nodes.emplace_back(t, node);
    value d = description(t);
    // The node is returned with its description unset. Neither entry point lets it out: one
    // throws, the other starts again with an empty result.
    if (failed) {
      // The type printed after the warning is part of it: a disabled
      // warning prints neither.
      Warnings::t w(Warnings::t::kind::Wendle_related, "unsupported data type for runtime_type_declaration");
      if (Warnings::is_active(w)) {
        Location::prerr_warning(Location::none, w);
        // Marked first: the type may be recursive (an object or a row
        // reaching itself), which an unmarked printing never leaves.
        Printtyp::reset_and_mark(t);
        Format::fprintf(Format::err_formatter(), "%a@.", Printtyp::print_type, t);
      }
      return node;
    }
    // References made to the node during the walk see this write, since they point at the same
    // block.
    Marshal::set_field(node, 0, d);
    return node;
  }

  // The pairs (run-time path, Box placeholder) of the other members of a
  // recursive group.
  value defined_with(const std::vector<const Path::t*>& paths) {
    // Unlike list, this converts no type and so cannot fail; the pairs keep the order of the
    // paths.
    std::vector<value> vs;
    vs.reserve(paths.size());
    for (const Path::t* p : paths) vs.push_back(attachment(p));
    return list_of(heap, vs);
  }
};

// One (co, contra, inj) triple per parameter, in parameter order.
value variance_list(Marshal::heap& heap, const std::vector<Types::variance>& vs) {
  std::vector<value> triples;
  triples.reserve(vs.size());
  for (const Types::variance& v : vs)
    triples.push_back(heap.block(0, {Marshal::of_bool(v.co), Marshal::of_bool(v.contra), Marshal::of_bool(v.inj)}));
  return list_of(heap, triples);
}

value private_flag(Asttypes::private_flag p) {
  return Marshal::of_int(p == Asttypes::private_flag::Private ? layout::Private : layout::Public);
}

// The converter must be the one that handled the declaration's parameters, or a variable in the
// body would get a node other than its parameter's. After a failure the result means nothing, so
// the caller tests c.failed.
value kind(converter& c, const Types::type_kind_desc& k) {
  Marshal::heap& heap = c.heap;
  switch (k.tag) {
    case Types::type_kind_tag::Type_abstract:
      return Marshal::of_int(layout::Type_abstract);
    case Types::type_kind_tag::Type_variant: {
      std::vector<value> constructors;
      constructors.reserve(k.constructors.size());
      for (const auto& [name, args] : k.constructors) {
        value name_v = heap.string(name);
        // A constructor without arguments gets the empty list here.
        value args_v = c.list(args);
        if (c.failed) return none();
        constructors.push_back(heap.block(0, {name_v, args_v}));
      }
      return heap.block(layout::Type_variant, {list_of(heap, constructors), private_flag(k.priv)});
    }
    case Types::type_kind_tag::Type_record: {
      std::vector<value> labels;
      labels.reserve(k.labels.size());
      for (const Types::label_decl& l : k.labels) {
        int mut = l.mut == Asttypes::mutable_flag::Mutable ? layout::Mutable : layout::Immutable;
        value name_v = heap.string(l.name);
        value type_v = c.convert(l.type);
        if (c.failed) return none();
        labels.push_back(heap.block(0, {name_v, Marshal::of_int(mut), type_v}));
      }
      // Every representation other than Record_float is written as the regular one.
      int repr = k.repres == Types::record_representation::Record_float ? layout::Record_float
                                                                         : layout::Record_regular;
      return heap.block(layout::Type_record, {list_of(heap, labels), Marshal::of_int(repr), private_flag(k.priv)});
    }
  }
  throw Assert_failure("typing/typertype", 0, 0);
}

value declaration(Marshal::heap& heap, const std::string& name, value params, int arity, value kind, value manifest,
                  value variance, value defined_with) {
  return heap.block(0, {heap.string(name), params, Marshal::of_int(arity), kind, manifest, variance, defined_with});
}

}  // namespace

// One converter serves the whole list, so a variable that occurs in two of the types gives one
// shared node. An unsupported form is an error here, thrown after convert has dealt with the
// warnings, whereas runtime_type_declarations_with_env falls back to an abstract declaration.
types_conversion runtime_type_declarations(Marshal::heap& heap, const Types::type_list& types) {
  types_conversion r;
  converter c(heap, r);
  r.types.reserve(types.size());
  for (type_expr* t : types) {
    r.types.push_back(c.convert(t));
    if (c.failed) throw Error(Location::none, error(error_tag::Unsupported));
  }
  return r;
}

// Tries the full declaration first and builds the abstract one only if some part of it has no
// run-time form.
declaration_conversion runtime_type_declarations_with_env(Marshal::heap& heap, const std::string& name,
                                                          const std::vector<const Path::t*>& defined_with,
                                                          const Types::type_declaration& decl) {
  declaration_conversion r;
  {
    converter c(heap, r);
    // Parameters, kind and manifest go through the same converter: in `type 'a t = 'a * 'a`, the
    // parameter and both uses are one node.
    value params = c.list(decl.type_params);
    value k = c.failed ? none() : kind(c, decl.type_kind);
    // Converting the manifest can itself fail, after the test on this line; the check that follows
    // catches it before the value is used.
    value manifest = c.failed || !decl.type_manifest ? none() : some(heap, c.convert(decl.type_manifest));
    if (!c.failed) {
      // Made last, so the group's placeholders are listed after those met in the body.
      value with = c.defined_with(defined_with);
      r.declaration = declaration(heap, name, params, decl.type_arity, k, manifest,
                                  variance_list(heap, decl.type_variance), with);
      return r;
    }
  }
  // The abstract declaration of the same name, parameters, arity, variance
  // and group. The group's placeholders stay listed: they must still be
  // bound to the other members' declarations. A parameter that is not a
  // variable (a constrained one) is a fresh variable here.
  declaration_conversion a;
  // A new converter as well as a new result: the first one has its failure flag set, and its map
  // holds nodes without a description.
  converter c(heap, a);
  std::vector<value> params;
  for (type_expr* p : decl.type_params) {
    type_expr* t = Btype::representative(p);
    // The parameters are built by hand rather than through convert, so this pass cannot fail or
    // warn again.
    if (auto it = c.seen.find(t); it != c.seen.end()) {
      params.push_back(it->second);
    } else {
      value v = heap.block(0, {Marshal::of_int(layout::Tvar)});
      // Only real variables are remembered, so a constrained parameter gets a separate fresh
      // variable each time it occurs.
      if (t->desc->tag() == desc_tag::Tvar) c.seen.emplace(t, v);
      params.push_back(v);
    }
  }
  value with = c.defined_with(defined_with);
  a.nodes.clear();
  a.declaration = declaration(heap, name, list_of(heap, params), decl.type_arity,
                              Marshal::of_int(layout::Type_abstract), none(),
                              variance_list(heap, decl.type_variance), with);
  return a;
}

namespace {

// Gives the named type as a generic constructor without arguments. A failed lookup is fatal, not a
// type error; `shown` serves only that message.
Types::type_expr* library_type(const Longident::t* lid, Env::env env, const std::string& shown) {
  try {
    const Path::t* p = Env::lookup_type_by_longident(lid, env).first;
    return Btype::new_generic_type(Types::Tconstr(p, {}, Types::new_memo_cell()));
  } catch (const Not_found&) {
    Misc::fatal_error("Primitive type " + shown + " not found.");
  }
}

}  // namespace

Types::type_expr* rtype_type_expr() {
  // Looked up in the empty environment, so that no definition in the unit being checked can shadow
  // Rtype.
  return library_type(Longident::Ldot(Longident::Lident("Rtype"), "type_expr"), Env::empty_env, "Rtype.type_expr");
}

Types::type_expr* rtype_type_declaration(Env::env env) {
  // With the flag set, the unqualified name must be found in env itself; the name shown on failure
  // changes to match.
  if (Clflags::nobuiltintypes) return library_type(Longident::Lident("type_declaration"), env, "type_declaration");
  return library_type(Longident::Ldot(Longident::Lident("Rtype"), "type_declaration"), env,
                      "Rtype.type_declaration");
}

namespace {

using namespace Parsetree;

// Turns a type written as a pattern into an ordinary pattern that matches the type's run-time
// value, so its shapes must agree with those that converter builds. count has to cover the whole
// type before `of` starts, because variable() decides by the totals.
struct rtype_pattern_builder {
  src_loc loc;
  // Whether a variable may occur more than once; if not, variable() throws.
  bool whole;
  // Held by reference, so the caller's function must outlive the builder.
  const std::function<const Path::t*(const Longident::t*)>& lookup;
  int number;
  int fresh = 0;
  std::map<std::string, int> counts;          // occurrences of each variable
  std::vector<non_linear_type_variable_info> non_linear;

  pattern* make(pattern_desc* d) { return Parsetree::make<pattern>(d, loc); }
  std::string fresh_name(const std::string& prefix) {
    // The first number separates patterns and the second the names within one: with number 3,
    // "decl" gives decl*3-0, and the next name ends in 3-1.
    return prefix + "*" + std::to_string(number) + "-" + std::to_string(fresh++);
  }
  static const Longident::t* rtype(const char* name) { return Longident::Ldot(Longident::Lident("Rtype"), name); }
  static const Longident::t* rpath(const char* name) {
    return Longident::Ldot(Longident::Ldot(Longident::Lident("Rtype"), "Path"), name);
  }
  pattern* construct(const Longident::t* lid, pattern* arg) { return make(desc<Ppat_construct>(lid, arg, false)); }
  pattern* tuple(std::initializer_list<pattern*> ps) {
    list<pattern*> l;
    for (pattern* p : ps) l.push_back(p);
    return make(desc<Ppat_tuple>(std::move(l)));
  }
  pattern* constant(Asttypes::constant c) { return make(desc<Ppat_constant>(c)); }
  pattern* string(const std::string& s) { return constant(Asttypes::constant::of_string(Asttypes::interned(s))); }
  pattern* list_of(const std::vector<pattern*>& ps) {
    // Built from the end, each cons taking one pair as its argument: {p, q} gives p :: (q :: []).
    pattern* l = construct(Longident::Lident("[]"), nullptr);
    for (std::size_t i = ps.size(); i-- > 0;) l = construct(Longident::Lident("::"), tuple({ps[i], l}));
    return l;
  }
  pattern* node(pattern* desc_pat) {
    list<pat_field> fields;
    // Only desc is named, so the pattern puts no condition on any other field of the record.
    fields.push_back(pat_field{rtype("desc"), desc_pat});
    return make(desc<Ppat_record>(std::move(fields)));
  }
  // Mirrors runtime_path block for block, with constants for names, stamps and positions, so it
  // matches exactly the value built for the same path. A change to one needs the same change in
  // the other.
  pattern* path(const Path::t* p) {
    switch (p->kind) {
      case Path::Kind::Pident:
        return construct(rpath("Pident"),
                         tuple({string(p->ident->name), constant(Asttypes::constant::of_int(p->ident->stamp))}));
      case Path::Kind::Pdot:
        return construct(rpath("Pdot"), tuple({path(p->prefix), string(p->name),
                                               constant(Asttypes::constant::of_int(p->pos))}));
      case Path::Kind::Papply:
        return construct(rpath("Papply"), tuple({path(p->prefix), path(p->arg)}));
    }
    throw Assert_failure("typing/typertype", 0, 0);
  }

  void count(const core_type* t) {
    using Tag = core_type_desc::Tag;
    const core_type_desc* d = t->ptyp_desc;
    switch (d->tag) {
      case Tag::Ptyp_var: counts[std::string(as<Ptyp_var>(d).name.str())]++; return;
      case Tag::Ptyp_arrow: count(as<Ptyp_arrow>(d).arg); count(as<Ptyp_arrow>(d).res); return;
      case Tag::Ptyp_tuple: for (const core_type* c : as<Ptyp_tuple>(d).tys) count(c); return;
      case Tag::Ptyp_constr: for (const core_type* c : as<Ptyp_constr>(d).args) count(c); return;
      // Nothing needs counting in the remaining forms: `of` makes Ptyp_any a wildcard and throws
      // on the others.
      default: return;
    }
  }

  // A pattern cannot bind one name twice, so each occurrence of a repeated variable gets a name of
  // its own, and non_linear records which names belong together. For 'a -> 'a in pattern number 0,
  // the count is 2, the names are 'a*0-0 and 'a*0-1, and both are listed under "a". A variable
  // that occurs once stays 'a.
  pattern* variable(const std::string& name) {
    std::string var = "'" + name;
    if (counts[name] < 2) return make(desc<Ppat_var>(Asttypes::interned(var)));
    if (!whole) throw Error(Location::none, error(error_tag::Multiply_bound_type_variable));
    std::string bound = fresh_name(var);
    auto it = std::find_if(non_linear.begin(), non_linear.end(),
                           [&](const non_linear_type_variable_info& i) { return i.varinfo_name == name; });
    if (it == non_linear.end()) {
      non_linear.push_back({name, {}});
      // The push_back may have moved the elements, so the iterator is taken anew.
      it = non_linear.end() - 1;
    }
    it->varinfo_variables.push_back(bound);
    return make(desc<Ppat_var>(Asttypes::interned(bound)));
  }

  pattern* of(const core_type* t) {
    using Tag = core_type_desc::Tag;
    const core_type_desc* d = t->ptyp_desc;
    switch (d->tag) {
      case Tag::Ptyp_any: return make(desc<Ppat_any>());
      case Tag::Ptyp_var: return variable(std::string(as<Ptyp_var>(d).name.str()));
      case Tag::Ptyp_arrow: {
        const auto& a = as<Ptyp_arrow>(d);
        // Argument before result, so fresh names are numbered in source order.
        pattern* arg = of(a.arg);
        pattern* res = of(a.res);
        return node(construct(rtype("Tarrow"), tuple({string(std::string(a.lbl.str())), arg, res})));
      }
      case Tag::Ptyp_tuple: {
        std::vector<pattern*> ps;
        for (const core_type* c : as<Ptyp_tuple>(d).tys) ps.push_back(of(c));
        // The list pattern ends in [], so only a tuple with the same number of components matches.
        return node(construct(rtype("Ttuple"), list_of(ps)));
      }
      case Tag::Ptyp_constr: {
        const auto& c = as<Ptyp_constr>(d);
        const Path::t* p = lookup(c.lid);
        // The declaration in the Box is bound to a fresh variable and not tested; the path alone
        // tells which constructor it is.
        pattern* box = construct(rtype("Box"), make(desc<Ppat_var>(Asttypes::interned(fresh_name("decl")))));
        std::vector<pattern*> args;
        for (const core_type* a : c.args) args.push_back(of(a));
        return node(construct(rtype("Tconstr"), tuple({tuple({path(p), box}), list_of(args)})));
      }
      // Errors leave the builder without a location; type_rtype_pattern fills it in.
      case Tag::Ptyp_lident: throw Error(Location::none, error(error_tag::Cannot_have_full_path));
      default: throw Error(Location::none, error(error_tag::Unsupported));
    }
  }
};

// Advanced once per pattern and never set back, so fresh names from two patterns differ.
int pattern_counter = 0;

}  // namespace

rtype_pattern type_rtype_pattern(bool whole, const std::function<const Path::t*(const Longident::t*)>& lookup,
                                 const Parsetree::core_type* t) {
  // The builder is initialised by position, so its first four fields must keep this order.
  rtype_pattern_builder b{t->ptyp_loc, whole, lookup, pattern_counter++};
  b.count(t);
  try {
    Parsetree::pattern* p = b.of(t);
    return {p, std::move(b.non_linear)};
  } catch (Error& e) {
    // The location is that of the whole type, not of the part at fault, and it also replaces the
    // one in an Error thrown by the lookup function. The exception is caught by reference, so the
    // rethrown one carries the change.
    e.loc = Location::t(t->ptyp_loc);
    throw;
  }
}

}  // namespace Typertype
