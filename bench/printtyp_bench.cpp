// Printing a large signature as "-i" prints it: a generated interface of N
// items cycling through every kind (values with polymorphic and labelled
// types, objects and variants, externals, abstract types with variance,
// abbreviations, variants, records, exceptions, modules, module types,
// functors, classes and class types) is printed to a string, at N and 2N.
// The conversion to out-trees alone is timed as well, so that the share of
// the laying out (Oprint and Format) shows beside the total.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "typing/types/btype.h"
#include "typing/types/init.h"
#include "typing/print/oprint.h"
#include "typing/types/predef.h"
#include "typing/print/printtyp.h"
#include "utils/format.h"

using namespace Types;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Each call builds a new node, so two uses of gen on equal descriptions are distinct types. A type
// is shared only where the same pointer is passed twice, as with the variable a in add_item.
type_expr* gen(const type_desc* d) { return Btype::new_generic_type(d); }
// The label goes into Tarrow as given and defaults to empty for a plain argument. For an optional
// argument the caller writes the "?" into the label and wraps the argument in option_type itself;
// nothing here does it.
type_expr* arrow(type_expr* a, type_expr* b, std::string l = "") {
  return gen(Tarrow(std::move(l), a, b, Cok()));
}
type_expr* constr(const Path::t* p, type_list args = {}) {
  return gen(Tconstr(p, std::move(args), new_memo_cell()));
}
Ident::t* id(const std::string& s) { return Ident::create_fresh(s); }

// Gives the declaration its parameters, an arity equal to their number and one identical variance
// triple per parameter, but sets neither a manifest nor a kind. add_item pushes the result as it
// is for an abstract type, or fills in type_manifest or type_kind first.
type_declaration* decl(type_list params) {
  auto* d = Arena::make<type_declaration>();
  d->type_params = params;
  d->type_arity = static_cast<int>(params.size());
  d->type_variance.assign(params.size(), {true, false, false});
  return d;
}

const class_type* class_sig(int k) {
  type_expr* rest = Btype::new_generic_var();
  // The method row is a linked list built from its tail: it starts at a generic variable and runs
  // m downwards, so method_0 ends up outermost and method_3 sits next to the variable.
  for (int m = 3; m >= 0; --m)
    rest = gen(Tfield("method_" + std::to_string(m), Fpresent(),
                      arrow(Predef::int_type, Predef::string_type), rest));
  auto* sign = Arena::make<class_signature>();
  sign->cty_self = gen(Tobject(rest, new_name_cell(nullptr)));
  sign->cty_vars["counter"] = {Asttypes::mutable_flag::Mutable, Asttypes::virtual_flag::Concrete,
                               Predef::int_type};
  // The step depends on the parity of k: an even k enters all four methods, an odd k only method_0
  // and method_2. In add_item, case 10 passes even numbers (10, 22) and case 11 odd ones (11, 23),
  // so classes get the full set and class types get half of it.
  for (int m = 0; m < 4; m += 1 + k % 2) sign->cty_concr.insert("method_" + std::to_string(m));
  auto* c = Arena::make<class_type>();
  c->tag = class_type_tag::Tcty_signature;
  c->sign = sign;
  return c;
}

