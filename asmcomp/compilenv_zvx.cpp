// The ".zvx" file: the unit description as a marshalled value graph.
//
// The graph lays the records out as the runtime lays out values: a record
// or a constructor with arguments is a block (tag: the constructor's rank
// among those with arguments), a constant constructor an integer (its rank
// among the constant ones), a list is 0 or a block (head, tail), an option
// 0 or a block (x), a tuple a block. The writer builds the graph with one
// node per shared object (identifiers, function descriptions, terms), so
// the marshaller's sharing keeps them shared; the reader maps nodes back to
// objects once each, rejects a node that refers to itself, bounds the depth
// it descends to, and checks every tag, size and range: anything else is a
// corrupted description.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/sanitizer.h"
#include "asmcomp/compilenv.h"
#include "typing/types/arena.h"
#include "utils/config.h"
#include "utils/filename.h"
#include "utils/marshal.h"
#include "utils/misc.h"

namespace Compilenv {

using namespace Clambda;
using Lambda::prim_tag;
using Marshal::value;
using Tag = Asttypes::constant::Tag;

namespace {

// ---------------------------------------------------------------------------
// Writing.

// The deepest term or approximation a reader accepts: every consumer walks
// them recursively. Frames are several times larger under the address
// sanitizer, whose builds bound the depth lower so that the walk stays
// inside the stack.
#if defined(VIRLA_ADDRESS_SANITIZER)
constexpr int max_depth = 400;
#else
constexpr int max_depth = 2000;
#endif

// An approximation (or the node it was read from) met at a depth: the key
// of the parts that the writer and the reader share.
template <class T>
struct at_depth {
  T item;
  // The depth is part of the key because the cut at max_depth makes one approximation give
  // different graphs: a closure met at depth 0 keeps its result, while the same closure met at
  // depth max_depth - 1 has its result written as unknown.
  int depth;
  friend bool operator==(const at_depth&, const at_depth&) = default;
};
template <class T>
struct at_depth_hash {
  size_t operator()(const at_depth<T>& k) const {
    return std::hash<T>()(k.item) * 31 + std::hash<int>()(k.depth);
  }
};
using approx_at = at_depth<approx>;
using approx_at_hash = at_depth_hash<approx>;

// Turns one description into a graph of nodes in the heap it is given. Its tables map each object
// already written to its node, so sharing lasts as long as the writer does: two writers on the
// same heap produce separate nodes for the same object. Each method must lay out its fields in the
// order in which the reader's method of the same name takes them back.
class writer {
 public:
  explicit writer(Marshal::heap& heap) : h(heap) {}
  Marshal::heap& h;

  value str(const std::string& s) { return h.string(s); }
  // The cast keeps the low 32 bits, the width that the reader's int_ gives back.
  value int_(int64_t n) { return Marshal::of_int((int32_t)n); }
  template <class T, class F>
  value list(const std::vector<T>& l, F&& f) {
    // Built from the last element backwards, because a list block needs its tail as a finished
    // value: {1, 2} first gives (2, 0), then (1, (2, 0)). An empty vector is the integer 0.
    value r = Marshal::unit();
    for (size_t i = l.size(); i-- > 0;) r = h.block(0, {f(l[i]), r});
    return r;
  }
  // Unlike list, one flat block with a field per element; the reader learns the length from the
  // size of the block.
  template <class T, class F>
  value array(const std::vector<T>& l, F&& f) {
    std::vector<value> fs;
    for (const T& x : l) fs.push_back(f(x));
    return h.block(0, fs);
  }

  value ident(Ident::t* id) {
    // The entry is made before the node and filled through the same iterator, which stays valid
    // because building the three fields does not touch idents_. One node per identifier matters:
    // the reader makes one identifier per node, so a variable and its binder come back as the same
    // object.
    auto [it, fresh] = idents_.try_emplace(id);
    if (fresh) it->second = h.block(0, {int_(id->stamp), str(id->name), int_(id->flags)});
    return it->second;
  }
  value idents(const std::vector<Ident::t*>& l) {
    return list(l, [&](Ident::t* i) { return ident(i); });
  }

  value dbg(const Debuginfo::t& d) {
    return h.block(0, {int_((int)d.dinfo_kind), str(d.dinfo_file), int_(d.dinfo_line), int_(d.dinfo_char_start),
                       int_(d.dinfo_char_end)});
  }

  value base(const Asttypes::constant& c) {
    switch (c.tag) {
      case Tag::Const_int: return h.block(0, {int_(c.int_val)});
      // Going through unsigned char keeps the code between 0 and 255, the range the reader insists
      // on. Where char is signed, the byte 200 would otherwise be written as -56 and refused.
      case Tag::Const_char: return h.block(1, {int_((unsigned char)c.char_val)});
      case Tag::Const_string: return h.block(2, {str(c.str_val.str())});
      // A float travels as the text in str_val and not as a double, so it comes back character for
      // character.
      case Tag::Const_float: return h.block(3, {str(c.str_val.str())});
      case Tag::Const_int32: return h.block(4, {h.int32((int32_t)c.int_val)});
      case Tag::Const_int64: return h.block(5, {h.int64(c.int_val)});
      case Tag::Const_nativeint: return h.block(6, {h.nativeint((int32_t)c.int_val)});
    }
    return Marshal::unit();
  }

  value constant(Lambda::constant c) {
    switch (c->tag) {
      case Lambda::const_tag::Const_base: return h.block(0, {base(c->base)});
      case Lambda::const_tag::Const_pointer: return h.block(1, {int_(c->n)});
      case Lambda::const_tag::Const_block:
        return h.block(2, {int_(c->n), list(c->fields, [&](Lambda::constant f) { return constant(f); })});
      case Lambda::const_tag::Const_float_array:
        return h.block(3, {list(c->floats, [&](const std::string& s) { return str(s); })});
      case Lambda::const_tag::Const_immstring: return h.block(4, {str(c->str)});
    }
    return Marshal::unit();
  }

