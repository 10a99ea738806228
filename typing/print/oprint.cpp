// The out-tree printer. Layouts are written with the formatter's calls
// rather than format strings: each helper below names the directive it
// stands for ("@[<hov 2>" is box(ppf, hov, 2), "@ " is sp(ppf), "@;<1 -2>"
// is brk(ppf, 1, -2)), and literal text goes through print_literal exactly as
// the format interpreter sends it, so the token stream is the one the format
// strings give. Printing a large signature therefore costs no format parsing
// and no allocation beyond the formatter's own queue.
#include "typing/print/oprint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "typing/types/btype.h"
#include "utils/format.h"

namespace Oprint {

namespace {

using Format::block_type;
using Format::formatter;

// ---------------------------------------------------------------- directives

inline void box(formatter& ppf, block_type k, int indent) { ppf.open_box_of_kind(indent, k); }
// Kind defaults to Pp_box and indent to 0, so box(ppf, 2) sets only the indent while box(ppf,
// kind, n) picks the kind too. The formatter's own call takes the indent first, the reverse of the
// helper above.
inline void box(formatter& ppf, int indent = 0) { ppf.open_box_of_kind(indent, block_type::Pp_box); }
inline void hov(formatter& ppf, int indent) { ppf.open_box_of_kind(indent, block_type::Pp_hovbox); }
inline void hv(formatter& ppf, int indent) { ppf.open_box_of_kind(indent, block_type::Pp_hvbox); }
inline void close(formatter& ppf) { ppf.close_box(); }
// One space when the line goes on, or a newline at the box's own indentation.
inline void sp(formatter& ppf) { ppf.print_break(1, 0); }
inline void cut(formatter& ppf) { ppf.print_break(0, 0); }
// The general break: n spaces if the line is not cut here, otherwise a newline at the box's
// indentation plus off. A negative off moves left, which is how closing words and "| " bars are
// pulled back under their opening line.
inline void brk(formatter& ppf, int n, int off) { ppf.print_break(n, off); }
inline void lit(formatter& ppf, std::string_view s) { ppf.print_literal(s); }
inline void str(formatter& ppf, std::string_view s) { ppf.print_string(s); }

// typed list: "%a%s@ %a" of the first element, the separator and the rest.
template <class F>
void typlist(formatter& ppf, F&& elem, std::string_view sep, type_span l) {
  // The separator comes before the break, so a list that is cut leaves its "," or " *" at the end
  // of the line. An empty list prints nothing, and a single element gets no separator.
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) {
      str(ppf, sep);
      sp(ppf);
    }
    elem(ppf, l[i]);
  }
}

// ---------------------------------------------------------------- stubs

void stub_module_type(formatter&, const Outcometree::out_module_type*) {
  // Stands in out_module_type until init() installs the real printer, so a module type printed too
  // early fails loudly instead of vanishing from the output.
  throw Failure("Oprint.out_module_type");
}
void stub_sig_item(formatter&, const Outcometree::out_sig_item*) {
  throw Failure("Oprint.out_sig_item");
}
void stub_signature(formatter&, const Outcometree::out_signature&) {
  throw Failure("Oprint.out_signature");
}

// ---------------------------------------------------------------- types

void print_out_type(formatter& ppf, const Outcometree::out_type* t);
// The four functions form a precedence ladder. print_out_type takes aliases, polymorphic types,
// constraint sets and overloads, this one arrows, print_out_type_2 tuples, and
// print_simple_out_type the rest. A type too loose for the level it is printed at falls down to
// the last one, which wraps it in parentheses and starts again at the top.
void print_out_type_1(formatter& ppf, const Outcometree::out_type* t);
void print_out_type_2(formatter& ppf, const Outcometree::out_type* t);
void print_simple_out_type(formatter& ppf, const Outcometree::out_type* t);

using T = Outcometree::out_type::Tag;

// Declared here because both the arrow and the tuple levels use it ahead of its definition.
bool print_constant_with_separator(formatter& ppf, const Outcometree::out_type* t, std::string_view sep);

// A null second type means the element has no bound and prints alone; otherwise it prints as "a <
// b".
void print_konst_elem(formatter& ppf, const out_konst_elem& e) {
  print_out_type(ppf, e.first);
  if (!e.second) return;
  lit(ppf, " < ");
  print_out_type(ppf, e.second);
}

// Prints for example "{ 'a < t } => 'a", and "_({ 'a < t } => 'a)" when the set is not
// generalised. The two tests of k.generalised must agree, or the parenthesis is left unbalanced.
void print_konst(formatter& ppf, const Oty_konst& k) {
  hov(ppf, 2);
  if (!k.generalised) lit(ppf, "_(");
  lit(ppf, "{ ");
  box(ppf);
  for (std::size_t i = 0; i < k.elems.size(); ++i) {
    if (i > 0) {
      lit(ppf, ",");
      sp(ppf);
    }
    print_konst_elem(ppf, k.elems[i]);
  }
  close(ppf);
  lit(ppf, " }");
  sp(ppf);
  lit(ppf, "=>");
  sp(ppf);
  print_out_type(ppf, k.body);
  if (!k.generalised) lit(ppf, ")");
  close(ppf);
}

// The break comes before the bar, so each case moved to a new line starts with "| ", one column in
// from the "[|" that opened the box.
void print_overload(formatter& ppf, const Oty_overload& o) {
  hov(ppf, 1);
  lit(ppf, "[| ");
  for (std::size_t i = 0; i < o.cases.size(); ++i) {
    if (i > 0) {
      sp(ppf);
      lit(ppf, "| ");
    }
    print_out_type(ppf, o.cases[i]);
  }
  lit(ppf, " |]");
  close(ppf);
}

