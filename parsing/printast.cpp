// The syntax-tree dump.
//
// Every printer takes a level i and writes lines indented by 2*i spaces; a
// node prints its header (kind and location) at i, its constructor at i+1
// and the constructor's children at i+1 unless noted. The dump uses no
// pretty-printing boxes, so it is built as plain text; a dump for a
// formatter goes to it in pieces of about 64 KB as the lines are made, so
// the memory it takes does not grow with its size (a deeply nested tree
// dumps gigabytes of indentation).
#include "parsing/printast.h"

#include <cinttypes>
#include <cstdio>

#include "utils/format.h"
#include "utils/printf.h"

using namespace Parsetree;

namespace Printast {

namespace {

// Walks a syntax tree by mutual recursion and turns it into indented text. There is one method per
// kind of node, and a method prints its own lines and then calls the methods for its children with
// a deeper level, so call depth follows the nesting of the tree. All text is appended to out, and
// line() passes out to the sink whenever enough has gathered. The functions at the end of the
// namespace each make one Printer per dump, set the sink if there is one, start at level 0, and
// then either flush the rest or take out as the result.
class Printer {
 public:
  // With a sink this holds just the text not yet handed over; without one it grows to the whole
  // dump.
  std::string out;
  // Where the text goes as it is made; null: it stays in out.
  Format::formatter* sink = nullptr;

  // 65536 bytes. It is a threshold and not a cap: the size is checked after a line is complete, so
  // a piece can be longer by up to the text added since the last check.
  static constexpr size_t piece_size = 1 << 16;

  // Hands the text made so far to the sink.
  void flush() {
    // Without a sink this must leave out alone, because line() still calls it on every line once
    // the text has passed piece_size, and the text functions return that same string at the end.
    if (sink == nullptr || out.empty()) return;
    Format::pp_print_string(*sink, out);
    // Emptying comes after the print: the next piece starts from nothing, and no text is handed
    // over twice.
    out.clear();
  }

  // ------------------------------------------------------------ text pieces

  void indent(int i) { out.append(static_cast<size_t>(2 * i), ' '); }
  void str(std::string_view s) { out.append(s); }
  void num(int64_t n) { out.append(std::to_string(n)); }

  void position(const Lexing::position& p) {
    if (p.pos_fname.empty() && p.pos_lnum == 1) {
      num(p.pos_cnum);
    } else if (p.pos_lnum == -1) {
      str(p.pos_fname.str());
      str("[");
      num(p.pos_cnum);
      str("]");
    } else {
      str(p.pos_fname.str());
      str("[");
      num(p.pos_lnum);
      str(",");
      num(p.pos_bol);
      str("+");
      num(p.pos_cnum - p.pos_bol);
      str("]");
    }
  }

  // Joins both ends with two dots and puts the ghost mark after the closing parenthesis, as in
  // (0..5) ghost.
  void location(const Location::t& l) {
    str("(");
    position(l.loc_start);
    str("..");
    position(l.loc_end);
    str(")");
    if (l.loc_ghost) str(" ghost");
  }

  // Writes a path from left to right by printing the prefix before its own part. An Ldot with name
  // t whose prefix is an Lapply of F to X comes out as F(X).t. The pointer must not be null, and
  // the same holds for prefix and arg where the tag uses them.
  void lid_raw(const Longident::t* l) {
    switch (l->tag) {
      case Longident::t::Tag::Lident:
        str(l->name);
        return;
      case Longident::t::Tag::Ldot:
        lid_raw(l->prefix);
        str(".");
        str(l->name);
        return;
      case Longident::t::Tag::Lapply:
        lid_raw(l->prefix);
        str("(");
        lid_raw(l->arg);
        str(")");
        return;
    }
  }
  // The quotes are added here and not in lid_raw, which calls itself; otherwise each part of a
  // path would get its own pair.
  void lid(const Longident::t* l) {
    str("\"");
    lid_raw(l);
    str("\"");
  }

  // Used for string constants and regexp text, which go through string_escaped first. Names and
  // labels elsewhere are put between quotes as they are.
  void quoted_escaped(const std::string& s) {
    str("\"");
    str(Printf::detail::string_escaped(s));
    str("\"");
  }

  // The tag decides which member is read: the four integer kinds share int_val and are told apart
  // by the word in front, while strings and floats share str_val. A float is therefore printed as
  // its stored text, with no conversion that could change its digits.
  void constant(const Asttypes::constant& c) {
    using T = Asttypes::constant::Tag;
    char buf[8];
    switch (c.tag) {
      case T::Const_int: str("Const_int "); num(c.int_val); return;
      case T::Const_char:
        // The cast to unsigned char matters where char is signed: a byte 0xE9 would otherwise be
        // widened as a negative int and print as ffffffe9 and not e9. Two digits and the
        // terminator take 3 of the 8 bytes.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c.char_val));
        str("Const_char ");
        str(buf);
        return;
      case T::Const_string: str("Const_string "); quoted_escaped(c.str_val); return;
      case T::Const_float: str("Const_float "); str(c.str_val); return;
      case T::Const_int32: str("Const_int32 "); num(c.int_val); return;
      case T::Const_int64: str("Const_int64 "); num(c.int_val); return;
      case T::Const_nativeint: str("Const_nativeint "); num(c.int_val); return;
    }
  }

  // The overloads of flag() are chosen by the enum type of the argument, so a caller cannot mix up
  // the words of two flags. Each returns a string literal, which stays valid for the whole run and
  // fits the const char* form of piece().
  static const char* flag(Asttypes::mutable_flag f) { return f == Asttypes::mutable_flag::Immutable ? "Immutable" : "Mutable"; }
  static const char* flag(Asttypes::virtual_flag f) { return f == Asttypes::virtual_flag::Virtual ? "Virtual" : "Concrete"; }
  static const char* flag(Asttypes::rec_flag f) {
    switch (f) {
      case Asttypes::rec_flag::Nonrecursive: return "Nonrec";
      case Asttypes::rec_flag::Recursive: return "Rec";
      // Default leaves the switch and shares the final return, so the function has a result on
      // every path.
      case Asttypes::rec_flag::Default: break;
    }
    return "Default";
  }
  static const char* flag(Asttypes::direction_flag f) { return f == Asttypes::direction_flag::Upto ? "Up" : "Down"; }
  static const char* flag(Asttypes::private_flag f) { return f == Asttypes::private_flag::Private ? "Private" : "Public"; }

