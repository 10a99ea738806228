// Conversion of marshalled syntax trees to Parsetree.
//
// One function per type of the tree reads its marshalled representation:
// a record or tuple is a block of tag 0 with its fields in order; a variant
// constructor without arguments is an integer, one with arguments a block
// whose tag is its rank among those with arguments; lists are cons cells,
// options are 0 or a one-field block. Every access goes through the checked
// accessors of Marshal, which throw Marshal::Error on a value of another
// shape; those errors become Failure with the name of what was being read.
//
// The marshalled graph may share sub-values (a preprocessor copying a node
// writes it once) and, being untrusted, may contain cycles. Node records
// are therefore memoised by address (a shared node converts to one shared
// Parsetree node, and a node met again while it is being read closes a
// cycle), nesting is bounded, and the number of list cells and nodes
// visited is bounded by the size of the value graph, so that neither a
// cycle nor a deep chain can exhaust the stack or the memory. The nesting
// bound is a number of levels and, whatever a level costs in the build at
// hand, the room left on the running thread's stack.
#include "common/sanitizer.h"
#include "parsing/ast_reader.h"

#include <pthread.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Ast_reader {

namespace {

using namespace Parsetree;
using Marshal::value;

// Nesting of node records beyond which a tree is refused: far deeper than
// any source the parser accepts in practice.
constexpr int max_depth = 100000;

// The conversion recurses once per nested node, and what a level costs on
// the stack depends on the build (sanitizers multiply it). So the nesting is
// also refused, with the same error, when the stack of the running thread
// comes within this reserve of its end: room for the conversions below the
// last check, for building the error and for unwinding.
constexpr uintptr_t stack_reserve = 1u << 20;

#if defined(VIRLA_ADDRESS_SANITIZER)
#define VIRLA_READER_ASAN 1
#endif

#ifdef VIRLA_READER_ASAN
// AddressSanitizer cannot clean up after an exception thrown more than 64 MB
// below the frame that catches it (it then reports errors that are not), so
// in such a build the reader keeps its frames within this much of its entry.
constexpr uintptr_t sanitized_stack_budget = 56u << 20;
#endif

// The lowest address the reader lets its frames reach on this thread, or 0
// when the thread's stack cannot be found (then the depth bound alone holds).
uintptr_t stack_floor() {
  // The attribute object is filled in by pthread_getattr_np and has to be destroyed whether or not
  // getting the stack succeeds, which is why the result code is kept and tested only after the
  // destroy.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  // A stack of at most twice the reserve (2 MiB) would lose half or more of its room to the
  // reserve, so it gets no floor. The 0 returned can never exceed a frame address, which turns the
  // test in nest off and leaves max_depth as the bound.
  if (rc != 0 || size <= 2 * stack_reserve) return 0;
  // The stack grows downwards and base is its lowest address, so the floor lies one reserve above
  // it. With a stack of 8 MiB the frames may use the upper 7 MiB, less what the callers already
  // hold.
  uintptr_t floor = reinterpret_cast<uintptr_t>(base) + stack_reserve;
#ifdef VIRLA_READER_ASAN
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The first comparison keeps the unsigned subtraction from wrapping. The floor is only ever
  // raised here: on an 8 MiB stack, 56 MiB below the current frame is already under the floor, so
  // the first value stands; on a much larger stack the budget takes over.
  if (here > sanitized_stack_budget && here - sanitized_stack_budget > floor) floor = here - sanitized_stack_budget;
#endif
  return floor;
}

// One reader serves one conversion. Most node types come as a pair: the outer method reads the
// record of description and location, usually through memo, and its _desc partner switches on the
// tag of the description. Budget, depth and memo table are shared by all levels, so a nested
// structure gets no fresh allowance.
class reader {
 public:
  // The budget is fixed here, before the conversion gives anything back to the heap: a heap
  // reporting 1,000,000 bytes allows 250,000 + 4,096 = 254,096 steps. The constant part leaves
  // room for tiny trees. The floor is that of the constructing thread, so the reader has to be
  // used on that same thread.
  explicit reader(Marshal::heap& h) : heap_(h), budget_(h.bytes_allocated() / 4 + 4096), floor_(stack_floor()) {}

  // These two are the entries from outside and also what mod_desc and mty_desc call for a
  // structure or signature inside a module, so a change here or in top_list affects the inner
  // levels too.
  structure read_structure(value v) { return top_list<structure_item*>(v, [this](value x) { return str_item(x); }); }
  signature read_signature(value v) { return top_list<signature_item*>(v, [this](value x) { return sig_item(x); }); }

 private:
  Marshal::heap& heap_;
  // Steps left; it only goes down, and it is charged for list cells and node records alike.
  int64_t budget_;
  uintptr_t floor_;
  int depth_ = 0;
  // Maps an address and kind to the converted node. A null entry means that the node is still
  // being read. Entries left null by an exception do no harm, because the reader is dropped with
  // the failed conversion.
  std::unordered_map<uint64_t, void*> memo_;

  // The eight kinds take the values 0 to 7 and so fill exactly the three low bits that memo
  // reserves in its key. A ninth kind needs a wider shift there, or two kinds would collide and a
  // stored pointer would be cast to the wrong type.
  enum kind_id : uint8_t { K_typ, K_pat, K_exp, K_cty, K_cl, K_mty, K_mod, K_lid };

  // Builds the complete message, prefix included: bad("list") gives "Ast_reader: ill-formed syntax
  // tree (bad list)". It throws Failure directly, while a shape error found by the Marshal
  // accessors gets the prefix only in structure_of_value or signature_of_value.
  [[noreturn]] static void bad(const char* what) {
    throw Failure(std::string("Ast_reader: ill-formed syntax tree (bad ") + what + ")");
  }

  // Decrements before testing, so a budget of 3 allows three steps and the fourth throws. Any loop
  // or record reader added here that does not go through memo or list needs its own call, or a
  // cycle through it would not be counted.
  void step() {
    if (--budget_ < 0) bad("sharing: the tree is cyclic");
  }