void print_out_type(formatter& ppf, const Outcometree::out_type* t) {
  switch (t->tag) {
    case T::Oty_alias: {
      const auto& a = as<Oty_alias>(t);
      box(ppf);
      // Printed at the loosest level, so the aliased type takes no parentheses: an arrow gives "a
      // -> b as 'c".
      print_out_type(ppf, a.ty);
      sp(ppf);
      lit(ppf, "as '");
      str(ppf, a.name);
      close(ppf);
      return;
    }
    case T::Oty_poly: {
      const auto& p = as<Oty_poly>(t);
      hov(ppf, 2);
      for (std::size_t i = 0; i < p.vars.size(); ++i) {
        if (i > 0) sp(ppf);
        lit(ppf, "'");
        str(ppf, p.vars[i]);
      }
      lit(ppf, ".");
      sp(ppf);
      print_out_type(ppf, p.body);
      close(ppf);
      return;
    }
    case T::Oty_konst: print_konst(ppf, as<Oty_konst>(t)); return;
    case T::Oty_overload: print_overload(ppf, as<Oty_overload>(t)); return;
    default: print_out_type_1(ppf, t); return;
  }
}

void print_label(formatter& ppf, std::string_view l) {
  if (l.empty()) return;
  str(ppf, l);
  lit(ppf, ":");
}

void print_out_type_1(formatter& ppf, const Outcometree::out_type* t) {
  // A chain of arrows is walked in a loop: "@[%s%a ->@ %a@]" nests one box
  // per arrow, closed together at the end.
  int depth = 0;
  // Only the result side continues the loop. An argument goes to print_out_type_2, where an arrow
  // ends up in parentheses: with a function as first argument the text is "(a -> b) -> c -> d",
  // the last arrow needing none.
  while (t->tag == T::Oty_arrow) {
    const auto& a = as<Oty_arrow>(t);
    box(ppf);
    ++depth;
    print_label(ppf, a.label);
    // A false return means nothing was printed, so the general path can start from scratch and add
    // the arrow itself.
    if (!print_constant_with_separator(ppf, a.arg, " ->")) {
      print_out_type_2(ppf, a.arg);
      lit(ppf, " ->");
    }
    sp(ppf);
    t = a.res;
  }
  print_out_type_2(ppf, t);
  // The boxes stay open until the final result is out, since each one must enclose everything to
  // the right of its arrow.
  for (; depth > 0; --depth) close(ppf);
}

void print_out_type_2(formatter& ppf, const Outcometree::out_type* t) {
  if (t->tag != T::Oty_tuple) {
    // Anything but a tuple goes one level down with no box of its own, so the arrow and class
    // printers can call this for every argument.
    print_simple_out_type(ppf, t);
    return;
  }
  // typlist of " *", with each separator sent together with the element
  // before it where that element is a constant constructor.
  box(ppf, 0);
  type_span elems = as<Oty_tuple>(t).elems;
  for (std::size_t i = 0; i < elems.size(); ++i) {
    bool last = i + 1 == elems.size();
    // The order of the test matters: the last element must not reach the call, which would print a
    // " *" after it. If the call returns false it has printed nothing, and the element and its
    // separator go out separately.
    if (last || !print_constant_with_separator(ppf, elems[i], " *")) {
      // Elements print at the tightest level, so a tuple inside a tuple keeps its grouping: "(a *
      // b) * c".
      print_simple_out_type(ppf, elems[i]);
      if (!last) str(ppf, " *");
    }
    if (!last) sp(ppf);
  }
  close(ppf);
}

// Prints the arguments that stand before a constructor's name, with the break that follows them,
// so callers print the name straight after. No argument gives nothing, one gives "int ", two give
// "(int, string) ".
void print_type_args(formatter& ppf, type_span args) {
  if (args.empty()) return;
  if (args.size() == 1) {
    // A lone argument has no list parentheses around it, so it prints at the tightest level: "(a
    // -> b) list". Inside the parentheses of a longer list the loosest level is enough.
    print_simple_out_type(ppf, args[0]);
    sp(ppf);
    return;
  }
  box(ppf, 1);
  lit(ppf, "(");
  typlist(ppf, print_out_type, ",", args);
  lit(ppf, ")");
  close(ppf);
  sp(ppf);
}

void print_object(formatter& ppf, const Oty_object& o) {
  box(ppf, 2);
  lit(ppf, "< ");
  for (std::size_t i = 0; i < o.fields.size(); ++i) {
    str(ppf, o.fields[i].first);
    lit(ppf, " : ");
    print_out_type(ppf, o.fields[i].second);
    if (i + 1 < o.fields.size()) {
      lit(ppf, ";");
      sp(ppf);
    }
  }
  // The rest has three states: absent for no row at all, false for "..", true for "_..". One field
  // x of type int with a true rest gives "< x : int; _.. >"; the ";" is left out when there are no
  // fields before it.
  if (o.rest) {
    if (!o.fields.empty()) {
      lit(ppf, ";");
      sp(ppf);
    }
    if (*o.rest) lit(ppf, "_");
    lit(ppf, "..");
  }
  lit(ppf, " >");
  close(ppf);
}

void print_variant_fields(formatter& ppf, const Ovr_fields& r) {
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const out_variant_field& f = r.fields[i];
    if (i > 0) {
      // The enclosing box opens right after the bracket's prefix. A cut line goes back two columns
      // from there and the two characters of "| " fill them, so the tags line up under each other.
      brk(ppf, 1, -2);
      lit(ppf, "| ");
    }
    hv(ppf, 2);
    lit(ppf, "`");
    str(ppf, f.tag_name);
    // A conjunctive tag gets "&" before its first argument as well as between arguments: int and
    // string give "`A of & int & string", against "`A of int & string" for a plain one.
    if (f.conjunctive) {
      lit(ppf, " of");
      sp(ppf);
      lit(ppf, "&");
      sp(ppf);
    } else if (!f.args.empty()) {
      lit(ppf, " of");
      sp(ppf);
    }
    typlist(ppf, print_out_type, " &", f.args);
    close(ppf);
  }
}