  // A primitive is written by its rank within its own group. If the tags 0 to 4 had arguments in
  // the pattern no, yes, no, yes, yes, then tag 2 would be the integer 1 and tag 3 a block of tag
  // 1. The ranks follow the order of prim_tag, so inserting or moving an enumerator changes what
  // existing files mean.
  value primitive(Lambda::prim p) {
    const int t = (int)p->tag;
    if (!Lambda::prim_has_args(p->tag)) {
      int rank = 0;
      for (int i = 0; i < t; i++) rank += !Lambda::prim_has_args((prim_tag)i);
      return int_(rank);
    }
    int rank = 0;
    for (int i = 0; i < t; i++) rank += Lambda::prim_has_args((prim_tag)i);
    std::vector<value> args;
    switch (p->tag) {
      case prim_tag::Pgetglobal: case prim_tag::Psetglobal: args = {ident(p->ident)}; break;
      case prim_tag::Pmakeblock: args = {int_(p->n), int_((int)p->mut)}; break;
      case prim_tag::Pfield: case prim_tag::Pfloatfield: case prim_tag::Psetfloatfield:
      case prim_tag::Poffsetint: case prim_tag::Poffsetref:
        args = {int_(p->n)};
        break;
      case prim_tag::Psetfield: args = {int_(p->n), Marshal::of_bool(p->ptr)}; break;
      case prim_tag::Pduprecord: args = {int_((int)p->repr), int_(p->n)}; break;
      case prim_tag::Pccall: {
        const Primitive::description& d = *p->desc;
        // The C function's description is a record, so it gets a block of its own inside the
        // primitive's block, which has one field.
        args = {h.block(0, {str(d.prim_name), int_(d.prim_arity), Marshal::of_bool(d.prim_alloc),
                            str(d.prim_native_name), Marshal::of_bool(d.prim_native_float)})};
        break;
      }
      case prim_tag::Pintcomp: case prim_tag::Pfloatcomp: args = {int_((int)p->cmp)}; break;
      case prim_tag::Pcvtbint: args = {int_((int)p->bi), int_((int)p->bi2)}; break;
      case prim_tag::Pbintcomp: args = {int_((int)p->bi), int_((int)p->cmp)}; break;
      case prim_tag::Pbigarrayref: case prim_tag::Pbigarrayset:
        args = {int_(p->n), int_((int)p->bkind), int_((int)p->blayout)};
        break;
      case prim_tag::Pmakearray: case prim_tag::Parraylength: case prim_tag::Parrayrefu:
      case prim_tag::Parraysetu: case prim_tag::Parrayrefs: case prim_tag::Parraysets:
        args = {int_((int)p->akind)};
        break;
      // A new primitive with arguments that has no case above would land here and be written with
      // its bi field alone, so it needs a case both here and in the reader's primitive.
      default: args = {int_((int)p->bi)}; break;  // the boxed-integer operations
    }
    return h.block((uint32_t)rank, args);
  }

  value terms(const std::vector<uterm>& l) {
    return list(l, [&](uterm u) { return term(u); });
  }

  value term(uterm u) {
    // The table is filled only after the subterms are built, since the recursion adds entries to
    // it and could invalidate an iterator held across it. A term must not contain itself, because
    // nothing here would stop the descent.
    auto found = terms_.find(u);
    if (found != terms_.end()) return found->second;
    value v;
    // Every kind of term is written as a block, so the enumerator's value serves as the tag
    // directly, with no rank to count as for primitives. The order of utag is therefore part of
    // the file format.
    const uint32_t tag = (uint32_t)u->tag;
    switch (u->tag) {
      case utag::Uvar: v = h.block(tag, {ident(u->id)}); break;
      case utag::Uconst: v = h.block(tag, {constant(u->cst)}); break;
      case utag::Udirect_apply: v = h.block(tag, {str(u->label), terms(u->args), dbg(u->dbg)}); break;
      case utag::Ugeneric_apply: v = h.block(tag, {term(u->e1), terms(u->args), dbg(u->dbg)}); break;
      case utag::Uclosure:
        v = h.block(tag, {list(u->funs,
                               [&](const ufunction& f) {
                                 return h.block(0, {str(f.label), int_(f.arity), idents(f.params), term(f.body)});
                               }),
                          terms(u->args)});
        break;
      case utag::Uoffset: v = h.block(tag, {term(u->e1), int_(u->n)}); break;
      case utag::Ulet: v = h.block(tag, {ident(u->id), term(u->e1), term(u->e2)}); break;
      case utag::Uletrec:
        v = h.block(tag, {list(u->bindings,
                               [&](const std::pair<Ident::t*, uterm>& b) {
                                 return h.block(0, {ident(b.first), term(b.second)});
                               }),
                          term(u->e1)});
        break;
      case utag::Uprim: v = h.block(tag, {primitive(u->p), terms(u->args), dbg(u->dbg)}); break;
      case utag::Uswitch: {
        const ulambda_switch& s = *u->sw;
        auto ints = [&](const std::vector<int>& l) { return array(l, [&](int i) { return int_(i); }); };
        auto acts = [&](const std::vector<uterm>& l) { return array(l, [&](uterm a) { return term(a); }); };
        // The switch record is a nested block of four arrays, an index and an action array for
        // constants and the same pair for blocks. The reader checks each index against the length
        // of its own action array.
        v = h.block(tag, {term(u->e1), h.block(0, {ints(s.us_index_consts), acts(s.us_actions_consts),
                                                   ints(s.us_index_blocks), acts(s.us_actions_blocks)})});
        break;
      }
      case utag::Ustaticfail: v = h.block(tag, {int_(u->n), terms(u->args)}); break;
      case utag::Ucatch: v = h.block(tag, {int_(u->n), idents(u->ids), term(u->e1), term(u->e2)}); break;
      case utag::Utrywith: v = h.block(tag, {term(u->e1), ident(u->id), term(u->e2)}); break;
      case utag::Uifthenelse: v = h.block(tag, {term(u->e1), term(u->e2), term(u->e3)}); break;
      case utag::Usequence: case utag::Uwhile: v = h.block(tag, {term(u->e1), term(u->e2)}); break;
      case utag::Ufor:
        // The direction comes fourth, between the bounds and the body, and the reader takes it
        // from field 3.
        v = h.block(tag, {ident(u->id), term(u->e1), term(u->e2), int_((int)u->dir), term(u->e3)});
        break;
      case utag::Uassign: v = h.block(tag, {ident(u->id), term(u->e1)}); break;
      case utag::Usend:
        v = h.block(tag, {int_((int)u->mkind), term(u->e1), term(u->e2), terms(u->args), dbg(u->dbg)});
        break;
    }
    terms_.emplace(u, v);
    return v;
  }