// Appends one entry for most kinds, but four for a class and three for a class type, so twelve
// items make 17 entries and the default 10000 items make 14165. The number i goes into the names
// and also picks between variants of a kind.
void add_item(signature& sg, int i, const Path::t* s_path) {
  std::string k = std::to_string(i);
  // Fresh variables for each item, so no two items share a type variable; within an item, reusing
  // a or b is what ties its parts together.
  type_expr *a = Btype::new_generic_var(), *b = Btype::new_generic_var();
  switch (i % 12) {
    case 0:
      sg.push_back(Tsig_value(
          id("map_" + k), make_value(arrow(arrow(a, b), arrow(Predef::list_type(a), Predef::list_type(b))),
                                     Val_reg())));
      break;
    case 1: {
      type_expr* obj = gen(Tobject(
          gen(Tfield("get", Fpresent(), a, gen(Tfield("set", Fpresent(), arrow(a, Predef::unit_type),
                                                      Btype::new_generic_var())))),
          new_name_cell(nullptr)));
      // Found carries the same variable a that the object's get and set use, so the printed
      // argument and result must agree on its name. Missing passes a null type, meaning no
      // argument.
      const row_desc* row = make_row({{"Found", Rpresent(a)}, {"Missing", Rpresent(nullptr)}},
                                     Btype::new_generic_var(), false, false, nullptr);
      type_expr* result = gen(Tvariant(row));
      sg.push_back(Tsig_value(
          id("with_label_" + k),
          make_value(arrow(obj, arrow(Predef::option_type(Predef::int_type), result, "?default"), "target"),
                     Val_reg())));
      break;
    }
    case 2: {
      // The i % 24 test alternates between successive primitives: the flag is false for item 2,
      // true for item 14, false again for item 26.
      Primitive::description p{"virla_prim_" + k, 2, i % 24 != 2, "", false};
      sg.push_back(Tsig_value(id("prim_" + k),
                              make_value(arrow(Predef::int_type, arrow(Predef::float_type, Predef::string_type)),
                                         Val_prim(p))));
      break;
    }
    case 3: sg.push_back(Tsig_type(id("abstract_" + k), decl({a, b}), rec_status::Trec_not)); break;
    case 4: {
      auto* d = decl({a});
      // The manifest must use the very node a that was given to decl as the parameter; another
      // variable would not be bound by the declaration.
      d->type_manifest = gen(Ttuple({a, Predef::list_type(a), Predef::string_type}));
      sg.push_back(Tsig_type(id("abbrev_" + k), d, rec_status::Trec_not));
      break;
    }
    case 5: {
      auto* d = decl({a});
      d->type_kind.tag = type_kind_tag::Type_variant;
      // Even constructors are constant and odd ones take two arguments, which gives three of each
      // in every variant type.
      for (int c = 0; c < 6; ++c)
        d->type_kind.constructors.push_back(
            {"Constructor" + std::to_string(c) + "_" + k,
             c % 2 ? type_list{Predef::int_type, a} : type_list{}});
      sg.push_back(Tsig_type(id("variant_" + k), d, rec_status::Trec_first));
      break;
    }
    case 6: {
      auto* d = decl({});
      d->type_kind.tag = type_kind_tag::Type_record;
      for (int l = 0; l < 5; ++l)
        d->type_kind.labels.push_back({"field_" + std::to_string(l), l % 2 ? Asttypes::mutable_flag::Mutable
                                                                          : Asttypes::mutable_flag::Immutable,
                                       l % 2 ? Predef::float_type : Predef::string_type});
      // Trec_next continues the recursive group that case 5 opened with Trec_first, so this case
      // has to come directly after that one in the cycle.
      sg.push_back(Tsig_type(id("record_" + k), d, rec_status::Trec_next));
      break;
    }
    case 7:
      sg.push_back(Tsig_exception(
          id("Error_" + k), Arena::make<exception_declaration>(type_list{Predef::string_type, Predef::int_type})));
      break;
    case 8: {
      signature inner{Tsig_type(id("t"), decl({}), rec_status::Trec_not),
                      Tsig_value(id("create"), make_value(arrow(Predef::int_type, Predef::unit_type), Val_reg()))};
      const module_type* sig = Tmty_signature(inner);
      // Item 8 becomes a plain module, item 20 a functor with the same body, item 32 a module
      // again.
      if (i % 24 == 8)
        sg.push_back(Tsig_module(id("Module_" + k), sig, rec_status::Trec_not));
      else
        sg.push_back(Tsig_module(id("Functor_" + k), Tmty_functor(id("X"), Tmty_ident(s_path), sig),
                                 rec_status::Trec_not));
      break;
    }
    case 9: {
      signature inner{Tsig_value(id("x"), make_value(Predef::int_type, Val_reg()))};
      auto* m = Arena::make<modtype_declaration>(
          modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, Tmty_signature(inner)});
      sg.push_back(Tsig_modtype(id("SIG_" + k), m));
      break;
    }
    case 10: {
      auto* c = Arena::make<class_declaration>();
      c->cty_type = class_sig(i);
      c->cty_path = Path::Pident(id("cls_" + k));
      // Alternates as well: the class of item 10 has a constructor type, that of item 22 a null
      // one.
      c->cty_new = i % 24 == 10 ? arrow(Predef::unit_type, Predef::unit_type) : nullptr;
      sg.push_back(Tsig_class(id("cls_" + k), c, rec_status::Trec_not));
      auto* ct = Arena::make<cltype_declaration>();
      // The class type entry shares the class's signature and path by pointer, so a change to
      // either object shows in both entries.
      ct->clty_type = c->cty_type;
      ct->clty_path = c->cty_path;
      sg.push_back(Tsig_cltype(id("cls_" + k), ct, rec_status::Trec_not));
      sg.push_back(Tsig_type(id("cls_" + k), decl({}), rec_status::Trec_not));
      sg.push_back(Tsig_type(id("#cls_" + k), decl({}), rec_status::Trec_not));
      break;
    }
    case 11: {
      auto* ct = Arena::make<cltype_declaration>();
      ct->clty_type = class_sig(i);
      ct->clty_path = Path::Pident(id("clty_" + k));
      sg.push_back(Tsig_cltype(id("clty_" + k), ct, rec_status::Trec_not));
      sg.push_back(Tsig_type(id("clty_" + k), decl({}), rec_status::Trec_not));
      sg.push_back(Tsig_type(id("#clty_" + k), decl({}), rec_status::Trec_not));
      break;
    }
  }
}