// Two flags choose the opening: closed without a present list gives "[ ", closed with one "[< ",
// open without one "[> ", open with one "[? ". The leading "_" marks a variant that is not
// generalised.
void print_variant(formatter& ppf, const Oty_variant& v) {
  if (v.non_gen) lit(ppf, "_");
  lit(ppf, "[");
  if (v.closed)
    lit(ppf, v.present ? "< " : " ");
  else
    lit(ppf, v.present ? "? " : "> ");
  hv(ppf, 0);
  // The inner box holds only the fields or the named type and the outer one also the list of
  // present tags, so the break before "> " can be cut while the fields stay on one line, or the
  // reverse.
  hv(ppf, 0);
  if (v.row->tag == out_variant::Tag::Ovr_fields) {
    print_variant_fields(ppf, as<Ovr_fields>(v.row));
  } else {
    const auto& n = as<Ovr_name>(v.row);
    box(ppf);
    print_type_args(ppf, n.args);
    print_out_ident(ppf, n.id);
    close(ppf);
  }
  close(ppf);
  // Tells a null list from an empty one: an empty list has already changed the opening bracket but
  // adds no "> " part. With fields A and B and A present the whole prints as "[< `A | `B > `A ]".
  if (v.present && !v.present->empty()) {
    brk(ppf, 1, -2);
    lit(ppf, "> ");
    hov(ppf, 0);
    for (std::size_t i = 0; i < v.present->size(); ++i) {
      if (i > 0) sp(ppf);
      lit(ppf, "`");
      str(ppf, (*v.present)[i]);
    }
    close(ppf);
  }
  lit(ppf, " ]");
  close(ppf);
}

// The text of an identifier made of names and dots only; false for an
// application, whose parentheses are printed as literal runs.
bool append_dotted_ident(std::string& text, const out_ident* id) {
  switch (id->tag) {
    case out_ident::Tag::Oid_name: text += as<Oid_name>(id).name; return true;
    case out_ident::Tag::Oid_dot:
      // The prefix goes first so that the text reads from left to right. An application is met
      // before anything has been appended on the way back, so a false return leaves the text as it
      // was.
      if (!append_dotted_ident(text, as<Oid_dot>(id).prefix)) return false;
      text += '.';
      text += as<Oid_dot>(id).name;
      return true;
    case out_ident::Tag::Oid_apply: return false;
  }
  return false;
}

// "@[%a@]" of an identifier, the commonest type of all (a constructor
// without arguments): the box and the identifier's texts go to the
// formatter as one boxed text. False, printing nothing, for an identifier
// with an application. The literal text after the box, if any, goes with
// it.
bool print_ident_in_box(formatter& ppf, const out_ident* id, std::string_view after = {}) {
  // A plain name is passed on as it stands, without a copy through the buffer.
  if (id->tag == out_ident::Tag::Oid_name) {
    ppf.print_in_box(0, block_type::Pp_box, as<Oid_name>(id).name, after);
    return true;
  }
  // Kept between calls so that its storage is reused, hence the clear: without it the previous
  // identifier would be printed in front of this one.
  static std::string text;
  text.clear();
  // The whole text is built before the formatter is touched, which is what lets callers treat
  // false as "nothing printed" and fall back.
  if (!append_dotted_ident(text, id)) return false;
  ppf.print_in_box(0, block_type::Pp_box, text, after);
  return true;
}

// A type followed by a separator (" ->" of an arrow, " *" of a tuple): a
// constructor without arguments and its separator go as one boxed text.
// False, printing nothing, for any other type.
bool print_constant_with_separator(formatter& ppf, const Outcometree::out_type* t, std::string_view sep) {
  if (t->tag != T::Oty_constr) return false;
  const auto& c = as<Oty_constr>(t);
  // The arguments are tested first: with any present, the identifier must not be printed yet, as
  // they come before it.
  return c.args.empty() && print_ident_in_box(ppf, c.id, sep);
}

// The tightest level: whatever it prints can stand next to a constructor name or a " *" without
// being misread. Looser types are wrapped here, so callers never decide on parentheses themselves.
void print_simple_out_type(formatter& ppf, const Outcometree::out_type* t) {
  switch (t->tag) {
    // The arguments come before the "#": one argument int on class c prints as "int #c", or "int
    // _#c" when it is not generalised.
    case T::Oty_class: {
      const auto& c = as<Oty_class>(t);
      box(ppf);
      print_type_args(ppf, c.args);
      lit(ppf, c.non_gen ? "_#" : "#");
      print_out_ident(ppf, c.id);
      close(ppf);
      return;
    }
    case T::Oty_constr: {
      const auto& c = as<Oty_constr>(t);
      // The call fails only for an identifier holding a functor application. That case goes
      // through the general path below, where print_type_args prints nothing for an empty list.
      if (c.args.empty() && print_ident_in_box(ppf, c.id)) return;
      box(ppf);
      print_type_args(ppf, c.args);
      print_out_ident(ppf, c.id);
      close(ppf);
      return;
    }
    case T::Oty_object: print_object(ppf, as<Oty_object>(t)); return;
    case T::Oty_stuff: str(ppf, as<Oty_stuff>(t).text); return;
    case T::Oty_var: {
      const auto& v = as<Oty_var>(t);
      lit(ppf, v.non_gen ? "'_" : "'");
      str(ppf, v.name);
      return;
    }
    case T::Oty_variant: print_variant(ppf, as<Oty_variant>(t)); return;
    case T::Oty_path:
      lit(ppf, ",");
      print_out_ident(ppf, as<Oty_path>(t).id);
      return;
    case T::Oty_alias:
    case T::Oty_arrow:
    case T::Oty_tuple:
    case T::Oty_poly:
    // A constraint set or an overload below the top level cannot come from
    // the type printer, but a tree built by hand may hold one: it prints in
    // place, between parentheses, rather than stopping the compiler.
    case T::Oty_konst:
    case T::Oty_overload:
      // The indent of one puts continuation lines just after the opening parenthesis.
      box(ppf, 1);
      lit(ppf, "(");
      // Restarting at the loosest level cannot loop: each of the six tags of this case is handled
      // by one of the three looser printers, so the same node does not come back here.
      print_out_type(ppf, t);
      lit(ppf, ")");
      close(ppf);
      return;
    // These describe the body of a type declaration and have no text as a type expression.
    // print_type_decl_head and print_type_decl_kind print them.
    case T::Oty_abstract:
    case T::Oty_manifest:
    case T::Oty_record:
    case T::Oty_sum:
      return;
  }
}

// ---------------------------------------------------------------- classes

void print_class_params(formatter& ppf, const std::vector<out_type_param>& params);

void print_out_class_type(formatter& ppf, const Outcometree::out_class_type* ct);

