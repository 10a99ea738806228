// The C-- printer.
#include "asmcomp/printcmm.h"

namespace Printcmm {

using namespace Cmm;
using Format::formatter;
using Format::fprintf;

// The three names match the type words of print_machtype, which passes this function to fprintf's
// %a for each component after the first.
void print_component(formatter& ppf, const machtype_component& c) {
  switch (c) {
    case machtype_component::Addr: fprintf(ppf, "addr"); break;
    case machtype_component::Int: fprintf(ppf, "int"); break;
    case machtype_component::Float: fprintf(ppf, "float"); break;
  }
}

// A type is the vector of its components, joined by stars: one made of Addr and Int prints as
// "addr*int". The empty vector is the type of an expression without a result and prints as "unit",
// so that t[0] is read only when it exists.
void print_machtype(formatter& ppf, const machtype& t) {
  if (t.empty()) {
    fprintf(ppf, "unit");
    return;
  }
  print_component(ppf, t[0]);
  for (size_t i = 1; i < t.size(); i++) fprintf(ppf, "*%a", print_component, t[i]);
}

// The table is indexed by the enumerator's value, so its order must follow the declaration of
// Cmm::comparison, and a new comparison needs an entry here. Callers add their own suffix: "<"
// becomes "<a" for addresses and "<f" for floats in operation_text.
std::string comparison_text(comparison c) {
  static const char* const names[] = {"==", "!=", "<", "<=", ">", ">="};
  return names[static_cast<int>(c)];
}

// Indexed by the enumerator's value, like comparison_text. One entry is empty on purpose, and
// operation_text tests for Word before it calls this, so that a word access prints as "load" with
// no trailing space.
std::string chunk_text(memory_chunk c) {
  static const char* const names[] = {"unsigned int8", "signed int8",  "unsigned int16", "signed int16",
                                      "unsigned int32", "signed int32", "",               "float32",
                                      "float64",        "float64u"};
  return names[static_cast<int>(c)];
}

// Gives the head of a Cop form; the operands are printed by print_expr. The suffixes "a" and "f"
// tell address and float operations from integer ones. Debugging information is appended directly
// to the name, without a separator added here.
std::string operation_text(const operation& o) {
  using T = operation_tag;
  switch (o.tag) {
    case T::Capply: return "app" + Debuginfo::to_string(o.dbg);
    case T::Cextcall: return "extcall \"" + o.name + "\"" + Debuginfo::to_string(o.dbg);
    case T::Cload: return o.chunk == memory_chunk::Word ? "load" : "load " + chunk_text(o.chunk);
    case T::Calloc: return "alloc";
    case T::Cstore: return o.chunk == memory_chunk::Word ? "store" : "store " + chunk_text(o.chunk);
    case T::Caddi: return "+";
    case T::Csubi: return "-";
    case T::Cmuli: return "*";
    case T::Cdivi: return "/";
    case T::Cmodi: return "mod";
    case T::Cand: return "and";
    case T::Cor: return "or";
    case T::Cxor: return "xor";
    case T::Clsl: return "<<";
    case T::Clsr: return ">>u";
    case T::Casr: return ">>s";
    case T::Ccmpi: return comparison_text(o.cmp);
    case T::Cadda: return "+a";
    case T::Csuba: return "-a";
    case T::Ccmpa: return comparison_text(o.cmp) + "a";
    case T::Cnegf: return "~f";
    case T::Cabsf: return "absf";
    case T::Caddf: return "+f";
    case T::Csubf: return "-f";
    case T::Cmulf: return "*f";
    case T::Cdivf: return "/f";
    case T::Cfloatofint: return "floatofint";
    case T::Cintoffloat: return "intoffloat";
    case T::Ccmpf: return comparison_text(o.cmp) + "f";
    case T::Craise: return "raise" + Debuginfo::to_string(o.dbg);
    case T::Ccheckbound: return "checkbound" + Debuginfo::to_string(o.dbg);
  }
  // The switch has no default, so a tag without a case would end here and print as an empty name.
  return "";
}

namespace {

void ident(formatter& ppf, Ident::t* const& id) { Ident::print(ppf, id); }

// Declared ahead because sequence and print_expr call each other.
void print_expr(formatter& ppf, const expr& e);

// Flattens nested sequences on both sides, so that a single "seq" form lists all the steps: (a;
// b); c prints as "a b c" under one pair of parentheses. Anything else goes to print_expr.
void sequence(formatter& ppf, const expr& e) {
  if (e->tag == expr_tag::Csequence) {
    fprintf(ppf, "%a@ %a", sequence, e->e1, sequence, e->e2);
    return;
  }
  print_expr(ppf, e);
}

// Reads only the identifier and the bound value of a Clet; its body, e2, is left to the caller.
void binding(formatter& ppf, const expr& e) { fprintf(ppf, "@[<2>%a@ %a@]", ident, e->id, print_expr, e->e1); }

void print_expr(formatter& ppf, const expr& e) {
  switch (e->tag) {
    case expr_tag::Cconst_int: fprintf(ppf, "%i", e->n); return;
    case expr_tag::Cconst_natint: fprintf(ppf, "%s", std::to_string(e->n)); return;
    case expr_tag::Cconst_float: fprintf(ppf, "%s", e->s); return;
    case expr_tag::Cconst_symbol: fprintf(ppf, "\"%s\"", e->s); return;
    // The suffix "a" sets pointer constants apart from integers: 3 prints as "3" for Cconst_int
    // but as "3a" here.
    case expr_tag::Cconst_pointer: fprintf(ppf, "%ia", e->n); return;
    case expr_tag::Cconst_natpointer: fprintf(ppf, "%sa", std::to_string(e->n)); return;
    case expr_tag::Cvar: Ident::print(ppf, e->id); return;
    case expr_tag::Clet:
      if (e->e2->tag != expr_tag::Clet) {
        fprintf(ppf, "@[<2>(let@ @[<2>%a@ %a@]@ %a)@]", ident, e->id, print_expr, e->e1, sequence, e->e2);
        return;
      } else {
        // A chain of lets is printed as one form with a bracketed list of bindings: let x = 1 in
        // let y = 2 in b gives "(let (x 1 y 2) b)". The loop moves b down the chain to the first
        // expression that is not a Clet, which is the body. The boxes and parentheses opened here
        // stay open across the calls and are closed after the loop.
        fprintf(ppf, "@[<2>(let@ @[<1>(%a", binding, e);
        expr b = e->e2;
        while (b->tag == expr_tag::Clet) {
          fprintf(ppf, "@ %a", binding, b);
          b = b->e2;
        }
        fprintf(ppf, ")@]@ %a)@]", sequence, b);
        return;
      }
    case expr_tag::Cassign: fprintf(ppf, "@[<2>(assign @[<2>%a@ %a@])@]", ident, e->id, print_expr, e->e1); return;
    case expr_tag::Ctuple:
      fprintf(ppf, "@[<1>[");
      for (size_t i = 0; i < e->args.size(); i++) {
        if (i > 0) fprintf(ppf, "@ ");
        print_expr(ppf, e->args[i]);
      }
      fprintf(ppf, "]@]");
      return;
    case expr_tag::Cop:
      fprintf(ppf, "@[<2>(%s", operation_text(e->op));
      for (expr a : e->args) fprintf(ppf, "@ %a", print_expr, a);
      // Only calls show their result type, after the arguments.
      if (e->op.tag == operation_tag::Capply || e->op.tag == operation_tag::Cextcall)
        fprintf(ppf, "@ %a", print_machtype, e->op.ty);
      fprintf(ppf, ")@]");
      return;
    case expr_tag::Csequence: fprintf(ppf, "@[<2>(seq@ %a@ %a)@]", sequence, e->e1, sequence, e->e2); return;
    case expr_tag::Cifthenelse:
      fprintf(ppf, "@[<2>(if@ %a@ %a@ %a)@]", print_expr, e->e1, print_expr, e->e2, print_expr, e->e3);
      return;
    case expr_tag::Cswitch:
      fprintf(ppf, "@[<v 0>@[<2>(switch@ %a@ @]", print_expr, e->e1);
      // For each arm, the whole index is searched for the values that select it. With index {0, 1,
      // 0}, arm 0 is headed "case 0:case 2:" and arm 1 "case 1:". An arm that no value selects is
      // still printed, without a heading.
      for (size_t i = 0; i < e->args.size(); i++) {
        fprintf(ppf, "@ @[<2>");
        for (size_t j = 0; j < e->index.size(); j++)
          if (e->index[j] == (int)i) fprintf(ppf, "case %i:", (int)j);
        fprintf(ppf, "@ %a@]", sequence, e->args[i]);
      }
      fprintf(ppf, ")@]");
      return;
    case expr_tag::Cloop: fprintf(ppf, "@[<2>(loop@ %a)@]", sequence, e->e1); return;
    case expr_tag::Ccatch:
      // The break "@;<1 -2>" is one space when the line holds, and otherwise goes back by the
      // box's indentation of 2, so that "with" lines up with the opening parenthesis.
      fprintf(ppf, "@[<2>(catch@ %a@;<1 -2>with(%d", sequence, e->e1, e->n);
      for (Ident::t* id : e->ids) fprintf(ppf, " %a", ident, id);
      fprintf(ppf, ")@ %a)@]", sequence, e->e2);
      return;
    case expr_tag::Cexit:
      fprintf(ppf, "@[<2>(exit %d", e->n);
      for (expr a : e->args) fprintf(ppf, "@ %a", print_expr, a);
      fprintf(ppf, ")@]");
      return;
    case expr_tag::Ctrywith:
      fprintf(ppf, "@[<2>(try@ %a@;<1 -2>with@ %a@ %a)@]", sequence, e->e1, ident, e->id, sequence, e->e2);
      return;
  }
}

void print_data_item(formatter& ppf, const data_item& d) {
  switch (d.tag) {
    case data_tag::Cdefine_symbol: fprintf(ppf, "\"%s\":", d.s); return;
    case data_tag::Cdefine_label: fprintf(ppf, "L%i:", d.n); return;
    case data_tag::Cglobal_symbol: fprintf(ppf, "global \"%s\"", d.s); return;
    case data_tag::Cint8: fprintf(ppf, "byte %i", d.n); return;
    case data_tag::Cint16: fprintf(ppf, "int16 %i", d.n); return;
    case data_tag::Cint32: fprintf(ppf, "int32 %s", std::to_string(d.n)); return;
    case data_tag::Cint: fprintf(ppf, "int %s", std::to_string(d.n)); return;
    case data_tag::Csingle: fprintf(ppf, "single %s", d.s); return;
    case data_tag::Cdouble: fprintf(ppf, "double %s", d.s); return;
    case data_tag::Csymbol_address: fprintf(ppf, "addr \"%s\"", d.s); return;
    case data_tag::Clabel_address: fprintf(ppf, "addr L%i", d.n); return;
    case data_tag::Cstring: fprintf(ppf, "string \"%s\"", d.s); return;
    case data_tag::Cskip: fprintf(ppf, "skip %i", d.n); return;
    case data_tag::Calign: fprintf(ppf, "align %i", d.n); return;
  }
}

}  // namespace

void print_expression(formatter& ppf, const expr& e) { fprintf(ppf, "%a", print_expr, e); }

// Ends with "@.", which closes the line and flushes the formatter, so this is meant for the top
// level and not for use inside another box.
void print_fundecl(formatter& ppf, const fundecl& f) {
  fprintf(ppf, "@[<1>(function %s@;<1 4>@[<1>(", f.fun_name);
  for (size_t i = 0; i < f.fun_args.size(); i++) {
    if (i > 0) fprintf(ppf, "@ ");
    fprintf(ppf, "%a: %a", ident, f.fun_args[i].first, print_machtype, f.fun_args[i].second);
  }
  fprintf(ppf, ")@]@ @[%a@])@]@.", sequence, f.fun_body);
}

// The "hv" box puts the items either all on one line or each on its own. Unlike print_fundecl,
// this does not end the line, which is left to the caller.
void print_data(formatter& ppf, const std::vector<data_item>& l) {
  fprintf(ppf, "@[<hv 1>(data");
  for (const data_item& d : l) fprintf(ppf, "@ %a", print_data_item, d);
  fprintf(ppf, ")@]");
}

// Any tag other than Cfunction is taken to be data.
void print_phrase(formatter& ppf, const phrase& p) {
  if (p.tag == phrase_tag::Cfunction) print_fundecl(ppf, p.fun);
  else print_data(ppf, p.data);
}

}  // namespace Printcmm