  // Holds one level of nesting for the lifetime of a local variable, so the depth is restored on a
  // normal return and during unwinding alike.
  struct nest {
    reader& r;
    explicit nest(reader& rr) : r(rr) {
      // Level 100,000 is still accepted and level 100,001 refused. The second test compares the
      // address of the current frame with the floor, and catches builds whose frames are too large
      // for the stack to hold that many levels.
      if (++r.depth_ > max_depth || reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < r.floor_) {
        // A constructor that throws never has its destructor run, so the increment must be undone
        // by hand.
        --r.depth_;
        bad("nesting: too deep");
      }
    }
    ~nest() { --r.depth_; }
  };

  // Memoises the conversion of a node record by address and kind. When the
  // heap marks the nodes reachable twice, only those are memoised: the
  // others are met once (a cycle goes through a marked node).
  template <class T, class F>
  T* memo(value v, kind_id k, F&& f) {
    // Charged before the lookup, so that meeting a shared node again also costs a step although
    // nothing is converted.
    step();
    if (v.is_int()) bad("node");
    // An unmarked node is reached by one path only, so a table entry for it would never be found
    // again; leaving it out keeps the table to the shared nodes. When the heap has not marked
    // sharing, every node takes the longer path below.
    if (heap_.sharing_marked() && (v.ptr()->flags & Marshal::node_shared) == 0) {
      nest n(*this);
      return f();
    }
    // The kind is part of the key because the same address could be read as two different types,
    // and the cast from void* is right only for the type that was stored. Address 0x1000 read as
    // K_exp (2) gives 0x8000 | 2 = 0x8002.
    uint64_t key = ((uint64_t)(uintptr_t)v.ptr() << 3) | k;
    auto it = memo_.find(key);
    if (it != memo_.end()) {
      if (it->second == nullptr) bad("sharing: the tree is cyclic");  // met again while being read
      return static_cast<T*>(it->second);
    }
    // Taken after the lookup, so a hit needs no level of its own. The null entry must be in place
    // before f runs: it is how a path leading back to this node is recognised.
    nest n(*this);
    memo_.emplace(key, nullptr);
    T* r = f();
    // Looked up afresh because f may have added entries and rehashed the table, which invalidates
    // iterators. The const_cast is needed for long identifiers, whose T is const; the cast on a
    // hit gives the const back.
    memo_[key] = const_cast<void*>(static_cast<const void*>(r));
    return r;
  }

  // ---- Shapes -------------------------------------------------------------

  static value fld(value v, uint32_t i) { return Marshal::field(v, i); }
  // For records and tuples, which must have tag 0; arity is the counterpart for constructor
  // arguments, whose tag variant has already checked.
  static void tuple(value v, int size) { Marshal::as_block(v, 0, size); }

  // Walks the cells in a loop, so a long list costs steps but no stack; only the elements nest.
  // The list [a; b] is the block (a, (b, 0)): two steps, then the integer 0 ends it. Any other
  // integer at the end is refused, and a list that loops back on itself runs out of budget.
  template <class T, class F>
  Parsetree::list<T> list(value v, F&& f) {
    Parsetree::list<T> out;
    while (!v.is_int()) {
      step();
      Marshal::as_block(v, 0, 2);
      out.push_back(f(fld(v, 0)));
      v = fld(v, 1);
    }
    if (v.int_val() != 0) bad("list");
    return out;
  }

  // The top-level list, read front to back: what has been converted is
  // given back to the heap as the reading goes, so that the generic tree
  // and the syntax tree are not both held whole.
  template <class T, class F>
  Parsetree::list<T> top_list(value v, F&& f) {
    Parsetree::list<T> out;
    while (!v.is_int()) {
      step();
      Marshal::as_block(v, 0, 2);
      out.push_back(f(fld(v, 0)));
      v = fld(v, 1);
      // Done only after the element has been converted and v has moved on, so the cell passed is
      // the next one to be read. At the end of the list v is an integer and has no address to
      // pass, so nothing is released after the last element.
      if (!v.is_int()) heap_.release_before(v.ptr());
    }
    if (v.int_val() != 0) bad("list");
    return out;
  }

  // The integer 0 is the absent case and any other integer is an error; a present value must be a
  // block of tag 0 with exactly one field, which f converts.
  template <class T, class F>
  std::optional<T> option(value v, F&& f) {
    if (v.is_int()) {
      if (v.int_val() != 0) bad("option");
      return std::nullopt;
    }
    Marshal::as_block(v, 0, 1);
    return f(fld(v, 0));
  }

  // An option of a pointer: nullptr for none.
  template <class T, class F>
  T* opt_ptr(value v, F&& f) {
    // Suits fields where null can stand for absence. Where an empty value differs from an absent
    // one, as with an optional list, option has to be used directly.
    auto o = option<T*>(v, f);
    return o ? *o : nullptr;
  }

  static interned str(value v) { return interned(Marshal::as_string(v)); }
  static bool boolean(value v) { return Marshal::as_bool(v); }

  // The range check comes before the callers' casts to an enumeration, so no value outside 0 to n
  // - 1 gets through: with n = 2 only 0 and 1 pass.
  static int constant_ctor(value v, int n, const char* what) {
    if (!v.is_int()) bad(what);
    int k = v.int_val();
    if (k < 0 || k >= n) bad(what);
    return k;
  }

  // The tag of a variant value: constant constructors are returned as
  // -1 - their number, blocks as their tag (checked below nblocks).
  static int variant(value v, int nconst, int nblocks, const char* what) {
    // Constants become negative so that they cannot be confused with block tags, which start at 0:
    // constant 0 gives -1 and constant 1 gives -2. With nconst 0 every integer is refused.
    if (v.is_int()) return -1 - constant_ctor(v, nconst, what);
    // The tag is read only once the value is known to be a block, since a pointer may also lead to
    // other kinds of value.
    if (v.get_kind() != Marshal::kind::Block) bad(what);
    uint32_t tag = Marshal::block_tag(v);
    // This bound is what lets the switches below use default for their last constructor. When a
    // constructor is added, raise the count passed in and give the old default its own case;
    // otherwise the new tag is read with the layout of the previous one.
    if ((int)tag >= nblocks) bad(what);
    return (int)tag;
  }