void print_class_sig_item(formatter& ppf, const out_class_sig_item& it) {
  box(ppf, 2);
  switch (it.tag) {
    case out_class_sig_item::Tag::Ocs_constraint:
      lit(ppf, "constraint ");
      // The calls through Oprint:: use the printer variables defined near the end instead of the
      // local functions, so a printer installed there also takes effect on types nested in
      // classes, signatures and phrases.
      Oprint::out_type(ppf, it.t1);
      lit(ppf, " =");
      sp(ppf);
      Oprint::out_type(ppf, it.t2);
      break;
    case out_class_sig_item::Tag::Ocs_method:
    case out_class_sig_item::Tag::Ocs_value: {
      // Methods and values share one layout, and flag1 changes meaning between them: it prints
      // "private" for a method and "mutable" for a value. Either may also be virtual, as in
      // "method private virtual m : int".
      bool method = it.tag == out_class_sig_item::Tag::Ocs_method;
      lit(ppf, method ? "method " : "val ");
      if (it.flag1) lit(ppf, method ? "private " : "mutable ");
      if (it.virt) lit(ppf, "virtual ");
      str(ppf, it.name);
      lit(ppf, " :");
      sp(ppf);
      Oprint::out_type(ppf, it.t1);
      break;
    }
  }
  close(ppf);
}

void print_out_class_type(formatter& ppf, const Outcometree::out_class_type* ct) {
  switch (ct->tag) {
    case out_class_type::Tag::Ocl_constr: {
      const auto& c = as<Ocl_constr>(ct);
      box(ppf);
      // Class arguments stand in square brackets before the name, "[int, string] c", and even a
      // single one is bracketed, unlike the arguments of a type constructor.
      if (!c.args.empty()) {
        box(ppf, 1);
        lit(ppf, "[");
        typlist(ppf, Oprint::out_type, ",", c.args);
        lit(ppf, "]");
        close(ppf);
        sp(ppf);
      }
      print_out_ident(ppf, c.id);
      close(ppf);
      return;
    }
    case out_class_type::Tag::Ocl_fun: {
      const auto& f = as<Ocl_fun>(ct);
      box(ppf);
      print_label(ppf, f.label);
      // The argument prints at the tuple level, so a function argument gets its parentheses, just
      // as in print_out_type_1.
      print_out_type_2(ppf, f.arg);
      lit(ppf, " ->");
      sp(ppf);
      print_out_class_type(ppf, f.res);
      close(ppf);
      return;
    }
    case out_class_type::Tag::Ocl_signature: {
      const auto& s = as<Ocl_signature>(ct);
      // In this kind of box either all the breaks are cut or none, so a signature too long for a
      // line puts each item on a line of its own.
      hv(ppf, 2);
      box(ppf, 2);
      lit(ppf, "object");
      if (s.self) {
        sp(ppf);
        box(ppf);
        lit(ppf, "(");
        Oprint::out_type(ppf, s.self);
        lit(ppf, ")");
        close(ppf);
      }
      close(ppf);
      sp(ppf);
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        if (i > 0) sp(ppf);
        print_class_sig_item(ppf, s.items[i]);
      }
      // The offset cancels the indent of two opened above, so "end" lands under "object".
      brk(ppf, 1, -2);
      lit(ppf, "end");
      close(ppf);
      return;
    }
  }
}

// ---------------------------------------------------------------- modules

void print_out_module_type(formatter& ppf, const Outcometree::out_module_type* m) {
  switch (m->tag) {
    // An abstract module type has no text. The module type item tests for it beforehand, so that
    // no " =" is left with nothing after it.
    case out_module_type::Tag::Omt_abstract: return;
    case out_module_type::Tag::Omt_functor: {
      const auto& f = as<Omt_functor>(m);
      box(ppf, 2);
      lit(ppf, "functor");
      sp(ppf);
      lit(ppf, "(");
      str(ppf, f.param);
      lit(ppf, " : ");
      // Both sides go through the printer variable, so nested module types need init() to have
      // run.
      Oprint::out_module_type(ppf, f.arg);
      lit(ppf, ") ->");
      sp(ppf);
      Oprint::out_module_type(ppf, f.res);
      close(ppf);
      return;
    }
    case out_module_type::Tag::Omt_ident: print_out_ident(ppf, as<Omt_ident>(m).id); return;
    case out_module_type::Tag::Omt_signature:
      hv(ppf, 2);
      lit(ppf, "sig");
      sp(ppf);
      Oprint::out_signature(ppf, as<Omt_signature>(m).items);
      // Undoes the box's indent of two, so "end" lines up with "sig".
      brk(ppf, 1, -2);
      lit(ppf, "end");
      close(ppf);
      return;
  }
}

// "%a@ %a" of the first item and the rest: the items with a space hint
// between consecutive ones.
void print_out_signature(formatter& ppf, const Outcometree::out_signature& items) {
  // No box is opened: the items break according to the box the caller has open, such as the one
  // around "sig" and "end".
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) sp(ppf);
    Oprint::out_sig_item(ppf, items[i]);
  }
}

void print_type_parameter(formatter& ppf, const out_type_param& p) {
  // The pair holds covariance first and contravariance second. Both set means no restriction and
  // no sign; only the first gives "+'a", only the second "-'a". Contravariance is tested first, so
  // a pair with neither set also prints "+".
  bool co = p.second.first, contra = p.second.second;
  if (!contra)
    lit(ppf, "+");
  else if (!co)
    lit(ppf, "-");
  lit(ppf, "'");
  str(ppf, p.first);
}

void print_class_params(formatter& ppf, const std::vector<out_type_param>& params) {
  // No brackets for a class without parameters. Otherwise the list ends with its own break, and
  // the caller prints the class name directly after it.
  if (params.empty()) return;
  box(ppf, 1);
  lit(ppf, "[");
  for (std::size_t i = 0; i < params.size(); ++i) {
    // The space belongs to the literal, so the list of parameters offers no place to cut the line.
    if (i > 0) lit(ppf, ", ");
    print_type_parameter(ppf, params[i]);
  }
  lit(ppf, "]");
  close(ppf);
  sp(ppf);
}