  // A whole line: indentation, the given pieces, a newline.
  template <class... P>
  void line(int i, P&&... pieces) {
    // The pieces after the indentation come out in argument order, because a fold over the comma
    // operator runs from left to right. The type of each argument selects the piece() overload
    // that prints it.
    indent(i);
    (piece(std::forward<P>(pieces)), ...);
    out.push_back('\n');
    // Checking here, after the newline, means this call hands over whole lines. The two places
    // that build a line by hand skip the check, and their text leaves with a later line or with
    // the final flush.
    if (out.size() >= piece_size) flush();
  }
  // The set of things line() can take; a new kind of argument needs an overload here. There is
  // none for bool, so callers pass the words true and false themselves.
  void piece(const char* s) { str(s); }
  void piece(const std::string& s) { str(s); }
  void piece(const Location::t& l) { location(l); }
  // A path is passed as a pointer and comes out quoted, so callers add no quotes around it, unlike
  // for names.
  void piece(const Longident::t* l) { lid(l); }
  void piece(const Asttypes::constant& c) { constant(c); }
  void piece(int64_t n) { num(n); }

  // ------------------------------------------------------------ generic printers

  template <class T, class F>
  void list(int i, const Parsetree::list<T>& l, F f) {
    // An empty list takes the single line [] and a filled one puts its brackets on lines of their
    // own at i, with the elements at i + 1. At level 2 the brackets are indented by 4 spaces and
    // the elements by 6. The callback gets the element as stored, which for most node lists here
    // is a pointer.
    if (l.empty()) {
      line(i, "[]");
      return;
    }
    line(i, "[");
    for (const T& x : l) f(i + 1, x);
    line(i, "]");
  }
  template <class T, class F>
  void option(int i, const T* v, F f) {
    // A null pointer stands for an absent value and prints None, so the line is there in both
    // cases and the positions of the following children stay readable. A present value is passed
    // on as a reference, one level below Some.
    if (v == nullptr) {
      line(i, "None");
      return;
    }
    line(i, "Some");
    f(i + 1, *v);
  }
  void longident(int i, const Longident::t* l) { line(i, l); }
  // A string on a line of its own; an empty one still shows, as a pair of quotes.
  void string(int i, const std::string& s) { line(i, "\"", s, "\""); }
  void boolean(int i, bool b) { line(i, b ? "true" : "false"); }

  // ------------------------------------------------------------ types

  void core_type(int i, const Parsetree::core_type& x) {
    // The header comes first, then the switch on the tag selects the struct that as<> views the
    // description as, so tag and struct must agree. Children that are dereferenced directly must
    // not be null; those that may be missing go through option().
    line(i, "core_type ", x.ptyp_loc);
    int j = i + 1;
    using T = core_type_desc::Tag;
    const core_type_desc* d = x.ptyp_desc;
    // Adapter for lists, whose elements are pointers while core_type() takes a reference.
    // Parsetree:: is needed because inside this class the bare name core_type finds the method and
    // not the type.
    auto ct = [this](int k, Parsetree::core_type* t) { core_type(k, *t); };
    switch (d->tag) {
      case T::Ptyp_any: line(j, "Ptyp_any"); return;
      case T::Ptyp_var: line(j, "Ptyp_var ", as<Ptyp_var>(d).name); return;
      case T::Ptyp_arrow: {
        auto& a = as<Ptyp_arrow>(d);
        line(j, "Ptyp_arrow");
        // The label has a line of its own before the two types and is printed even when empty, so
        // an arrow always has three children.
        string(j, a.lbl);
        core_type(j, *a.arg);
        core_type(j, *a.res);
        return;
      }
      case T::Ptyp_tuple: line(j, "Ptyp_tuple"); list(j, as<Ptyp_tuple>(d).tys, ct); return;
      case T::Ptyp_constr: {
        auto& a = as<Ptyp_constr>(d);
        line(j, "Ptyp_constr ", a.lid);
        list(j, a.args, ct);
        return;
      }
      case T::Ptyp_object:
        line(j, "Ptyp_object");
        list(j, as<Ptyp_object>(d).fields, [this](int k, core_field_type* f) { field_type(k, *f); });
        return;
      case T::Ptyp_class: {
        auto& a = as<Ptyp_class>(d);
        line(j, "Ptyp_class ", a.lid);
        list(j, a.args, ct);
        list(j, a.tags, [this](int k, const std::string& s) { string(k, s); });
        return;
      }
      case T::Ptyp_alias: {
        auto& a = as<Ptyp_alias>(d);
        line(j, "Ptyp_alias \"", a.name, "\"");
        core_type(j, *a.ty);
        return;
      }
      case T::Ptyp_variant: {
        auto& a = as<Ptyp_variant>(d);
        line(j, "Ptyp_variant closed=", a.closed ? "true" : "false");
        list(j, a.rows, [this](int k, const row_field& r) { row(k, r); });
        // Turns the optional member into the pointer that option() expects. This keeps two cases
        // apart: no list prints None, while a list without elements prints Some and then [].
        const Parsetree::list<Asttypes::interned>* present = a.present ? &*a.present : nullptr;
        option(j, present, [this](int k, const Parsetree::list<Asttypes::interned>& l) {
          list(k, l, [this](int m, const std::string& s) { string(m, s); });
        });
        return;
      }
      case T::Ptyp_poly: {
        auto& a = as<Ptyp_poly>(d);
        // Built by hand because the number of variables is known only at run time. Two variables a
        // and b give Ptyp_poly 'a 'b on one line, followed by the type at the same level.
        indent(j);
        str("Ptyp_poly");
        for (auto& v : a.vars) {
          str(" '");
          str(v);
        }
        out.push_back('\n');
        core_type(j, *a.ty);
        return;
      }
      case T::Ptyp_konst: {
        auto& a = as<Ptyp_konst>(d);
        line(j, "Ptyp_konst");
        // This case goes one level deeper than usual. With j = 1 the brackets are at level 2 and
        // the callback gets k = 3, but it prints no line for the element itself, so the type and
        // its optional bound appear at level 4.
        list(j + 1, a.konst, [this](int k, const konst_elem& e) {
          core_type(k + 1, *e.ty);
          option(k + 1, e.bound, [this](int m, const Parsetree::core_type& t) { core_type(m, t); });
        });
        // Printed at the level of the list brackets, so the type reads as a sibling of the list
        // and not as one of its elements.
        core_type(j + 1, *a.ty);
        return;
      }
      case T::Ptyp_overload: line(j, "Ptyp_overload"); list(j + 1, as<Ptyp_overload>(d).tys, ct); return;
      case T::Ptyp_lident: line(j, "Ptyp_lident ", as<Ptyp_lident>(d).lid); return;
    }
  }