  value description(function_description* fd) {
    // The entry stays empty until the end of the method. Nobody can see it in that state, because
    // writing the inline body goes through term, and terms do not lead back to descriptions.
    auto [it, fresh] = descs_.try_emplace(fd);
    if (!fresh) return it->second;
    value inl = Marshal::unit();
    // The outer block is the option and the inner one the pair of parameters and body; a function
    // without an inline body keeps the integer set above.
    if (fd->has_inline) inl = h.block(0, {h.block(0, {idents(fd->inline_params), term(fd->inline_body)})});
    value v = h.block(0, {str(fd->fun_label), int_(fd->fun_arity), Marshal::of_bool(fd->fun_closed), inl});
    descs_[fd] = v;
    return v;
  }

  // An approximation as deep as a reader accepts is cut there: what lies
  // deeper is written as unknown (a list of ten thousand closures makes a
  // chain of pairs that deep), which only forgoes what it would tell.
  // Approximations share their parts (the pair of a value with itself holds
  // its approximation twice): a part is built once for each depth it is met
  // at, so the graph shares what the approximation shares, and a chain of
  // such pairs takes room in proportion to its length, not 2 to its length.
  value approximation(approx a, int depth = 0) {
    // The writer cuts at depth max_depth and the reader refuses only what is deeper, so the
    // unknown written at the cut is still accepted. With a limit of 2000, the deepest block is at
    // 1999 and the 0 that replaces its parts at 2000.
    if (!a || depth >= max_depth) return int_(0);
    switch (a->tag) {
      case approx_tag::Value_unknown: return int_(0);
      // Integers and constant pointers have no parts, so they get a new block at each use and stay
      // out of the table.
      case approx_tag::Value_integer: return h.block(2, {int_(a->n)});
      case approx_tag::Value_constptr: return h.block(3, {int_(a->n)});
      case approx_tag::Value_closure: case approx_tag::Value_tuple: break;
    }
    auto found = approxs_.find({a, depth});
    if (found != approxs_.end()) return found->second;
    value v;
    if (a->tag == approx_tag::Value_closure) {
      v = h.block(0, {description(a->fun), approximation(a->result, depth + 1)});
    } else {
      std::vector<value> fs;
      for (approx f : *a->fields) fs.push_back(approximation(f, depth + 1));
      // Two blocks: the constructor with its one argument, and inside it the array of the fields.
      v = h.block(1, {h.block(0, fs)});
    }
    // Entered after the parts for the same reason as in term: the recursion above inserts into
    // this table too.
    approxs_.emplace(approx_at{a, depth}, v);
    return v;
  }

  value pairs(const std::vector<std::pair<std::string, Digest::t>>& l) {
    return list(l, [&](const std::pair<std::string, Digest::t>& p) { return h.block(0, {str(p.first), str(p.second)}); });
  }
  value ints(const std::vector<int>& l) {
    return list(l, [&](int i) { return int_(i); });
  }

  value unit(const unit_infos& ui) {
    // The ten fields are read back by position, and the reader demands exactly ten. Adding,
    // removing or moving one means changing the reader's unit with it and makes files written
    // before unreadable.
    return h.block(0, {str(ui.ui_name), str(ui.ui_symbol), list(ui.ui_defines, [&](const std::string& s) { return str(s); }),
                       pairs(ui.ui_imports_zvi), pairs(ui.ui_imports_zvx), approximation(ui.ui_approx),
                       ints(ui.ui_curry_fun), ints(ui.ui_apply_fun), ints(ui.ui_send_fun),
                       Marshal::of_bool(ui.ui_force_link)});
  }

 private:
  // The tables are keyed by address, not by content: two equal but separate objects give two
  // nodes.
  std::unordered_map<Ident::t*, value> idents_;
  std::unordered_map<uterm, value> terms_;
  std::unordered_map<function_description*, value> descs_;
  std::unordered_map<approx_at, value, approx_at_hash> approxs_;
};

// ---------------------------------------------------------------------------
// Reading.

struct bad_shape {};

// Rebuilds the objects of one description from its nodes. Its tables are keyed by node, so the
// heap that holds the nodes must live as long as the reader. The objects themselves take copies of
// the strings, so the description can outlive that heap. A failed check throws, and the half-read
// reader is then dropped by its caller. The static helpers need no table and are also used for the
// outer layers of a library.
class reader {
 public:
  // Bounds on what a term read back may be: its depth (max_depth, above)
  // and its size as a tree, shared subterms counted at each use (every
  // consumer walks shared subterms again: a chain of terms that each use the
  // next twice would cost exponential time).
  static constexpr uint64_t max_tree_size = 1 << 20;

  // Declared noreturn, so a method can end in this call without returning a value, and a check can
  // be a plain if.
  [[noreturn]] static void bad() { throw bad_shape{}; }

