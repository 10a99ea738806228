// The verifier of Lambda terms.
//
// How it works. A work stack holds visits of terms and the scope changes
// around them (bind or unbind an identifier, open or close a catch, enter or
// leave a function); a node pushes its subterms and scope changes in reverse
// order, so they run in evaluation order. The scope is a count per
// identifier (ordered structurally, as identifiers compare), kept twice:
// every bound variable, and those bound by a Variable let. Open catches are a
// stack of (exit, arity) with a marker at each function boundary, so that a
// raise finds only the catches of its own function. The first fault found
// ends the walk with a message that names the node and shows its start.
#include "bytecomp/lambda_check.h"

#include <map>

#include "bytecomp/printlambda.h"
#include "utils/format.h"

namespace Lambda_check {

using namespace Lambda;

namespace {

// Thrown by fault() to leave the walk from whatever depth and caught in check(), which hands msg
// back as its result. It has no base class, so a handler for std::exception would not catch it.
struct Fault {
  std::string msg;
};

// The tag's numeric value indexes the table, so the names must stay in the order in which term_tag
// declares its members. A tag added there needs its name at the same position here, or later tags
// print wrongly or read past the end.
const char* tag_name(term_tag t) {
  static const char* const names[] = {"Lvar",        "Lconst",      "Lapply",    "Lfunction", "Llet",
                                      "Lletrec",     "Lprim",       "Lswitch",   "Lstaticraise",
                                      "Lstaticcatch", "Ltrywith",   "Lifthenelse", "Lsequence",
                                      "Lwhile",      "Lfor",        "Lassign",   "Lsend",     "Levent",
                                      "Lifused"};
  return names[static_cast<int>(t)];
}

// The node's printed form on one line, cut after a line's worth of text.
std::string shown(term t) {
  std::string text = Format::sprintf("%a", Printlambda::print_lambda, t), s;
  // A newline and the spaces that follow it become one space, so "let\n    x" comes out as "let
  // x".
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\n') {
      s += text[i];
      continue;
    }
    s += ' ';
    while (i + 1 < text.size() && text[i + 1] == ' ') i++;
  }
  // 57 characters plus the three dots make 60, so the result never exceeds the limit being tested.
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

[[noreturn]] void fault(term t, const std::string& what) {
  throw Fault{std::string("Lambda_check: ") + tag_name(t->tag) + ": " + what + " in " + shown(t)};
}

using scope = std::map<Ident::t*, int, Ident::structural_less>;

enum class op { Visit, Bind, Unbind, Bind_var, Unbind_var, Open_catch, Close_catch, Enter_fun, Leave_fun };

// One pending step. Which fields matter depends on o: t for Visit, id for the bind and unbind
// steps, exit and arity for Open_catch. The brace initialisers below are positional, so the field
// order counts.
struct work {
  op o;
  term t = nullptr;
  Ident::t* id = nullptr;
  int exit = 0, arity = 0;
};

class checker {
 public:
  explicit checker(const options& o) : opts_(o) {
    // Listed identifiers enter both scopes, so a term may read them and also assign them. No
    // Unbind is queued for them, so they stay in scope for the whole walk.
    for (Ident::t* id : o.free) {
      bound_[id]++;
      variables_[id]++;
    }
  }

  void run(term root) {
    stack_.push_back({op::Visit, root});
    while (!stack_.empty()) {
      // Copied before the pop because step() pushes onto stack_, which would overwrite or
      // reallocate a referenced element.
      work w = stack_.back();
      stack_.pop_back();
      step(w);
    }
  }

 private:
  // Held by reference: the options must outlive the checker.
  const options& opts_;
  scope bound_, variables_;
  std::vector<std::pair<int, int>> catches_;  // (exit, arity); (-1, -1) marks a function
  // Number of functions around the step being run; check_event reads it.
  int functions_ = 0;
  std::vector<work> stack_;

  static void add(scope& s, Ident::t* id) { s[id]++; }
  static void remove(scope& s, Ident::t* id) {
    auto it = s.find(id);
    // The entry goes away at zero because lookups test presence with count(); a leftover zero
    // would still look bound. When an identifier is bound again inside its own scope the count
    // goes 1, 2, 1, so leaving the inner binding keeps the outer one.
    if (it != s.end() && --it->second == 0) s.erase(it);
  }