  void row(int i, const row_field& r) {
    // Any tag but Rtag is handled as Rinherit, which reads the inherit pointer; for Rtag that
    // member is not touched.
    if (r.tag == row_field::Tag::Rtag) {
      line(i, "Rtag \"", r.lbl, "\" ", r.constant ? "true" : "false");
      list(i + 1, r.args, [this](int k, Parsetree::core_type* t) { core_type(k, *t); });
      return;
    }
    line(i, "Rinherit");
    core_type(i + 1, *r.inherit);
  }

  void field_type(int i, const core_field_type& f) {
    line(i, "core_field_type ", f.pfield_loc);
    int j = i + 1;
    // The name and the type are read just for Pfield; the other kind prints its constructor and
    // has no children.
    if (f.pfield_desc.tag == core_field_desc::Tag::Pfield) {
      line(j, "Pfield \"", f.pfield_desc.name, "\"");
      core_type(j, *f.pfield_desc.ty);
      return;
    }
    line(j, "Pfield_var");
  }

  // ------------------------------------------------------------ patterns

  void pattern(int i, const Parsetree::pattern& x) {
    line(i, "pattern ", x.ppat_loc);
    int j = i + 1;
    using T = pattern_desc::Tag;
    const pattern_desc* d = x.ppat_desc;
    // Two adapters for the same method: list() hands over the stored pointer, option() hands over
    // a reference.
    auto pat = [this](int k, Parsetree::pattern* p) { pattern(k, *p); };
    auto opt_pat = [this](int k, const Parsetree::pattern& p) { pattern(k, p); };
    switch (d->tag) {
      case T::Ppat_any: line(j, "Ppat_any"); return;
      case T::Ppat_var: line(j, "Ppat_var \"", as<Ppat_var>(d).name, "\""); return;
      case T::Ppat_alias: {
        auto& a = as<Ppat_alias>(d);
        line(j, "Ppat_alias \"", a.name, "\"");
        pattern(j, *a.pat);
        return;
      }
      case T::Ppat_constant: line(j, "Ppat_constant ", as<Ppat_constant>(d).cst); return;
      case T::Ppat_tuple: line(j, "Ppat_tuple"); list(j, as<Ppat_tuple>(d).pats, pat); return;
      case T::Ppat_construct: {
        auto& a = as<Ppat_construct>(d);
        line(j, "Ppat_construct ", a.lid);
        option(j, a.arg, opt_pat);
        // The arity flag follows the argument on its own line, so the order is always the path,
        // None or Some, then true or false.
        boolean(j, a.explicit_arity);
        return;
      }
      case T::Ppat_variant: {
        auto& a = as<Ppat_variant>(d);
        line(j, "Ppat_variant \"", a.lbl, "\"");
        option(j, a.arg, opt_pat);
        return;
      }
      case T::Ppat_record:
        line(j, "Ppat_record");
        list(j, as<Ppat_record>(d).fields, [this](int k, const pat_field& f) {
          // A field has no header of its own: the quoted path marks where it starts, and its
          // pattern is one level deeper.
          line(k, f.lid);
          pattern(k + 1, *f.pat);
        });
        return;
      case T::Ppat_array: line(j, "Ppat_array"); list(j, as<Ppat_array>(d).pats, pat); return;
      case T::Ppat_or: {
        auto& a = as<Ppat_or>(d);
        line(j, "Ppat_or");
        pattern(j, *a.left);
        pattern(j, *a.right);
        return;
      }
      case T::Ppat_constraint: {
        auto& a = as<Ppat_constraint>(d);
        line(j, "Ppat_constraint");
        pattern(j, *a.pat);
        core_type(j, *a.ty);
        return;
      }
      case T::Ppat_type:
        line(j, "PPat_type");
        longident(j, as<Ppat_type>(d).lid);
        return;
      case T::Ppat_rtype:
        line(j, "Ppat_rtype");
        core_type(j, *as<Ppat_rtype>(d).ty);
        return;
    }
  }

  // ------------------------------------------------------------ expressions

