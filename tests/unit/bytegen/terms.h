// Short builders of Lambda terms for the code-generation tests, and the
// "-dinstr" text of an instruction list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytecomp/instruct.h"
#include "bytecomp/lambda.h"
#include "bytecomp/printinstr.h"
#include "utils/format.h"

namespace Terms {

inline Lambda::term var(Ident::t* id) { return Lambda::Lvar(id); }
inline Lambda::term num(int n) { return Lambda::Lconst(Lambda::Const_int(n)); }
inline Lambda::term unit() { return Lambda::unit_term(); }
inline Lambda::term str(const std::string& s) {
  return Lambda::Lconst(Lambda::Const_base(Asttypes::constant::of_string(s)));
}
// For primitives that carry data, such as a comparison or an identifier; the overload below takes
// a bare tag and wraps it with P.
inline Lambda::term prim(Lambda::prim p, std::vector<Lambda::term> args) { return Lambda::Lprim(p, std::move(args)); }
inline Lambda::term prim(Lambda::prim_tag t, std::vector<Lambda::term> args) {
  return Lambda::Lprim(Lambda::P(t), std::move(args));
}
// The fields are fixed at creation, as the block is marked immutable.
inline Lambda::term block(int tag, std::vector<Lambda::term> args) {
  return Lambda::Lprim(Lambda::Pmakeblock(tag, Asttypes::mutable_flag::Immutable), std::move(args));
}
inline Lambda::term field(int n, Lambda::term e) { return Lambda::Lprim(Lambda::Pfield(n), {e}); }
// Binds with the Strict kind, so it does not suit a variable that is later assigned; such a term
// needs Llet with Variable.
inline Lambda::term let(Ident::t* id, Lambda::term e, Lambda::term body) {
  return Lambda::Llet(Lambda::let_kind::Strict, id, e, body);
}
// All bindings are in scope in each other's right-hand sides as well as in the body.
inline Lambda::term letrec(std::vector<std::pair<Ident::t*, Lambda::term>> b, Lambda::term body) {
  return Lambda::Lletrec(std::move(b), body);
}
// Curried, so the function may be applied to fewer arguments than it has parameters.
inline Lambda::term fun(std::vector<Ident::t*> params, Lambda::term body) {
  return Lambda::Lfunction(Lambda::function_kind::Curried, std::move(params), body);
}
inline Lambda::term apply(Lambda::term f, std::vector<Lambda::term> args) { return Lambda::Lapply(f, std::move(args)); }
inline Lambda::term ifte(Lambda::term c, Lambda::term a, Lambda::term b) { return Lambda::Lifthenelse(c, a, b); }
inline Lambda::term seq(Lambda::term a, Lambda::term b) { return Lambda::Lsequence(a, b); }

// The formatter writes into buf and may hold back pending text, so it must be flushed before buf
// is returned.
inline std::string instr_text(const Instruct::instruction_list& code) {
  std::string buf;
  auto f = Format::formatter_of_buffer(buf);
  Printinstr::print_instructions(*f, code);
  f->print_flush();
  return buf;
}

}  // namespace Terms