// Serves the cases of a sum type and exceptions alike. Arguments print at the tightest level, so a
// tuple as single argument stays distinct from two arguments: "A of (int * int)" against "A of int
// * int".
void print_constructor(formatter& ppf, const out_constructor& c) {
  if (c.second.empty()) {
    str(ppf, c.first);
    return;
  }
  box(ppf, 2);
  str(ppf, c.first);
  lit(ppf, " of");
  sp(ppf);
  typlist(ppf, print_simple_out_type, " *", c.second);
  close(ppf);
}

void print_private(formatter& ppf, Asttypes::private_flag p) {
  if (p == Asttypes::private_flag::Private) lit(ppf, " private");
}

// Prints the keyword, the parameters, the name and, for a manifest body, the type it abbreviates.
// print_type_decl_kind then adds the definition, so a type that re-exports a sum gets two equal
// signs: "type t = M.t = A | B".
void print_type_decl_head(formatter& ppf, std::string_view kwd, const out_type_decl& d) {
  str(ppf, kwd);
  lit(ppf, " ");
  if (d.params.empty()) {
    str(ppf, d.name);
  } else if (d.params.size() == 1) {
    box(ppf);
    print_type_parameter(ppf, d.params[0]);
    sp(ppf);
    str(ppf, d.name);
    close(ppf);
  } else {
    box(ppf);
    lit(ppf, "(");
    box(ppf);
    for (std::size_t i = 0; i < d.params.size(); ++i) {
      if (i > 0) {
        lit(ppf, ",");
        sp(ppf);
      }
      print_type_parameter(ppf, d.params[i]);
    }
    lit(ppf, ")");
    close(ppf);
    sp(ppf);
    str(ppf, d.name);
    close(ppf);
  }
  if (d.body->tag == T::Oty_manifest) {
    lit(ppf, " =");
    sp(ppf);
    Oprint::out_type(ppf, as<Oty_manifest>(d.body).abbrev);
  }
}

void print_type_decl_kind(formatter& ppf, const out_type_decl& d) {
  const Outcometree::out_type* k = d.body;
  // The abbreviation is already out, so only the definition behind it is left to print. If that is
  // abstract nothing follows, and the declaration ends at "type t = int".
  if (k->tag == T::Oty_manifest) k = as<Oty_manifest>(k).defn;
  switch (k->tag) {
    case T::Oty_abstract: return;
    // Every field is followed by ";", the last one included, and preceded by a break. The fields
    // therefore sit at the indent of the box opened by print_out_type_decl, and the offset of -2
    // brings "}" back to the column of the keyword.
    case T::Oty_record:
      lit(ppf, " =");
      print_private(ppf, d.priv);
      lit(ppf, " {");
      for (const out_label& l : as<Oty_record>(k).fields) {
        sp(ppf);
        box(ppf, 2);
        if (l.mut) lit(ppf, "mutable ");
        str(ppf, l.name);
        lit(ppf, " :");
        sp(ppf);
        Oprint::out_type(ppf, l.ty);
        close(ppf);
        lit(ppf, ";");
      }
      brk(ppf, 1, -2);
      lit(ppf, "}");
      return;
    case T::Oty_sum: {
      lit(ppf, " =");
      print_private(ppf, d.priv);
      // Two more columns than the box's indent for the first constructor, as it has no bar. The
      // others start at the plain indent with the two characters of "| ", so all the names share a
      // column when the lines are cut.
      brk(ppf, 1, 2);
      const auto& cs = as<Oty_sum>(k).constrs;
      for (std::size_t i = 0; i < cs.size(); ++i) {
        if (i > 0) {
          sp(ppf);
          lit(ppf, "| ");
        }
        print_constructor(ppf, cs[i]);
      }
      return;
    }
    // Any other body is a type expression, printed after its own " =" and, where it applies, "
    // private".
    default:
      lit(ppf, " =");
      print_private(ppf, d.priv);
      brk(ppf, 1, 2);
      Oprint::out_type(ppf, k);
      return;
  }
}

void print_out_type_decl(formatter& ppf, std::string_view kwd, const out_type_decl& d) {
  box(ppf, 2);
  hv(ppf, 2);
  print_type_decl_head(ppf, kwd, d);
  print_type_decl_kind(ppf, d);
  // Closed before the constraints, so that their breaks belong to the outer box: a constraint
  // moved to the next line does not force the fields or cases apart.
  close(ppf);
  for (const auto& [a, b] : d.constraints) {
    sp(ppf);
    box(ppf, 2);
    lit(ppf, "constraint ");
    Oprint::out_type(ppf, a);
    lit(ppf, " =");
    sp(ppf);
    Oprint::out_type(ppf, b);
    close(ppf);
  }
  close(ppf);
}

void print_class_item(formatter& ppf, std::string_view kwd, std::string_view sep,
                      const out_class_item& c) {
  box(ppf, 2);
  // A later member of a recursive group starts with "and" whatever keyword was passed. The
  // separator still tells the two kinds apart: ":" for a class, "=" for a class type.
  str(ppf, c.rs == out_rec_status::Ors_next ? std::string_view("and") : kwd);
  if (c.virt) lit(ppf, " virtual");
  sp(ppf);
  print_class_params(ppf, c.params);
  str(ppf, c.name);
  sp(ppf);
  lit(ppf, sep);
  sp(ppf);
  Oprint::out_class_type(ppf, c.cty);
  close(ppf);
}

// Defined near the end in a reopened unnamed namespace, which within one source file is the same
// namespace as this one.
bool needs_parens_as_value(std::string_view name);

// "val x :" or "external ( + ) :": the texts up to the first break of a
// value item, which the formatter would queue as one token behind the
// item's box anyway, sent as one text.
void print_value_heading(formatter& ppf, const Osi_value& v) {
  static std::string text;
  // A value with primitive names is an external. The assignment also drops the text of the
  // previous heading, since the buffer is kept from call to call.
  text.assign(v.prims.empty() ? "val " : "external ");
  bool paren = needs_parens_as_value(v.name);
  // The blanks inside the parentheses are needed: written tight, an operator that starts with a
  // star would open a comment in ML syntax.
  if (paren) text += "( ";
  text += v.name;
  text += paren ? " ) :" : " :";
  str(ppf, text);
}