  void expression(int i, const Parsetree::expression& x) {
    // Like the other node printers, this one needs a valid description and valid required
    // children. It also leads into the printers for patterns, types, classes and modules, which
    // lead back here, so one expression can dump a whole nested structure.
    line(i, "expression ", x.pexp_loc);
    int j = i + 1;
    using T = expression_desc::Tag;
    const expression_desc* d = x.pexp_desc;
    auto exp = [this](int k, Parsetree::expression* e) { expression(k, *e); };
    // The option() forms of the adapters; exp above is the one for lists of pointers.
    auto opt_exp = [this](int k, const Parsetree::expression& e) { expression(k, e); };
    auto opt_ty = [this](int k, const Parsetree::core_type& t) { core_type(k, t); };
    switch (d->tag) {
      case T::Pexp_ident: line(j, "Pexp_ident ", as<Pexp_ident>(d).lid); return;
      case T::Pexp_constant: line(j, "Pexp_constant ", as<Pexp_constant>(d).cst); return;
      case T::Pexp_let: {
        auto& a = as<Pexp_let>(d);
        line(j, "Pexp_let ", flag(a.rec));
        bindings(j, a.bindings);
        expression(j, *a.body);
        return;
      }
      case T::Pexp_function: {
        auto& a = as<Pexp_function>(d);
        line(j, "Pexp_function \"", a.lbl, "\"");
        // A default that is not given still prints None, between the header with the label and the
        // list of cases.
        option(j, a.default_val, opt_exp);
        cases(j, a.cases);
        return;
      }
      case T::Pexp_apply: {
        auto& a = as<Pexp_apply>(d);
        line(j, "Pexp_apply");
        expression(j, *a.fn);
        label_args(j, a.args);
        return;
      }
      case T::Pexp_match: {
        auto& a = as<Pexp_match>(d);
        line(j, "Pexp_match");
        expression(j, *a.exp);
        cases(j, a.cases);
        return;
      }
      case T::Pexp_try: {
        auto& a = as<Pexp_try>(d);
        line(j, "Pexp_try");
        expression(j, *a.exp);
        cases(j, a.cases);
        return;
      }
      case T::Pexp_tuple: line(j, "Pexp_tuple"); list(j, as<Pexp_tuple>(d).exps, exp); return;
      case T::Pexp_construct: {
        auto& a = as<Pexp_construct>(d);
        line(j, "Pexp_construct ", a.lid);
        option(j, a.arg, opt_exp);
        boolean(j, a.explicit_arity);
        return;
      }
      case T::Pexp_variant: {
        auto& a = as<Pexp_variant>(d);
        line(j, "Pexp_variant \"", a.lbl, "\"");
        option(j, a.arg, opt_exp);
        return;
      }
      case T::Pexp_record: {
        auto& a = as<Pexp_record>(d);
        line(j, "Pexp_record");
        list(j, a.fields, [this](int k, const exp_field& f) {
          line(k, f.lid);
          expression(k + 1, *f.exp);
        });
        // The base expression comes after all the fields, and a record built without one ends in
        // None.
        option(j, a.with, opt_exp);
        return;
      }
      case T::Pexp_field: {
        auto& a = as<Pexp_field>(d);
        line(j, "Pexp_field");
        expression(j, *a.exp);
        longident(j, a.lid);
        return;
      }
      case T::Pexp_setfield: {
        auto& a = as<Pexp_setfield>(d);
        line(j, "Pexp_setfield");
        expression(j, *a.exp);
        longident(j, a.lid);
        expression(j, *a.val);
        return;
      }
      case T::Pexp_array: line(j, "Pexp_array"); list(j, as<Pexp_array>(d).exps, exp); return;
      case T::Pexp_ifthenelse: {
        auto& a = as<Pexp_ifthenelse>(d);
        line(j, "Pexp_ifthenelse");
        expression(j, *a.cond);
        expression(j, *a.then_);
        // A missing else branch shows as None, so the node prints three children in either case.
        option(j, a.else_, opt_exp);
        return;
      }
      case T::Pexp_sequence: {
        auto& a = as<Pexp_sequence>(d);
        line(j, "Pexp_sequence");
        expression(j, *a.first);
        expression(j, *a.second);
        return;
      }
      case T::Pexp_while: {
        auto& a = as<Pexp_while>(d);
        line(j, "Pexp_while");
        expression(j, *a.cond);
        expression(j, *a.body);
        return;
      }
      case T::Pexp_for: {
        auto& a = as<Pexp_for>(d);
        // Variable and direction share the header, for instance Pexp_for "i" Up; the two bounds
        // and the body follow in that order.
        line(j, "Pexp_for \"", a.var, "\" ", flag(a.dir));
        expression(j, *a.from);
        expression(j, *a.to);
        expression(j, *a.body);
        return;
      }
      case T::Pexp_constraint: {
        auto& a = as<Pexp_constraint>(d);
        line(j, "Pexp_constraint");
        expression(j, *a.exp);
        // The two types are independent options printed in a fixed order. As both look alike in
        // the dump, position alone tells them apart: the constraint is first, the coercion second.
        option(j, a.ty, opt_ty);
        option(j, a.coerce, opt_ty);
        return;
      }
      case T::Pexp_when: {
        auto& a = as<Pexp_when>(d);
        line(j, "Pexp_when");
        expression(j, *a.guard);
        expression(j, *a.body);
        return;
      }
      case T::Pexp_send: {
        auto& a = as<Pexp_send>(d);
        line(j, "Pexp_send \"", a.meth, "\"");
        expression(j, *a.exp);
        return;
      }
      case T::Pexp_new: line(j, "Pexp_new ", as<Pexp_new>(d).lid); return;
      case T::Pexp_setinstvar: {
        auto& a = as<Pexp_setinstvar>(d);
        line(j, "Pexp_setinstvar \"", a.name, "\"");
        expression(j, *a.val);
        return;
      }
      case T::Pexp_override:
        line(j, "Pexp_override");
        list(j, as<Pexp_override>(d).fields, [this](int k, const override_field& f) {
          line(k, "<override> \"", f.name, "\"");
          expression(k + 1, *f.exp);
        });
        return;
      case T::Pexp_letmodule: {
        auto& a = as<Pexp_letmodule>(d);
        line(j, "Pexp_letmodule \"", a.name, "\"");
        // The module is printed before the body, both at the same level.
        module_expr(j, *a.mod);
        expression(j, *a.body);
        return;
      }
      case T::Pexp_assert: line(j, "Pexp_assert"); expression(j, *as<Pexp_assert>(d).exp); return;
      case T::Pexp_assertfalse: line(j, "Pexp_assertfalse"); return;
      case T::Pexp_assertexception:
        line(j, "Pexp_assertexception");
        expression(j, *as<Pexp_assertexception>(d).exp);
        return;
      case T::Pexp_lazy: line(j, "Pexp_lazy"); expression(j, *as<Pexp_lazy>(d).exp); return;
      case T::Pexp_poly: {
        auto& a = as<Pexp_poly>(d);
        line(j, "Pexp_poly");
        expression(j, *a.exp);
        option(j, a.ty, opt_ty);
        return;
      }
      case T::Pexp_object: line(j, "Pexp_object"); class_structure(j, as<Pexp_object>(d).str); return;
      case T::Pexp_rtype: line(j, "Pexp_rtype"); core_type(j, *as<Pexp_rtype>(d).ty); return;
      case T::Pexp_typedecl: line(j, "Pexp_typedecl ", as<Pexp_typedecl>(d).lid); return;
      case T::Pexp_generic:
        line(j, "Pexp_generic");
        // opt_ty is captured by value; it holds nothing but this, so the copy is cheap. A case
        // without a type prints None above its expression.
        list(j, as<Pexp_generic>(d).cases, [this, opt_ty](int k, const generic_case& c) {
          line(k, "<gcase>");
          option(k + 1, c.ty, opt_ty);
          expression(k + 1, *c.exp);
        });
        return;
      case T::Pexp_regexp: {
        // Written by hand because quoted_escaped() appends straight to out and is not one of the
        // forms line() accepts.
        indent(j);
        str("Pexp_regexp ");
        quoted_escaped(as<Pexp_regexp>(d).text);
        out.push_back('\n');
        return;
      }
    }
  }