  // A size of -1 stands for any size; callers that pass it then ask for the real one with
  // block_size.
  static const Marshal::node* block(value v, int tag, int size) {
    if (!Marshal::is_block(v, tag, size)) bad();
    return v.ptr();
  }
  static value field(value v, uint32_t i) { return Marshal::field(v, i); }
  static int32_t int_(value v) { return Marshal::as_int(v); }
  // Both bounds are included. It stands before the casts to enumerations, so that a number without
  // an enumerator is refused instead of becoming a value that no switch expects.
  static int32_t int_range(value v, int lo, int hi) {
    int32_t n = int_(v);
    if (n < lo || n > hi) bad();
    return n;
  }
  static bool bool_(value v) { return Marshal::as_bool(v); }
  // A function's arity: n >= 1 arguments, or -n for one n-tuple (n >= 1).
  static int arity(value v) {
    int32_t n = int_(v);
    // The bound of 2 to the 20 on either side also keeps the negation in arity_count from
    // overflowing.
    if (n == 0 || n < -(1 << 20) || n > (1 << 20)) bad();
    return n;
  }
  // The number of arguments whatever the calling form: 3 gives 3, and -2, one pair, gives 2.
  static size_t arity_count(int a) { return (size_t)(a < 0 ? -a : a); }
  static std::string str(value v) { return std::string(Marshal::as_string(v)); }

  // Lists, bounded by what was read (a list is no longer than the nodes).
  template <class F>
  static void list(value v, F&& f) {
    while (!v.is_int()) {
      block(v, 0, 2);
      f(field(v, 0));
      v = field(v, 1);
    }
    // The loop stops at any integer, but only 0 is the empty list; a list that ends in another
    // number is refused.
    if (int_(v) != 0) bad();
  }

  Ident::t* ident(value v) {
    if (v.is_int()) bad();
    // A node seen before gives the identifier made for it then, so all the uses of a variable
    // point to one object, as they did when it was written.
    auto it = idents_.find(v.ptr());
    if (it != idents_.end()) return it->second;
    block(v, 0, 3);
    Ident::t* id = Ident::create_with_stamp(str(field(v, 1)), int_(field(v, 0)));
    // The upper bound is the two known flags together, so a value with a higher bit set is
    // refused.
    id->flags = int_range(field(v, 2), 0, Ident::flag_global | Ident::flag_predef_exn);
    idents_.emplace(v.ptr(), id);
    return id;
  }
  std::vector<Ident::t*> idents(value v) {
    std::vector<Ident::t*> r;
    list(v, [&](value x) { r.push_back(ident(x)); });
    return r;
  }

  static Debuginfo::t dbg(value v) {
    block(v, 0, 5);
    Debuginfo::t d;
    d.dinfo_kind = (Debuginfo::kind)int_range(field(v, 0), 0, 1);
    d.dinfo_file = str(field(v, 1));
    d.dinfo_line = int_(field(v, 2));
    d.dinfo_char_start = int_(field(v, 3));
    d.dinfo_char_end = int_(field(v, 4));
    return d;
  }

  static Asttypes::constant base(value v) {
    if (v.is_int()) bad();
    const uint32_t t = Marshal::block_tag(v);
    // Every kind of constant has one field, so the size is checked once, against the block's own
    // tag. Whether that tag exists at all is settled by the switch.
    block(v, (int)t, 1);
    value x = field(v, 0);
    switch (t) {
      case 0: return Asttypes::constant::of_int(int_(x));
      case 1: return Asttypes::constant::of_char((char)int_range(x, 0, 255));
      case 2: return Asttypes::constant::of_string(Asttypes::interned(str(x)));
      case 3: return Asttypes::constant::of_float(Asttypes::interned(str(x)));
      case 4: return Asttypes::constant::of_int32(Marshal::as_int32(x));
      case 5: return Asttypes::constant::of_int64(Marshal::as_int64(x));
      case 6: return Asttypes::constant::of_nativeint(Marshal::as_nativeint(x));
      default: bad();
    }
  }

  Lambda::constant constant(value v, int depth) {
    // The depth carries on from the term that holds the constant. With a limit of 2000, a Uconst
    // at depth 1500 starts its constant at 1501 and leaves it 500 levels.
    if (depth > max_depth || v.is_int()) bad();
    const uint32_t t = Marshal::block_tag(v);
    switch (t) {
      case 0: block(v, 0, 1); return Lambda::Const_base(base(field(v, 0)));
      case 1: block(v, 1, 1); return Lambda::Const_pointer(int_(field(v, 0)));
      case 2: {
        block(v, 2, 2);
        std::vector<Lambda::constant> fs;
        list(field(v, 1), [&](value f) { fs.push_back(constant(f, depth + 1)); });
        return Lambda::Const_block(int_range(field(v, 0), 0, 255), std::move(fs));
      }
      case 3: {
        block(v, 3, 1);
        std::vector<std::string> fs;
        list(field(v, 0), [&](value f) { fs.push_back(str(f)); });
        return Lambda::Const_float_array(std::move(fs));
      }
      case 4: block(v, 4, 1); return Lambda::Const_immstring(str(field(v, 0)));
      default: bad();
    }
  }

