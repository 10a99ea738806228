// Matching: the clause compiler and the entry points.
//
// compile_rows is the recursive core: a matching without rows fails to its
// first default exit; a first row without patterns left runs its action
// (a guarded action falls through to the rows after it); otherwise the
// matrix is split into pieces, the first compiled in place and the others
// as handlers of their exits, each piece divided on its first column.
// Every step returns the jump summary of the code it made; a handler whose
// exit no summary mentions is never compiled, and Unused, raised by a
// division that has no cell and no way to fail, drops the code of a piece
// that can never run.
#include <algorithm>
#include <cstdlib>

#include "bytecomp/matching_internal.h"
#include "bytecomp/printlambda.h"
#include "bytecomp/typeopt.h"
#include "typing/types/arena.h"
#include "typing/types/predef.h"
#include "utils/format.h"
#include "utils/misc.h"

namespace Matching {

using T = pattern_tag;
using Lambda::let_kind;
using Lambda::term_tag;

namespace {

using result = std::pair<term, jumps>;

// ---------------------------------------------------------------------------
// Binding the scrutinee.

bool may_occur(const Ident::t* v, term t) {
  // The answer errs towards yes: false proves that v does not occur in t, while true may just mean
  // that this form of term is not looked into. Bindings are moved or dropped on a false, so a new
  // case must keep that direction.
  switch (t->tag) {
    case term_tag::Lvar: return Ident::equal(t->id, v);
    case term_tag::Lconst: return false;
    case term_tag::Llet:
      if (t->lkind != let_kind::Alias) return true;
      return may_occur(v, t->e2) || may_occur(v, t->e1);
    case term_tag::Lprim:
    case term_tag::Lstaticraise:
      for (term a : t->args)
        if (may_occur(v, a)) return true;
      return false;
    default: return true;
  }
}

// Moves an Alias binding of v down to the one place that may use it. The descent goes through
// alias lets, switches of a single case and conditionals where one branch alone may use v; where
// it has to stop, it binds.
term sink_alias_binding(Ident::t* v, term arg, term body) {
  auto bind = [&](term b) { return Lambda::bind_unless_same(let_kind::Alias, v, arg, b); };
  switch (body->tag) {
    case term_tag::Llet:
      // The bound term e2 lies outside the sunk binding, so v must not occur there; the descent
      // goes on in the let's body e1.
      if (body->lkind == let_kind::Alias && !may_occur(v, body->e2))
        return Lambda::Llet(let_kind::Alias, body->id, body->e2, sink_alias_binding(v, arg, body->e1));
      return bind(body);
    case term_tag::Lswitch: {
      const Lambda::lambda_switch& sw = *body->sw;
      // The switched-on term is computed above the cases, so a possible use of v in it keeps the
      // binding over the whole switch.
      if (may_occur(v, body->e1)) return bind(body);
      if (sw.sw_consts.size() == 1 && sw.sw_blocks.empty()) {
        Lambda::lambda_switch n = sw;
        n.sw_consts[0].second = sink_alias_binding(v, arg, sw.sw_consts[0].second);
        return Lambda::Lswitch(body->e1, std::move(n));
      }
      if (sw.sw_consts.empty() && sw.sw_blocks.size() == 1) {
        Lambda::lambda_switch n = sw;
        n.sw_blocks[0].second = sink_alias_binding(v, arg, sw.sw_blocks[0].second);
        return Lambda::Lswitch(body->e1, std::move(n));
      }
      return bind(body);
    }
    case term_tag::Lifthenelse: {
      if (may_occur(v, body->e1)) return bind(body);
      // For if c then v else 0, so is true and no is false, and the binding goes into the first
      // branch. When both branches may use v it stays above the test, as sinking it would write it
      // twice; when neither can, it is dropped.
      bool so = may_occur(v, body->e2), no = may_occur(v, body->e3);
      if (!so && !no) return body;
      if (so && !no) return Lambda::Lifthenelse(body->e1, sink_alias_binding(v, arg, body->e2), body->e3);
      if (!so && no) return Lambda::Lifthenelse(body->e1, body->e2, sink_alias_binding(v, arg, body->e3));
      return bind(body);
    }
    default: return bind(body);
  }
}

// An Alias binding may move, and is sunk unless arg is a variable already. Other kinds stay over
// the whole body, since moving them could change when arg is evaluated.
term bind_scrutinee(let_kind k, Ident::t* v, term arg, term body) {
  if (arg->tag == term_tag::Lvar) return Lambda::bind_unless_same(k, v, arg, body);
  if (k == let_kind::Alias) return sink_alias_binding(v, arg, body);
  return Lambda::bind_unless_same(k, v, arg, body);
}

// Gives the scrutinee's identifier and the term that reads it. A variable keeps its own; otherwise
// the first clause headed by a variable or alias lends its identifier, so for 0 -> a | n -> b the
// scrutinee is named n. A fresh one is made when no clause offers any.
std::pair<Ident::t*, term> scrutinee_variable(term arg, const mclauses& cases) {
  if (arg->tag == term_tag::Lvar) return {arg->id, arg};
  Ident::t* v = nullptr;
  for (const mclause& c : cases) {
    if (c.row.empty()) break;
    const pattern_desc& d = c.row.front()->pat_desc;
    if (d.tag == T::Tpat_var || d.tag == T::Tpat_alias) {
      v = d.id;
      break;
    }
  }
  if (!v) v = Ident::create_fresh("match");
  return {v, Lambda::Lvar(v)};
}

// ---------------------------------------------------------------------------
// Events.

term event_branch(int* repr, term t) {
  // With a null repr nothing is counted and t comes back unchanged. Otherwise t must be an event
  // or a static raise, possibly under lets, and the counter goes up once for an event, whose
  // marked copy points to that counter.
  if (!repr) return t;
  switch (t->tag) {
    case term_tag::Llet: return Lambda::Llet(t->lkind, t->id, t->e2, event_branch(repr, t->e1));
    case term_tag::Lstaticraise: return t;
    case term_tag::Levent: {
      ++*repr;
      Lambda::lambda_event ev = *t->ev;
      ev.lev_repr = repr;
      return Lambda::Levent(t->e1, std::move(ev));
    }
    default: {
      Format::formatter& ppf = Format::str_formatter();
      Printlambda::print_lambda(ppf, t);
      Misc::fatal_error("Matching.event_branch: " + Format::flush_str_formatter());
    }
  }
}

// ---------------------------------------------------------------------------
// The compiler.

result compile_rows(int* repr, partial part, const context& c, const pattern_matching& pm);
// The recursion runs in a ring: compile_rows splits the clauses, compile_half_compiled handles one
// piece, compile_pm divides its first column, and each cell goes back to compile_rows with that
// column replaced by those of its components, if any.
result compile_half_compiled(int* repr, partial part, const context& c, term arg, const half_compiled& h);

// The summary records that the values of c leave by the first default's exit. A matching declared
// Total starts without defaults, so arriving here with an empty list is a fatal error and not a
// silent fall-through.
result comp_exit(const context& c, const pattern_matching& pm) {
  if (pm.dflt.empty()) Misc::fatal_error("Matching.comp_exit");
  int n = pm.dflt.front().exit;
  return {Lambda::Lstaticraise(n, {}), jumps_single(n, c)};
}

// The exits that some static raise of t jumps to.
vec<int> exits_raised(term t) {
  vec<int> r;
  vec<term> todo{t};
  while (!todo.empty()) {
    term u = todo.back();
    todo.pop_back();
    if (u->tag == term_tag::Lstaticraise) r.push_back(u->exit);
    Lambda::iter_subterms([&](term s) { todo.push_back(s); }, u);
  }
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

// Wraps r in static catches in the order of handlers, so a later catch also encloses the code of
// the earlier handlers. comp compiles a handler's own matching, and total_r follows along: the
// caught exit goes out, the handler's jumps come in.
template <class Comp>
result compile_or_handlers(Comp&& comp, term r, jumps total_r, const context& c,
                           const vec<or_handler>& handlers) {
  // The or-pattern exits that the body still raises: the rows that raised
  // the others were left out as unreachable.
  const vec<int> raised = exits_raised(r);
  for (const or_handler& h : handlers) {
    try {
      context ch = ctx_restrict(h.mat, c);
      auto [hl, total_h] = comp(ch, h.pm);
      // The handler's jumps are stated over ch and must lose the n columns of h.mat before they
      // can be merged with those of the body. n is 1 for a single scrutinee column and the tuple's
      // size once the matrix has been flattened.
      int n = column_count(h.mat);
      auto pop = [n](const context& x) { return ctx_pop_columns(n, x); };
      term key = action_key_or_self(r);
      // A body that is nothing but a raise needs no catch. If it goes to another exit, this
      // handler is irrelevant; if it goes to this one, the handler's code replaces it, with the
      // raised arguments bound to the variables, and the handler's jumps become the whole summary.
      if (key->tag == term_tag::Lstaticraise) {
        if (key->exit != h.exit) continue;
        term body = hl;
        for (size_t k = h.vars.size(); k-- > 0;) body = Lambda::bind_unless_same(let_kind::Alias, h.vars[k], key->args[k], body);
        return {body, jumps_map_contexts(pop, total_h)};
      }
      // No raise of the body reaches the handler, or no value that reaches
      // this point matches its rows: the handler never runs, and the exits
      // and variables its code uses may be bound nowhere (their handlers and
      // lets were left out as unreachable). It is treated as a handler that
      // can never be reached.
      if (ch.empty() || !std::binary_search(raised.begin(), raised.end(), h.exit)) {
        // The catch is still built, with unit as its code, so that the exit stays bound if the
        // body names it. total_r is unchanged, as this handler adds no jumps.
        r = Lambda::Lstaticcatch(r, h.exit, h.vars, Lambda::unit_term());
        continue;
      }
      r = Lambda::Lstaticcatch(r, h.exit, h.vars, hl);
      // The exit is dropped before the handler's jumps are merged in: the body's jumps to it end
      // here, while whatever the handler raises lies outside this catch and must travel on
      // outwards.
      total_r = jumps_merge(jumps_drop(h.exit, total_r), jumps_map_contexts(pop, total_h));
    } catch (const Unused&) {
      r = Lambda::Lstaticcatch(r, h.exit, h.vars, Lambda::unit_term());
    }
  }
  return {r, total_r};
}

// total is the running summary: it starts with the jumps of the body, and a compiled piece takes
// out those to its own exit and puts in its own. A later piece is therefore compiled for the
// values that the body and the pieces before it send there.
template <class Comp>
result compile_next_pieces(Comp&& comp, partial part, term arg, term body, jumps total,
                           std::span<const next_piece> pieces) {
  for (size_t k = 0; k < pieces.size(); k++) {
    // jumps_take separates the contexts that leave by this exit from the others. If there are
    // none, nothing reaches the piece and it gets no catch.
    auto [ci, total_rest] = jumps_take(pieces[k].first, total);
    if (ci.empty()) continue;
    try {
      // An earlier piece may fail into a later one even when the whole matching is total, so just
      // the last gets part. With three pieces here and part Total, the first two are compiled as
      // Partial.
      partial p = k + 1 == pieces.size() ? part : partial::Partial;
      auto [li, total_i] = comp(p, ci, arg, *pieces[k].second);
      body = Lambda::Lstaticcatch(body, pieces[k].first, {}, li);
      total = jumps_merge(std::move(total_i), std::move(total_rest));
    } catch (const Unused&) {
      body = Lambda::Lstaticcatch(body, pieces[k].first, {}, Lambda::unit_term());
      total = std::move(total_rest);
    }
  }
  return {body, total};
}

// When the first piece never runs (Unused), the next one takes its place.
template <class Comp>
result compile_with_handlers(Comp&& comp, partial part, const context& c, term arg, const half_compiled& first,
                             std::span<const next_piece> nexts) {
  const half_compiled* current = &first;
  for (;;) {
    // With no piece left to take over, Unused has to reach the caller, so this call stands outside
    // the try.
    if (nexts.empty()) return comp(part, c, arg, *current);
    try {
      auto [t, j] = comp(partial::Partial, c, arg, *current);
      return compile_next_pieces(comp, part, arg, t, std::move(j), nexts);
    } catch (const Unused&) {
    }
    // The promoted piece becomes the body and not a handler: it is compiled for the whole of c,
    // and its exit gets no catch.
    current = nexts.front().second.get();
    nexts = nexts.subspan(1);
  }
}

// up carries the jumps' contexts back over the divided column: ctx_pop_column after a wildcard
// column, ctx_rebuild_head after a tuple or record.
template <class Up>
result compile_no_test(int* repr, partial part, const cell& ce, Up&& up) {
  auto [t, j] = compile_rows(repr, part, ce.ctxs, ce.pm);
  return {t, jumps_map_contexts(up, j)};
}

// Compiles the cells and lets combine build the test that picks among them. An entry is added to
// cases and heads together, after the cell has compiled, so equal indexes mean the same cell and a
// cell that throws Unused leaves no trace.
template <class Combine>
result compile_with_test(int* repr, partial part, vec<keyed_cell> division, const context& c,
                         const pattern_matching& pm, Combine&& combine) {
  compiled_division d;
  vec<jumps> totals;
  totals.reserve(division.size());
  d.cases.reserve(division.size());
  d.heads.reserve(division.size());
  for (const keyed_cell& kc : division) {
    if (kc.c.ctxs.empty()) continue;
    try {
      auto [t, total] = compile_rows(repr, part, kc.c.ctxs, kc.c.pm);
      totals.push_back(jumps_map_contexts(ctx_rebuild_head, total));
      // The case keeps a pointer into division, which lives until this function returns; combine
      // must have finished with it by then.
      d.cases.emplace_back(&kc, t);
      d.heads.push_back(kc.c.pat);
    } catch (const Unused&) {
    }
  }
  // The summaries are merged last cell first.
  std::reverse(totals.begin(), totals.end());
  d.total = jumps_merge_all(std::move(totals));
  // Every cell was skipped or dropped, so there is nothing to test. What remains is the failure
  // code for the values of c, and without one this piece cannot run.
  if (d.cases.empty()) {
    neg_failaction f = failaction_negative(part, c, pm.dflt);
    if (!f.fail) throw Unused{};
    return {f.fail, f.js};
  }
  // combine gets the defaults of the undivided matching, because a value that fits no cell leaves
  // by those and not by the ones specialised to a cell.
  return combine(c, pm.dflt, std::move(d));
}

result compile_pm(int* repr, partial part, const context& c, term arg, const pattern_matching& pm) {
  // One head decides how the whole column is divided, which relies on the split having put
  // together only clauses whose heads can be divided alike.
  const pattern* pat = first_column_head(pm.cases);
  const pattern_desc& d = pat->pat_desc;
  switch (d.tag) {
    case T::Tpat_any: return compile_no_test(repr, part, divide_var(c, pm), ctx_pop_column);
    case T::Tpat_tuple:
      return compile_no_test(repr, part, divide_tuple(static_cast<int>(d.pats.size()), Parmatch::normalize_pat(pat), c, pm),
                             ctx_rebuild_head);
    case T::Tpat_record: {
      // The full label array is reached through the first field, so a record pattern without
      // fields cannot be divided.
      if (d.fields.empty()) throw Assert_failure("bytecomp/matching", 2290, 4);
      const Types::label_array& all = *d.fields.front().first->lbl_all;
      return compile_no_test(repr, part, divide_record(all, Parmatch::normalize_pat(pat), c, pm), ctx_rebuild_head);
    }
    case T::Tpat_constant: {
      Asttypes::constant cst = d.constant;
      return compile_with_test(repr, part, divide_constant(c, pm), c, pm,
                               [&](const context& cc, const defaults& df, compiled_division&& dv) {
                                 return combine_constant(arg, cst, part, cc, df, std::move(dv));
                               });
    }
    case T::Tpat_construct:
      return compile_with_test(repr, part, divide_constructor(c, pm), c, pm,
                               [&](const context& cc, const defaults& df, compiled_division&& dv) {
                                 return combine_constructor(arg, pat, d.cstr, part, cc, df, std::move(dv));
                               });
    case T::Tpat_variant: {
      const Types::row_desc* row = *d.row_ref;
      return compile_with_test(repr, part, divide_variant(row, c, pm), c, pm,
                               [&](const context& cc, const defaults& df, compiled_division&& dv) {
                                 return combine_variant(row, arg, part, cc, df, std::move(dv));
                               });
    }
    case T::Tpat_array: {
      Lambda::array_kind k = Typeopt::array_kind_of_pattern(pat);
      return compile_with_test(repr, part, divide_array(k, c, pm), c, pm,
                               [&](const context& cc, const defaults& df, compiled_division&& dv) {
                                 return combine_array(arg, k, part, cc, df, std::move(dv));
                               });
    }
    default: throw Assert_failure("bytecomp/matching", 2320, 4);
  }
}

result compile_half_compiled(int* repr, partial part, const context& c, term arg, const half_compiled& h) {
  switch (h.k) {
    case half_compiled::kind::PmOr: {
      auto [t, j] = compile_rows(repr, part, c, h.pm);
      auto comp = [repr, part](const context& cc, const pattern_matching& pm) { return compile_rows(repr, part, cc, pm); };
      return compile_or_handlers(comp, t, std::move(j), c, h.handlers);
    }
    case half_compiled::kind::PmVar: {
      // The column is passed over without a test: the context moves past it, the inner piece reads
      // var_arg in place of arg, and the jumps are popped back to fit c.
      auto [t, j] = compile_half_compiled(repr, part, ctx_push_column(c), h.var_arg, *h.inside);
      return {t, jumps_map_contexts(ctx_pop_column, j)};
    }
    case half_compiled::kind::Pm: return compile_pm(repr, part, c, arg, h.pm);
  }
  throw Assert_failure("bytecomp/matching", 2337, 2);
}

result compile_rows(int* repr, partial part, const context& c, const pattern_matching& pm) {
  defaults::sharing_scope sharing;
  if (pm.cases.empty()) return comp_exit(c, pm);
  const mclause& first = pm.cases.front();
  if (first.row.empty()) {
    if (!Lambda::ends_in_guard_failure(first.action)) return {event_branch(repr, first.action), {}};
    pattern_matching rest{mclauses(pm.cases.begin() + 1, pm.cases.end()), pm.args, pm.dflt};
    // The later rows are compiled without a counter, which leaves their events as they are. Their
    // code is put where the guard fails, and event_branch then marks the patched action once.
    auto [t, j] = compile_rows(nullptr, part, c, rest);
    return {event_branch(repr, Lambda::patch_guarded(t, first.action)), std::move(j)};
  }
  if (pm.args.empty()) throw Assert_failure("bytecomp/matching", 2350, 4);
  // a refers to pm.args and not to the copy changed below, so the original scrutinee and its kind
  // are still there for bind_scrutinee at the end.
  const arg_t& a = pm.args.front();
  auto [v, newarg] = scrutinee_variable(a.t, pm.cases);
  args_t args = pm.args;
  // Inside the matching the scrutinee is read through a variable, which may be repeated freely,
  // hence Alias. The original kind governs the one binding made around the finished code.
  args.front() = {newarg, let_kind::Alias};
  split_result s = split_matching(v, pm.cases, args, pm.dflt);
  auto comp = [repr](partial p, const context& cc, term arg, const half_compiled& h) {
    return compile_half_compiled(repr, p, cc, arg, h);
  };
  auto [t, j] = compile_with_handlers(comp, part, c, newarg, *s.first.me, s.nexts);
  return {bind_scrutinee(a.kind, v, a.t, t), std::move(j)};
}

// A guard can fail on a value that the patterns cover, so one guarded action turns Total into
// Partial.
partial guarded_partial(const clause_list& cases, partial part) {
  for (const clause& c : cases)
    if (Lambda::ends_in_guard_failure(c.second)) return partial::Partial;
  return part;
}

// An empty summary means that no path fails: t is returned bare and failer is not called.
// Otherwise the jumps are taken to go to exit, the default that the entry point set up.
term catch_failure_exit(const jumps& j, term t, int exit, const std::function<term()>& failer) {
  if (j.empty()) return t;
  return Lambda::Lstaticcatch(t, exit, {}, failer());
}

// ---------------------------------------------------------------------------
// Float constants. The pattern algebra tells constants apart by their text,
// the tests by the number they denote: so that both agree, every float
// constant of a matching takes the spelling that the first constant of the
// same number has (in clause order). Matchings that spell each number once
// are left as they are.

using float_spellings = std::vector<std::pair<double, Asttypes::interned>>;

// Keeps the first text met for each number and notes whether another one turns up. For 1., 1.0 and
// 2., seen ends as 1 with the text 1. and 2 with the text 2., and respelled is true.
void collect_floats(const pattern* p, float_spellings& seen, bool& respelled) {
  const pattern_desc& d = p->pat_desc;
  if (d.tag == T::Tpat_constant && d.constant.tag == Asttypes::constant::Tag::Const_float) {
    double x = std::strtod(d.constant.str_val.c_str(), nullptr);
    for (const auto& [v, text] : seen)
      if (v == x) {
        if (!(text == d.constant.str_val)) respelled = true;
        return;
      }
    seen.emplace_back(x, d.constant.str_val);
    return;
  }
  Typedtree::iter_subpatterns([&](const pattern* q) { collect_floats(q, seen, respelled); }, d);
}

// Existing nodes are not changed: a constant with another spelling becomes a new arena node with
// the same location, type and environment. One that already has the chosen text is returned as the
// same pointer.
const pattern* respell_floats(const pattern* p, const float_spellings& seen) {
  const pattern_desc& d = p->pat_desc;
  if (d.tag == T::Tpat_constant && d.constant.tag == Asttypes::constant::Tag::Const_float) {
    double x = std::strtod(d.constant.str_val.c_str(), nullptr);
    for (const auto& [v, text] : seen)
      if (v == x && !(text == d.constant.str_val)) {
        pattern_desc n = d;
        n.constant = Asttypes::constant::of_float(text);
        return Arena::make<pattern>(pattern{std::move(n), p->pat_loc, p->pat_type, p->pat_env});
      }
    return p;
  }
  if (d.tag == T::Tpat_any || d.tag == T::Tpat_var || d.tag == T::Tpat_constant) return p;
  pattern_desc n = Typedtree::map_subpatterns([&](const pattern* q) { return respell_floats(q, seen); }, d);
  return Arena::make<pattern>(pattern{std::move(n), p->pat_loc, p->pat_type, p->pat_env});
}

void canonical_floats(mclauses& cls) {
  float_spellings seen;
  bool respelled = false;
  for (const mclause& c : cls)
    for (const pattern* p : c.row) collect_floats(p, seen, respelled);
  if (!respelled) return;
  for (mclause& c : cls)
    for (const pattern*& p : c.row) p = respell_floats(p, seen);
}

mclauses one_column(const clause_list& cases) {
  mclauses r;
  r.reserve(cases.size());
  for (const clause& c : cases) r.push_back({{c.first}, c.second});
  canonical_floats(r);
  return r;
}

// ---------------------------------------------------------------------------
// Flattening a matching on a tuple.

void flatten_pat_line(int size, const pattern* p, matrix& out) {
  // Appends the rows that p stands for, each of width size; an or-pattern gives the rows of both
  // sides in order. With size 2, (1, _) | _ becomes 1 _ and _ _.
  switch (p->pat_desc.tag) {
    case T::Tpat_any: out.push_back(wildcards(size)); return;
    case T::Tpat_tuple: out.emplace_back(p->pat_desc.pats.begin(), p->pat_desc.pats.end()); return;
    case T::Tpat_or:
      flatten_pat_line(size, p->pat_desc.sub, out);
      flatten_pat_line(size, p->pat_desc.sub2, out);
      return;
    case T::Tpat_alias: flatten_pat_line(size, p->pat_desc.sub, out); return;
    default: Misc::fatal_error("Matching.flatten_pat_line");
  }
}

matrix flatten_matrix(int size, const matrix& pss) {
  matrix out;
  for (const pattern_list& ps : pss) {
    if (ps.size() != 1) Misc::fatal_error("Matching.flatten_matrix");
    flatten_pat_line(size, ps.front(), out);
  }
  return out;
}

// Rewrites a matching on one tuple as one on its components. Clause rows go through
// split_tuple_pattern, which throws Cannot_flatten for a head it cannot spread; default matrices
// carry no actions, and flatten_matrix may turn an or-pattern into several rows.
pattern_matching flatten_matching(int size, const args_t& args, const pattern_matching& pm) {
  pattern_matching r;
  r.args = args;
  for (const mclause& c : pm.cases) {
    if (c.row.size() != 1) Misc::fatal_error("Matching.flatten_case");
    r.cases.push_back({of_parmatch(split_tuple_pattern(size, c.row.front())), c.action});
  }
  vec<default_entry> flat;
  for (const default_entry& d : pm.dflt.entries()) flat.push_back(make_default(flatten_matrix(size, d.rows()), d.exit));
  // cons adds at the front, so going from last to first keeps the order in which the exits are
  // tried.
  for (size_t i = flat.size(); i-- > 0;) r.dflt = defaults::cons(std::move(flat[i]), r.dflt);
  return r;
}

piece flatten_half_compiled(int size, const args_t& args, const half_compiled& h) {
  auto r = make_pooled<half_compiled>();
  r->k = h.k;
  switch (h.k) {
    case half_compiled::kind::Pm: r->pm = flatten_matching(size, args, h.pm); return r;
    case half_compiled::kind::PmOr:
      r->pm = flatten_matching(size, args, h.pm);
      // oh.pm is taken over as it is. oh.mat has to be widened, as compile_or_handlers counts its
      // columns to know how many to pop.
      for (const or_handler& oh : h.handlers) r->handlers.push_back({flatten_matrix(size, oh.mat), oh.exit, oh.vars, oh.pm});
      r->or_matrix = flatten_matrix(size, h.or_matrix);
      return r;
    case half_compiled::kind::PmVar: break;
  }
  throw Assert_failure("bytecomp/matching", 2430, 4);
}

// Serves as comp in compile_with_handlers for flattened pieces. The argument term is ignored
// because the components are already in h.pm.args, and the rows go to compile_rows, not
// compile_pm, since the new columns still have to be split.
result compile_flattened(partial part, const context& c, term, const half_compiled& h) {
  switch (h.k) {
    case half_compiled::kind::Pm: return compile_rows(nullptr, part, c, h.pm);
    case half_compiled::kind::PmOr: {
      auto [t, j] = compile_rows(nullptr, part, c, h.pm);
      auto comp = [part](const context& cc, const pattern_matching& pm) { return compile_rows(nullptr, part, cc, pm); };
      return compile_or_handlers(comp, t, std::move(j), c, h.handlers);
    }
    case half_compiled::kind::PmVar: break;
  }
  throw Assert_failure("bytecomp/matching", 2443, 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

term match_failure_raise(const Location::t& loc) {
  const Lexing::position& pos = loc.loc_start;
  std::string fname = pos.pos_fname;
  if (fname.empty()) fname = Location::input_name;
  // The exception carries file, line and column, the last being the distance from the start of the
  // line: a pos_cnum of 120 with a pos_bol of 100 gives 20.
  std::vector<Lambda::constant> fields{Lambda::Const_base(Asttypes::constant::of_string(fname)),
                                       Lambda::Const_int(pos.pos_lnum), Lambda::Const_int(pos.pos_cnum - pos.pos_bol)};
  term exn = Lambda::Lprim(Lambda::Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                           {Lambda::transl_path(Predef::match_failure_path),
                            Lambda::Lconst(Lambda::Const_block(0, std::move(fields)))});
  return Lambda::Lprim(Lambda::P(Lambda::prim_tag::Praise), {exn});
}

term reraise(term arg) { return Lambda::Lprim(Lambda::P(Lambda::prim_tag::Praise), {arg}); }

// Compiles clauses on one scrutinee and puts the handler for a failed match around the code. arg
// is Strict, so it may not be moved into a branch. failer is called at most once, and not at all
// when the code cannot fail.
term compile_clauses(const Location::t&, int* repr, const std::function<term()>& failer, term arg,
                     const clause_list& cases, partial part0) {
  partial part = guarded_partial(cases, part0);
  pattern_matching pm{one_column(cases), {{arg, let_kind::Strict}}, {}};
  if (part == partial::Total) {
    auto [t, j] = compile_rows(repr, part, start_context(1), pm);
    // A total matching was given no default, so a jump left in its summary would have no handler.
    if (!j.empty()) throw Assert_failure("bytecomp/matching", 2470, 6);
    return t;
  }
  int n = Lambda::next_exit_number();
  // The one default row is a wildcard, so a value that the clauses leave over goes to exit n,
  // which catch_failure_exit binds.
  pm.dflt = {make_default({{Parmatch::wildcard}}, n)};
  try {
    auto [t, j] = compile_rows(repr, part, start_context(1), pm);
    return catch_failure_exit(j, t, n, failer);
  } catch (const Unused&) {
    throw Assert_failure("bytecomp/matching", 2479, 6);
  }
}

term for_function(const Location::t& loc, int* repr, term arg, const clause_list& cases, partial part) {
  return compile_clauses(loc, repr, [&] { return match_failure_raise(loc); }, arg, cases, part);
}

// An exception that no clause takes is raised again. The matching is always Partial, but if the
// clauses happen to be complete nothing jumps and the reraise is left out.
term for_trywith(term arg, const clause_list& cases) {
  return compile_clauses(Location::none, nullptr, [&] { return reraise(arg); }, arg, cases, partial::Partial);
}

// Partial is passed without asking whether pat can fail; for one that cannot, the summary is empty
// and no failure code is added.
term for_let(const Location::t& loc, term arg, const pattern* pat, term body) {
  return compile_clauses(loc, nullptr, [&] { return match_failure_raise(loc); }, arg, {{pat, body}},
                         partial::Partial);
}

// A wildcard gives n wildcards and a tuple its own components. Any other pattern throws
// Cannot_flatten, on which for_multiple_match falls back to a real tuple.
std::vector<const pattern*> split_tuple_pattern(int n, const pattern* p) {
  switch (p->pat_desc.tag) {
    case T::Tpat_tuple: return std::vector<const pattern*>(p->pat_desc.pats.begin(), p->pat_desc.pats.end());
    case T::Tpat_any: return Parmatch::wildcards(n);
    default: throw Cannot_flatten{};
  }
}

// Matches several values at once, without building their tuple if it can. The matching is split as
// one on a tuple, then its pieces are flattened to one column per value and compiled. pm1, on the
// real tuple, is kept for when flattening fails.
term for_multiple_match(const Location::t& loc, const std::vector<term>& params, const clause_list& cases,
                        partial part0) {
  partial part = guarded_partial(cases, part0);
  term tuple = Lambda::Lprim(Lambda::Pmakeblock(0, Asttypes::mutable_flag::Immutable), params);
  int n = -1;
  pattern_matching pm1{one_column(cases), {{tuple, let_kind::Strict}}, {}};
  if (part == partial::Partial) {
    n = Lambda::next_exit_number();
    pm1.dflt = {make_default({{Parmatch::wildcard}}, n)};
  }
  auto failer = [&] { return match_failure_raise(loc); };
  auto finish = [&](term t, const jumps& j) {
    if (part == partial::Partial) return catch_failure_exit(j, t, n, failer);
    if (!j.empty()) throw Assert_failure("bytecomp/matching", 2520, 6);
    return t;
  };
  try {
    // A variable or alias over the whole tuple is bound, in its action, to
    // the tuple of the components' values: a stand-in for that tuple takes
    // its place while the matching is split, and is replaced once the
    // components have identifiers.
    Ident::t* standin = Ident::create_with_stamp("*tuple*", -1);
    pattern_matching pm_flat = pm1;
    pm_flat.args.front().t = Lambda::Lvar(standin);
    split_result s = split_matching(nullptr, pm_flat.cases, pm_flat.args, pm_flat.dflt);
    int size = static_cast<int>(params.size());
    std::vector<Ident::t*> ids;
    args_t args;
    for (size_t i = 0; i < params.size(); i++) {
      ids.push_back(Ident::create_fresh("match"));
      args.push_back({Lambda::Lvar(ids.back()), let_kind::Alias});
    }
    piece first = flatten_half_compiled(size, args, *s.first.me);
    vec<next_piece> nexts;
    for (const next_piece& p : s.nexts) nexts.emplace_back(p.first, flatten_half_compiled(size, args, *p.second));
    auto [t, j] = compile_with_handlers(compile_flattened, part, start_context(size), Lambda::unit_term(), *first, nexts);
    term r = finish(t, j);
    // The tuple is built just when the code still refers to it, and from the variables, as using
    // params would evaluate those twice.
    if (Lambda::free_variables(r).count(standin)) {
      std::vector<term> vars;
      for (Ident::t* id : ids) vars.push_back(Lambda::Lvar(id));
      term rebuilt = Lambda::Lprim(Lambda::Pmakeblock(0, Asttypes::mutable_flag::Immutable), std::move(vars));
      r = Lambda::substitute(Ident::table_add(standin, rebuilt, Ident::empty_table<term>()), r);
    }
    // Wrapping from last to first makes ids[0] the outermost let. With two params the code is let
    // id0 = p0 in let id1 = p1 in r, which evaluates them from left to right.
    for (size_t i = params.size(); i-- > 0;) r = Lambda::bind_unless_same(let_kind::Strict, ids[i], params[i], r);
    return r;
  } catch (const Cannot_flatten&) {
    // Some pattern could not be spread over the components. No code of the first attempt is kept,
    // so exit n can serve again, and the tuple is matched as one value.
    try {
      auto [t, j] = compile_rows(nullptr, part, start_context(1), pm1);
      return finish(t, j);
    } catch (const Unused&) {
      throw Assert_failure("bytecomp/matching", 2556, 6);
    }
  } catch (const Unused&) {
    throw Assert_failure("bytecomp/matching", 2559, 4);
  }
}

term for_tupled_function(const Location::t& loc, const std::vector<Ident::t*>& params, const row_clause_list& rows,
                         partial part0) {
  partial part = part0;
  for (const row_clause& r : rows)
    if (Lambda::ends_in_guard_failure(r.second)) part = partial::Partial;
  int n = Lambda::next_exit_number();
  pattern_matching pm;
  for (const row_clause& r : rows) pm.cases.push_back({of_parmatch(r.first), r.second});
  canonical_floats(pm.cases);
  for (Ident::t* id : params) pm.args.push_back({Lambda::Lvar(id), let_kind::Strict});
  // This default is set up even when part is Total, unlike in compile_clauses; its handler is
  // still left out if nothing jumps. Its row needs one wildcard per parameter, to be as wide as
  // the clauses.
  pm.dflt = {make_default({wildcards(static_cast<int>(params.size()))}, n)};
  try {
    auto [t, j] = compile_rows(nullptr, part, start_context(static_cast<int>(params.size())), pm);
    return catch_failure_exit(j, t, n, [&] { return match_failure_raise(loc); });
  } catch (const Unused&) {
    // No row can run, so the whole body is the failure.
    return match_failure_raise(loc);
  }
}

}  // namespace Matching