  // Checks the number of arguments only, passing -1 where tuple demands tag 0. It must come before
  // the fld calls on the same value, and after variant.
  static void arity(value v, int n) { Marshal::as_block(v, -1, n); }

  // ---- Shared types -------------------------------------------------------

  static Lexing::position position(value v) {
    tuple(v, 4);
    return {Marshal::as_string(fld(v, 0)), Marshal::as_int(fld(v, 1)), Marshal::as_int(fld(v, 2)), Marshal::as_int(fld(v, 3))};
  }

  static Location::t location(value v) {
    tuple(v, 3);
    return {position(fld(v, 0)), position(fld(v, 1)), boolean(fld(v, 2))};
  }

  // Goes through memo like the larger nodes, so a long chain of dotted names is subject to the
  // nesting bound and a shared prefix is converted once.
  Lid longident(value v) {
    return memo<const Longident::t>(v, K_lid, [&]() -> const Longident::t* {
      switch (variant(v, 0, 3, "long identifier")) {
        case 0: arity(v, 1); return Longident::Lident(str(fld(v, 0)));
        case 1: arity(v, 2); return Longident::Ldot(longident(fld(v, 0)), str(fld(v, 1)));
        default: arity(v, 2); return Longident::Lapply(longident(fld(v, 0)), longident(fld(v, 1)));
      }
    });
  }

  static Asttypes::constant constant(value v) {
    using C = Asttypes::constant;
    int t = variant(v, 0, 7, "constant");
    // All seven constructors carry one argument, so it can be checked and fetched once, ahead of
    // the switch.
    arity(v, 1);
    value x = fld(v, 0);
    switch (t) {
      case 0: return C::of_int(Marshal::as_int(x));
      case 1: {
        int32_t c = Marshal::as_int(x);
        // Tested on the full integer, because the cast to char would silently drop the upper bits:
        // 321 would become 65, the letter A.
        if (c < 0 || c > 255) bad("character");
        return C::of_char((char)c);
      }
      case 2: return C::of_string(str(x));
      case 3: return C::of_float(str(x));
      case 4: return C::of_int32(Marshal::as_int32(x));
      case 5: return C::of_int64(Marshal::as_int64(x));
      default: return C::of_nativeint(Marshal::as_nativeint(x));
    }
  }

  // The number is cast straight to the enumeration, here and in the four readers that follow. The
  // enumerators must therefore keep the order of the marshalled constants, and the count must be
  // the number of constants the type has.
  static Asttypes::rec_flag rec_flag(value v) { return (Asttypes::rec_flag)constant_ctor(v, 3, "rec flag"); }
  static Asttypes::direction_flag direction(value v) {
    return (Asttypes::direction_flag)constant_ctor(v, 2, "direction flag");
  }
  static Asttypes::private_flag priv(value v) { return (Asttypes::private_flag)constant_ctor(v, 2, "private flag"); }
  static Asttypes::mutable_flag mut(value v) { return (Asttypes::mutable_flag)constant_ctor(v, 2, "mutable flag"); }
  static Asttypes::virtual_flag virt(value v) { return (Asttypes::virtual_flag)constant_ctor(v, 2, "virtual flag"); }

  Parsetree::list<interned> strings(value v) { return list<interned>(v, [](value x) { return str(x); }); }

  Parsetree::list<variance> variances(value v) {
    return list<variance>(v, [](value x) {
      tuple(x, 2);
      return variance{boolean(fld(x, 0)), boolean(fld(x, 1))};
    });
  }

  // Serves let bindings as well as the cases of function, match and try. It takes no step or level
  // itself: the list cell holding it is charged, and pat and exp each go through memo.
  binding bind(value v) {
    tuple(v, 2);
    return {pat(fld(v, 0)), exp(fld(v, 1))};
  }
  Parsetree::list<binding> bindings(value v) { return list<binding>(v, [this](value x) { return bind(x); }); }

  Parsetree::list<label_arg> args(value v) {
    return list<label_arg>(v, [this](value x) {
      tuple(x, 2);
      return label_arg{str(fld(x, 0)), exp(fld(x, 1))};
    });
  }

  Parsetree::list<Parsetree::core_type*> typs(value v) {
    return list<Parsetree::core_type*>(v, [this](value x) { return typ(x); });
  }

  // ---- Types --------------------------------------------------------------