  Lambda::prim primitive(value v) {
    if (v.is_int()) {
      int rank = int_(v);
      // Undoes the writer's count. The rank goes down only at primitives without arguments,
      // because the test on the left stops the others: in the pattern no, yes, no, rank 1 drops to
      // 0 at tag 0, passes over tag 1 and matches at tag 2. A rank beyond the last such primitive
      // ends in bad().
      for (int i = 0; i < Lambda::primitive_count; i++)
        if (!Lambda::prim_has_args((prim_tag)i) && rank-- == 0) return Lambda::P((prim_tag)i);
      bad();
    }
    int rank = (int)Marshal::block_tag(v);
    prim_tag t{};
    bool found = false;
    // The same count over the primitives that take arguments. Here the match is kept in t, since
    // the arguments still have to be read.
    for (int i = 0; i < Lambda::primitive_count && !found; i++)
      if (Lambda::prim_has_args((prim_tag)i) && rank-- == 0) {
        t = (prim_tag)i;
        found = true;
      }
    if (!found) bad();
    // Read from the block again, because the search above has used up rank.
    const int tag = (int)Marshal::block_tag(v);
    auto arg = [&](uint32_t i) { return field(v, i); };
    // The bounds here and below must follow their enumerations: an enumerator added past the end
    // would be written without complaint and then refused on reading.
    auto cmp = [&](uint32_t i) { return (Lambda::comparison)int_range(arg(i), 0, 5); };
    auto bi = [&](uint32_t i) { return (Lambda::boxed_integer)int_range(arg(i), 0, 2); };
    switch (t) {
      case prim_tag::Pgetglobal: block(v, tag, 1); return Lambda::Pgetglobal(ident(arg(0)));
      case prim_tag::Psetglobal: block(v, tag, 1); return Lambda::Psetglobal(ident(arg(0)));
      case prim_tag::Pmakeblock:
        block(v, tag, 2);
        return Lambda::Pmakeblock(int_range(arg(0), 0, 255), (Asttypes::mutable_flag)int_range(arg(1), 0, 1));
      case prim_tag::Pfield: block(v, tag, 1); return Lambda::Pfield(int_(arg(0)));
      case prim_tag::Pfloatfield: block(v, tag, 1); return Lambda::Pfloatfield(int_(arg(0)));
      case prim_tag::Psetfloatfield: block(v, tag, 1); return Lambda::Psetfloatfield(int_(arg(0)));
      case prim_tag::Poffsetint: block(v, tag, 1); return Lambda::Poffsetint(int_(arg(0)));
      case prim_tag::Poffsetref: block(v, tag, 1); return Lambda::Poffsetref(int_(arg(0)));
      case prim_tag::Psetfield: block(v, tag, 2); return Lambda::Psetfield(int_(arg(0)), bool_(arg(1)));
      case prim_tag::Pduprecord:
        block(v, tag, 2);
        return Lambda::Pduprecord((Types::record_representation)int_range(arg(0), 0, 1), int_(arg(1)));
      case prim_tag::Pccall: {
        block(v, tag, 1);
        value d = arg(0);
        block(d, 0, 5);
        return Lambda::Pccall(Primitive::description{str(field(d, 0)), int_(field(d, 1)), bool_(field(d, 2)),
                                                     str(field(d, 3)), bool_(field(d, 4))});
      }
      case prim_tag::Pintcomp: block(v, tag, 1); return Lambda::Pintcomp(cmp(0));
      case prim_tag::Pfloatcomp: block(v, tag, 1); return Lambda::Pfloatcomp(cmp(0));
      case prim_tag::Pcvtbint: block(v, tag, 2); return Lambda::Pcvtbint(bi(0), bi(1));
      case prim_tag::Pbintcomp: block(v, tag, 2); return Lambda::Pbintcomp(bi(0), cmp(1));
      case prim_tag::Pbigarrayref: case prim_tag::Pbigarrayset:
        block(v, tag, 3);
        // Both bigarray primitives share one layout, so t is passed on to say which of them it
        // was; the array primitives below do the same.
        return Lambda::Pbigarray(t, int_range(arg(0), 1, 16), (Lambda::bigarray_kind)int_range(arg(1), 0, 12),
                                 (Lambda::bigarray_layout)int_range(arg(2), 0, 2));
      case prim_tag::Pmakearray: case prim_tag::Parraylength: case prim_tag::Parrayrefu:
      case prim_tag::Parraysetu: case prim_tag::Parrayrefs: case prim_tag::Parraysets:
        block(v, tag, 1);
        return Lambda::Parray(t, (Lambda::array_kind)int_range(arg(0), 0, 3));
      // The counterpart of the writer's default case: one field, the kind of boxed integer. A
      // primitive that gets its own case there needs one here as well.
      default: block(v, tag, 1); return Lambda::Pbint(t, bi(0));
    }
  }

  std::vector<uterm> terms(value v, int depth) {
    std::vector<uterm> r;
    // The depth is passed on unchanged, since build has already added the step from parent to
    // child: the length of a list does not count as depth.
    list(v, [&](value x) { r.push_back(term(x, depth)); });
    return r;
  }

  uterm term(value v, int depth) {
    if (depth > max_depth || v.is_int()) bad();
    const Marshal::node* n = v.ptr();
    auto it = terms_.find(n);
    // Finished terms are found here. A node that is not here but is already in in_progress_ is
    // therefore one of those being built further up the stack, which is how a cycle is told from
    // sharing.
    if (it != terms_.end()) return it->second;
    if (!in_progress_.insert(n).second) bad();  // a term that contains itself
    uterm u = build(v, depth + 1);
    // Left undone when build throws, which does not matter because the exception ends the use of
    // this reader.
    in_progress_.erase(n);
    terms_.emplace(n, u);
    // The size is recorded once the term is complete. Its subterms went through term first, so
    // theirs are already there to be summed, and each node is measured once however often it is
    // shared.
    sizes_.emplace(u, tree_size(u));
    return u;
  }

  uint64_t size_of(uterm u) const {
    auto it = sizes_.find(u);
    return it == sizes_.end() ? 1 : it->second;
  }
  // The size of U as a tree, from its subterms' (all read before it).
  uint64_t tree_size(uterm u) const {
    // A leaf counts 1. If each term uses the one before it twice, the sizes run 1, 3, 7 and so on:
    // after 19 such steps the size is 1048575 and still passes, and the 20th gives 2097151 and is
    // refused, although only 21 nodes were read.
    uint64_t n = 1 + size_of_opt(u->e1) + size_of_opt(u->e2) + size_of_opt(u->e3);
    for (uterm a : u->args) n += size_of(a);
    for (const ufunction& f : u->funs) n += size_of(f.body);
    for (const auto& b : u->bindings) n += size_of(b.second);
    if (u->sw) {
      for (uterm a : u->sw->us_actions_consts) n += size_of(a);
      for (uterm a : u->sw->us_actions_blocks) n += size_of(a);
    }
    // Checked at each term, so no recorded size exceeds the limit, and a sum over the subterms
    // stays far from overflowing 64 bits.
    if (n > max_tree_size) bad();
    return n;
  }
  uint64_t size_of_opt(uterm u) const { return u ? size_of(u) : 0; }

