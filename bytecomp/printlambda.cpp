// The printer of the intermediate language.
//
// Every form is one format string of the dump, reproduced exactly; lists
// print through small printers that emit each element with its separator.
// Two forms flatten: nested lets print as one let with several bindings, and
// a chain of sequences prints as one seq holding every element. Both are
// walked with loops, so a long unit does not deepen the C++ stack; so are
// primitives and constant blocks nested in their last operand or field (the
// tails of list literals), whose closing text is emitted after the loop.
#include "bytecomp/printlambda.h"

#include <string>

namespace Printlambda {

using namespace Lambda;
using Format::formatter;
using Format::fprintf;

namespace {

void ident(formatter& ppf, Ident::t* const& id) { Ident::print(ppf, id); }

// Starts at index 1 because print_constant writes element 0 itself, without a break before it; a
// one-element array therefore prints nothing here.
void floats_after_first(formatter& ppf, const std::vector<std::string>& l) {
  for (size_t i = 1; i < l.size(); i++) fprintf(ppf, "@ %s", l[i]);
}

void base_constant(formatter& ppf, const Asttypes::constant& c) {
  using T = Asttypes::constant::Tag;
  // The letter after each integer conversion is literal text that tells the types apart: 5 prints
  // as "5" for Const_int, "5l" for Const_int32, "5L" for Const_int64 and "5n" for Const_nativeint.
  // The casts to int32_t narrow the stored value to the width that is printed. A float is held as
  // text in str_val and printed just as stored.
  switch (c.tag) {
    case T::Const_int: fprintf(ppf, "%i", (int32_t)c.int_val); return;
    case T::Const_char: fprintf(ppf, "%C", c.char_val); return;
    case T::Const_string: fprintf(ppf, "%S", c.str_val); return;
    case T::Const_float: fprintf(ppf, "%s", c.str_val); return;
    case T::Const_int32: fprintf(ppf, "%lil", (int32_t)c.int_val); return;
    case T::Const_int64: fprintf(ppf, "%LiL", (int64_t)c.int_val); return;
    case T::Const_nativeint: fprintf(ppf, "%nin", (int32_t)c.int_val); return;
  }
}

const char* comparison_name(comparison c) {
  // Indexed by the enumerator's value, so the strings must stay in the order in which comparison
  // declares its constants. float_comparison_name relies on the same order, and a change to the
  // enum has to reach both arrays.
  static const char* const names[] = {"==", "!=", "<", ">", "<=", ">="};
  return names[static_cast<int>(c)];
}

const char* float_comparison_name(comparison c) {
  static const char* const names[] = {"==.", "!=.", "<.", ">.", "<=.", ">=."};
  return names[static_cast<int>(c)];
}

const char* boxed_name(boxed_integer bi) {
  static const char* const names[] = {"nativeint", "int32", "int64"};
  return names[static_cast<int>(bi)];
}

void boxed_integer_op(formatter& ppf, boxed_integer bi, const char* op) {
  // This array and the one in boxed_name are indexed by the same enum and must keep the same
  // order. Index 1 with op "add" gives "Int32.add".
  static const char* const formats[] = {"Nativeint.%s", "Int32.%s", "Int64.%s"};
  std::string name = Printf::sprintf(formats[static_cast<int>(bi)], op);
  fprintf(ppf, "%s", name);
}

const char* bigarray_kind_name(bigarray_kind k) {
  // The position in this table is the enumerator's value, so a kind added in the middle of
  // bigarray_kind must be added at the same place here.
  static const char* const names[] = {"generic", "float32", "float64", "sint8",     "uint8",
                                      "sint16",  "uint16",  "int32",   "int64",     "dovoint",
                                      "nativeint", "complex32", "complex64"};
  return names[static_cast<int>(k)];
}

const char* bigarray_layout_name(bigarray_layout l) {
  static const char* const names[] = {"unknown", "C", "Fortran"};
  return names[static_cast<int>(l)];
}

void record_rep(formatter& ppf, const Types::record_representation& r) {
  // Every representation other than Record_regular prints as "float".
  fprintf(ppf, "%s", r == Types::record_representation::Record_regular ? "regular" : "float");
}

// Names of the primitives without arguments and of the fixed-name ones with
// an array kind, indexed by constructor (nullptr: printed with arguments).
const char* fixed_name(prim_tag t) {
  // A nullptr result sends print_primitive on to its own switch, where the operands are printed. A
  // primitive named here never gets there, so whatever operands it carries do not show in the
  // dump.
  switch (t) {
    case prim_tag::Pidentity: return "id";
    case prim_tag::Pignore: return "ignore";
    case prim_tag::Praise: return "raise";
    case prim_tag::Psequand: return "&&";
    case prim_tag::Psequor: return "||";
    case prim_tag::Pnot: return "not";
    case prim_tag::Pnegint: return "~";
    case prim_tag::Paddint: return "+";
    case prim_tag::Psubint: return "-";
    case prim_tag::Pmulint: return "*";
    case prim_tag::Pdivint: return "/";
    case prim_tag::Pmodint: return "mod";
    case prim_tag::Pandint: return "and";
    case prim_tag::Porint: return "or";
    case prim_tag::Pxorint: return "xor";
    case prim_tag::Plslint: return "lsl";
    case prim_tag::Plsrint: return "lsr";
    case prim_tag::Pasrint: return "asr";
    case prim_tag::Pintoffloat: return "int_of_float";
    case prim_tag::Pfloatofint: return "float_of_int";
    case prim_tag::Pnegfloat: return "~.";
    case prim_tag::Pabsfloat: return "abs.";
    case prim_tag::Paddfloat: return "+.";
    case prim_tag::Psubfloat: return "-.";
    case prim_tag::Pmulfloat: return "*.";
    case prim_tag::Pdivfloat: return "/.";
    case prim_tag::Pstringlength: return "string.length";
    case prim_tag::Pstringrefu: return "string.unsafe_get";
    case prim_tag::Pstringsetu: return "string.unsafe_set";
    case prim_tag::Pstringrefs: return "string.get";
    case prim_tag::Pstringsets: return "string.set";
    // The trailing space is part of the text: with the break that primitive_chain puts before the
    // first operand, two spaces follow the name when the line does not break.
    case prim_tag::Pmakearray: return "makearray ";
    case prim_tag::Parraylength: return "array.length";
    case prim_tag::Parrayrefu: return "array.unsafe_get";
    case prim_tag::Parraysetu: return "array.unsafe_set";
    case prim_tag::Parrayrefs: return "array.get";
    case prim_tag::Parraysets: return "array.set";
    case prim_tag::Pisint: return "isint";
    case prim_tag::Pisout: return "isout";
    case prim_tag::Pbittest: return "testbit";
    default: return nullptr;
  }
}

const char* bint_op_name(prim_tag t) {
  static const char* const names[] = {"neg", "add", "sub", "mul", "div", "mod",
                                      "and", "or",  "xor", "lsl", "lsr", "asr"};
  // The index is the distance from Pnegbint, so Pnegbint itself gives "neg" and the tag two places
  // later "sub". This needs the twelve boxed integer operations to be declared consecutively in
  // this order, and the caller to have ruled out every other tag.
  return names[static_cast<int>(t) - static_cast<int>(prim_tag::Pnegbint)];
}

// ---------------------------------------------------------------------------
// Terms.

void lam(formatter& ppf, const term& t);

void args_after(formatter& ppf, const std::vector<term>& l) {
  // The break comes before each operand, so callers can put this right after the previous item and
  // an empty list leaves no stray space.
  for (term a : l) fprintf(ppf, "@ %a", lam, a);
}

void function_params(formatter& ppf, const term& t) {
  // Curried parameters print as " x y", the other kind as one tuple, " (x, y)", which can also
  // break after a comma.
  if (t->fkind == function_kind::Curried) {
    for (Ident::t* p : t->params) fprintf(ppf, " %a", ident, p);
    return;
  }
  fprintf(ppf, " (");
  for (size_t i = 0; i < t->params.size(); i++) {
    if (i > 0) fprintf(ppf, ",@ ");
    ident(ppf, t->params[i]);
  }
  fprintf(ppf, ")");
}

// The bindings of a let chain; *body receives the first body that is not a let.
void let_bindings(formatter& ppf, const term& t) {
  // In an Llet, e2 is the bound expression and e1 the body, so the chain is followed through e1.
  // The first binding is printed apart because it has no break before it. Binding x to 1 and then
  // y to 2 around the body x prints as "(let (x 1 y 2) x)", up to how identifiers are written.
  fprintf(ppf, "@[<2>%a@ %a@]", ident, t->id, lam, t->e2);
  for (term b = t->e1; b->tag == term_tag::Llet; b = b->e1) fprintf(ppf, "@ @[<2>%a@ %a@]", ident, b->id, lam, b->e2);
}

// Must stop at the same term as the loop in let_bindings; if the two disagreed, a binding would be
// printed twice or dropped.
term let_body(term t) {
  while (t->tag == term_tag::Llet) t = t->e1;
  return t;
}

// The bindings are already in one vector, so nothing is flattened: a letrec in the body of another
// prints as a separate form.
void letrec_bindings(formatter& ppf, const term& t) {
  for (size_t i = 0; i < t->bindings.size(); i++) {
    if (i > 0) fprintf(ppf, "@ ");
    fprintf(ppf, "@[<2>%a@ %a@]", ident, t->bindings[i].first, lam, t->bindings[i].second);
  }
}

void switch_cases(formatter& ppf, const term& t) {
  const lambda_switch& sw = *t->sw;
  bool first = true;
  // Any of the three groups of cases may be empty, so the flag is shared among them and the break
  // is left out only before the first case printed, whichever group it is from.
  auto sep = [&] {
    if (!first) fprintf(ppf, "@ ");
    first = false;
  };
  for (const auto& [n, act] : sw.sw_consts) {
    sep();
    fprintf(ppf, "@[<hv 1>case int %i:@ %a@]", n, lam, act);
  }
  for (const auto& [n, act] : sw.sw_blocks) {
    sep();
    fprintf(ppf, "@[<hv 1>case tag %i:@ %a@]", n, lam, act);
  }
  // The same test in lam chooses between "switch" and "switch*", so a starred switch is one
  // without a default line.
  if (sw.sw_failaction) {
    sep();
    fprintf(ppf, "@[<hv 1>default:@ %a@]", lam, sw.sw_failaction);
  }
}

void catch_ids(formatter& ppf, const std::vector<Ident::t*>& ids) {
  for (Ident::t* id : ids) fprintf(ppf, " %a", ident, id);
}

// The elements of a sequence chain, in order, each after a break.
void sequence_elements(formatter& ppf, const term& t) {
  std::vector<term> stack{t};
  bool first = true;
  while (!stack.empty()) {
    term s = stack.back();
    stack.pop_back();
    if (s->tag == term_tag::Lsequence) {
      // e2 is pushed first so that e1 is popped, and printed, first. Nesting on either side
      // flattens: (a; b); c and a; (b; c) both print a, b, c.
      stack.push_back(s->e2);
      stack.push_back(s->e1);
      continue;
    }
    fprintf(ppf, first ? "%a" : "@ %a", lam, s);
    first = false;
  }
}

const char* event_kind(lambda_event_kind k) {
  switch (k) {
    case lambda_event_kind::Lev_before: return "before";
    case lambda_event_kind::Lev_after: return "after";
    case lambda_event_kind::Lev_function: return "funct-body";
  }
  return "";
}

// "@[<2>(%a%a)@]" with the name and the operands; a last operand that is
// itself a primitive application (a list literal's tail) is printed in the
// same loop, its closing ")@]" deferred, so long literals do not nest calls.
void primitive_chain(formatter& ppf, term t) {
  // Counts the boxes opened and not yet closed. For makeblock 0 of x and a nested makeblock 0 of y
  // and the constant pointer 0, the first pass writes "(makeblock 0 x ", the second "(makeblock 0
  // y 0a", and the final loop both closings, giving "(makeblock 0 x (makeblock 0 y 0a))".
  int depth = 0;
  for (;;) {
    fprintf(ppf, "@[<2>(%a", print_primitive, t->p);
    depth++;
    size_t n = t->args.size();
    // Written as i + 1 < n because n is unsigned: with no operands, n - 1 would wrap around to a
    // huge bound.
    for (size_t i = 0; i + 1 < n; i++) fprintf(ppf, "@ %a", lam, t->args[i]);
    // The test for n == 0 has to come first, as it keeps args[n - 1] from being read when there
    // are no operands.
    if (n == 0 || t->args[n - 1]->tag != term_tag::Lprim) {
      if (n > 0) fprintf(ppf, "@ %a", lam, t->args[n - 1]);
      break;
    }
    fprintf(ppf, "@ ");
    t = t->args[n - 1];
  }
  for (int i = 0; i < depth; i++) fprintf(ppf, ")@]");
}

// The recursive centre of the printer: the helpers above call back into it for each subterm. Let
// chains, sequences and last primitive operands are walked in loops, while other nesting, such as
// function bodies or the branches of a conditional, uses one level of C++ stack or more per term.
void lam(formatter& ppf, const term& t) {
  switch (t->tag) {
    case term_tag::Lvar: ident(ppf, t->id); return;
    case term_tag::Lconst: print_constant(ppf, t->cst); return;
    case term_tag::Lapply: fprintf(ppf, "@[<2>(apply@ %a%a)@]", lam, t->e1, args_after, t->args); return;
    case term_tag::Lfunction: fprintf(ppf, "@[<2>(function%a@ %a)@]", function_params, t, lam, t->e1); return;
    case term_tag::Llet:
      // The body comes from let_body rather than e1, since let_bindings has already printed the
      // bindings of the whole chain.
      fprintf(ppf, "@[<2>(let@ @[<hv 1>(%a)@]@ %a)@]", let_bindings, t, lam, let_body(t));
      return;
    case term_tag::Lletrec:
      fprintf(ppf, "@[<2>(letrec@ (@[<hv 1>%a@])@ %a)@]", letrec_bindings, t, lam, t->e1);
      return;
    case term_tag::Lprim: primitive_chain(ppf, t); return;
    case term_tag::Lswitch:
      fprintf(ppf, "@[<1>(%s %a@ @[<v 0>%a@])@]", t->sw->sw_failaction ? "switch" : "switch*", lam, t->e1,
              switch_cases, t);
      return;
    case term_tag::Lstaticraise: fprintf(ppf, "@[<2>(exit@ %d%a)@]", t->exit, args_after, t->args); return;
    case term_tag::Lstaticcatch:
      // "@;<1 -1>" is a break of one space that, when it splits the line, indents one column less
      // than the box, so "with" stands out from the lines around it. The number after "with" is
      // the one an Lstaticraise prints after "exit", which lets a reader pair the two.
      fprintf(ppf, "@[<2>(catch@ %a@;<1 -1>with (%d%a)@ %a)@]", lam, t->e1, t->exit, catch_ids, t->params, lam,
              t->e2);
      return;
    case term_tag::Ltrywith:
      fprintf(ppf, "@[<2>(try@ %a@;<1 -1>with %a@ %a)@]", lam, t->e1, ident, t->id, lam, t->e2);
      return;
    case term_tag::Lifthenelse: fprintf(ppf, "@[<2>(if@ %a@ %a@ %a)@]", lam, t->e1, lam, t->e2, lam, t->e3); return;
    case term_tag::Lsequence: fprintf(ppf, "@[<2>(seq@ %a)@]", sequence_elements, t); return;
    case term_tag::Lwhile: fprintf(ppf, "@[<2>(while@ %a@ %a)@]", lam, t->e1, lam, t->e2); return;
    case term_tag::Lfor:
      fprintf(ppf, "@[<2>(for %a@ %a@ %s@ %a@ %a)@]", ident, t->id, lam, t->e1,
              t->dir == Asttypes::direction_flag::Upto ? "to" : "downto", lam, t->e2, lam, t->e3);
      return;
    case term_tag::Lassign: fprintf(ppf, "@[<2>(assign@ %a@ %a)@]", ident, t->id, lam, t->e1); return;
    case term_tag::Lsend: {
      // Any kind other than Self and Cached adds no suffix, so the three forms read "send",
      // "sendself" and "sendcache".
      const char* kind = t->mkind == meth_kind::Self ? "self" : t->mkind == meth_kind::Cached ? "cache" : "";
      // e2 is printed before e1, the reverse of the field order used by the other forms.
      fprintf(ppf, "@[<2>(send%s@ %a@ %a%a)@]", kind, lam, t->e2, lam, t->e1, args_after, t->args);
      return;
    }
    case term_tag::Levent:
      fprintf(ppf, "@[<2>(%s %i-%i@ %a)@]", event_kind(t->ev->lev_kind), t->ev->lev_loc.loc_start.pos_cnum,
              t->ev->lev_loc.loc_end.pos_cnum, lam, t->e1);
      return;
    case term_tag::Lifused: fprintf(ppf, "@[<2>(ifused@ %a@ %a)@]", ident, t->id, lam, t->e1); return;
  }
}

}  // namespace

namespace {

// Decides whether block_chain may continue its loop with this constant. Empty blocks are refused
// because the loop reads the last field without a check; they go through print_constant and come
// out as "[0]".
bool nonempty_block(constant c) { return c->tag == const_tag::Const_block && !c->fields.empty(); }

// "@[<1>[%i:@ @[%a%a@]]@]" with the first field, then "@ %a" for each
// other; a last field that is itself a non-empty block (a constant list's
// tail) is printed in the same loop, its closing "@]]@]" deferred.
void block_chain(formatter& ppf, constant c) {
  if (c->fields.empty()) {
    fprintf(ppf, "[%i]", c->n);
    return;
  }
  // One count per opened pair of boxes. A block of tag 0 holding 1 and a second such block of 2
  // and the constant pointer 0 prints "[0: 1 " in the first pass, "[0: 2 0a" in the second, and
  // then two closings: "[0: 1 [0: 2 0a]]".
  int depth = 0;
  for (;;) {
    fprintf(ppf, "@[<1>[%i:@ @[", c->n);
    depth++;
    size_t n = c->fields.size();
    // The first field has no break of its own because the one after the colon already separates it
    // from the tag.
    for (size_t i = 0; i + 1 < n; i++) fprintf(ppf, i == 0 ? "%a" : "@ %a", print_constant, c->fields[i]);
    constant last = c->fields[n - 1];
    // With a single field the break after the colon has already been written, and a second one
    // would double the space.
    if (n > 1) fprintf(ppf, "@ ");
    if (!nonempty_block(last)) {
      print_constant(ppf, last);
      break;
    }
    // c is this function's own copy of the handle, so moving it down the chain leaves the caller's
    // constant alone.
    c = last;
  }
  for (int i = 0; i < depth; i++) fprintf(ppf, "@]]@]");
}

}  // namespace

void print_constant(formatter& ppf, const constant& c) {
  switch (c->tag) {
    case const_tag::Const_base: base_constant(ppf, c->base); return;
    // The "a" suffix keeps a constant pointer apart from an integer: 0 prints as "0a" here and as
    // "0" from base_constant.
    case const_tag::Const_pointer: fprintf(ppf, "%ia", c->n); return;
    case const_tag::Const_block: block_chain(ppf, c); return;
    case const_tag::Const_float_array:
      // Handled apart because the general format reads floats[0].
      if (c->floats.empty()) {
        fprintf(ppf, "[| |]");
        return;
      }
      fprintf(ppf, "@[<1>[|@[%s%a@]|]@]", c->floats[0], floats_after_first, c->floats);
      return;
    case const_tag::Const_immstring: fprintf(ppf, "#%S", c->str); return;
  }
}

void print_primitive(formatter& ppf, const prim& p) {
  // Fixed names are tried first, then the switch for primitives with operands. What neither one
  // handles is taken for boxed integer arithmetic at the end.
  if (const char* name = fixed_name(p->tag)) {
    fprintf(ppf, "%s", name);
    return;
  }
  switch (p->tag) {
    case prim_tag::Pgetglobal: fprintf(ppf, "global %a", ident, p->ident); return;
    case prim_tag::Psetglobal: fprintf(ppf, "setglobal %a", ident, p->ident); return;
    case prim_tag::Pmakeblock:
      fprintf(ppf, p->mut == Asttypes::mutable_flag::Immutable ? "makeblock %i" : "makemutable %i", p->n);
      return;
    case prim_tag::Pfield: fprintf(ppf, "field %i", p->n); return;
    case prim_tag::Psetfield: fprintf(ppf, "%s%i", p->ptr ? "setfield_ptr " : "setfield_imm ", p->n); return;
    case prim_tag::Pfloatfield: fprintf(ppf, "floatfield %i", p->n); return;
    case prim_tag::Psetfloatfield: fprintf(ppf, "setfloatfield %i", p->n); return;
    case prim_tag::Pduprecord: fprintf(ppf, "duprecord %a %i", record_rep, p->repr, p->n); return;
    case prim_tag::Pccall: fprintf(ppf, "%s", p->desc->prim_name); return;
    case prim_tag::Pintcomp: fprintf(ppf, "%s", comparison_name(p->cmp)); return;
    // The offset comes before the sign, so adding 1 prints "1+" and subtracting 1 prints "-1+".
    case prim_tag::Poffsetint: fprintf(ppf, "%i+", p->n); return;
    case prim_tag::Poffsetref: fprintf(ppf, "+:=%i", p->n); return;
    case prim_tag::Pfloatcomp: fprintf(ppf, "%s", float_comparison_name(p->cmp)); return;
    case prim_tag::Pbintofint: boxed_integer_op(ppf, p->bi, "of_int"); return;
    case prim_tag::Pintofbint: boxed_integer_op(ppf, p->bi, "to_int"); return;
    // bi2 is the type named first, the result of the conversion: with bi int32 and bi2 int64 the
    // text is "int64_of_int32".
    case prim_tag::Pcvtbint: fprintf(ppf, "%s_of_%s", boxed_name(p->bi2), boxed_name(p->bi)); return;
    case prim_tag::Pbintcomp: boxed_integer_op(ppf, p->bi, comparison_name(p->cmp)); return;
    case prim_tag::Pbigarrayref: case prim_tag::Pbigarrayset:
      fprintf(ppf, "Bigarray.%s[%s,%s]", p->tag == prim_tag::Pbigarrayref ? "get" : "set",
              bigarray_kind_name(p->bkind), bigarray_layout_name(p->blayout));
      return;
    // Only the tags that bint_op_name can index may fall through here. A new primitive needs an
    // entry in fixed_name or a case above, or its tag would be used as an index into the table of
    // boxed operations.
    default:
      break;
  }
  boxed_integer_op(ppf, p->bi, bint_op_name(p->tag));  // Pnegbint .. Pasrbint
}

void print_lambda(formatter& ppf, const term& t) { lam(ppf, t); }

}  // namespace Printlambda