  Parsetree::core_type* typ(value v) {
    // Only the whole record is memoised, not the description inside it. Two records that share a
    // description but differ in location become two nodes, each with its own converted
    // description.
    return memo<Parsetree::core_type>(v, K_typ, [&] {
      tuple(v, 2);
      return make<Parsetree::core_type>(typ_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  core_type_desc* typ_desc(value v) {
    // One constant constructor and twelve with arguments, tags 0 to 11. A negative result can only
    // be the constant, and it must be handled before the switch, whose default would otherwise try
    // to read the fields of an integer.
    int t = variant(v, 1, 12, "type expression");
    if (t < 0) return desc<Ptyp_any>();
    switch (t) {
      case 0: arity(v, 1); return desc<Ptyp_var>(str(fld(v, 0)));
      case 1: arity(v, 3); return desc<Ptyp_arrow>(str(fld(v, 0)), typ(fld(v, 1)), typ(fld(v, 2)));
      case 2: arity(v, 1); return desc<Ptyp_tuple>(typs(fld(v, 0)));
      case 3: arity(v, 2); return desc<Ptyp_constr>(longident(fld(v, 0)), typs(fld(v, 1)));
      case 4:
        arity(v, 1);
        return desc<Ptyp_object>(list<core_field_type*>(fld(v, 0), [this](value x) { return field_type(x); }));
      case 5: arity(v, 3); return desc<Ptyp_class>(longident(fld(v, 0)), typs(fld(v, 1)), strings(fld(v, 2)));
      case 6: arity(v, 2); return desc<Ptyp_alias>(typ(fld(v, 0)), str(fld(v, 1)));
      case 7: {
        arity(v, 3);
        auto rows = list<row_field>(fld(v, 0), [this](value x) { return row(x); });
        bool closed = boolean(fld(v, 1));
        // Kept as an optional list, because an absent list and an empty one are different values
        // here.
        auto present = option<Parsetree::list<label>>(fld(v, 2), [this](value x) { return strings(x); });
        return desc<Ptyp_variant>(std::move(rows), closed, std::move(present));
      }
      case 8: arity(v, 2); return desc<Ptyp_poly>(strings(fld(v, 0)), typ(fld(v, 1)));
      case 9: {
        arity(v, 2);
        auto k = list<konst_elem>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return konst_elem{typ(fld(x, 0)), opt_ptr<Parsetree::core_type>(fld(x, 1), [this](value y) { return typ(y); })};
        });
        return desc<Ptyp_konst>(std::move(k), typ(fld(v, 1)));
      }
      case 10: arity(v, 1); return desc<Ptyp_overload>(typs(fld(v, 0)));
      default: arity(v, 1); return desc<Ptyp_lident>(longident(fld(v, 0)));
    }
  }

  core_field_type* field_type(value v) {
    // A step but no level: the record is not memoised, so it is converted again each time it is
    // met, while the type below it takes its own level in typ.
    step();
    tuple(v, 2);
    value d = fld(v, 0);
    core_field_desc fd{};
    // The constant form has no fields, so name and ty keep their initial values; arity may be
    // applied to d only in the other branch.
    if (variant(d, 1, 1, "object field") < 0) {
      fd.tag = core_field_desc::Tag::Pfield_var;
    } else {
      arity(d, 2);
      fd.tag = core_field_desc::Tag::Pfield;
      fd.name = str(fld(d, 0));
      fd.ty = typ(fld(d, 1));
    }
    return make<core_field_type>(std::move(fd), location(fld(v, 1)));
  }

  row_field row(value v) {
    row_field r{};
    // With no constant constructors the result is 0 or 1, so the else branch can only be tag 1.
    if (variant(v, 0, 2, "variant row") == 0) {
      arity(v, 3);
      r.tag = row_field::Tag::Rtag;
      r.lbl = str(fld(v, 0));
      r.constant = boolean(fld(v, 1));
      r.args = typs(fld(v, 2));
    } else {
      arity(v, 1);
      r.tag = row_field::Tag::Rinherit;
      r.inherit = typ(fld(v, 0));
    }
    return r;
  }

  // ---- Patterns -----------------------------------------------------------

  Parsetree::pattern* pat(value v) {
    return memo<Parsetree::pattern>(v, K_pat, [&] {
      tuple(v, 2);
      return make<Parsetree::pattern>(pat_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  Parsetree::pattern* opt_pat(value v) {
    return opt_ptr<Parsetree::pattern>(v, [this](value x) { return pat(x); });
  }

  Parsetree::list<Parsetree::pattern*> pats(value v) {
    return list<Parsetree::pattern*>(v, [this](value x) { return pat(x); });
  }

  pattern_desc* pat_desc(value v) {
    // Laid out like typ_desc: the one constant is Ppat_any, and default stands for tag 11.
    int t = variant(v, 1, 12, "pattern");
    if (t < 0) return desc<Ppat_any>();
    switch (t) {
      case 0: arity(v, 1); return desc<Ppat_var>(str(fld(v, 0)));
      case 1: arity(v, 2); return desc<Ppat_alias>(pat(fld(v, 0)), str(fld(v, 1)));
      case 2: arity(v, 1); return desc<Ppat_constant>(constant(fld(v, 0)));
      case 3: arity(v, 1); return desc<Ppat_tuple>(pats(fld(v, 0)));
      case 4: arity(v, 3); return desc<Ppat_construct>(longident(fld(v, 0)), opt_pat(fld(v, 1)), boolean(fld(v, 2)));
      case 5: arity(v, 2); return desc<Ppat_variant>(str(fld(v, 0)), opt_pat(fld(v, 1)));
      case 6:
        arity(v, 1);
        return desc<Ppat_record>(list<pat_field>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return pat_field{longident(fld(x, 0)), pat(fld(x, 1))};
        }));
      case 7: arity(v, 1); return desc<Ppat_array>(pats(fld(v, 0)));
      case 8: arity(v, 2); return desc<Ppat_or>(pat(fld(v, 0)), pat(fld(v, 1)));
      case 9: arity(v, 2); return desc<Ppat_constraint>(pat(fld(v, 0)), typ(fld(v, 1)));
      case 10: arity(v, 1); return desc<Ppat_type>(longident(fld(v, 0)));
      default: arity(v, 1); return desc<Ppat_rtype>(typ(fld(v, 0)));
    }
  }

  // ---- Expressions --------------------------------------------------------

  Parsetree::expression* exp(value v) {
    return memo<Parsetree::expression>(v, K_exp, [&] {
      tuple(v, 2);
      return make<Parsetree::expression>(exp_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  Parsetree::expression* opt_exp(value v) {
    return opt_ptr<Parsetree::expression>(v, [this](value x) { return exp(x); });
  }
  Parsetree::core_type* opt_typ(value v) {
    return opt_ptr<Parsetree::core_type>(v, [this](value x) { return typ(x); });
  }

  Parsetree::list<Parsetree::expression*> exps(value v) {
    return list<Parsetree::expression*>(v, [this](value x) { return exp(x); });
  }

  expression_desc* exp_desc(value v) {
    // Tags run from 0 to 33, with default standing for 33. The single constant constructor is
    // Pexp_assertfalse, whereas an assertion with an operand is the block of tag 25.
    int t = variant(v, 1, 34, "expression");
    if (t < 0) return desc<Pexp_assertfalse>();
    switch (t) {
      case 0: arity(v, 1); return desc<Pexp_ident>(longident(fld(v, 0)));
      case 1: arity(v, 1); return desc<Pexp_constant>(constant(fld(v, 0)));
      case 2: arity(v, 3); return desc<Pexp_let>(rec_flag(fld(v, 0)), bindings(fld(v, 1)), exp(fld(v, 2)));
      case 3: arity(v, 3); return desc<Pexp_function>(str(fld(v, 0)), opt_exp(fld(v, 1)), bindings(fld(v, 2)));
      case 4: arity(v, 2); return desc<Pexp_apply>(exp(fld(v, 0)), args(fld(v, 1)));
      case 5: arity(v, 2); return desc<Pexp_match>(exp(fld(v, 0)), bindings(fld(v, 1)));
      case 6: arity(v, 2); return desc<Pexp_try>(exp(fld(v, 0)), bindings(fld(v, 1)));
      case 7: arity(v, 1); return desc<Pexp_tuple>(exps(fld(v, 0)));
      case 8: arity(v, 3); return desc<Pexp_construct>(longident(fld(v, 0)), opt_exp(fld(v, 1)), boolean(fld(v, 2)));
      case 9: arity(v, 2); return desc<Pexp_variant>(str(fld(v, 0)), opt_exp(fld(v, 1)));
      case 10: {
        arity(v, 2);
        auto fs = list<exp_field>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return exp_field{longident(fld(x, 0)), exp(fld(x, 1))};
        });
        return desc<Pexp_record>(std::move(fs), opt_exp(fld(v, 1)));
      }
      case 11: arity(v, 2); return desc<Pexp_field>(exp(fld(v, 0)), longident(fld(v, 1)));
      case 12: arity(v, 3); return desc<Pexp_setfield>(exp(fld(v, 0)), longident(fld(v, 1)), exp(fld(v, 2)));
      case 13: arity(v, 1); return desc<Pexp_array>(exps(fld(v, 0)));
      case 14: arity(v, 3); return desc<Pexp_ifthenelse>(exp(fld(v, 0)), exp(fld(v, 1)), opt_exp(fld(v, 2)));
      case 15: arity(v, 2); return desc<Pexp_sequence>(exp(fld(v, 0)), exp(fld(v, 1)));
      case 16: arity(v, 2); return desc<Pexp_while>(exp(fld(v, 0)), exp(fld(v, 1)));
      case 17:
        arity(v, 5);
        return desc<Pexp_for>(str(fld(v, 0)), exp(fld(v, 1)), exp(fld(v, 2)), direction(fld(v, 3)), exp(fld(v, 4)));
      // Both types are optional and the reader checks shape only: nothing here demands that at
      // least one be present, so a consumer may receive two null pointers.
      case 18: arity(v, 3); return desc<Pexp_constraint>(exp(fld(v, 0)), opt_typ(fld(v, 1)), opt_typ(fld(v, 2)));
      case 19: arity(v, 2); return desc<Pexp_when>(exp(fld(v, 0)), exp(fld(v, 1)));
      case 20: arity(v, 2); return desc<Pexp_send>(exp(fld(v, 0)), str(fld(v, 1)));
      case 21: arity(v, 1); return desc<Pexp_new>(longident(fld(v, 0)));
      case 22: arity(v, 2); return desc<Pexp_setinstvar>(str(fld(v, 0)), exp(fld(v, 1)));
      case 23:
        arity(v, 1);
        return desc<Pexp_override>(list<override_field>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return override_field{str(fld(x, 0)), exp(fld(x, 1))};
        }));
      case 24: arity(v, 3); return desc<Pexp_letmodule>(str(fld(v, 0)), mod(fld(v, 1)), exp(fld(v, 2)));
      case 25: arity(v, 1); return desc<Pexp_assert>(exp(fld(v, 0)));
      case 26: arity(v, 1); return desc<Pexp_assertexception>(exp(fld(v, 0)));
      case 27: arity(v, 1); return desc<Pexp_lazy>(exp(fld(v, 0)));
      case 28: arity(v, 2); return desc<Pexp_poly>(exp(fld(v, 0)), opt_typ(fld(v, 1)));
      // An object expression and a class structure (Pcl_structure) have the same contents and
      // share class_str.
      case 29: arity(v, 1); return desc<Pexp_object>(class_str(fld(v, 0)));
      case 30: arity(v, 1); return desc<Pexp_rtype>(typ(fld(v, 0)));
      case 31: arity(v, 1); return desc<Pexp_typedecl>(longident(fld(v, 0)));
      case 32:
        arity(v, 1);
        return desc<Pexp_generic>(list<generic_case>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return generic_case{opt_typ(fld(x, 0)), exp(fld(x, 1))};
        }));
      default: arity(v, 1); return desc<Pexp_regexp>(str(fld(v, 0)));
    }
  }

  // ---- Declarations -------------------------------------------------------

  value_description* val_desc(value v) {
    step();
    tuple(v, 2);
    return make<value_description>(typ(fld(v, 0)), strings(fld(v, 1)));
  }

  type_kind kind(value v) {
    type_kind k;
    int t = variant(v, 2, 2, "type kind");
    // Both constants return before arity, since an integer has no fields to check. The first
    // leaves k as its default construction made it; the second changes only the tag.
    if (t == -1) return k;
    if (t == -2) {
      k.tag = type_kind::Tag::Ptype_private;
      return k;
    }
    arity(v, 2);
    if (t == 0) {
      k.tag = type_kind::Tag::Ptype_variant;
      k.constructors = list<constructor_decl>(fld(v, 0), [this](value x) {
        tuple(x, 3);
        return constructor_decl{str(fld(x, 0)), typs(fld(x, 1)), location(fld(x, 2))};
      });
    } else {
      k.tag = type_kind::Tag::Ptype_record;
      k.labels = list<label_decl>(fld(v, 0), [this](value x) {
        tuple(x, 4);
        return label_decl{str(fld(x, 0)), mut(fld(x, 1)), typ(fld(x, 2)), location(fld(x, 3))};
      });
    }
    // Both block forms carry their private flag in the second field, so it is read once after the
    // branches.
    k.priv = priv(fld(v, 1));
    return k;
  }

  type_declaration* type_decl(value v) {
    step();
    // Declarations are not memoised, so the step and the level that memo would take are taken
    // here.
    nest n(*this);
    tuple(v, 6);
    auto params = strings(fld(v, 0));
    auto cstrs = list<type_constraint>(fld(v, 1), [this](value x) {
      tuple(x, 3);
      return type_constraint{typ(fld(x, 0)), typ(fld(x, 1)), location(fld(x, 2))};
    });
    type_kind k = kind(fld(v, 2));
    return make<type_declaration>(std::move(params), std::move(cstrs), std::move(k), opt_typ(fld(v, 3)),
                                  variances(fld(v, 4)), location(fld(v, 5)));
  }

  Parsetree::list<type_binding> type_bindings(value v) {
    return list<type_binding>(v, [this](value x) {
      tuple(x, 2);
      return type_binding{str(fld(x, 0)), type_decl(fld(x, 1))};
    });
  }

  // The common frame of class declarations, descriptions and type declarations. Only field 3
  // differs, and body converts it: cl for the classes of a structure, cty elsewhere. Field 1 is
  // itself a pair, the parameter names and their location, and has to be checked as a tuple before
  // its parts are read.
  template <class A, class F>
  class_infos<A>* infos(value v, F&& body) {
    step();
    nest n(*this);
    tuple(v, 6);
    value params = fld(v, 1);
    tuple(params, 2);
    return make<class_infos<A>>(virt(fld(v, 0)), strings(fld(params, 0)), location(fld(params, 1)), str(fld(v, 2)),
                                body(fld(v, 3)), variances(fld(v, 4)), location(fld(v, 5)));
  }

  // ---- Class types and class expressions ----------------------------------

  Parsetree::class_type* cty(value v) {
    return memo<Parsetree::class_type>(v, K_cty, [&] {
      tuple(v, 2);
      return make<Parsetree::class_type>(cty_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  class_type_desc* cty_desc(value v) {
    switch (variant(v, 0, 3, "class type")) {
      case 0: arity(v, 2); return desc<Pcty_constr>(longident(fld(v, 0)), typs(fld(v, 1)));
      case 1: {
        // The constructor has one argument, which is itself a pair of self type and field list, so
        // two checks are needed: one for the constructor and one for the pair.
        arity(v, 1);
        value s = fld(v, 0);
        tuple(s, 2);
        auto fields = list<class_type_field*>(fld(s, 1), [this](value x) { return ctf(x); });
        return desc<Pcty_signature>(class_signature{typ(fld(s, 0)), std::move(fields)});
      }
      default: arity(v, 3); return desc<Pcty_fun>(str(fld(v, 0)), typ(fld(v, 1)), cty(fld(v, 2)));
    }
  }

  class_type_field* ctf(value v) {
    step();
    nest n(*this);
    using T = class_type_field::Tag;
    class_type_field f{};
    int t = variant(v, 0, 5, "class type field");
    // Each of the five forms has a single argument, so the check stands before the switch. What
    // differs is the argument: a class type for tag 0, a tuple of 5, 4 or 3 fields for the others.
    arity(v, 1);
    value a = fld(v, 0);
    switch (t) {
      case 0:
        f.tag = T::Pctf_inher;
        f.inher = cty(a);
        break;
      case 1:
        tuple(a, 5);
        f.tag = T::Pctf_val;
        f.name = str(fld(a, 0));
        f.mut = mut(fld(a, 1));
        f.virt = virt(fld(a, 2));
        f.ty = typ(fld(a, 3));
        f.loc = location(fld(a, 4));
        break;
      // Virtual and concrete methods have the same four fields and differ only in the tag they are
      // given.
      case 2:
      case 3:
        tuple(a, 4);
        f.tag = t == 2 ? T::Pctf_virt : T::Pctf_meth;
        f.name = str(fld(a, 0));
        f.priv = priv(fld(a, 1));
        f.ty = typ(fld(a, 2));
        f.loc = location(fld(a, 3));
        break;
      default:
        tuple(a, 3);
        f.tag = T::Pctf_cstr;
        f.ty = typ(fld(a, 0));
        f.ty2 = typ(fld(a, 1));
        f.loc = location(fld(a, 2));
        break;
    }
    return make<class_type_field>(std::move(f));
  }

  Parsetree::class_expr* cl(value v) {
    return memo<Parsetree::class_expr>(v, K_cl, [&] {
      tuple(v, 2);
      return make<Parsetree::class_expr>(cl_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  class_structure class_str(value v) {
    tuple(v, 2);
    // The fields are converted before the self pattern although the pattern comes first in the
    // record; when both are malformed, the error is therefore about the fields.
    auto fields = list<class_field*>(fld(v, 1), [this](value x) { return cf(x); });
    return class_structure{pat(fld(v, 0)), std::move(fields)};
  }

  class_expr_desc* cl_desc(value v) {
    switch (variant(v, 0, 6, "class expression")) {
      case 0: arity(v, 2); return desc<Pcl_constr>(longident(fld(v, 0)), typs(fld(v, 1)));
      case 1: arity(v, 1); return desc<Pcl_structure>(class_str(fld(v, 0)));
      case 2: arity(v, 4); return desc<Pcl_fun>(str(fld(v, 0)), opt_exp(fld(v, 1)), pat(fld(v, 2)), cl(fld(v, 3)));
      case 3: arity(v, 2); return desc<Pcl_apply>(cl(fld(v, 0)), args(fld(v, 1)));
      case 4: arity(v, 3); return desc<Pcl_let>(rec_flag(fld(v, 0)), bindings(fld(v, 1)), cl(fld(v, 2)));
      default: arity(v, 2); return desc<Pcl_constraint>(cl(fld(v, 0)), cty(fld(v, 1)));
    }
  }

  class_field* cf(value v) {
    step();
    nest n(*this);
    using T = class_field::Tag;
    class_field f{};
    int t = variant(v, 0, 8, "class field");
    // Unlike in ctf, the number of arguments varies between the forms (2 for tag 0, 3 for tag 6, 1
    // for the rest), so every case checks its own.
    switch (t) {
      case 0:
        arity(v, 2);
        f.tag = T::Pcf_inher;
        f.inher = cl(fld(v, 0));
        f.as_name = option<interned>(fld(v, 1), [](value x) { return str(x); });
        break;
      case 6:
        arity(v, 3);
        f.tag = T::Pcf_let;
        f.rec = rec_flag(fld(v, 0));
        f.bindings = bindings(fld(v, 1));
        f.loc = location(fld(v, 2));
        break;
      case 7:
        arity(v, 1);
        f.tag = T::Pcf_init;
        f.exp = exp(fld(v, 0));
        break;
      case 5: {
        arity(v, 1);
        value a = fld(v, 0);
        tuple(a, 3);
        f.tag = T::Pcf_cstr;
        f.ty = typ(fld(a, 0));
        f.ty2 = typ(fld(a, 1));
        f.loc = location(fld(a, 2));
        break;
      }
      default: {  // 1 to 4: one tuple of name, flag, type or expression, location
        arity(v, 1);
        value a = fld(v, 0);
        tuple(a, 4);
        f.name = str(fld(a, 0));
        // Tags 1 and 2 are instance variables with a mutable flag, 3 and 4 methods with a private
        // flag; the odd ones are virtual and hold a type, the even ones an expression. Tag 3 thus
        // reads priv and typ and becomes Pcf_virt.
        if (t == 1 || t == 2) f.mut = mut(fld(a, 1));
        else f.priv = priv(fld(a, 1));
        if (t == 1 || t == 3) f.ty = typ(fld(a, 2));
        else f.exp = exp(fld(a, 2));
        f.loc = location(fld(a, 3));
        f.tag = t == 1 ? T::Pcf_valvirt : t == 2 ? T::Pcf_val : t == 3 ? T::Pcf_virt : T::Pcf_meth;
        break;
      }
    }
    return make<class_field>(std::move(f));
  }

  // ---- Module types and signatures ----------------------------------------

  Parsetree::module_type* mty(value v) {
    return memo<Parsetree::module_type>(v, K_mty, [&] {
      tuple(v, 2);
      return make<Parsetree::module_type>(mty_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  module_type_desc* mty_desc(value v) {
    switch (variant(v, 0, 4, "module type")) {
      case 0: arity(v, 1); return desc<Pmty_ident>(longident(fld(v, 0)));
      // Contrary to the other cases, the argument is a list of items and not a node; every item
      // takes its own step and level in sig_item.
      case 1: arity(v, 1); return desc<Pmty_signature>(read_signature(fld(v, 0)));
      case 2: arity(v, 3); return desc<Pmty_functor>(str(fld(v, 0)), mty(fld(v, 1)), mty(fld(v, 2)));
      default: {
        arity(v, 2);
        auto cs = list<with_item>(fld(v, 1), [this](value x) {
          tuple(x, 2);
          Lid lid = longident(fld(x, 0));
          value c = fld(x, 1);
          // Only the member that belongs to the tag is filled in, decl for a type and lid for a
          // module; the other keeps its initial value, so readers must test the tag first.
          with_constraint w{};
          if (variant(c, 0, 2, "with constraint") == 0) {
            arity(c, 1);
            w.tag = with_constraint::Tag::Pwith_type;
            w.decl = type_decl(fld(c, 0));
          } else {
            arity(c, 1);
            w.tag = with_constraint::Tag::Pwith_module;
            w.lid = longident(fld(c, 0));
          }
          return with_item{lid, w};
        });
        return desc<Pmty_with>(mty(fld(v, 0)), std::move(cs));
      }
    }
  }

  // Used for classes in signatures and for class types in both signatures and structures, all of
  // which have a class type as body.
  Parsetree::list<class_description*> class_descs(value v) {
    return list<class_description*>(v, [this](value x) {
      return infos<Parsetree::class_type>(x, [this](value y) { return cty(y); });
    });
  }

  signature_item* sig_item(value v) {
    // Items are not memoised: one shared by two lists is converted twice and charged twice. A
    // cycle through an item is still caught, at the latest when the budget or the depth runs out.
    step();
    nest n(*this);
    tuple(v, 2);
    return make<signature_item>(sig_desc(fld(v, 0)), location(fld(v, 1)));
  }

  signature_item_desc* sig_desc(value v) {
    switch (variant(v, 0, 10, "signature item")) {
      case 0: arity(v, 2); return desc<Psig_value>(str(fld(v, 0)), val_desc(fld(v, 1)));
      case 1: arity(v, 1); return desc<Psig_type>(type_bindings(fld(v, 0)));
      case 2: arity(v, 2); return desc<Psig_exception>(str(fld(v, 0)), typs(fld(v, 1)));
      case 3: arity(v, 2); return desc<Psig_module>(str(fld(v, 0)), mty(fld(v, 1)));
      case 4:
        arity(v, 1);
        return desc<Psig_recmodule>(list<module_decl>(fld(v, 0), [this](value x) {
          tuple(x, 2);
          return module_decl{str(fld(x, 0)), mty(fld(x, 1))};
        }));
      case 5: {
        arity(v, 2);
        value d = fld(v, 1);
        modtype_declaration md{};
        // A signature may leave a module type abstract, which is the constant form and leaves mty
        // unset. In a structure (Pstr_modtype) the module type is a plain field and has to be
        // there.
        if (variant(d, 1, 1, "module type declaration") < 0) {
          md.tag = modtype_declaration::Tag::Pmodtype_abstract;
        } else {
          arity(d, 1);
          md.tag = modtype_declaration::Tag::Pmodtype_manifest;
          md.mty = mty(fld(d, 0));
        }
        return desc<Psig_modtype>(str(fld(v, 0)), md);
      }
      case 6: arity(v, 1); return desc<Psig_open>(longident(fld(v, 0)));
      case 7: arity(v, 1); return desc<Psig_include>(mty(fld(v, 0)));
      case 8: arity(v, 1); return desc<Psig_class>(class_descs(fld(v, 0)));
      default: arity(v, 1); return desc<Psig_class_type>(class_descs(fld(v, 0)));
    }
  }

  // ---- Module expressions and structures ----------------------------------

  Parsetree::module_expr* mod(value v) {
    return memo<Parsetree::module_expr>(v, K_mod, [&] {
      tuple(v, 2);
      return make<Parsetree::module_expr>(mod_desc(fld(v, 0)), location(fld(v, 1)));
    });
  }

  module_expr_desc* mod_desc(value v) {
    switch (variant(v, 0, 5, "module expression")) {
      case 0: arity(v, 1); return desc<Pmod_ident>(longident(fld(v, 0)));
      case 1: arity(v, 1); return desc<Pmod_structure>(read_structure(fld(v, 0)));
      case 2: arity(v, 3); return desc<Pmod_functor>(str(fld(v, 0)), mty(fld(v, 1)), mod(fld(v, 2)));
      case 3: arity(v, 2); return desc<Pmod_apply>(mod(fld(v, 0)), mod(fld(v, 1)));
      default: arity(v, 2); return desc<Pmod_constraint>(mod(fld(v, 0)), mty(fld(v, 1)));
    }
  }

  structure_item* str_item(value v) {
    step();
    nest n(*this);
    tuple(v, 2);
    return make<structure_item>(str_desc(fld(v, 0)), location(fld(v, 1)));
  }

  structure_item_desc* str_desc(value v) {
    // Fourteen constructors and no constant, so an integer is refused; default is tag 13.
    switch (variant(v, 0, 14, "structure item")) {
      case 0: arity(v, 1); return desc<Pstr_eval>(exp(fld(v, 0)));
      case 1: arity(v, 2); return desc<Pstr_value>(rec_flag(fld(v, 0)), bindings(fld(v, 1)));
      case 2: arity(v, 2); return desc<Pstr_primitive>(str(fld(v, 0)), val_desc(fld(v, 1)));
      case 3: arity(v, 3); return desc<Pstr_genprimitive>(str(fld(v, 0)), typ(fld(v, 1)), exp(fld(v, 2)));
      case 4: arity(v, 1); return desc<Pstr_type>(type_bindings(fld(v, 0)));
      case 5: arity(v, 2); return desc<Pstr_exception>(str(fld(v, 0)), typs(fld(v, 1)));
      case 6: arity(v, 2); return desc<Pstr_exn_rebind>(str(fld(v, 0)), longident(fld(v, 1)));
      case 7: arity(v, 2); return desc<Pstr_module>(str(fld(v, 0)), mod(fld(v, 1)));
      case 8:
        arity(v, 1);
        return desc<Pstr_recmodule>(list<rec_module_binding>(fld(v, 0), [this](value x) {
          // Three fields, because a recursive module in a structure must give its module type as
          // well as its body; the signature form has only the name and the type.
          tuple(x, 3);
          return rec_module_binding{str(fld(x, 0)), mty(fld(x, 1)), mod(fld(x, 2))};
        }));
      case 9: arity(v, 2); return desc<Pstr_modtype>(str(fld(v, 0)), mty(fld(v, 1)));
      case 10: arity(v, 1); return desc<Pstr_open>(longident(fld(v, 0)));
      case 11:
        arity(v, 1);
        return desc<Pstr_class>(list<class_declaration*>(fld(v, 0), [this](value x) {
          return infos<Parsetree::class_expr>(x, [this](value y) { return cl(y); });
        }));
      case 12: arity(v, 1); return desc<Pstr_class_type>(class_descs(fld(v, 0)));
      default: arity(v, 1); return desc<Pstr_include>(mod(fld(v, 0)));
    }
  }
};

// Reads two marshalled values in a fixed order, the name and then the tree, and hands the tree to
// conv. The heap is local and dies on return, so neither the name nor the converted tree may refer
// to its storage.
template <class Tree>
std::pair<std::string, Tree> input(std::FILE* ic, Tree (*conv)(Marshal::value, Marshal::heap&)) {
  Marshal::heap h;
  // Requested before the first value is read, so that it is in force for the tree; memo asks the
  // heap about these marks to decide which nodes need a table entry.
  h.track_sharing();
  std::string name;
  Marshal::value tree;
  try {
    // Copied into a string of its own, which outlives the heap.
    name = std::string(Marshal::as_string(Marshal::from_channel(h, ic)));
    tree = Marshal::from_channel(h, ic);
  } catch (const Marshal::Error& e) {
    // Failures to read the stream keep the message of Marshal as it is. The call of conv lies
    // outside this try, since it turns its own errors into Failure and adds the prefix about the
    // syntax tree.
    throw Failure(e.msg);
  }
  return {std::move(name), conv(tree, h)};
}

}  // namespace

// Each call builds a new reader, with its own budget and an empty table. The conversion gives
// parts of the value back to h as it goes, so the caller must regard v as used up afterwards, also
// when the call throws.
structure structure_of_value(Marshal::value v, Marshal::heap& h) {
  try {
    return reader(h).read_structure(v);
  } catch (const Marshal::Error& e) {
    throw Failure(std::string("Ast_reader: ill-formed syntax tree (") + e.msg + ")");
  }
}

signature signature_of_value(Marshal::value v, Marshal::heap& h) {
  try {
    return reader(h).read_signature(v);
  } catch (const Marshal::Error& e) {
    throw Failure(std::string("Ast_reader: ill-formed syntax tree (") + e.msg + ")");
  }
}

// The stream is neither opened nor closed here: it stays with the caller, positioned after the two
// values when the call succeeds.
std::pair<std::string, structure> input_implementation(std::FILE* ic) { return input(ic, &structure_of_value); }
std::pair<std::string, signature> input_interface(std::FILE* ic) { return input(ic, &signature_of_value); }

}  // namespace Ast_reader