  // Each case checks the tag and size of the block before it takes the fields, and a tag that
  // matches no case falls through to bad() at the end. D is already the depth of the children, so
  // it is handed down as it is. Most cases read several fields in the arguments of one call, an
  // order C++ leaves open, so nothing read here may depend on which field comes first.
  uterm build(value v, int d) {
    const int t = (int)Marshal::block_tag(v);
    auto f = [&](uint32_t i) { return field(v, i); };
    switch ((utag)t) {
      case utag::Uvar: block(v, t, 1); return Uvar(ident(f(0)));
      case utag::Uconst: block(v, t, 1); return Uconst(constant(f(0), d));
      case utag::Udirect_apply: block(v, t, 3); return Udirect_apply(str(f(0)), terms(f(1), d), dbg(f(2)));
      case utag::Ugeneric_apply: block(v, t, 3); return Ugeneric_apply(term(f(0), d), terms(f(1), d), dbg(f(2)));
      case utag::Uclosure: {
        block(v, t, 2);
        std::vector<ufunction> funs;
        list(f(0), [&](value x) {
          block(x, 0, 4);
          // The braces make the fields be read from left to right, unlike the arguments of a call.
          ufunction uf{str(field(x, 0)), arity(field(x, 1)), idents(field(x, 2)), term(field(x, 3), d)};
          // The parameters, then possibly the environment.
          const size_t n = arity_count(uf.arity);
          // For arity 2 the function must have 2 or 3 parameters, and for arity -3, one triple, 3
          // or 4.
          if (uf.params.size() != n && uf.params.size() != n + 1) bad();
          funs.push_back(std::move(uf));
        });
        if (funs.empty()) bad();  // a closure block holds one function at least
        return Uclosure(std::move(funs), terms(f(1), d));
      }
      case utag::Uoffset: block(v, t, 2); return Uoffset(term(f(0), d), int_(f(1)));
      case utag::Ulet: block(v, t, 3); return Ulet(ident(f(0)), term(f(1), d), term(f(2), d));
      case utag::Uletrec: {
        block(v, t, 2);
        std::vector<std::pair<Ident::t*, uterm>> defs;
        list(f(0), [&](value x) {
          block(x, 0, 2);
          defs.emplace_back(ident(field(x, 0)), term(field(x, 1), d));
        });
        return Uletrec(std::move(defs), term(f(1), d));
      }
      case utag::Uprim: block(v, t, 3); return Uprim(primitive(f(0)), terms(f(1), d), dbg(f(2)));
      case utag::Uswitch: {
        block(v, t, 2);
        value s = f(1);
        block(s, 0, 4);
        ulambda_switch sw;
        auto ints = [&](value a) {
          std::vector<int> r;
          for (uint32_t i = 0, n = Marshal::block_size(a); i < n; i++) r.push_back(int_(field(a, i)));
          return r;
        };
        auto acts = [&](value a) {
          std::vector<uterm> r;
          for (uint32_t i = 0, n = Marshal::block_size(a); i < n; i++) r.push_back(term(field(a, i), d));
          return r;
        };
        // The four shapes are checked before the helpers ask for a block's size; the arrays may
        // have any length.
        block(field(s, 0), 0, -1);
        block(field(s, 1), 0, -1);
        block(field(s, 2), 0, -1);
        block(field(s, 3), 0, -1);
        sw.us_index_consts = ints(field(s, 0));
        sw.us_actions_consts = acts(field(s, 1));
        sw.us_index_blocks = ints(field(s, 2));
        sw.us_actions_blocks = acts(field(s, 3));
        // Every index names an action: C-- generation relies on it.
        for (int i : sw.us_index_consts)
          if (i < 0 || (size_t)i >= sw.us_actions_consts.size()) bad();
        // The same check for blocks, against their own actions: with two actions the indices {0,
        // 1, 0} pass and {0, 2} are refused.
        for (int i : sw.us_index_blocks)
          if (i < 0 || (size_t)i >= sw.us_actions_blocks.size()) bad();
        return Uswitch(term(f(0), d), std::move(sw));
      }
      case utag::Ustaticfail: block(v, t, 2); return Ustaticfail(int_(f(0)), terms(f(1), d));
      case utag::Ucatch: block(v, t, 4); return Ucatch(int_(f(0)), idents(f(1)), term(f(2), d), term(f(3), d));
      case utag::Utrywith: block(v, t, 3); return Utrywith(term(f(0), d), ident(f(1)), term(f(2), d));
      case utag::Uifthenelse: block(v, t, 3); return Uifthenelse(term(f(0), d), term(f(1), d), term(f(2), d));
      case utag::Usequence: block(v, t, 2); return Usequence(term(f(0), d), term(f(1), d));
      case utag::Uwhile: block(v, t, 2); return Uwhile(term(f(0), d), term(f(1), d));
      case utag::Ufor:
        block(v, t, 5);
        return Ufor(ident(f(0)), term(f(1), d), term(f(2), d), (Asttypes::direction_flag)int_range(f(3), 0, 1),
                    term(f(4), d));
      case utag::Uassign: block(v, t, 2); return Uassign(ident(f(0)), term(f(1), d));
      case utag::Usend:
        block(v, t, 5);
        return Usend((Lambda::meth_kind)int_range(f(0), 0, 2), term(f(1), d), term(f(2), d), terms(f(3), d),
                     dbg(f(4)));
    }
    bad();
  }

