// Overload-instance sets (see kset.h).
#include "typing/core/kset.h"

#include <algorithm>

#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/etype.h"
#include "typing/types/gdebug.h"
#include "typing/types/gtype.h"
#include "utils/format.h"

namespace Kset {

namespace {

// Collects the uses of overloaded values so that they can be resolved together. Each use gets a
// type for its own place and an instance_info; when the use is recorded, the set keeps a pointer
// to that same info. resolve later solves the remaining elements as one constraint set and writes
// each flow through these pointers, so holders of the info see the result. The module-wide debug
// flag and watched list widen what add_use records beyond values already overloaded.
bool debug = false;
// Compared by pointer and used as a stack: watch pushes at the end and unwatch drops from there.
std::vector<const Types::value_description*> watched;

Format::formatter& err() { return Format::err_formatter(); }

}  // namespace

void init() { debug = Gdebug::debug_flag("WENDLE_DEBUG_KSET"); }

bool tracing() { return debug; }

t* create() { return ::Arena::make<t>(); }

void add(t* s, const elem& e) { s->elems.push_back(e); }

// Storage is oldest first, while callers see newest first: adding a then b yields b, a.
// of_elements reverses again, so a round trip keeps the order.
std::vector<elem> elements(const t* s) { return {s->elems.rbegin(), s->elems.rend()}; }

t* of_elements(const std::vector<elem>& l) {
  t* s = create();
  s->elems.assign(l.rbegin(), l.rend());
  return s;
}

void print(Format::formatter& ppf, const t* s) {
  std::vector<elem> l = elements(s);
  Format::fprintf(ppf, "{ @[");
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) Format::fprintf(ppf, ",@ ");
    Format::fprintf(ppf, "@[<2>");
    Gdebug::print_type(ppf, l[i].kelem_type);
    Format::fprintf(ppf, " <@ ");
    Gdebug::print_type(ppf, l[i].kelem_vdesc->val_type);
    Format::fprintf(ppf, "@]");
  }
  Format::fprintf(ppf, "@] }");
}

namespace {

bool is_overloaded_tag(Types::desc_tag tag) {
  return tag == Types::desc_tag::Tkonst || tag == Types::desc_tag::Toverload;
}

// Looks at the type as it is now, so the answer can change once unification has refined it.
bool is_overloaded_value(const Types::value_description* d) {
  return is_overloaded_tag(Btype::representative(d->val_type)->desc->tag());
}

// add_instance, with TY the representative of D's type.
std::pair<Types::type_expr*, const Typedtree::instance_info*> instance_of_use(t* s, const Types::value_description* d,
                                                                              Types::type_expr* ty) {
  Types::type_expr* inst;
  switch (ty->desc->tag()) {
    case Types::desc_tag::Tkonst: inst = Ctype::instantiate(ty->desc->t1()); break;
    case Types::desc_tag::Toverload: inst = Ctype::instantiate(ty->desc->over()->over_aunif); break;
    // A type whose root is not generic (a variable of a pattern being
    // typed) is its own instance: the copy would share it whole.
    default: inst = ty->level == Btype::generalised_level ? Ctype::instantiate(ty) : ty; break;
  }
  // One constant record is shared by all uses that are not recorded. It belongs to no set, so
  // resolve never fills it.
  static const Typedtree::instance_info unresolved;
  if (!s) return {inst, &unresolved};
  auto* info = ::Arena::make<Typedtree::instance_info>();
  add(s, {inst, d, info});
  return {inst, info};
}

}  // namespace

std::pair<Types::type_expr*, const Typedtree::instance_info*> add_instance(t* s,
                                                                           const Types::value_description* d) {
  return instance_of_use(s, d, Btype::representative(d->val_type));
}

std::pair<Types::type_expr*, const Typedtree::instance_info*> add_use(t* s, const Types::value_description* d) {
  Types::type_expr* ty = Btype::representative(d->val_type);
  // A watched value is recorded even though its type is not overloaded yet, leaving resolve to
  // decide later. In debug mode every use is recorded.
  bool record = debug || is_overloaded_tag(ty->desc->tag()) ||
                (!watched.empty() && std::find(watched.begin(), watched.end(), d) != watched.end());
  return instance_of_use(record ? s : nullptr, d, ty);
}

void watch(const std::vector<const Types::value_description*>& values) {
  watched.insert(watched.end(), values.begin(), values.end());
}

// The count must match the latest watch calls, duplicates included, and must not exceed the size,
// because the subtraction is unsigned.
void unwatch(std::size_t count) { watched.resize(watched.size() - count); }

bool is_overloaded_element(const elem& e) { return is_overloaded_value(e.kelem_vdesc); }

void resolve(Env::env env, t* s) {
  std::size_t before = s->elems.size();
  // Elements whose type did not turn out overloaded are dropped from the set itself, and their
  // info keeps its initial state. The order of the rest is preserved.
  s->elems.erase(std::remove_if(s->elems.begin(), s->elems.end(), [](const elem& e) { return !is_overloaded_element(e); }),
                 s->elems.end());
  std::size_t after = s->elems.size();
  if (debug) {
    Format::fprintf(err(), "kset length= %d => %d@.", (int)before, (int)after);
    if (after > 0) Format::fprintf(err(), "@[<2>resolve:@, %a@]@.", print, (const t*)s);
  }
  std::vector<elem> l = elements(s);
  Types::konstraint k;
  // Constraints are built in the order of l, which the pairing by index below relies on.
  for (const elem& e : l) k.push_back({e.kelem_type, e.kelem_vdesc->val_type});
  Typedtree::flow_record r;
  try {
    // Runs before any info is written, so if it throws, no element is left with a flow from this
    // call.
    r = Gtype::resolve_constraint_set(nullptr, env, k).second;
  } catch (const Etype::Incomparable& i) {
    // Two types the order cannot decide between: no case can be chosen.
    throw Gtype::Not_instance(i.t1, i.t2);
  }
  VIRLA_CHECK(r.size() == l.size(), "Kset.resolve: a flow record of another length than the set");
  for (std::size_t i = 0; i < l.size(); ++i) {
    // Compares pointers, not structure: each flow must refer to the very type node that was
    // submitted at that index.
    VIRLA_CHECK(r[i].first.ktype == l[i].kelem_type, "Kset.resolve: a flow for another element");
    // l holds copies of the elements, but the info pointer is shared, so this updates the record
    // handed out when the use was added.
    l[i].kelem_instinfo->tag = Typedtree::instance_info_tag::FA_flow;
    l[i].kelem_instinfo->fl = r[i].second;
  }
  if (debug && !r.empty()) {
    Format::fprintf(err(), "FLOW: ");
    Gtype::print_flow_record(err(), r);
    Format::fprintf(err(), "@.");
  }
}

}  // namespace Kset