  // Prints each binding as a <def> line with the pattern and then the expression one level below
  // it. Shared by let forms in expressions, classes and structures.
  void bindings(int i, const Parsetree::list<binding>& l) {
    list(i, l, [this](int k, const binding& b) {
      line(k, "<def>");
      pattern(k + 1, *b.pat);
      expression(k + 1, *b.exp);
    });
  }
  // Takes the same element type as bindings() and differs just in the marker, <case> in place of
  // <def>. The marker is what tells the two apart in the dump.
  void cases(int i, const Parsetree::list<binding>& l) {
    list(i, l, [this](int k, const binding& b) {
      line(k, "<case>");
      pattern(k + 1, *b.pat);
      expression(k + 1, *b.exp);
    });
  }
  // Shared by function and class application. The label is printed for each argument, and one with
  // an empty label reads <label> "".
  void label_args(int i, const Parsetree::list<label_arg>& l) {
    list(i, l, [this](int k, const label_arg& a) {
      line(k, "<label> \"", a.lbl, "\"");
      expression(k + 1, *a.exp);
    });
  }

  // ------------------------------------------------------------ classes

  void class_structure(int i, const Parsetree::class_structure& cs) {
    // This node has no location in its header. The self pattern is dereferenced directly and so
    // must be present, even for an object with no fields.
    line(i, "class_structure");
    pattern(i + 1, *cs.self);
    list(i + 1, cs.fields, [this](int k, class_field* f) { class_field_(k, *f); });
  }

  // The trailing underscore keeps the method from hiding the type class_field, which is used here
  // without a qualifier. One struct serves all kinds of field, and the tag decides which members
  // may be read: virtual kinds have a type, concrete ones an expression.
  void class_field_(int i, const class_field& f) {
    using T = class_field::Tag;
    switch (f.tag) {
      case T::Pcf_inher:
        line(i, "Pcf_inher");
        class_expr(i + 1, *f.inher);
        // Converts the optional name to a pointer for option(); without a name the line is None.
        option(i + 1, f.as_name ? &*f.as_name : nullptr, [this](int k, const std::string& s) { string(k, s); });
        return;
      case T::Pcf_valvirt:
        // Value fields print their mutability here, while the method kinds below print their
        // privacy. Both put the location last on the line.
        line(i, "Pcf_valvirt \"", f.name, "\" ", flag(f.mut), " ", f.loc);
        core_type(i + 1, *f.ty);
        return;
      case T::Pcf_val:
        line(i, "Pcf_val \"", f.name, "\" ", flag(f.mut), " ", f.loc);
        expression(i + 1, *f.exp);
        return;
      case T::Pcf_virt:
        line(i, "Pcf_virt \"", f.name, "\" ", flag(f.priv), " ", f.loc);
        core_type(i + 1, *f.ty);
        return;
      case T::Pcf_meth:
        line(i, "Pcf_meth \"", f.name, "\" ", flag(f.priv), " ", f.loc);
        expression(i + 1, *f.exp);
        return;
      case T::Pcf_cstr:
        line(i, "Pcf_cstr ", f.loc);
        core_type(i + 1, *f.ty);
        // Both sides of the constraint are at the same level, ty first and then ty2.
        core_type(i + 1, *f.ty2);
        return;
      case T::Pcf_let:
        line(i, "Pcf_let ", flag(f.rec), " ", f.loc);
        bindings(i + 1, f.bindings);
        return;
      case T::Pcf_init:
        line(i, "Pcf_init");
        expression(i + 1, *f.exp);
        return;
    }
  }

  // Follows the same scheme as expression(), and shares bindings() and label_args() with it.
  void class_expr(int i, const Parsetree::class_expr& x) {
    line(i, "class_expr ", x.pcl_loc);
    int j = i + 1;
    using T = class_expr_desc::Tag;
    const class_expr_desc* d = x.pcl_desc;
    switch (d->tag) {
      case T::Pcl_constr: {
        auto& a = as<Pcl_constr>(d);
        line(j, "Pcl_constr ", a.lid);
        list(j, a.args, [this](int k, Parsetree::core_type* t) { core_type(k, *t); });
        return;
      }
      case T::Pcl_structure: line(j, "Pcl_structure"); class_structure(j, as<Pcl_structure>(d).str); return;
      case T::Pcl_fun: {
        auto& a = as<Pcl_fun>(d);
        line(j, "Pcl_fun");
        // The label gets its own line at the level of the children, not a place in the header as
        // in Pexp_function. The default, the pattern and the body follow in that order.
        line(j, "label=\"", a.lbl, "\"");
        option(j, a.default_val, [this](int k, const Parsetree::expression& e) { expression(k, e); });
        pattern(j, *a.pat);
        class_expr(j, *a.body);
        return;
      }
      case T::Pcl_apply: {
        auto& a = as<Pcl_apply>(d);
        line(j, "Pcl_apply");
        class_expr(j, *a.fn);
        label_args(j, a.args);
        return;
      }
      case T::Pcl_let: {
        auto& a = as<Pcl_let>(d);
        line(j, "Pcl_let ", flag(a.rec));
        bindings(j, a.bindings);
        class_expr(j, *a.body);
        return;
      }
      case T::Pcl_constraint: {
        auto& a = as<Pcl_constraint>(d);
        line(j, "Pcl_constraint");
        class_expr(j, *a.expr);
        // Here the walk passes from class expressions to class types; the expression is printed
        // first.
        class_type(j, *a.ty);
        return;
      }
    }
  }

  void class_type(int i, const Parsetree::class_type& x) {
    // The type-level counterpart of class_expr(). A signature goes on to class_signature(), whose
    // fields can lead back here through inheritance.
    line(i, "class_type ", x.pcty_loc);
    int j = i + 1;
    using T = class_type_desc::Tag;
    const class_type_desc* d = x.pcty_desc;
    switch (d->tag) {
      case T::Pcty_constr: {
        auto& a = as<Pcty_constr>(d);
        line(j, "Pcty_constr ", a.lid);
        list(j, a.args, [this](int k, Parsetree::core_type* t) { core_type(k, *t); });
        return;
      }
      case T::Pcty_signature: line(j, "Pcty_signature"); class_signature(j, as<Pcty_signature>(d).sign); return;
      case T::Pcty_fun: {
        auto& a = as<Pcty_fun>(d);
        line(j, "Pcty_fun \"", a.lbl, "\"");
        core_type(j, *a.arg);
        class_type(j, *a.res);
        return;
      }
    }
  }