  function_description* description(value v) {
    if (v.is_int()) bad();
    auto it = descs_.find(v.ptr());
    if (it != descs_.end()) return it->second;
    block(v, 0, 4);
    function_description* fd = Arena::make<function_description>();
    // Entered before its fields are read. Nothing read below looks up a description, so the
    // half-filled object is not seen, and a failed check abandons the whole reading.
    descs_.emplace(v.ptr(), fd);
    fd->fun_label = str(field(v, 0));
    fd->fun_arity = arity(field(v, 1));
    fd->fun_closed = bool_(field(v, 2));
    value inl = field(v, 3);
    if (!inl.is_int()) {
      block(inl, 0, 1);
      value p = field(inl, 0);
      block(p, 0, 2);
      // The arity and the closed flag have to be read before this point, because the number of
      // parameters is checked against them: with arity 2, a closed function needs 2 parameters and
      // one that is not closed needs 3.
      fd->inline_params = idents(field(p, 0));
      // The depth of an inline body starts again at 0, whatever the depth of the approximation
      // that led to it.
      fd->inline_body = term(field(p, 1), 0);
      fd->has_inline = true;
      // A direct call binds the arguments, and the closure when the
      // function is not closed: a body with other parameters cannot be
      // inlined.
      if (fd->inline_params.size() != arity_count(fd->fun_arity) + (fd->fun_closed ? 0 : 1)) bad();
    } else if (int_(inl) != 0) {
      bad();
    }
    return fd;
  }

  // A node met again at the same depth is the approximation read there
  // before (the writer shares parts that way), so a shared graph is read in
  // time and room in proportion to its nodes, and what was shared stays so.
  approx approximation(value v, int depth) {
    if (depth > max_depth) bad();
    if (v.is_int()) {
      if (int_(v) != 0) bad();
      return Value_unknown();
    }
    // Because the key includes the depth, a node that contains itself is not found here on the way
    // down. It is met one level deeper each time until the depth check above refuses it, so
    // approximations need no set of nodes in progress.
    auto found = approxs_.find({v.ptr(), depth});
    if (found != approxs_.end()) return found->second;
    approx a;
    switch (Marshal::block_tag(v)) {
      case 0:
        block(v, 0, 2);
        a = Value_closure(description(field(v, 0)), approximation(field(v, 1), depth + 1));
        break;
      case 1: {
        block(v, 1, 1);
        value fields = field(v, 0);
        block(fields, 0, -1);
        // The approximation points to this vector, which has to outlive the reader and so is made
        // in the arena.
        auto* fs = Arena::make<std::vector<approx>>();
        for (uint32_t i = 0, n = Marshal::block_size(fields); i < n; i++)
          fs->push_back(approximation(field(fields, i), depth + 1));
        a = Value_tuple(fs);
        break;
      }
      case 2: block(v, 2, 1); a = Value_integer(int_(field(v, 0))); break;
      case 3: block(v, 3, 1); a = Value_constptr(int_(field(v, 0))); break;
      default: bad();
    }
    approxs_.emplace(node_at{v.ptr(), depth}, a);
    return a;
  }

  static std::vector<std::pair<std::string, Digest::t>> pairs(value v) {
    std::vector<std::pair<std::string, Digest::t>> r;
    list(v, [&](value x) {
      block(x, 0, 2);
      std::string d = str(field(x, 1));
      // The digest kept for a unit that was not found has 16 bytes too and passes like any other.
      if (d.size() != 16) bad();
      r.emplace_back(str(field(x, 0)), d);
    });
    return r;
  }
  static std::vector<int> ints(value v) {
    std::vector<int> r;
    list(v, [&](value x) { r.push_back(int_(x)); });
    return r;
  }

  unit_infos* unit(value v) {
    // The size must match exactly, so a description written with more or fewer fields is refused
    // as a whole, not read in part.
    block(v, 0, 10);
    auto* ui = Arena::make<unit_infos>();
    ui->ui_name = str(field(v, 0));
    ui->ui_symbol = str(field(v, 1));
    list(field(v, 2), [&](value x) { ui->ui_defines.push_back(str(x)); });
    ui->ui_imports_zvi = pairs(field(v, 3));
    ui->ui_imports_zvx = pairs(field(v, 4));
    // The integer 0 comes back as Value_unknown(), also where the description written had nullptr.
    ui->ui_approx = approximation(field(v, 5), 0);
    ui->ui_curry_fun = ints(field(v, 6));
    ui->ui_apply_fun = ints(field(v, 7));
    ui->ui_send_fun = ints(field(v, 8));
    ui->ui_force_link = bool_(field(v, 9));
    return ui;
  }