  void step(const work& w) {
    switch (w.o) {
      case op::Visit: visit(w.t); return;
      case op::Bind: add(bound_, w.id); return;
      case op::Unbind: remove(bound_, w.id); return;
      case op::Bind_var: add(bound_, w.id), add(variables_, w.id); return;
      case op::Unbind_var: remove(bound_, w.id), remove(variables_, w.id); return;
      case op::Open_catch: catches_.emplace_back(w.exit, w.arity); return;
      // Popping the last entry is right because steps nest: whatever the body opened has been
      // closed by the time this runs.
      case op::Close_catch: catches_.pop_back(); return;
      case op::Enter_fun: catches_.emplace_back(-1, -1), functions_++; return;
      case op::Leave_fun:
        while (catches_.back().first != -1) catches_.pop_back();
        catches_.pop_back();
        functions_--;
        return;
    }
  }

  // Pushes, in this order of running: the items given.
  void then(std::initializer_list<work> items) {
    for (auto it = items.end(); it != items.begin();) stack_.push_back(*--it);
  }
  void visit_all(const std::vector<term>& l) {
    for (size_t i = l.size(); i-- > 0;) stack_.push_back({op::Visit, l[i]});
  }
  static work V(term t) { return {op::Visit, t}; }
  static work B(op o, Ident::t* id) { return {o, nullptr, id}; }

  void visit(term t) {
    switch (t->tag) {
      case term_tag::Lvar:
        if (!bound_.count(t->id)) fault(t, "unbound variable " + Ident::to_string(t->id));
        return;
      case term_tag::Lconst: return;
      case term_tag::Lapply:
        if (t->args.empty()) fault(t, "application to no argument");
        visit_all(t->args);
        // Pushed after the arguments, so the function term is visited first.
        stack_.push_back(V(t->e1));
        return;
      case term_tag::Lfunction:
        // Read the pushes from bottom to top: enter, bind the parameters, visit the body, unbind,
        // leave.
        stack_.push_back({op::Leave_fun});
        for (Ident::t* p : t->params) stack_.push_back(B(op::Unbind, p));
        stack_.push_back(V(t->e1));
        for (Ident::t* p : t->params) stack_.push_back(B(op::Bind, p));
        stack_.push_back({op::Enter_fun});
        return;
      case term_tag::Llet: {
        bool var = t->lkind == let_kind::Variable;
        // The bound term is visited before the identifier enters scope, so in "let x = x" the
        // right-hand x must come from outside.
        then({V(t->e2), B(var ? op::Bind_var : op::Bind, t->id), V(t->e1),
              B(var ? op::Unbind_var : op::Unbind, t->id)});
        return;
      }
      case term_tag::Lletrec:
        for (const auto& b : t->bindings) stack_.push_back(B(op::Unbind, b.first));
        stack_.push_back(V(t->e1));
        for (size_t i = t->bindings.size(); i-- > 0;) stack_.push_back(V(t->bindings[i].second));
        // Pushed last, so every identifier of the group is in scope before the first right-hand
        // side is visited.
        for (const auto& b : t->bindings) stack_.push_back(B(op::Bind, b.first));
        return;
      case term_tag::Lprim: visit_all(t->args); return;
      case term_tag::Lswitch: visit_switch(t); return;
      case term_tag::Lstaticraise:
        check_raise(t);
        visit_all(t->args);
        return;
      case term_tag::Lstaticcatch:
        for (Ident::t* p : t->params) stack_.push_back(B(op::Unbind, p));
        stack_.push_back(V(t->e2));
        for (Ident::t* p : t->params) stack_.push_back(B(op::Bind, p));
        // Pushed after the handler's steps, so it runs before them. The catch is closed before the
        // handler starts, so a raise of this exit from the handler needs another catch further
        // out.
        then({{op::Open_catch, nullptr, nullptr, t->exit, (int)t->params.size()}, V(t->e1), {op::Close_catch}});
        return;
      case term_tag::Ltrywith: then({V(t->e1), B(op::Bind, t->id), V(t->e2), B(op::Unbind, t->id)}); return;
      case term_tag::Lifthenelse: then({V(t->e1), V(t->e2), V(t->e3)}); return;
      case term_tag::Lsequence: case term_tag::Lwhile: then({V(t->e1), V(t->e2)}); return;
      // Both bounds are visited before the index is bound. The index gets Bind rather than
      // Bind_var, so the loop itself does not make it assignable.
      case term_tag::Lfor: then({V(t->e1), V(t->e2), B(op::Bind, t->id), V(t->e3), B(op::Unbind, t->id)}); return;
      case term_tag::Lassign:
        if (!variables_.count(t->id))
          fault(t, bound_.count(t->id) ? "assigned variable " + Ident::to_string(t->id) + " is not a Variable let"
                                       : "unbound assigned variable " + Ident::to_string(t->id));
        stack_.push_back(V(t->e1));
        return;
      case term_tag::Lsend:
        visit_all(t->args);
        then({V(t->e1), V(t->e2)});
        return;
      case term_tag::Levent:
        check_event(t);
        stack_.push_back(V(t->e1));
        return;
      case term_tag::Lifused:
        if (opts_.simplified) fault(t, "Lifused " + Ident::to_string(t->id) + " left after simplification");
        stack_.push_back(V(t->e1));
        return;
    }
  }