void print_value_item(formatter& ppf, const Osi_value& v) {
  box(ppf, 2);
  print_value_heading(ppf, v);
  sp(ppf);
  Oprint::out_type(ppf, v.ty);
  for (std::size_t i = 0; i < v.prims.size(); ++i) {
    sp(ppf);
    // Only the first primitive gets the "=". Two names give: external f : int -> int = "a" "b".
    lit(ppf, i == 0 ? "= \"" : "\"");
    str(ppf, v.prims[i]);
    lit(ppf, "\"");
  }
  close(ppf);
}

void print_out_sig_item(formatter& ppf, const Outcometree::out_sig_item* item) {
  using S = Outcometree::out_sig_item::Tag;
  switch (item->tag) {
    case S::Osi_class: print_class_item(ppf, "class", ":", as<Osi_class>(item).c); return;
    case S::Osi_class_type:
      print_class_item(ppf, "class type", "=", as<Osi_class_type>(item).c);
      return;
    case S::Osi_exception:
      box(ppf, 2);
      lit(ppf, "exception ");
      // An exception is laid out as a constructor, from a name and argument pair built for this
      // call only.
      print_constructor(ppf, {as<Osi_exception>(item).name, as<Osi_exception>(item).args});
      close(ppf);
      return;
    case S::Osi_modtype: {
      const auto& m = as<Osi_modtype>(item);
      box(ppf, 2);
      lit(ppf, "module type ");
      str(ppf, m.name);
      // An abstract module type is just its name, as in "module type S".
      if (m.mty->tag != out_module_type::Tag::Omt_abstract) {
        lit(ppf, " =");
        sp(ppf);
        Oprint::out_module_type(ppf, m.mty);
      }
      close(ppf);
      return;
    }
    case S::Osi_module: {
      const auto& m = as<Osi_module>(item);
      box(ppf, 2);
      switch (m.rs) {
        case out_rec_status::Ors_not: lit(ppf, "module"); break;
        case out_rec_status::Ors_first: lit(ppf, "module rec"); break;
        case out_rec_status::Ors_next: lit(ppf, "and"); break;
      }
      lit(ppf, " ");
      str(ppf, m.name);
      lit(ppf, " :");
      sp(ppf);
      Oprint::out_module_type(ppf, m.mty);
      close(ppf);
      return;
    }
    case S::Osi_type: {
      const auto& t = as<Osi_type>(item);
      // The first type of a group and a type on its own both start with "type"; only the following
      // ones start with "and".
      print_out_type_decl(ppf, t.rs == out_rec_status::Ors_next ? "and" : "type", t.decl);
      return;
    }
    case S::Osi_value: print_value_item(ppf, as<Osi_value>(item)); return;
  }
}

// ---------------------------------------------------------------- values

void print_top_tree(formatter& ppf, const Outcometree::out_value* v);
void print_tree_1(formatter& ppf, const Outcometree::out_value* v);
void print_simple_tree(formatter& ppf, const Outcometree::out_value* v);

using V = Outcometree::out_value::Tag;

// Value lists: "%s@ " before every element but the first, the whole list
// under catch_ellipsis.
template <class F>
void print_value_list(formatter& ppf, F&& elem, std::string_view sep, const value_list& l) {
  catch_ellipsis(
      [&](formatter& f, const value_list& xs) {
        // An Ova_ellipsis element throws Ellipsis out of this loop, so nothing after it in the
        // list is printed.
        for (std::size_t i = 0; i < xs.size(); ++i) {
          if (i > 0) {
            str(f, sep);
            sp(f);
          }
          elem(f, xs[i]);
        }
      },
      ppf, l);
}

void print_int_text(formatter& ppf, const Outcometree::out_value* v) {
  switch (v->tag) {
    case V::Ova_int: Format::fprintf(ppf, "%i", as<Ova_int>(v).n); return;
    // The last letter of these formats is literal text after the conversion: "%li" then "l" gives
    // "3l". The suffixes l, L and n tell the three sized integers apart from a plain one.
    case V::Ova_int32: Format::fprintf(ppf, "%lil", as<Ova_int32>(v).n); return;
    case V::Ova_int64: Format::fprintf(ppf, "%LiL", as<Ova_int64>(v).n); return;
    case V::Ova_nativeint: Format::fprintf(ppf, "%nin", as<Ova_nativeint>(v).n); return;
    default: return;
  }
}

bool is_negative_number(const Outcometree::out_value* v) {
  switch (v->tag) {
    case V::Ova_int: return as<Ova_int>(v).n < 0;
    case V::Ova_int32: return as<Ova_int32>(v).n < 0;
    case V::Ova_int64: return as<Ova_int64>(v).n < 0;
    case V::Ova_nativeint: return as<Ova_nativeint>(v).n < 0;
    case V::Ova_float: return as<Ova_float>(v).f < 0.0;
    default: return false;
  }
}

void print_number(formatter& ppf, const Outcometree::out_value* v) {
  if (v->tag == V::Ova_float)
    str(ppf, float_repres(as<Ova_float>(v).f));
  else
    print_int_text(ppf, v);
}

void print_constr_args(formatter& ppf, const Outcometree::out_value* v) {
  // A negative number as an argument is put in parentheses, as in "Some (-3)", because without
  // them the sign would read as a subtraction. Everything else goes to print_simple_tree, which
  // adds its own where needed.
  if (!is_negative_number(v)) {
    print_simple_tree(ppf, v);
    return;
  }
  lit(ppf, "(");
  print_number(ppf, v);
  lit(ppf, ")");
}

void print_top_tree(formatter& ppf, const Outcometree::out_value* v) {
  // A constructor at the top takes no parentheses around itself. One argument follows the name
  // directly, "Some 3", and several form a list, "C (1, 2)". One without arguments is left to
  // print_simple_tree.
  if (v->tag == V::Ova_constr) {
    const auto& c = as<Ova_constr>(v);
    if (c.args.size() == 1) {
      box(ppf, 1);
      print_out_ident(ppf, c.id);
      sp(ppf);
      print_constr_args(ppf, c.args[0]);
      close(ppf);
      return;
    }
    if (c.args.size() > 1) {
      box(ppf, 1);
      print_out_ident(ppf, c.id);
      sp(ppf);
      lit(ppf, "(");
      print_value_list(ppf, print_top_tree, ",", c.args);
      lit(ppf, ")");
      close(ppf);
      return;
    }
  }
  // A tag without an argument is not handled here and falls through to print_simple_tree.
  if (v->tag == V::Ova_variant && as<Ova_variant>(v).arg) {
    const auto& t = as<Ova_variant>(v);
    box(ppf, 2);
    lit(ppf, "`");
    str(ppf, t.tag_name);
    sp(ppf);
    print_constr_args(ppf, t.arg);
    close(ppf);
    return;
  }
  print_simple_tree(ppf, v);
}