signature big_signature(int n) {
  // One path serves as the parameter type of every functor; it is made once here and not per item.
  const Path::t* s_path = Path::Pident(id("S"));
  signature sg;
  for (int i = 0; i < n; ++i) add_item(sg, i, s_path);
  return sg;
}

// Times are in seconds and are running minimums, so both must start at a large value such as
// main's 1e9. The byte count is simply overwritten each round.
struct figures {
  double print, convert;
  std::size_t bytes;
};

// One round: the best of the earlier rounds is kept in F.
void measure(const signature& sg, figures& f) {
  {
    // The clock starts before the output string exists, so the growth of the string counts as
    // printing time.
    auto t0 = clock_type::now();
    std::string out;
    {
      Format::formatter ppf(out);
      Printtyp::print_signature(ppf, sg);
      // Pushes out the text still held for layout; without it out could be short and its size
      // wrong.
      ppf.print_flush();
    }
    f.print = std::min(f.print, seconds_since(t0));
    f.bytes = out.size();
    t0 = clock_type::now();
    Outcometree::out_signature trees = Printtyp::tree_of_signature(sg);
    // Read while trees is still alive, so freeing the out-trees is not part of the conversion
    // time.
    f.convert = std::min(f.convert, seconds_since(t0));
    if (trees.empty()) std::printf("empty\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any signature is built, because add_item takes its basic types from Predef.
  Typing::init_modules();
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  // Any third argument selects this mode, whatever its text, and the rounds are then ignored. With
  // n = 24 the output shows both alternatives of the kinds that vary by i % 24.
  if (argc > 3) {
    // Shows the text of the first items.
    std::string out;
    Format::formatter ppf(out);
    Printtyp::print_signature(ppf, big_signature(n));
    // The formatter is still alive when out is written below, so the flush has to be explicit.
    ppf.print_flush();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  // Both signatures are built once, outside the timed part, and reused by every round.
  signature small = big_signature(n), large = big_signature(2 * n);
  // The two sizes alternate, so that both see the same state of the machine.
  figures a{1e9, 1e9, 0}, b{1e9, 1e9, 0};
  for (int r = 0; r < rounds; ++r) {
    measure(small, a);
    measure(large, b);
  }
  std::printf("items %d: %.4f s, %zu bytes; conversion alone %.4f s\n", n, a.print, a.bytes, a.convert);
  std::printf("items %d: %.4f s, %zu bytes; conversion alone %.4f s\n", 2 * n, b.print, b.bytes,
              b.convert);
  std::printf("printtyp_print_10k: %.4f s\n", a.print);
  std::printf("printtyp_print_us_per_item: %.2f us\n", 1e6 * a.print / n);
  // About 2 means the time grows linearly with the number of items, about 4 that it grows
  // quadratically.
  std::printf("printtyp_growth_2x: %.2f ratio\n", b.print / a.print);
  // The conversion is timed in a separate run, so the share is an estimate from two minimums:
  // 0.040 s in total with 0.010 s of conversion gives 75 %.
  std::printf("printtyp_layout_share: %.1f %%\n", 100.0 * (1.0 - a.convert / a.print));
  return 0;
}