  void class_signature(int i, const Parsetree::class_signature& cs) {
    line(i, "class_signature");
    // Self is a type in a signature, where class_structure() has a pattern.
    core_type(i + 1, *cs.self);
    list(i + 1, cs.fields, [this](int k, class_type_field* f) { class_type_field_(k, *f); });
  }

  void class_type_field_(int i, const class_type_field& f) {
    using T = class_type_field::Tag;
    switch (f.tag) {
      case T::Pctf_inher:
        line(i, "Pctf_inher");
        // The child is written at i, level with its own header, and not one deeper as in
        // class_field_(). Pctf_cstr below does the same with its two types, while the other kinds
        // here use i + 1.
        class_type(i, *f.inher);
        return;
      case T::Pctf_val:
        // Two flags in a row, mutability and then virtuality, as in Pctf_val "x" Mutable Concrete.
        line(i, "Pctf_val \"", f.name, "\" ", flag(f.mut), " ", flag(f.virt), " ", f.loc);
        core_type(i + 1, *f.ty);
        return;
      case T::Pctf_virt:
        line(i, "Pctf_virt \"", f.name, "\" ", flag(f.priv), " ", f.loc);
        core_type(i + 1, *f.ty);
        return;
      case T::Pctf_meth:
        line(i, "Pctf_meth \"", f.name, "\" ", flag(f.priv), " ", f.loc);
        core_type(i + 1, *f.ty);
        return;
      case T::Pctf_cstr:
        line(i, "Pctf_cstr ", f.loc);
        core_type(i, *f.ty);
        core_type(i, *f.ty2);
        return;
    }
  }

  // Common layout of the three class declarations, which differ in the word in the header and in
  // the type of pci_expr. The caller passes that word and a callback that prints the expression,
  // so a change of layout here affects all three.
  template <class A, class F>
  void class_infos(int i, const char* what, const Parsetree::class_infos<A>& x, F expr) {
    line(i, what, " ", x.pci_loc);
    int j = i + 1;
    line(j, "pci_virt = ", flag(x.pci_virt));
    line(j, "pci_params =");
    // One location covers all the parameters, and the names hang below it. For i = 0 the label is
    // at level 1, this line at 2, the brackets of the list at 3 and each name at 4.
    line(j + 1, "<params> ", x.pci_params_loc);
    list(j + 2, x.pci_params_names, [this](int k, const std::string& s) { string(k, s); });
    line(j, "pci_name = \"", x.pci_name, "\"");
    line(j, "pci_expr =");
    expr(j + 1, *x.pci_expr);
  }

  // Supplies class_expr() as the callback; the two methods after it supply class_type() and so
  // differ from each other in the header word alone.
  void class_declaration(int i, const Parsetree::class_declaration& x) {
    class_infos(i, "class_declaration", x, [this](int k, const Parsetree::class_expr& e) { class_expr(k, e); });
  }
  void class_description(int i, const Parsetree::class_description& x) {
    class_infos(i, "class_description", x, [this](int k, const Parsetree::class_type& t) { class_type(k, t); });
  }
  void class_type_declaration(int i, const Parsetree::class_type_declaration& x) {
    class_infos(i, "class_type_declaration", x, [this](int k, const Parsetree::class_type& t) { class_type(k, t); });
  }

  // ------------------------------------------------------------ declarations

  void type_declaration(int i, const Parsetree::type_declaration& x) {
    // Each part is introduced by a label line at j and printed at j + 1. The labels appear even
    // when a part is empty, so an abstract type without parameters still shows all four.
    line(i, "type_declaration ", x.ptype_loc);
    int j = i + 1;
    line(j, "ptype_params =");
    list(j + 1, x.ptype_params, [this](int k, const std::string& s) { string(k, s); });
    line(j, "ptype_cstrs =");
    // Each constraint has its own location, with the left type and then the right type below it.
    list(j + 1, x.ptype_cstrs, [this](int k, const type_constraint& c) {
      line(k, "<constraint> ", c.loc);
      core_type(k + 1, *c.left);
      core_type(k + 1, *c.right);
    });
    line(j, "ptype_kind =");
    type_kind(j + 1, x.ptype_kind);
    line(j, "ptype_manifest =");
    option(j + 1, x.ptype_manifest, [this](int k, const Parsetree::core_type& t) { core_type(k, t); });
  }

  // The privacy flag is printed just for variants and records; the other two kinds are a single
  // line with no children.
  void type_kind(int i, const Parsetree::type_kind& k) {
    using T = Parsetree::type_kind::Tag;
    switch (k.tag) {
      case T::Ptype_abstract: line(i, "Ptype_abstract"); return;
      case T::Ptype_private: line(i, "Ptype_private"); return;
      case T::Ptype_variant:
        line(i, "Ptype_variant ", flag(k.priv));
        // A constructor without arguments still gets a list, printed as [], one level below its
        // name.
        list(i + 1, k.constructors, [this](int m, const constructor_decl& c) {
          line(m, "\"", c.name, "\" ", c.loc);
          list(m + 1, c.args, [this](int n, Parsetree::core_type* t) { core_type(n, *t); });
        });
        return;
      case T::Ptype_record:
        line(i, "Ptype_record ", flag(k.priv));
        list(i + 1, k.labels, [this](int m, const label_decl& l) {
          line(m, "\"", l.name, "\" ", flag(l.mut), " ", l.loc);
          core_type(m + 1, *l.ty);
        });
        return;
    }
  }

  void value_description(int i, const Parsetree::value_description& v) {
    // Has no location of its own. The strings in pval_prim are listed after the type, and a value
    // without them ends in [].
    line(i, "value_description");
    core_type(i + 1, *v.pval_type);
    list(i + 1, v.pval_prim, [this](int k, const std::string& s) { string(k, s); });
  }

  // An exception declaration is nothing more than a list of argument types, so it has no header;
  // the name is printed by the caller.
  void exception_declaration(int i, const exception_declaration& l) {
    list(i, l, [this](int k, Parsetree::core_type* t) { core_type(k, *t); });
  }