// The top form under catch_ellipsis (record fields, parenthesised trees).
void print_tree_1(formatter& ppf, const Outcometree::out_value* v) {
  catch_ellipsis(print_top_tree, ppf, v);
}

void print_record_fields(formatter& ppf, const Ova_record& r) {
  catch_ellipsis(
      [&](formatter& f, const Ova_record& rec) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
          if (i > 0) {
            lit(f, ";");
            sp(f);
          }
          box(f, 1);
          print_out_ident(f, rec.fields[i].first);
          sp(f);
          lit(f, "=");
          sp(f);
          // The value has its own catch_ellipsis besides the one around the whole record. It
          // prints at the top level, so "x = Some 1" needs no parentheses.
          print_tree_1(f, rec.fields[i].second);
          close(f);
        }
      },
      ppf, r);
}

void print_string_value(formatter& ppf, const std::string& s) {
  // The "%S" conversion builds a quoted and escaped copy of the string, which can outgrow the
  // largest size a string may have. The value is then replaced by a marker, and the rest of the
  // output goes on.
  try {
    Format::fprintf(ppf, "%S", s);
  } catch (const std::length_error&) {
    lit(ppf, "<huge string>");
  }
}

// The tightest level for values: numbers, strings, lists, records and constant constructors print
// as they are. Only a constructor or a tag with arguments leaves the switch, to be wrapped in
// parentheses at the bottom.
void print_simple_tree(formatter& ppf, const Outcometree::out_value* v) {
  switch (v->tag) {
    case V::Ova_array:
      box(ppf, 2);
      lit(ppf, "[|");
      print_value_list(ppf, print_top_tree, ";", as<Ova_array>(v).elems);
      lit(ppf, "|]");
      close(ppf);
      return;
    case V::Ova_char: Format::fprintf(ppf, "%C", as<Ova_char>(v).c); return;
    case V::Ova_constr:
      if (as<Ova_constr>(v).args.empty()) {
        print_out_ident(ppf, as<Ova_constr>(v).id);
        return;
      }
      break;
    case V::Ova_float:
    case V::Ova_int:
    case V::Ova_int32:
    case V::Ova_int64:
    case V::Ova_nativeint: print_number(ppf, v); return;
    case V::Ova_list:
      box(ppf, 1);
      lit(ppf, "[");
      print_value_list(ppf, print_top_tree, ";", as<Ova_list>(v).elems);
      lit(ppf, "]");
      close(ppf);
      return;
    // The value carries its own printing function, which writes straight to the formatter.
    case V::Ova_printer: as<Ova_printer>(v).print(ppf); return;
    case V::Ova_record:
      box(ppf, 1);
      lit(ppf, "{");
      print_record_fields(ppf, as<Ova_record>(v));
      lit(ppf, "}");
      close(ppf);
      return;
    case V::Ova_string: print_string_value(ppf, as<Ova_string>(v).s); return;
    case V::Ova_stuff: str(ppf, as<Ova_stuff>(v).s); return;
    case V::Ova_tuple:
      box(ppf, 1);
      lit(ppf, "(");
      print_value_list(ppf, print_top_tree, ",", as<Ova_tuple>(v).elems);
      lit(ppf, ")");
      close(ppf);
      return;
    case V::Ova_variant:
      if (!as<Ova_variant>(v).arg) {
        lit(ppf, "`");
        str(ppf, as<Ova_variant>(v).tag_name);
        return;
      }
      break;
    // Nothing is printed at this point. The exception unwinds through the printers above, skipping
    // the close calls still due in them, to the catch_ellipsis that encloses them.
    case V::Ova_ellipsis: throw Ellipsis();
  }
  // A constructor or tag with arguments.
  box(ppf, 1);
  lit(ppf, "(");
  // Goes back to print_top_tree, which handles any constructor or tag that has arguments, so the
  // two functions cannot pass the same node back and forth.
  print_tree_1(ppf, v);
  lit(ppf, ")");
  close(ppf);
}

void print_out_value(formatter& ppf, const Outcometree::out_value* v) {
  catch_ellipsis(print_top_tree, ppf, v);
}

// ---------------------------------------------------------------- phrases

const char* fixed_exception_text(const std::exception_ptr& e) {
  // Rethrowing a null exception pointer is undefined, so it is ruled out first.
  if (!e) return nullptr;
  try {
    // The type of a stored exception can only be found by throwing it again. The catch-all keeps
    // every other one from escaping, and null tells the caller to use the general form.
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "Out of memory during evaluation.";
  } catch (...) {
    return nullptr;
  }
}

void print_out_phrase(formatter& ppf, const Outcometree::out_phrase* p) {
  switch (p->tag) {
    case out_phrase::Tag::Oph_eval: {
      const auto& e = as<Oph_eval>(p);
      box(ppf);
      lit(ppf, "- : ");
      Oprint::out_type(ppf, e.ty);
      sp(ppf);
      lit(ppf, "=");
      sp(ppf);
      Oprint::out_value(ppf, e.value);
      close(ppf);
      ppf.print_newline();
      return;
    }
    case out_phrase::Tag::Oph_signature: {
      const auto& items = as<Oph_signature>(p).items;
      // With nothing to show, not even the final newline is printed.
      if (items.empty()) return;
      // Every break of a vertical box is a newline, so each item starts its own line.
      box(ppf, block_type::Pp_vbox, 0);
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) sp(ppf);
        // An item without a value, such as a type definition, has a null second part and stops
        // after its signature. With one, the line reads like "val x : int = 3".
        if (items[i].second) {
          box(ppf, 2);
          Oprint::out_sig_item(ppf, items[i].first);
          lit(ppf, " =");
          sp(ppf);
          Oprint::out_value(ppf, items[i].second);
        } else {
          box(ppf);
          Oprint::out_sig_item(ppf, items[i].first);
        }
        close(ppf);
      }
      close(ppf);
      ppf.print_newline();
      return;
    }
    case out_phrase::Tag::Oph_exception: {
      const auto& x = as<Oph_exception>(p);
      // Tried before the value is looked at, so an exception with a fixed text never has its value
      // printed.
      if (const char* fixed = fixed_exception_text(x.exn)) {
        lit(ppf, fixed);
        ppf.print_newline();
        return;
      }
      box(ppf);
      lit(ppf, "Exception:");
      sp(ppf);
      Oprint::out_value(ppf, x.value);
      lit(ppf, ".");
      close(ppf);
      ppf.print_newline();
      return;
    }
  }
}