 private:
  std::unordered_map<const Marshal::node*, Ident::t*> idents_;
  std::unordered_map<const Marshal::node*, uterm> terms_;
  std::unordered_map<const Marshal::node*, function_description*> descs_;
  // Nodes whose term has been started and not finished, in other words the path from the outermost
  // term down to the current one.
  std::unordered_set<const Marshal::node*> in_progress_;
  std::unordered_map<uterm, uint64_t> sizes_;
  using node_at = at_depth<const Marshal::node*>;
  std::unordered_map<node_at, approx, at_depth_hash<const Marshal::node*>> approxs_;
};

// Reads errno when called, so the caller must not let another library call change it between the
// failure and this point.
[[noreturn]] void system_error(const std::string& filename) {
  throw std::system_error(errno, std::generic_category(), filename);
}

}  // namespace

Marshal::value unit_infos_value(Marshal::heap& h, const unit_infos& ui) {
  // A new writer for each description: within a library, two units do not share nodes even where
  // they share objects.
  writer w(h);
  return w.unit(ui);
}

unit_infos* unit_infos_of_value(Marshal::value v, const std::string& filename) {
  try {
    reader r;
    return r.unit(v);
  } catch (const Marshal::Error&) {
  } catch (const bad_shape&) {
  }
  // Both handlers above are empty and lead here, so a fault found by the marshalled-data accessors
  // and one found by the reader's own checks give the same error.
  throw Error(error_kind::Corrupted_unit_info, filename);
}

std::string marshal_library_infos(const library_infos& lib) {
  Marshal::heap h;
  writer w(h);
  auto strings = [&](const std::vector<std::string>& l) { return w.list(l, [&](const std::string& s) { return w.str(s); }); };
  // The units go into the same heap as the rest of the library, so that one marshalled value holds
  // everything.
  value units = w.list(lib.lib_units, [&](const std::pair<unit_infos*, Digest::t>& u) {
    return h.block(0, {unit_infos_value(h, *u.first), w.str(u.second)});
  });
  return Marshal::to_string(h.block(0, {units, strings(lib.lib_ccobjs), strings(lib.lib_ccopts)}), 0);
}

library_infos parse_library_infos(std::string_view bytes, const std::string& filename) {
  library_infos lib;
  try {
    Marshal::heap h;
    size_t used = 0;
    value v = Marshal::from_bytes(h, bytes.data(), bytes.size(), &used);
    reader::block(v, 0, 3);
    reader::list(reader::field(v, 0), [&](value u) {
      reader::block(u, 0, 2);
      // One reader for each unit, matching the separate writer each unit was written with.
      reader r;
      unit_infos* ui = r.unit(reader::field(u, 0));
      std::string d = reader::str(reader::field(u, 1));
      if (d.size() != 16) reader::bad();
      lib.lib_units.emplace_back(ui, d);
    });
    reader::list(reader::field(v, 1), [&](value s) { lib.lib_ccobjs.push_back(reader::str(s)); });
    reader::list(reader::field(v, 2), [&](value s) { lib.lib_ccopts.push_back(reader::str(s)); });
  } catch (const Marshal::Error&) {
    throw Error(error_kind::Corrupted_unit_info, filename);
  } catch (const bad_shape&) {
    throw Error(error_kind::Corrupted_unit_info, filename);
  }
  return lib;
}

std::string marshal_unit_infos(const unit_infos& ui) {
  Marshal::heap h;
  return Marshal::to_string(unit_infos_value(h, ui), 0);
}

std::pair<unit_infos*, Digest::t> parse_unit_info(std::string_view bytes, const std::string& filename) {
  const std::string& magic = Config::zvx_magic_number;
  // Too few bytes for the magic is a corrupted file, while a full-length magic that differs means
  // another kind of file. read_unit_info makes the same distinction.
  if (bytes.size() < magic.size()) throw Error(error_kind::Corrupted_unit_info, filename);
  if (bytes.compare(0, magic.size(), magic) != 0) throw Error(error_kind::Not_a_unit_info, filename);
  std::string_view rest = bytes.substr(magic.size());
  unit_infos* ui = nullptr;
  size_t used = 0;
  try {
    // The heap ends with this block. The description is not affected, since it lies in the arena
    // and has copied its strings.
    Marshal::heap h;
    value v = Marshal::from_bytes(h, rest.data(), rest.size(), &used);
    reader r;
    ui = r.unit(v);
  } catch (const Marshal::Error&) {
    throw Error(error_kind::Corrupted_unit_info, filename);
  } catch (const bad_shape&) {
    throw Error(error_kind::Corrupted_unit_info, filename);
  }
  // The digest starts where the marshalled value stopped. The subtraction is unsigned and relies
  // on used being no larger than rest.
  if (rest.size() - used < 16) throw Error(error_kind::Corrupted_unit_info, filename);
  return {ui, std::string(rest.substr(used, 16))};
}

compiled_file read_compiled_file(const std::string& filename, const std::string& magic) {
  std::FILE* ic = Misc::open_in_bin(filename);
  // The buffer starts at the length of the magic so that the first read can fill it in place and
  // be compared with it directly.
  compiled_file r{compiled_file::status::ok, std::string(magic.size(), '\0')};
  bool failed = false;
  try {
    size_t got = std::fread(r.bytes.data(), 1, magic.size(), ic);
    // The error flag is looked at first: a read cut short by a failure must be reported as that
    // failure and not as a file that is too short.
    failed = std::ferror(ic) != 0;
    if (!failed && got < magic.size()) r.status = compiled_file::status::too_short;
    else if (!failed && r.bytes != magic) r.status = compiled_file::status::wrong_magic;
    else if (!failed) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, ic)) > 0) r.bytes.append(buf, n);
      failed = std::ferror(ic) != 0;
    }
  } catch (...) {
    // Growing the string can throw when memory runs out, and the file has to be closed on that
    // path too.
    std::fclose(ic);
    throw;
  }
  std::fclose(ic);
  // The C standard does not require fread to set errno, so an error without a number is reported
  // as EIO.
  if (failed) throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), filename);
  // Clears the zero-filled or foreign bytes left in the buffer, so that only a status of ok comes
  // with contents.
  if (r.status != compiled_file::status::ok) r.bytes.clear();
  return r;
}

std::pair<unit_infos*, Digest::t> read_unit_info(const std::string& filename) {
  return Misc::reading_file(filename, [&] {
    compiled_file f = read_compiled_file(filename, Config::zvx_magic_number);
    switch (f.status) {
      case compiled_file::status::too_short: throw Error(error_kind::Corrupted_unit_info, filename);
      case compiled_file::status::wrong_magic: throw Error(error_kind::Not_a_unit_info, filename);
      case compiled_file::status::ok: break;
    }
    return parse_unit_info(f.bytes, filename);
  });
}

void write_unit_info(const unit_infos& ui, const std::string& filename) {
  std::string bytes = Config::zvx_magic_number + marshal_unit_infos(ui);
  // The digest is computed before the string grows, so it covers the magic and the description but
  // not itself.
  bytes += Digest::string(bytes);
  std::FILE* oc = std::fopen(Filename::to_native(filename).c_str(), "wb");
  if (!oc) system_error(filename);
  // A description cut short would be read back as corrupted, or worse taken
  // for a shorter one: a write that fails leaves no file behind.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), oc) == bytes.size();
  // The call stands to the left of the test so that it runs even after a failed write. The same
  // order at fclose below makes sure the file is closed in every case.
  ok = std::fflush(oc) == 0 && ok;
  // Kept because fclose may overwrite the error of the write or the flush.
  int saved = errno;
  ok = std::fclose(oc) == 0 && ok;
  if (!ok) {
    if (errno == 0) errno = saved ? saved : EIO;
    // Removing the file can change errno as well, so the cause is put back before system_error
    // reads it.
    int e = errno;
    std::remove(Filename::to_native(filename).c_str());
    errno = e;
    system_error(filename);
  }
}

}  // namespace Compilenv