  // Writes each name as a quoted line with its declaration one level below. Used for the type
  // items of both signatures and structures.
  void type_bindings(int i, const Parsetree::list<type_binding>& l) {
    list(i, l, [this](int k, const type_binding& b) {
      string(k, b.name);
      type_declaration(k + 1, *b.decl);
    });
  }

  // ------------------------------------------------------------ modules

  void module_type(int i, const Parsetree::module_type& x) {
    // Signatures nested in a module type go back through signature(), so this method and
    // signature_item() call each other for as deep as the modules nest.
    line(i, "module_type ", x.pmty_loc);
    int j = i + 1;
    using T = module_type_desc::Tag;
    const module_type_desc* d = x.pmty_desc;
    switch (d->tag) {
      case T::Pmty_ident: line(j, "Pmty_ident ", as<Pmty_ident>(d).lid); return;
      case T::Pmty_signature: line(j, "Pmty_signature"); signature(j, as<Pmty_signature>(d).sg); return;
      case T::Pmty_functor: {
        auto& a = as<Pmty_functor>(d);
        line(j, "Pmty_functor \"", a.param, "\"");
        module_type(j, *a.param_type);
        module_type(j, *a.body);
        return;
      }
      case T::Pmty_with: {
        auto& a = as<Pmty_with>(d);
        line(j, "Pmty_with");
        module_type(j, *a.mty);
        list(j, a.constraints, [this](int k, const with_item& w) {
          // The path being constrained is the element's first line, and the constraint itself goes
          // below it.
          line(k, w.lid);
          with_constraint(k + 1, w.cstr);
        });
        return;
      }
    }
  }

  void with_constraint(int i, const Parsetree::with_constraint& w) {
    // The declaration is read just for Pwith_type. Everything else is treated as a module
    // constraint, whose path fits on the header line.
    if (w.tag == Parsetree::with_constraint::Tag::Pwith_type) {
      line(i, "Pwith_type");
      type_declaration(i + 1, *w.decl);
      return;
    }
    line(i, "Pwith_module ", w.lid);
  }

  void modtype_declaration(int i, const Parsetree::modtype_declaration& m) {
    // Returns before mty is dereferenced, so an abstract module type needs no valid pointer there.
    if (m.tag == Parsetree::modtype_declaration::Tag::Pmodtype_abstract) {
      line(i, "Pmodtype_abstract");
      return;
    }
    line(i, "Pmodtype_manifest");
    module_type(i + 1, *m.mty);
  }

  // A signature is a plain list of items, so an empty one dumps as the single line [].
  void signature(int i, const Parsetree::signature& s) {
    list(i, s, [this](int k, Parsetree::signature_item* x) { signature_item(k, *x); });
  }

  void signature_item(int i, const Parsetree::signature_item& x) {
    line(i, "signature_item ", x.psig_loc);
    int j = i + 1;
    using T = signature_item_desc::Tag;
    const signature_item_desc* d = x.psig_desc;
    switch (d->tag) {
      case T::Psig_value: {
        auto& a = as<Psig_value>(d);
        line(j, "Psig_value \"", a.name, "\"");
        value_description(j, *a.val);
        return;
      }
      case T::Psig_type: line(j, "Psig_type"); type_bindings(j, as<Psig_type>(d).decls); return;
      case T::Psig_exception: {
        auto& a = as<Psig_exception>(d);
        line(j, "Psig_exception \"", a.name, "\"");
        exception_declaration(j, a.args);
        return;
      }
      case T::Psig_module: {
        auto& a = as<Psig_module>(d);
        line(j, "Psig_module \"", a.name, "\"");
        module_type(j, *a.mty);
        return;
      }
      case T::Psig_recmodule:
        line(j, "Psig_recmodule");
        // Each module prints its name and, one level below, its type. The structure form of this
        // item adds the module expression after the type.
        list(j, as<Psig_recmodule>(d).decls, [this](int k, const module_decl& m) {
          string(k, m.name);
          module_type(k + 1, *m.mty);
        });
        return;
      case T::Psig_modtype: {
        auto& a = as<Psig_modtype>(d);
        line(j, "Psig_modtype \"", a.name, "\"");
        modtype_declaration(j, a.decl);
        return;
      }
      case T::Psig_open: line(j, "Psig_open ", as<Psig_open>(d).lid); return;
      case T::Psig_include: line(j, "Psig_include"); module_type(j, *as<Psig_include>(d).mty); return;
      case T::Psig_class:
        line(j, "Psig_class");
        // Class items hold lists of pointers, so the callback dereferences each element before
        // passing it on.
        list(j, as<Psig_class>(d).decls, [this](int k, Parsetree::class_description* c) { class_description(k, *c); });
        return;
      case T::Psig_class_type:
        line(j, "Psig_class_type");
        list(j, as<Psig_class_type>(d).decls,
             [this](int k, Parsetree::class_type_declaration* c) { class_type_declaration(k, *c); });
        return;
    }
  }

  // The value-level counterpart of module_type(). Functor parameters and constraints call that
  // method for their types.
  void module_expr(int i, const Parsetree::module_expr& x) {
    line(i, "module_expr ", x.pmod_loc);
    int j = i + 1;
    using T = module_expr_desc::Tag;
    const module_expr_desc* d = x.pmod_desc;
    switch (d->tag) {
      case T::Pmod_ident: line(j, "Pmod_ident ", as<Pmod_ident>(d).lid); return;
      case T::Pmod_structure: line(j, "Pmod_structure"); structure(j, as<Pmod_structure>(d).str); return;
      case T::Pmod_functor: {
        auto& a = as<Pmod_functor>(d);
        line(j, "Pmod_functor \"", a.param, "\"");
        // The parameter's type is printed before the body at the same level; its name is already
        // in the header.
        module_type(j, *a.param_type);
        module_expr(j, *a.body);
        return;
      }
      case T::Pmod_apply: {
        auto& a = as<Pmod_apply>(d);
        line(j, "Pmod_apply");
        module_expr(j, *a.fn);
        module_expr(j, *a.arg);
        return;
      }
      case T::Pmod_constraint: {
        auto& a = as<Pmod_constraint>(d);
        line(j, "Pmod_constraint");
        module_expr(j, *a.mod);
        module_type(j, *a.mty);
        return;
      }
    }
  }