// The text of a float, or empty when it does not read back as f.
std::string repres_if_exact(const char* fmt, double f) {
  // Room to spare for the formats used here: a double in 15 significant digits, with its sign,
  // point and exponent, takes well under 64 characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, f);
  // Reading the text back is the test of exactness. A nan would always fail it, as it compares
  // unequal to itself, so the caller deals with it beforehand.
  if (std::strtod(buf, nullptr) != f) return {};
  std::string s(buf);
  for (char c : s)
    if (!(c == '-' || (c >= '0' && c <= '9'))) return s;
  // Reached only when the text holds nothing but digits and "-", and would read as an integer: 3.0
  // gives "3" and becomes "3.". A text like "0.1" or "1e+20" has another character and is returned
  // unchanged above.
  return s + ".";
}

}  // namespace

// Each variable holds the printer in use and may be reassigned. The recursive calls made through
// Oprint:: read it at the time of the call, so a change applies from the next node on.
printer<Outcometree::out_value> out_value = print_out_value;
printer<Outcometree::out_type> out_type = print_out_type;
printer<Outcometree::out_class_type> out_class_type = print_out_class_type;
// This one and the next two start as stubs that throw. They become usable only after init().
printer<Outcometree::out_module_type> out_module_type = stub_module_type;
printer<Outcometree::out_sig_item> out_sig_item = stub_sig_item;
void (*out_signature)(Format::formatter&, const Outcometree::out_signature&) = stub_signature;
printer<Outcometree::out_phrase> out_phrase = print_out_phrase;

// Must run before any module type, signature or signature item is printed, phrases with a
// signature included. Running it again just sets the same three functions, undoing any other
// printer installed there meanwhile.
void init() {
  out_module_type = print_out_module_type;
  out_sig_item = print_out_sig_item;
  out_signature = print_out_signature;
}

void print_out_ident(Format::formatter& ppf, const out_ident* id) {
  switch (id->tag) {
    case out_ident::Tag::Oid_name: str(ppf, as<Oid_name>(id).name); return;
    case out_ident::Tag::Oid_dot:
      // The prefix may itself be a dotted name or an application, so the recursion yields texts
      // such as "F(X).t". Applications are handled here, where print_ident_in_box gives up.
      print_out_ident(ppf, as<Oid_dot>(id).prefix);
      lit(ppf, ".");
      str(ppf, as<Oid_dot>(id).name);
      return;
    case out_ident::Tag::Oid_apply:
      print_out_ident(ppf, as<Oid_apply>(id).functor);
      lit(ppf, "(");
      print_out_ident(ppf, as<Oid_apply>(id).arg);
      lit(ppf, ")");
      return;
  }
}

namespace {
bool is_infix_keyword(std::string_view n) {
  // The length and first-letter tests are shortcuts that must agree with the table below: its
  // words have two to four letters and start with a, l, m or o. A word added there without
  // widening them would never be found.
  if (n.size() < 2 || n.size() > 4) return false;
  // The keywords' first letters: most names are decided here.
  switch (n[0]) {
    case 'a':
    case 'l':
    case 'm':
    case 'o':
      break;
    default:
      return false;
  }
  static constexpr std::string_view kws[] = {"or", "mod", "land", "lor", "lxor", "lsl", "lsr", "asr"};
  for (std::string_view k : kws)
    if (n == k) return true;
  return false;
}

// Takes an unsigned char because the upper ranges need it: as a signed char, bytes above 127 would
// be negative and fail every comparison. Byte 247 and the bytes from 128 to 222 do not count as
// the start of a value name.
bool starts_like_a_value_name(unsigned char c) {
  return (c >= 'a' && c <= 'z') || c == '_' || (c >= 223 && c <= 246) || c >= 248;
}
}  // namespace

namespace {
// The infix keywords start like value names, so the first character
// decides most names.
bool needs_parens_as_value(std::string_view name) {
  // Also guards the read of the first character on the next line.
  if (name.empty()) return false;
  // A first character that no value name can have means an operator such as "+", which needs
  // parentheses. The cast keeps accented letters from being taken for one.
  if (!starts_like_a_value_name(static_cast<unsigned char>(name[0]))) return true;
  return is_infix_keyword(name);
}
}  // namespace

void print_value_name(Format::formatter& ppf, std::string_view name) {
  // The same rule and spacing as in print_value_heading, for a name printed by itself: "x" stays
  // "x" and "+" becomes "( + )".
  if (!needs_parens_as_value(name)) {
    str(ppf, name);
    return;
  }
  lit(ppf, "( ");
  str(ppf, name);
  lit(ppf, " )");
}

// Picks the shortest of three precisions that keeps the value. 0.1 is exact at 12 digits and gives
// "0.1". The sum 0.1 + 0.2 reads back as a different number at both 12 and 15 digits, so it prints
// with 18, as 0.300000000000000044.
std::string float_repres(double f) {
  // Nan and the infinities are named first, as the digit formats below have no sensible text for
  // them.
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "neg_infinity" : "infinity";
  std::string s = repres_if_exact("%.12g", f);
  if (!s.empty()) return s;
  s = repres_if_exact("%.15g", f);
  if (!s.empty()) return s;
  char buf[64];
  // No reading back is needed here, since 17 significant digits already identify any double.
  std::snprintf(buf, sizeof buf, "%.18g", f);
  return buf;
}

}  // namespace Oprint
