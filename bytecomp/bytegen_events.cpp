// Debug events: the record of each event of the term, with the variables'
// places and the stack size where it stands, and the insertion of events in
// front of code, where two events that meet merge into one.
#include "bytecomp/bytegen_internal.h"
#include "utils/misc.h"

namespace Bytegen::internal {

// ---------------------------------------------------------------------------
// Debug events.

debug_event* Generator::make_event(Lambda::event lev, int sz, debug_event_kind_tag kind, debug_event_info info) {
  // Events live in the arena and are linked into the code by pointer, so nothing here frees them.
  debug_event* ev = Arena::make<debug_event>();
  ev->ev_module = unit_name_;
  ev->ev_loc = lev->lev_loc;
  ev->ev_kind.tag = kind;
  if (kind == debug_event_kind_tag::Event_after) ev->ev_kind.type = lev->lev_type;
  ev->ev_info = info;
  ev->ev_typenv = lev->lev_env;
  // The snapshot shows the scope as it stands at this call, so the event must be made while scope_
  // still holds just the variables visible at its place.
  ev->ev_compenv = scope_.snapshot();
  ev->ev_stacksize = sz;
  int* r = lev->lev_repr;
  // An event without a counter keeps the default ev_repr and takes no part in parent/child
  // pairing.
  if (!r) return ev;
  bool function = lev->lev_kind == Lambda::lambda_event_kind::Lev_function;
  // With a count of 1 a function event is the child and others are parents; with any other count
  // the roles swap.
  bool child = *r == 1 ? function : !function;
  ev->ev_repr = {child ? debug_event_repr_tag::Event_child : debug_event_repr_tag::Event_parent, r};
  return ev;
}

// The code is built from its end, so an after-event is emitted before e1 is compiled, while before
// and function events wait in pending_ until e1's code is in front. The term returned is the one
// to compile next.
term Generator::comp_event(term t, int sz) {
  Lambda::event lev = t->ev;
  switch (lev->lev_kind) {
    case Lambda::lambda_event_kind::Lev_before:
      pending_.push_back(make_pending(step_kind::event_front, sz, t));
      // n carries the event's kind to the step that inserts it.
      pending_.back().n = (int)debug_event_kind_tag::Event_before;
      return t->e1;
    case Lambda::lambda_event_kind::Lev_function:
      pending_.push_back(make_pending(step_kind::event_front, sz, t));
      pending_.back().n = (int)debug_event_kind_tag::Event_pseudo;
      return t->e1;
    case Lambda::lambda_event_kind::Lev_after: break;
  }
  // In tail position no after-event is recorded, and e1 is compiled straight away.
  if (is_tailcall()) return t->e1;
  debug_event_info info;
  // An application of 2 arguments gives Event_return 2; a send with 2 entries in args gives 3.
  if (t->e1->tag == term_tag::Lapply) info = {debug_event_info_tag::Event_return, (int)t->e1->args.size()};
  if (t->e1->tag == term_tag::Lsend) info = {debug_event_info_tag::Event_return, (int)t->e1->args.size() + 1};
  add_event(make_event(lev, sz, debug_event_kind_tag::Event_after, info));
  return t->e1;
}

namespace {

// At most one of the two may carry information; two that both do are a fatal error.
debug_event_info merge_infos(const debug_event_info& a, const debug_event_info& b) {
  if (a.tag == debug_event_info_tag::Event_other) return b;
  if (b.tag == debug_event_info_tag::Event_other) return a;
  Misc::fatal_error("Bytegen.merge_infos");
}

debug_event_repr merge_repr(const debug_event_repr& a, const debug_event_repr& b) {
  using R = debug_event_repr_tag;
  if (a.tag == R::Event_none) return b;
  if (b.tag == R::Event_none) return a;
  // A parent directly in front of its only child, by the same counter cell, needs no link, so the
  // merged event has none.
  if (a.tag == R::Event_parent && b.tag == R::Event_child && a.ref == b.ref && *a.ref == 1) return {};
  if (a.tag == R::Event_child && b.tag == R::Event_parent && a.ref == b.ref) return {R::Event_parent, a.ref};
  Misc::fatal_error("Bytegen.merge_repr");
}

// The event that stands for both: the second unless the first is the
// stronger (an after-event, or a before-event against a pseudo event).
debug_event* merge_events(const debug_event* first, const debug_event* second) {
  using K = debug_event_kind_tag;
  bool second_major = first->ev_kind.tag == K::Event_pseudo ||
                      (first->ev_kind.tag == K::Event_before && second->ev_kind.tag != K::Event_pseudo);
  // The copy brings location, kind, environments and stack size from the stronger event; only info
  // and repr are combined from both.
  debug_event* ev = Arena::make<debug_event>(second_major ? *second : *first);
  ev->ev_info = merge_infos(first->ev_info, second->ev_info);
  ev->ev_repr = merge_repr(first->ev_repr, second->ev_repr);
  return ev;
}

}  // namespace

void Generator::add_event(debug_event* ev) {
  // The new event stands in front of the one at the head, hence its place as first argument.
  while (head_is(tag::Kevent)) {
    ev = merge_events(ev, code_.back().ev);
    code_.pop_back();
  }
  const instruction* next = head(1);
  bool before_push_event = ev->ev_kind.tag != debug_event_kind_tag::Event_after && head_is(tag::Kpush) && next &&
                           next->k == tag::Kevent && next->ev->ev_repr.tag == debug_event_repr_tag::Event_none;
  if (!before_push_event) {
    emit(Kevent(ev));
    return;
  }
  // The event behind the Kpush already marks this point, so one without return information is
  // dropped.
  if (ev->ev_info.tag != debug_event_info_tag::Event_return) return;
  int* r = Arena::make<int>(1);
  // next points into the buffer of code_, which emit may reallocate, so it is read before the
  // parent is emitted.
  debug_event* child = Arena::make<debug_event>(*next->ev);
  child->ev_repr = {debug_event_repr_tag::Event_child, r};
  // Index size - 2 is head(1), the event behind the Kpush; it is replaced by the child that shares
  // counter r with the parent.
  code_[code_.size() - 2].ev = child;
  debug_event* parent = Arena::make<debug_event>(*ev);
  parent->ev_kind = {debug_event_kind_tag::Event_pseudo, nullptr};
  parent->ev_repr = {debug_event_repr_tag::Event_parent, r};
  emit(Kevent(parent));
}


}  // namespace Bytegen::internal