  // Searches from the innermost catch outwards, and the nearest one with the same number decides.
  // With (3, 1), a function marker and (5, 2) on the stack, raising 5 with two arguments passes,
  // with one it faults on arity, and raising 3 stops at the marker and faults.
  void check_raise(term t) {
    for (size_t i = catches_.size(); i-- > 0;) {
      auto [exit, arity] = catches_[i];
      if (exit == -1) break;
      if (exit != t->exit) continue;
      if (arity != (int)t->args.size())
        fault(t, "exit " + std::to_string(t->exit) + " raised with " + std::to_string(t->args.size()) +
                     " arguments to a catch binding " + std::to_string(arity));
      return;
    }
    // Reached only when no catch matched, so an enclosing catch of exit 0 still has its arity
    // checked even when guard failures are allowed.
    if (t->exit == 0 && t->args.empty() && opts_.allow_guard_failure) return;
    fault(t, "exit " + std::to_string(t->exit) + " outside the body of a catch of that number");
  }

  // With count 3, keys 0, 2, 2 fault as a duplicate 2 and key 3 as out of range. Keys without a
  // case are accepted. The range test must come before seen is indexed; with a count of zero seen
  // is empty and any case faults there.
  static void check_cases(term t, const std::vector<std::pair<int, term>>& cases, int count, const char* what) {
    std::vector<bool> seen(count > 0 ? (size_t)count : 0, false);
    for (const auto& c : cases) {
      if (c.first < 0 || c.first >= count)
        fault(t, std::string("case ") + what + " " + std::to_string(c.first) + " outside 0.." +
                     std::to_string(count - 1));
      if (seen[(size_t)c.first]) fault(t, std::string("duplicate case ") + what + " " + std::to_string(c.first));
      seen[(size_t)c.first] = true;
    }
  }

  void visit_switch(term t) {
    const lambda_switch& sw = *t->sw;
    check_cases(t, sw.sw_consts, sw.sw_numconsts, "int");
    check_cases(t, sw.sw_blocks, sw.sw_numblocks, "tag");
    if (sw.sw_consts.empty() && sw.sw_blocks.empty() && !sw.sw_failaction) fault(t, "no case and no fail action");
    // Pushed first, so visited last: the scrutinee, the constant cases, the block cases, then the
    // fail action.
    if (sw.sw_failaction) stack_.push_back(V(sw.sw_failaction));
    for (size_t i = sw.sw_blocks.size(); i-- > 0;) stack_.push_back(V(sw.sw_blocks[i].second));
    for (size_t i = sw.sw_consts.size(); i-- > 0;) stack_.push_back(V(sw.sw_consts[i].second));
    stack_.push_back(V(t->e1));
  }

  // The function depth is right here because Enter_fun and Leave_fun run as queued steps, in
  // sequence with the visits.
  void check_event(term t) {
    const lambda_event& ev = *t->ev;
    if (ev.lev_kind == lambda_event_kind::Lev_after && !ev.lev_type) fault(t, "after-event without a type");
    if (ev.lev_kind == lambda_event_kind::Lev_function && functions_ == 0)
      fault(t, "function-body event outside a function");
  }
};

}  // namespace

// Each call uses a fresh checker, so no scope carries over between terms. Only Fault becomes a
// result; other exceptions, such as a failed allocation, pass to the caller. The walk dereferences
// t and each subterm it queues, so none may be null.
std::optional<std::string> check(term t, const options& opts) {
  try {
    checker(opts).run(t);
  } catch (const Fault& f) {
    return f.msg;
  }
  return std::nullopt;
}

}  // namespace Lambda_check