  // As with signature(), the items are listed without a header, and an empty structure gives [].
  void structure(int i, const Parsetree::structure& s) {
    list(i, s, [this](int k, Parsetree::structure_item* x) { structure_item(k, *x); });
  }

  void structure_item(int i, const Parsetree::structure_item& x) {
    // Mirrors signature_item() where both have a kind of item, and shares value_description(),
    // type_bindings() and exception_declaration() with it.
    line(i, "structure_item ", x.pstr_loc);
    int j = i + 1;
    using T = structure_item_desc::Tag;
    const structure_item_desc* d = x.pstr_desc;
    switch (d->tag) {
      case T::Pstr_eval: line(j, "Pstr_eval"); expression(j, *as<Pstr_eval>(d).exp); return;
      case T::Pstr_value: {
        auto& a = as<Pstr_value>(d);
        line(j, "Pstr_value ", flag(a.rec));
        bindings(j, a.bindings);
        return;
      }
      case T::Pstr_primitive: {
        auto& a = as<Pstr_primitive>(d);
        line(j, "Pstr_primitive \"", a.name, "\"");
        value_description(j, *a.val);
        return;
      }
      case T::Pstr_genprimitive: {
        auto& a = as<Pstr_genprimitive>(d);
        line(j, "Pstr_genprimitive \"", a.name, "\"");
        // Both children are two levels below the item header, one more than in the other cases of
        // this switch.
        core_type(j + 1, *a.ty);
        expression(j + 1, *a.exp);
        return;
      }
      case T::Pstr_type: line(j, "Pstr_type"); type_bindings(j, as<Pstr_type>(d).decls); return;
      case T::Pstr_exception: {
        auto& a = as<Pstr_exception>(d);
        line(j, "Pstr_exception \"", a.name, "\"");
        exception_declaration(j, a.args);
        return;
      }
      case T::Pstr_exn_rebind: {
        auto& a = as<Pstr_exn_rebind>(d);
        // The new name is followed by the path it stands for, which brings its own quotes, so the
        // string before it ends with a space only.
        line(j, "Pstr_exn_rebind \"", a.name, "\" ", a.lid);
        return;
      }
      case T::Pstr_module: {
        auto& a = as<Pstr_module>(d);
        line(j, "Pstr_module \"", a.name, "\"");
        module_expr(j, *a.mod);
        return;
      }
      case T::Pstr_recmodule:
        line(j, "Pstr_recmodule");
        list(j, as<Pstr_recmodule>(d).bindings, [this](int k, const rec_module_binding& b) {
          string(k, b.name);
          // The type comes before the expression, both below the name.
          module_type(k + 1, *b.mty);
          module_expr(k + 1, *b.mod);
        });
        return;
      case T::Pstr_modtype: {
        auto& a = as<Pstr_modtype>(d);
        line(j, "Pstr_modtype \"", a.name, "\"");
        module_type(j, *a.mty);
        return;
      }
      case T::Pstr_open: line(j, "Pstr_open ", as<Pstr_open>(d).lid); return;
      case T::Pstr_class:
        line(j, "Pstr_class");
        list(j, as<Pstr_class>(d).decls, [this](int k, Parsetree::class_declaration* c) { class_declaration(k, *c); });
        return;
      case T::Pstr_class_type:
        line(j, "Pstr_class_type");
        list(j, as<Pstr_class_type>(d).decls,
             [this](int k, Parsetree::class_type_declaration* c) { class_type_declaration(k, *c); });
        return;
      case T::Pstr_include: line(j, "Pstr_include"); module_expr(j, *as<Pstr_include>(d).mod); return;
    }
  }

  void toplevel_phrase(int i, const Parsetree::toplevel_phrase& p) {
    // A definition prints its structure one level below the header. Any other tag is a directive,
    // whose name and argument take two lines at the same level i; for example Ptop_dir "use" is
    // followed by a Pdir_string line that is not indented further.
    if (p.tag == Parsetree::toplevel_phrase::Tag::Ptop_def) {
      line(i, "Ptop_def");
      structure(i + 1, p.def);
      return;
    }
    line(i, "Ptop_dir \"", p.dir_name, "\"");
    const directive_argument& a = p.dir_arg;
    using T = directive_argument::Tag;
    switch (a.tag) {
      case T::Pdir_none: line(i, "Pdir_none"); return;
      case T::Pdir_string: line(i, "Pdir_string \"", a.str, "\""); return;
      // The cast makes the argument an exact match for the int64_t form of piece().
      case T::Pdir_int: line(i, "Pdir_int ", static_cast<int64_t>(a.num)); return;
      case T::Pdir_ident: line(i, "Pdir_ident ", a.lid); return;
      case T::Pdir_bool: line(i, "Pdir_bool ", a.flag ? "true" : "false"); return;
    }
  }
};

}  // namespace

// Returns the whole dump as one string. The sink stays null, so the flush calls made by line() do
// nothing and memory grows with the size of the dump.
std::string implementation_text(const structure& s) {
  Printer p;
  p.structure(0, s);
  // The move is needed because out is a member and not a local variable: a plain return would copy
  // the whole text.
  return std::move(p.out);
}

std::string interface_text(const signature& s) {
  Printer p;
  p.signature(0, s);
  return std::move(p.out);
}

// The sink has to be set before the walk starts, or nothing would leave until the end. Printer
// keeps just the address of ppf, which outlives it here because p is local to this call.
void print_implementation(Format::formatter& ppf, const structure& s) {
  Printer p;
  p.sink = &ppf;
  p.structure(0, s);
  // Hands over what is left after the last full piece. Printer has no destructor that does this,
  // so without the call the end of the dump would be lost. A dump of 150,000 bytes made of short
  // lines goes out as two pieces of a little over 65,536 bytes and a last one of about 19,000.
  p.flush();
}

void print_interface(Format::formatter& ppf, const signature& s) {
  Printer p;
  p.sink = &ppf;
  p.signature(0, s);
  // A dump smaller than piece_size reaches the formatter through this call alone.
  p.flush();
}

// Prints one phrase, either a definition or a directive, with the same sink and final flush as
// above. A directive is just two lines, so its text normally leaves with that last flush.
void print_toplevel_phrase(Format::formatter& ppf, const toplevel_phrase& ph) {
  Printer p;
  p.sink = &ppf;
  p.toplevel_phrase(0, ph);
  p.flush();
}

}  // namespace Printast
