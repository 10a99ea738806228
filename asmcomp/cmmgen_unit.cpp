// C-- generation of whole units: functions, structured constants, constant
// closures and the unit's global block; and the functions and tables of the
// start-up unit.
#include <set>

#include "asmcomp/cmmgen_internal.h"
#include "asmcomp/compilenv.h"
#include "utils/clflags.h"
#include "utils/marshal.h"
#include "utils/misc.h"

namespace Cmmgen {

using namespace Cmm;
using Lambda::const_tag;
using Tag = Asttypes::constant::Tag;
using OT = operation_tag;
using items = std::vector<data_item>;

namespace {

// FRONT is copied, because an initializer list holds constant elements, while CONT is moved from;
// each call still builds a new vector, so adding to the front costs the length of the tail.
items cons(std::initializer_list<data_item> front, items cont) {
  items r(front);
  r.insert(r.end(), std::make_move_iterator(cont.begin()), std::make_move_iterator(cont.end()));
  return r;
}

// Translating the body can queue further functions, constants and closures in cells, so this must
// run while the queues are still being drained.
phrase transl_function(const queued_function& f) {
  fundecl d;
  d.fun_name = f.label;
  for (Ident::t* p : f.params) d.fun_args.emplace_back(p, machtype_addr);
  d.fun_body = transl(f.body);
  d.fun_fast = Clflags::optimize_for_speed;
  return Cfunction(std::move(d));
}

// The functions in reverse order of translation.
std::vector<phrase> transl_all_functions() {
  // A function can be queued more than once; the set of labels makes sure its code is emitted a
  // single time, since a second definition of the label would clash.
  std::set<std::string> done;
  std::vector<phrase> out;
  while (!cells.function_queue.empty()) {
    // The entry is moved out and popped before it is translated, because translation may append to
    // this same queue. The loop therefore tests the queue afresh each round and ends when no body
    // has queued anything new.
    queued_function f = std::move(cells.function_queue.front());
    cells.function_queue.pop_front();
    if (!done.insert(f.label).second) continue;
    out.push_back(transl_function(f));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Pads a string to a whole number of words, the last byte giving the number of zero bytes before
// it. Size 5 gives k = 2, so 5 + 2 + 1 = 8 bytes, and the length is recovered as 8 - 1 - 2 = 5.
// Size 4 gives k = 3 and also takes 8 bytes: at least one byte is always added, even to the empty
// string.
items emit_string_data(const std::string& s, items cont) {
  int k = 3 - (int)(s.size() % 4);
  return cons({Cstring(s), Cskip(k), Cint8(k)}, std::move(cont));
}

// The first word is the address of the operations for the type, and the value follows. A 64-bit
// value takes two words, low half first: 2^32 + 5 is stored as 5, then 1.
items emit_boxed_int_data(const Asttypes::constant& b, items cont) {
  switch (b.tag) {
    case Tag::Const_int32: return cons({Csymbol_address("dovo_int32_ops"), Cint((int32_t)b.int_val)}, std::move(cont));
    case Tag::Const_nativeint:
      return cons({Csymbol_address("dovo_nativeint_ops"), Cint((int32_t)b.int_val)}, std::move(cont));
    default:
      return cons({Csymbol_address("dovo_int64_ops"), Cint((int32_t)(uint32_t)(uint64_t)b.int_val),
                   Cint((int32_t)(b.int_val >> 32))},
                  std::move(cont));
  }
}

// Declared ahead because blocks nest: a field that is a block calls this function, which calls
// emit_constant_field again for each of its fields.
std::pair<items, items> emit_constant_fields(const std::vector<Lambda::constant>& fields, items cont);

items float_array_data(const std::vector<std::string>& fs, items cont) {
  items r;
  for (const std::string& f : fs) r.push_back(Cdouble(f));
  r.insert(r.end(), std::make_move_iterator(cont.begin()), std::make_move_iterator(cont.end()));
  return r;
}

// The item to store in a parent's field, and the data the field needs.
std::pair<data_item, items> emit_constant_field(Lambda::constant c, items cont) {
  switch (c->tag) {
    case const_tag::Const_base: {
      const Asttypes::constant& b = c->base;
      switch (b.tag) {
        // The tagging is done on unsigned 64-bit values, where it wraps instead of overflowing,
        // and the low 32 bits are kept: 3 becomes 7 and -1 stays -1.
        case Tag::Const_int: return {Cint((int32_t)(uint32_t)(2 * (uint64_t)b.int_val + 1)), std::move(cont)};
        // The cast to unsigned char keeps characters above 127 positive where char is signed: code
        // 200 gives 401.
        case Tag::Const_char: return {Cint(2 * (unsigned char)b.char_val + 1), std::move(cont)};
        case Tag::Const_string: {
          int lbl = new_data_label();
          const std::string& s = b.str_val.str();
          return {Clabel_address(lbl),
                  cons({Cint(string_header_word((int64_t)s.size())), Cdefine_label(lbl)},
                       emit_string_data(s, std::move(cont)))};
        }
        case Tag::Const_float: {
          int lbl = new_data_label();
          return {Clabel_address(lbl),
                  cons({Cint(2301), Cdefine_label(lbl), Cdouble(b.str_val.str())}, std::move(cont))};
        }
        default: {
          int lbl = new_data_label();
          return {Clabel_address(lbl), cons({Cint(2303), Cdefine_label(lbl)}, emit_boxed_int_data(b, std::move(cont)))};
        }
      }
    }
    case const_tag::Const_pointer: return {Cint((int32_t)(uint32_t)(2 * (uint64_t)(int64_t)c->n + 1)), std::move(cont)};
    case const_tag::Const_block: {
      // The block takes its label before its fields take theirs, so a parent has a lower number
      // than its children. Moving this line would renumber the labels.
      int lbl = new_data_label();
      auto [its, data] = emit_constant_fields(c->fields, std::move(cont));
      // The field words must follow the header without a gap, so the data of nested constants
      // comes after all of them, and CONT last.
      items r{Cint(header_word(c->n, (int64_t)c->fields.size())), Cdefine_label(lbl)};
      r.insert(r.end(), its.begin(), its.end());
      r.insert(r.end(), data.begin(), data.end());
      return {Clabel_address(lbl), std::move(r)};
    }
    case const_tag::Const_float_array: {
      int lbl = new_data_label();
      return {Clabel_address(lbl),
              cons({Cint(float_array_header_word((int64_t)c->floats.size())), Cdefine_label(lbl)},
                   float_array_data(c->floats, std::move(cont)))};
    }
    case const_tag::Const_immstring: {
      // Equal immutable strings met as fields share one copy: the first one defines the label and
      // later ones only point to it, adding no data. Const_string above gets a new copy each time.
      auto it = cells.immstring_labels.find(c->str);
      if (it != cells.immstring_labels.end()) return {Clabel_address(it->second), std::move(cont)};
      int lbl = new_data_label();
      cells.immstring_labels.emplace(c->str, lbl);
      return {Clabel_address(lbl),
              cons({Cint(string_header_word((int64_t)c->str.size())), Cdefine_label(lbl)},
                   emit_string_data(c->str, std::move(cont)))};
    }
  }
  Misc::fatal_error("Cmmgen.emit_constant_field");
}

// Threads the data through the fields from left to right, each field putting its own in front of
// what is there. The words in the first result keep field order, but the data ends up reversed:
// for fields a and b it reads b's data, a's data, CONT.
std::pair<items, items> emit_constant_fields(const std::vector<Lambda::constant>& fields, items cont) {
  items its;
  items data = std::move(cont);
  for (Lambda::constant f : fields) {
    auto [i, d] = emit_constant_field(f, std::move(data));
    its.push_back(std::move(i));
    data = std::move(d);
  }
  return {std::move(its), std::move(data)};
}

// Lays out functions that share one closure block, with an infix header before each one after the
// first. The header size comes from closure_block_size, which must agree with the words written
// here: 2 for arity 1, 3 for any other arity, 1 for each infix header. Arities 1 and 2 take 2 + 1
// + 3 = 6 words.
items emit_constant_closure(const std::string& symbol, const std::vector<Clambda::ufunction>& funs, items cont) {
  if (funs.empty()) Misc::fatal_error("Assertion failed: asmcomp/cmmgen, line 1661, column 10");
  items r{Cint(closure_header_word(closure_block_size(funs))), Cdefine_symbol(symbol)};
  // Word offset, from the start of the block, of the closure that follows the next infix header.
  // With arities 1, 2, 1 the second closure starts at word 3 and the third at 3 + 4 = 7.
  int64_t pos = 0;
  for (size_t i = 0; i < funs.size(); i++) {
    const Clambda::ufunction& f = funs[i];
    if (i > 0) r.push_back(Cint(infix_header_word(pos)));
    // With arity 1 the function itself is the one-argument code in word 0, and 3 is the tagged
    // arity. There is no word 2 to call through, which is why apply_body does not look for one
    // when n is 1.
    if (f.arity == 1) {
      r.push_back(Csymbol_address(f.label));
      r.push_back(Cint(3));
      pos += 3;
    } else {
      // Word 0 takes one argument at a time through the currying function, word 1 is the tagged
      // arity and word 2 the direct entry. A function on a pair has arity -2, tagged -3, which
      // cannot equal the positive arity apply_body tests for.
      r.push_back(Csymbol_address(curry_symbol(f.arity)));
      r.push_back(Cint((int32_t)(2 * (int64_t)f.arity + 1)));
      r.push_back(Csymbol_address(f.label));
      pos += 4;
    }
    if (i == 0) pos = f.arity == 1 ? 3 : 4;
  }
  r.insert(r.end(), std::make_move_iterator(cont.begin()), std::make_move_iterator(cont.end()));
  return r;
}

// Closures (oldest first), then constants (oldest first); the constants are
// emitted newest first, which fixes their labels.
std::vector<phrase> emit_all_constants() {
  std::vector<phrase> consts;
  // The queue is moved to a local and then cleared, since a moved-from vector has no guaranteed
  // content.
  auto pending = std::move(cells.pending_constants);
  cells.pending_constants.clear();
  for (size_t i = pending.size(); i-- > 0;) consts.push_back(Cdata(emit_constant(pending[i].first, pending[i].second, {})));
  // The shared labels are defined in the data just produced, so they are forgotten here; a later
  // unit that found them would refer to labels it does not define.
  cells.immstring_labels.clear();
  std::vector<phrase> closures;
  auto pclos = std::move(cells.pending_closures);
  cells.pending_closures.clear();
  for (size_t i = pclos.size(); i-- > 0;) closures.push_back(Cdata(emit_constant_closure(pclos[i].first, pclos[i].second, {})));
  std::vector<phrase> out;
  for (size_t i = closures.size(); i-- > 0;) out.push_back(std::move(closures[i]));
  for (size_t i = consts.size(); i-- > 0;) out.push_back(std::move(consts[i]));
  return out;
}

Ident::t* fresh(const char* name) { return Ident::create_fresh(name); }

// Words are 4 bytes, so field n lies at byte 4n; field 0 is read straight from the base without an
// addition.
expr load_field(expr b, int n) {
  return Cop(Cload(memory_chunk::Word), {n == 0 ? b : Cop(op(OT::Cadda), {b, Cconst_int(4 * n)})});
}
expr apply0(std::vector<expr> args) { return Cop(Capply(machtype_addr, Debuginfo::none), std::move(args)); }

struct apply_body_t {
  std::vector<Ident::t*> args;
  Ident::t* clos;
  expr body;
};

// Builds the application of an unknown closure to n arguments. For n = 2, if word 1 holds the
// tagged arity 5, word 2 is called with both arguments and the closure; otherwise word 0 is called
// with the first argument, and word 0 of the closure it returns with the second.
apply_body_t apply_body(int n) {
  apply_body_t r;
  for (int i = 0; i < n; i++) r.args.push_back(fresh("arg"));
  r.clos = fresh("clos");
  // The chain of one-argument applications, from argument i on.
  std::function<expr(Ident::t*, int)> app = [&](Ident::t* c, int i) -> expr {
    // The closure goes last in every call, where the called code expects it in order to reach its
    // own environment.
    expr call = apply0({load_field(Cvar(c), 0), Cvar(r.args[(size_t)i]), Cvar(c)});
    if (i == n - 1) return call;
    Ident::t* c1 = fresh("clos");
    return Clet(c1, call, app(c1, i + 1));
  };
  // No arity test is needed for one argument, because word 0 accepts a single argument whatever
  // the arity.
  if (n == 1) {
    r.body = app(r.clos, 0);
    return r;
  }
  std::vector<expr> direct{load_field(Cvar(r.clos), 2)};
  for (Ident::t* a : r.args) direct.push_back(Cvar(a));
  direct.push_back(Cvar(r.clos));
  r.body = Cifthenelse(Cop(Ccmpi(comparison::Ceq), {load_field(Cvar(r.clos), 1), tagged_const(n)}),
                       apply0(std::move(direct)), app(r.clos, 0));
  return r;
}

fundecl fun(std::string name, std::vector<std::pair<Ident::t*, machtype>> args, expr body, bool fast = true) {
  fundecl d;
  d.fun_name = std::move(name);
  d.fun_args = std::move(args);
  d.fun_body = body;
  d.fun_fast = fast;
  return d;
}

// Finds a method by binary search and records its place in the cache. Tags must be in increasing
// order in the odd words of the table from word 3 on, and the word before a tag holds its method.
// There is no result for a missing tag, so TAG must be present. METHS and TAG are repeated inside
// the loop, so callers pass variables, not computations.
expr method_cache_lookup(expr meths, expr tag, expr cache) {
  Ident::t *li = fresh("li"), *hi = fresh("hi"), *mi = fresh("mi"), *tagged = fresh("tagged");
  int r = Lambda::next_exit_number();
  auto word = [](expr a) { return Cop(Cload(memory_chunk::Word), {a}); };
  auto sh2 = [](expr e) { return Cop(op(OT::Clsl), {e, Cconst_int(2)}); };
  // li and hi are odd word indices of tags, and setting the low bit rounds the midpoint up to an
  // odd index. With li = 3 and hi = 5 the midpoint is 4, made 5, so either li rises to 5 or hi
  // falls to 3 and the loop ends.
  expr loop = Cloop(Clet(
      mi,
      Cop(op(OT::Cor), {Cop(op(OT::Clsr), {Cop(op(OT::Caddi), {Cvar(li), Cvar(hi)}), Cconst_int(1)}), Cconst_int(1)}),
      Csequence(Cifthenelse(Cop(Ccmpi(comparison::Clt), {tag, word(Cop(op(OT::Cadda), {meths, sh2(Cvar(mi))}))}),
                            Cassign(hi, Cop(op(OT::Csubi), {Cvar(mi), Cconst_int(2)})), Cassign(li, Cvar(mi))),
                Cifthenelse(Cop(Ccmpi(comparison::Cge), {Cvar(li), Cvar(hi)}), Cexit(r, {}), Ctuple({})))));
  // Word 0 of the table serves unchanged as the index of the last tag. The result is 4 * li - 11,
  // an odd number: index 5 gives 9. send_function adds 11 to get back to the tag at byte 20, and 7
  // to reach the method at byte 16.
  return Clet(li, Cconst_int(3),
              Clet(hi, word(meths),
                   Csequence(Ccatch(r, {}, loop, Ctuple({})),
                             Clet(tagged, Cop(op(OT::Cadda), {sh2(Cvar(li)), Cconst_int(-11)}),
                                  Csequence(Cop(Cstore(memory_chunk::Word), {cache, Cvar(tagged)}), Cvar(tagged))))));
}

// Code run when the last argument arrives. Each partial closure holds one argument in word 2 and
// the closure before it in word 3, so the chain is walked from newest to oldest. For n = 3 it
// reads the second argument, then the first, and calls the original closure's direct entry.
phrase final_curry_function(int n) {
  Ident::t* arg = fresh("arg");
  Ident::t* clos = fresh("clos");
  std::function<expr(std::vector<expr>, Ident::t*, int)> collect = [&](std::vector<expr> args, Ident::t* c,
                                                                      int j) -> expr {
    if (j == 0) {
      std::vector<expr> ops{load_field(Cvar(c), 2)};
      ops.insert(ops.end(), args.begin(), args.end());
      ops.push_back(Cvar(arg));
      ops.push_back(Cvar(c));
      return apply0(std::move(ops));
    }
    Ident::t* c1 = fresh("clos");
    // Putting each argument in front restores the calling order, as the walk meets the latest one
    // first.
    args.insert(args.begin(), load_field(Cvar(c), 2));
    return Clet(c1, load_field(Cvar(c), 3), collect(std::move(args), c1, j - 1));
  };
  return Cfunction(fun("dovo_curry" + std::to_string(n) + "_" + std::to_string(n - 1),
                       {{arg, machtype_addr}, {clos, machtype_addr}}, collect({}, clos, n - 1)));
}

// Entry for a function whose parameter is a tuple: loads the n components from the single argument
// and calls the direct entry in word 2 with them.
phrase tuplify_function(int n) {
  Ident::t* arg = fresh("arg");
  Ident::t* clos = fresh("clos");
  std::vector<expr> ops{load_field(Cvar(clos), 2)};
  for (int i = 0; i < n; i++) ops.push_back(load_field(Cvar(arg), i));
  ops.push_back(Cvar(clos));
  return Cfunction(fun("dovo_tuplify" + std::to_string(n), {{arg, machtype_addr}, {clos, machtype_addr}}, apply0(std::move(ops))));
}

std::string S(const std::string& u, const std::optional<std::string>& x = std::nullopt) {
  return Compilenv::unit_symbol(u, x);
}

phrase segments_table(const std::vector<std::string>& names, const std::string& symbol, const std::string& begin,
                      const std::string& end) {
  items r{Cglobal_symbol(symbol), Cdefine_symbol(symbol)};
  for (const std::string& u : names) {
    r.push_back(Csymbol_address(S(u, begin)));
    r.push_back(Csymbol_address(S(u, end)));
  }
  // The table carries no length; the zero word marks its end.
  r.push_back(Cint(0));
  return Cdata(std::move(r));
}

}  // namespace

// Gives the same layouts as emit_constant_field, but under a symbol instead of a label. Integers,
// characters and constant pointers are stored directly in a field and have no data of their own,
// so they end in the fatal error.
items emit_constant(const std::string& symbol, Lambda::constant c, items cont) {
  switch (c->tag) {
    case const_tag::Const_base: {
      const Asttypes::constant& b = c->base;
      switch (b.tag) {
        case Tag::Const_string: {
          const std::string& s = b.str_val.str();
          return cons({Cint(string_header_word((int64_t)s.size())), Cdefine_symbol(symbol)},
                      emit_string_data(s, std::move(cont)));
        }
        case Tag::Const_float:
          return cons({Cint(2301), Cdefine_symbol(symbol), Cdouble(b.str_val.str())}, std::move(cont));
        case Tag::Const_int32: case Tag::Const_int64: case Tag::Const_nativeint:
          return cons({Cint(2303), Cdefine_symbol(symbol)}, emit_boxed_int_data(b, std::move(cont)));
        default: break;
      }
      break;
    }
    case const_tag::Const_immstring:
      return cons({Cint(string_header_word((int64_t)c->str.size())), Cdefine_symbol(symbol)},
                  emit_string_data(c->str, std::move(cont)));
    case const_tag::Const_block: {
      auto [its, data] = emit_constant_fields(c->fields, std::move(cont));
      items r{Cint(header_word(c->n, (int64_t)c->fields.size())), Cdefine_symbol(symbol)};
      r.insert(r.end(), its.begin(), its.end());
      r.insert(r.end(), data.begin(), data.end());
      return r;
    }
    case const_tag::Const_float_array:
      return cons({Cint(float_array_header_word((int64_t)c->floats.size())), Cdefine_symbol(symbol)},
                  float_array_data(c->floats, std::move(cont)));
    default: break;
  }
  Misc::fatal_error("gencmm.emit_constant");
}

std::vector<phrase> unit_phrases(int size, Clambda::uterm ulam) {
  const std::string glob = Compilenv::unit_symbol();
  // The order matters: translating the unit's expression fills the queues, translating the
  // functions can add constants and closures, and only then may emit_all_constants empty them.
  // Emitting constants earlier would lose those met in function bodies.
  expr init = transl(ulam);
  phrase entry = Cfunction(fun(Compilenv::unit_symbol(std::nullopt, std::string("entry")), {}, init, false));
  std::vector<phrase> functions = transl_all_functions();
  std::vector<phrase> constants = emit_all_constants();
  std::vector<phrase> out;
  // The symbol is defined after the header, so it is the address of the first field; the fields
  // start as 4 * size zero bytes, 12 for size 3.
  out.push_back(Cdata({Cint(header_word(0, size)), Cglobal_symbol(glob), Cdefine_symbol(glob), Cskip(4 * size)}));
  for (phrase& p : constants) out.push_back(std::move(p));
  for (phrase& p : functions) out.push_back(std::move(p));
  out.push_back(std::move(entry));
  return out;
}

// ---------------------------------------------------------------------------
// Generic functions.

phrase apply_function(int n) {
  apply_body_t b = apply_body(n);
  std::vector<std::pair<Ident::t*, machtype>> args;
  for (Ident::t* a : b.args) args.emplace_back(a, machtype_addr);
  args.emplace_back(b.clos, machtype_addr);
  return Cfunction(fun("dovo_apply" + std::to_string(n), std::move(args), b.body));
}

// Sends a method to an object, which counts as the first argument of the application, hence n + 1.
// The closure is not a parameter: it is looked up from the tag and bound around the body that
// apply_body built.
phrase send_function(int n) {
  apply_body_t b = apply_body(n + 1);
  Ident::t* obj = b.args[0];
  Ident::t *cache = fresh("cache"), *tag = fresh("tag"), *meths = fresh("meths"), *cached = fresh("cached"),
           *real = fresh("real");
  auto word = [](expr a) { return Cop(Cload(memory_chunk::Word), {a}); };
  auto at = [&](Ident::t* x, int k) {
    return Cop(op(OT::Cadda), {Cop(op(OT::Cadda), {Cvar(x), Cvar(meths)}), Cconst_int(k)});
  };
  // The cached offset is masked with word 1 of the method table, since the cache may have been
  // filled from another object's table. If the tag found there is not the wanted one, the search
  // runs and refreshes the cache.
  expr method = Clet(
      meths, word(Cvar(obj)),
      Clet(cached, Cop(op(OT::Cand), {word(Cvar(cache)), load_field(Cvar(meths), 1)}),
           Clet(real,
                Cifthenelse(Cop(Ccmpa(comparison::Cne), {word(at(cached, 11)), Cvar(tag)}),
                            method_cache_lookup(Cvar(meths), Cvar(tag), Cvar(cache)), Cvar(cached)),
                word(at(real, 7)))));
  std::vector<std::pair<Ident::t*, machtype>> args{{obj, machtype_addr}, {tag, machtype_int}, {cache, machtype_addr}};
  for (size_t i = 1; i < b.args.size(); i++) args.emplace_back(b.args[i], machtype_addr);
  return Cfunction(fun("dovo_send" + std::to_string(n), std::move(args), Clet(b.clos, method, b.body)));
}

std::vector<phrase> curry_function(int n) {
  // A closure's arity is 1 or more, or minus the components of a tuple:
  // there is no currying function of arity 0 or 1.
  if (n == 0 || n == 1 || n < -(1 << 20)) Misc::fatal_error("Cmmgen.curry_function");
  // The lower bound checked above also ensures that -n can be represented.
  if (n < 0) return {tuplify_function(-n)};
  std::vector<phrase> out;
  const std::string name1 = "dovo_curry" + std::to_string(n);
  // Each step but the last allocates a closure for the next one. For n = 3, dovo_curry3 builds a
  // closure on dovo_curry3_1, which builds one on dovo_curry3_2, the final function.
  for (int k = 0; k < n - 1; k++) {
    Ident::t* arg = fresh("arg");
    Ident::t* clos = fresh("clos");
    // The new closure has arity 1, so it has no direct entry: word 2 holds the argument and word 3
    // the previous closure, exactly where final_curry_function reads them.
    expr body = Cop(op(OT::Calloc), {Cconst_natint(closure_header_word(4)), Cconst_symbol(name1 + "_" + std::to_string(k + 1)),
                                     tagged_const(1), Cvar(arg), Cvar(clos)});
    out.push_back(Cfunction(fun(k == 0 ? name1 : name1 + "_" + std::to_string(k),
                                {{arg, machtype_addr}, {clos, machtype_addr}}, body)));
  }
  out.push_back(final_curry_function(n));
  return out;
}

// ---------------------------------------------------------------------------
// Start-up tables.

phrase program_function(const std::vector<std::string>& names) {
  expr incr = Cop(Cstore(memory_chunk::Word),
                  {Cconst_symbol("dovo_globals_inited"),
                   Cop(op(OT::Caddi), {Cop(Cload(memory_chunk::Word), {Cconst_symbol("dovo_globals_inited")}), Cconst_int(1)})});
  // Built from the last unit back, so that the entry functions run in the order of NAMES. The
  // counter goes up after each entry returns and so counts the units fully initialised. With no
  // names the function just returns 1.
  expr body = Cconst_int(1);
  for (size_t i = names.size(); i-- > 0;)
    body = Csequence(Cop(Capply(machtype_void, Debuginfo::none), {Cconst_symbol(S(names[i], std::string("entry")))}),
                     Csequence(incr, body));
  return Cfunction(fun("dovo_program", {}, body, false));
}

phrase globals_table(const std::vector<std::string>& names) {
  items r{Cglobal_symbol("dovo_globals"), Cdefine_symbol("dovo_globals")};
  for (const std::string& u : names) r.push_back(Csymbol_address(S(u)));
  r.push_back(Cint(0));
  return Cdata(std::move(r));
}

phrase frametable_table(const std::vector<std::string>& names) {
  items r{Cglobal_symbol("dovo_frametable"), Cdefine_symbol("dovo_frametable")};
  for (const std::string& u : names) r.push_back(Csymbol_address(S(u, std::string("frametable"))));
  r.push_back(Cint(0));
  return Cdata(std::move(r));
}

phrase data_segments_table(const std::vector<std::string>& names) {
  return segments_table(names, "dovo_data_segments", "data_begin", "data_end");
}

phrase code_segments_table(const std::vector<std::string>& names) {
  return segments_table(names, "dovo_code_segments", "code_begin", "code_end");
}

phrase globals_map_data(const std::vector<std::pair<std::string, std::string>>& v) {
  Marshal::heap h;
  // The list is built from its tail, the integer 0, so the pairs keep the order of V.
  Marshal::value l = Marshal::value::of_int(0);
  for (size_t i = v.size(); i-- > 0;)
    l = h.block(0, {h.block(0, {h.string(v[i].first), h.string(v[i].second)}), l});
  std::string s = Marshal::to_string(l, 0);
  items r = emit_constant("dovo_globals_map", Lambda::Const_base(Asttypes::constant::of_string(Asttypes::interned(s))), {});
  // emit_constant defines the symbol but does not export it, so the global declaration is added in
  // front.
  r.insert(r.begin(), Cglobal_symbol("dovo_globals_map"));
  return Cdata(std::move(r));
}

phrase predef_exn_data(const std::string& name) {
  const std::string exn = "dovo_exn_" + name, bucket = "dovo_bucket_" + name;
  // The exception is a one-field block pointing to its name, and the bucket, passed as CONT, is
  // placed after the name's data. The string padding ends on a word boundary, which keeps the
  // bucket aligned.
  items r = emit_constant(exn, Lambda::Const_block(0, {Lambda::Const_base(Asttypes::constant::of_string(Asttypes::interned(name)))}),
                          {Cglobal_symbol(bucket), Cint(1024), Cdefine_symbol(bucket), Csymbol_address(exn)});
  r.insert(r.begin(), Cglobal_symbol(exn));
  return Cdata(std::move(r));
}

}  // namespace Cmmgen
