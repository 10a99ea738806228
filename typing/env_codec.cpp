/*
 * Converts a typed module signature into a graph of tagged heap blocks and back, with small codecs
 * for a name and digest list and a flag list. Writer recurses through the type structures and
 * keeps memos by address, so a shared or cyclic node becomes one block. Reader mirrors it,
 * checking tags and sizes and rebuilding the same sharing from block addresses. The tag numbers
 * and field order form the format, so a change on one side needs its twin on the other. Decoding a
 * unit ends with a cycle check over the finished graph, before the signature is handed out.
 */
#include "typing/env_codec.h"

#include "typing/btype.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Env_codec {

using namespace Types;
using Marshal::value;

namespace {

// ---------------------------------------------------------------------------
// Writer.

// The writer's memo of the value made for each object it has met (type
// nodes, identifiers, shared cells): an open-addressing table keyed by
// address, as one large interface meets hundreds of thousands of them.
class address_map {
 public:
  // The slot count must stay a power of two, because find, hash and place reduce an index with the
  // mask size - 1. Here the mask is 1023, and grow keeps the rule by doubling.
  address_map() : slots_(1024) {}

  // The value recorded for KEY, or nullptr.
  const value* find(const void* key) const {
    // The probe has no length limit of its own; it ends because insert leaves at least half the
    // slots free. A null key marks a free slot, so null cannot serve as a key. The result points
    // into slots_ and a later insert may move the table, so callers copy the value at once.
    for (std::size_t i = hash(key);; i = (i + 1) & (slots_.size() - 1)) {
      const slot& s = slots_[i];
      if (s.key == key) return &s.v;
      if (!s.key) return nullptr;
    }
  }

  // Does not look for an existing entry: the caller must first have got nullptr from find for this
  // key, or the key would take a second slot.
  void insert(const void* key, value v) {
    // Room is made before placing. With 1024 slots the 512th key still fits, as 2 * 512 is not
    // above 1024, and the 513th doubles the table to 2048.
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(key, v);
    ++count_;
  }

 private:
  struct slot {
    const void* key = nullptr;
    value v;
  };

  // The shift drops low bits that hardly differ between aligned objects. The multiplier is odd, so
  // under a power-of-two mask neighbouring values of a >> 3 land in different slots.
  std::size_t hash(const void* key) const {
    auto a = reinterpret_cast<std::uintptr_t>(key);
    return (std::size_t)((a >> 3) * 2654435761u) & (slots_.size() - 1);
  }

  void place(const void* key, value v) {
    std::size_t i = hash(key);
    while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
    slots_[i].key = key;
    slots_[i].v = v;
  }

  // The mask changes with the size, so entries cannot be copied slot by slot and are placed
  // afresh. After the swap, old holds the former entries and slots_ the larger empty table. place
  // leaves count_ alone, so the count stays right.
  void grow() {
    std::vector<slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const slot& s : old)
      if (s.key) place(s.key, s.v);
  }

  std::vector<slot> slots_;
  std::size_t count_ = 0;
};

// Constant constructors are written as integers and those with arguments as blocks, each group
// numbered from 0 on its own. One Writer has to serve a whole unit, since the memos that preserve
// sharing live in it.
class Writer {
 public:
  explicit Writer(Marshal::heap& h) : h_(h) {}

  value str(const std::string& s) { return h_.string(s); }
  value integer(int n) { return Marshal::of_int(n); }
  value block(int tag, std::initializer_list<value> f) { return h_.block(tag, f); }
  value some(value v) { return block(0, {v}); }

  // Built from the back, as each cell needs its tail ready: for {a, b} the cell of b over 0 comes
  // first, then the cell of a over that. F thus runs on the last element first, while the list
  // keeps the order of L.
  template <class T, class F>
  value list(const std::vector<T>& l, F&& f) {
    value r = Marshal::of_int(0);
    for (auto it = l.rbegin(); it != l.rend(); ++it) r = block(0, {f(*it), r});
    return r;
  }
  value types(const type_list& l) {
    return list(l, [&](type_expr* t) { return type(t); });
  }

  // Registering after the block is built is enough here, because an identifier holds just two
  // integers and a string and cannot lead back to itself. One block per object lets the reader
  // restore identity and not merely equal names.
  value ident(Ident::t* id) {
    if (const value* known = idents_.find(id)) return *known;
    value v = block(0, {integer(id->stamp), str(id->name), integer(id->flags)});
    idents_.insert(id, v);
    return v;
  }

  // Paths have no memo, so a path used twice is written twice; the identifiers at its roots are
  // still shared through ident.
  value path(const Path::t* p) {
    switch (p->kind) {
      case Path::Kind::Pident: return block(0, {ident(p->ident)});
      case Path::Kind::Pdot: return block(1, {path(p->prefix), str(p->name), integer(p->pos)});
      case Path::Kind::Papply: return block(2, {path(p->prefix), path(p->arg)});
    }
    return integer(0);
  }

  // A null name becomes integer 0. Otherwise there are two nested blocks: the outer is the option,
  // the inner the pair of path and arguments.
  value type_name_opt(const type_name* n) {
    if (!n) return integer(0);
    return some(block(0, {path(n->path), types(n->args)}));
  }

  value type(type_expr* t) {
    if (const value* known = nodes_.find(t)) return *known;
    // The block is allocated and registered before desc runs, as a recursive type reaches T again
    // from inside its own description. That inner call then returns v instead of recursing without
    // end.
    value v = h_.block(0, 3);
    nodes_.insert(t, v);
    Marshal::set_field(v, 0, desc(t->desc));
    Marshal::set_field(v, 1, integer(t->level));
    Marshal::set_field(v, 2, integer(t->id));
    return v;
  }

  // A link is written as a block around its cell, not as the value the link leads to, so arrows
  // that share a cell still share it after reading.
  value commutable_(const commutable* c) {
    switch (c->tag) {
      case commutable_tag::Cok: return integer(0);
      case commutable_tag::Cunknown: return integer(1);
      case commutable_tag::Clink: return block(0, {cell(c->cell)});
    }
    return integer(0);
  }
  value cell(commutable_cell* c) {
    return shared_cell(c, [&] { return commutable_(c->contents); });
  }

  // An unresolved kind keeps its cell: an empty cell holds integer 0, a resolved one an option
  // block around the next kind. Fields tied to the same cell therefore stay tied.
  value kind(const field_kind* k) {
    switch (k->tag) {
      case field_kind_tag::Fvar:
        return block(0, {shared_cell(k->cell, [&] {
                       return k->cell->contents ? some(kind(k->cell->contents)) : integer(0);
                     })});
      case field_kind_tag::Fpresent: return integer(0);
      case field_kind_tag::Fabsent: return integer(1);
    }
    return integer(0);
  }

  // Recurses once per entry along rest. The cell of an Mlink goes through shared_cell, so a memo
  // that links back to a cell being written ends there.
  value memo(const abbrev_memo* m) {
    switch (m->tag) {
      case memo_tag::Mnil: return integer(0);
      case memo_tag::Mcons:
        return block(0, {path(m->path), type(m->abbrev), type(m->expansion), memo(m->rest)});
      case memo_tag::Mlink:
        return block(1, {shared_cell(m->link, [&] { return memo(m->link->contents); })});
    }
    return integer(0);
  }

  // The cell of Reither is shared like the others; its contents are optional, with integer 0 for a
  // cell that has not been filled.
  value field(const row_field* f) {
    switch (f->tag) {
      case row_field_tag::Rpresent: return block(0, {f->arg ? some(type(f->arg)) : integer(0)});
      case row_field_tag::Reither:
        return block(1, {Marshal::of_bool(f->constant), types(f->args),
                         Marshal::of_bool(f->matching), shared_cell(f->cell, [&] {
                           return f->cell->contents ? some(field(f->cell->contents))
                                                    : integer(0);
                         })});
      case row_field_tag::Rabsent: return integer(0);
    }
    return integer(0);
  }

  // The third slot is a fixed 0 that comes from no member of the row. The reader demands both the
  // slot and its value, so it has to stay for the block to keep six fields.
  value row(const row_desc* r) {
    value fields = list(r->row_fields, [&](const std::pair<label, const row_field*>& p) {
      return block(0, {str(p.first), field(p.second)});
    });
    return block(0, {fields, type(r->row_more), integer(0), Marshal::of_bool(r->row_closed),
                     Marshal::of_bool(r->row_fixed), type_name_opt(r->row_name)});
  }

  // Integers and block tags are counted separately, so Tvar is integer 0 while Tarrow is a block
  // with tag 0. Reader::desc relies on these same numbers; a new constructor needs its case in
  // both.
  value desc(const type_desc* d) {
    switch (d->tag) {
      case desc_tag::Tvar: return integer(0);
      case desc_tag::Tnil: return integer(1);
      case desc_tag::Tunivar: return integer(2);
      case desc_tag::Tarrow:
        return block(0, {str(d->name), type(d->t1), type(d->t2), commutable_(d->commu)});
      case desc_tag::Ttuple: return block(1, {types(d->args)});
      case desc_tag::Tconstr:
        return block(2, {path(d->path), types(d->args),
                         shared_cell(d->memo, [&] { return memo(d->memo->contents); })});
      case desc_tag::Tobject:
        return block(3, {type(d->t1), shared_cell(d->oname, [&] {
                           return type_name_opt(d->oname->contents);
                         })});
      case desc_tag::Tfield:
        return block(4, {str(d->name), kind(d->kind), type(d->t1), type(d->t2)});
      case desc_tag::Tlink: return block(5, {type(d->t1)});
      case desc_tag::Tsubst: return block(6, {type(d->t1)});
      case desc_tag::Tvariant: return block(7, {row(d->row)});
      case desc_tag::Tpoly: return block(8, {type(d->t1), types(d->args)});
      case desc_tag::Tkonst: {
        value k = list(*d->konst, [&](const konst_elem& e) {
          return block(0, {type(e.ktype), e.kdepend ? some(type(e.kdepend)) : integer(0)});
        });
        return block(9, {k, type(d->t1)});
      }
      case desc_tag::Toverload:
        // The nesting is deliberate in the layout: the tag 10 block has a single argument, which
        // is itself a two-field block. The reader unwraps it in the same two steps.
        return block(10, {block(0, {type(d->over->over_aunif), types(d->over->over_cases)})});
      case desc_tag::Tpath: return block(11, {path(d->path)});
    }
    return integer(0);
  }

  // A balanced tree of the library's map (Node of l, key, data, r, height)
  // or set (Node of l, elt, r, height) over sorted entries.
  template <class It, class F>
  std::pair<value, int> tree(It b, It e, bool is_map, F&& entry) {
    if (b == e) return {integer(0), 0};
    // The middle entry becomes the root. With four entries that is index 2, leaving two on the
    // left and one on the right with heights 2 and 1, so the root stores 3. Halving keeps sibling
    // heights within one of each other, and the entries must arrive sorted because their order is
    // kept as it is.
    It m = b + (e - b) / 2;
    auto [l, hl] = tree(b, m, is_map, entry);
    auto [r, hr] = tree(m + 1, e, is_map, entry);
    int h = (hl >= hr ? hl : hr) + 1;
    // A map node has five fields and a set node four. For a set the second half of the pair is
    // dropped, so callers supply a dummy integer there.
    auto [k, d] = entry(*m);
    if (is_map) return {block(0, {l, k, d, r, integer(h)}), h};
    return {block(0, {l, k, r, integer(h)}), h};
  }

  value value_kind_(const value_kind* k) {
    switch (k->tag) {
      case value_kind_tag::Val_reg: return integer(0);
      case value_kind_tag::Val_unbound: return integer(1);
      case value_kind_tag::Val_prim: {
        const Primitive::description& p = *k->prim;
        return block(0, {block(0, {str(p.prim_name), integer(p.prim_arity),
                                   Marshal::of_bool(p.prim_alloc), str(p.prim_native_name),
                                   Marshal::of_bool(p.prim_native_float)})});
      }
      case value_kind_tag::Val_ivar: return block(1, {integer((int)k->mut), str(k->name)});
      case value_kind_tag::Val_self: {
        // The entries are copied to a vector because tree finds the middle by iterator arithmetic,
        // which needs random access.
        std::vector<std::pair<std::string, std::pair<Ident::t*, type_expr*>>> ms(
            k->meths->begin(), k->meths->end());
        value meths = tree(ms.begin(), ms.end(), true, [&](const auto& e) {
                        return std::pair<value, value>(
                            str(e.first), block(0, {ident(e.second.first), type(e.second.second)}));
                      }).first;
        std::vector<std::pair<std::string, std::tuple<Ident::t*, Asttypes::mutable_flag,
                                                      Asttypes::virtual_flag, type_expr*>>>
            vs(k->vars->begin(), k->vars->end());
        value vars = tree(vs.begin(), vs.end(), true, [&](const auto& e) {
                       const auto& [id, m, v, t] = e.second;
                       return std::pair<value, value>(
                           str(e.first),
                           block(0, {ident(id), integer((int)m), integer((int)v), type(t)}));
                     }).first;
        // Each table sits inside a one-field block of its own, which the reader opens before it
        // walks the tree.
        return block(2, {block(0, {meths}), block(0, {vars}), str(k->name), type(k->self_type)});
      }
      case value_kind_tag::Val_anc: {
        value l = list(k->anc, [&](const std::pair<std::string, Ident::t*>& p) {
          return block(0, {str(p.first), ident(p.second)});
        });
        return block(3, {l, str(k->name)});
      }
    }
    return integer(0);
  }

  value value_desc(const value_description* d) {
    return block(0, {type(d->val_type), value_kind_(d->val_kind)});
  }

  // Flags such as mut, priv and repres are written as their enumerator numbers, so the order of
  // those enums is part of the format. The manifest is an option: integer 0 when the pointer is
  // null.
  value type_decl(const type_declaration* d) {
    value kind;
    const type_kind_desc& k = d->type_kind;
    switch (k.tag) {
      case type_kind_tag::Type_abstract: kind = integer(0); break;
      case type_kind_tag::Type_variant:
        kind = block(0, {list(k.constructors,
                              [&](const constructor_decl& c) {
                                return block(0, {str(c.first), types(c.second)});
                              }),
                         integer((int)k.priv)});
        break;
      case type_kind_tag::Type_record:
        kind = block(1, {list(k.labels,
                              [&](const label_decl& l) {
                                return block(0, {str(l.name), integer((int)l.mut), type(l.type)});
                              }),
                         integer((int)k.repres), integer((int)k.priv)});
        break;
    }
    value var = list(d->type_variance, [&](const variance& v) {
      return block(0, {Marshal::of_bool(v.co), Marshal::of_bool(v.contra), Marshal::of_bool(v.inj)});
    });
    return block(0, {types(d->type_params), integer(d->type_arity), kind,
                     d->type_manifest ? some(type(d->type_manifest)) : integer(0), var});
  }

  // Variables go out as a map tree with their flags and type as data, and concrete names as a set
  // tree whose nodes carry the string alone.
  value class_sig(const class_signature* s) {
    std::vector<std::pair<std::string, std::tuple<Asttypes::mutable_flag, Asttypes::virtual_flag,
                                                  type_expr*>>>
        vs(s->cty_vars.begin(), s->cty_vars.end());
    value vars = tree(vs.begin(), vs.end(), true, [&](const auto& e) {
                   const auto& [m, v, t] = e.second;
                   return std::pair<value, value>(
                       str(e.first), block(0, {integer((int)m), integer((int)v), type(t)}));
                 }).first;
    std::vector<std::string> cs(s->cty_concr.begin(), s->cty_concr.end());
    value concr = tree(cs.begin(), cs.end(), false, [&](const std::string& e) {
                    return std::pair<value, value>(str(e), integer(0));
                  }).first;
    value inher = list(s->cty_inher, [&](const std::pair<const Path::t*, type_list>& p) {
      return block(0, {path(p.first), types(p.second)});
    });
    return block(0, {type(s->cty_self), vars, concr, inher});
  }

  value class_type_(const class_type* c) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        return block(0, {path(c->path), types(c->args), class_type_(c->body)});
      case class_type_tag::Tcty_signature: return block(1, {class_sig(c->sign)});
      case class_type_tag::Tcty_fun:
        return block(2, {str(c->lbl), type(c->arg), class_type_(c->body)});
    }
    return integer(0);
  }

  value bool_pairs(const std::vector<std::pair<bool, bool>>& l) {
    return list(l, [&](const std::pair<bool, bool>& p) {
      return block(0, {Marshal::of_bool(p.first), Marshal::of_bool(p.second)});
    });
  }

  value class_decl(const class_declaration* d) {
    return block(0, {types(d->cty_params), class_type_(d->cty_type), path(d->cty_path),
                     d->cty_new ? some(type(d->cty_new)) : integer(0),
                     bool_pairs(d->cty_variance)});
  }

  value cltype_decl(const cltype_declaration* d) {
    return block(0, {types(d->clty_params), class_type_(d->clty_type), path(d->clty_path),
                     bool_pairs(d->clty_variance)});
  }

  value modtype(const module_type* m) {
    switch (m->tag) {
      case module_type_tag::Tmty_ident: return block(0, {path(m->path)});
      case module_type_tag::Tmty_signature: return block(1, {signature_(m->sig)});
      case module_type_tag::Tmty_functor:
        return block(2, {ident(m->param), modtype(m->arg), modtype(m->res)});
    }
    return integer(0);
  }

  // The value rs is placed in types, modules, classes and class types only. Values, exceptions and
  // module types have two-field blocks with no slot for it, and the reader checks for exactly
  // these sizes.
  value item(const signature_item& it) {
    value rs = integer((int)it.rs);
    switch (it.tag) {
      case signature_item_tag::Tsig_value: return block(0, {ident(it.id), value_desc(it.val)});
      case signature_item_tag::Tsig_type: return block(1, {ident(it.id), type_decl(it.type), rs});
      case signature_item_tag::Tsig_exception: return block(2, {ident(it.id), types(*it.exn)});
      case signature_item_tag::Tsig_module: return block(3, {ident(it.id), modtype(it.mty), rs});
      case signature_item_tag::Tsig_modtype: {
        value d = it.mtd->tag == modtype_declaration_tag::Tmodtype_abstract
                      ? integer(0)
                      : block(0, {modtype(it.mtd->mty)});
        return block(4, {ident(it.id), d});
      }
      case signature_item_tag::Tsig_class: return block(5, {ident(it.id), class_decl(it.cls), rs});
      case signature_item_tag::Tsig_cltype:
        return block(6, {ident(it.id), cltype_decl(it.clty), rs});
    }
    return integer(0);
  }

  value signature_(const signature& sg) {
    return list(sg, [&](const signature_item& it) { return item(it); });
  }

 private:
  // A ref cell: one block per cell object, filled after it is registered.
  template <class C, class F>
  value shared_cell(C* c, F&& contents) {
    if (const value* known = cells_.find(c)) return *known;
    value v = h_.block(0, 1);
    // Has to precede contents(), which may lead back to the same cell; the inner call then finds v
    // and stops. The block's field is filled only when contents() returns.
    cells_.insert(c, v);
    Marshal::set_field(v, 0, contents());
    return v;
  }

  // Held by reference, so the heap must outlive the Writer.
  Marshal::heap& h_;
  address_map nodes_;
  address_map idents_;
  // One table serves the different cell types, since separate live cell objects have different
  // addresses.
  address_map cells_;
};

// ---------------------------------------------------------------------------
// Reader.

[[noreturn]] void bad(const char* what) {
  // Control does not come back from here, which is why functions like path and desc can end with
  // this call and no return value.
  throw Marshal::Error(std::string("ill-formed compiled interface: ") + what);
}

// Limits recursion, so deeply nested input ends in an error instead of exhausting the stack. It
// applies to nesting and not to total size; lists and trees are walked in loops and have their own
// limit.
constexpr int max_depth = 4000;

// Each decoding method states the tag and field count it expects through as_block before it reads
// fields. The sharing maps live in the object, so one Reader must decode the whole of a unit.
class Reader {
 public:
  // Counts the guarded calls now open: up on entry, down when the scope ends, also when an
  // exception passes. It must be a named local, as an unnamed temporary would be gone before the
  // recursion starts.
  struct Depth {
    explicit Depth(Reader& r) : r_(r) {
      if (++r_.depth_ > max_depth) bad("nesting too deep");
    }
    ~Depth() { --r_.depth_; }
    Reader& r_;
  };

  // The block's address serves as its identity: two references to one block give one key, and thus
  // one decoded object.
  static const Marshal::node* key(value v) { return v.ptr(); }

  int integer(value v) { return Marshal::as_int(v); }
  bool boolean(value v) { return Marshal::as_bool(v); }
  std::string str(value v) { return std::string(Marshal::as_string(v)); }
  value fld(value v, int i) { return Marshal::field(v, i); }

  // Accepts 0 to COUNT - 1; with a count of 2, both 2 and -1 are rejected. Casts to enum types
  // further down depend on this check.
  int enumeration(value v, int count) {
    int n = integer(v);
    if (n < 0 || n >= count) bad("constructor out of range");
    return n;
  }

  template <class F>
  void each(value l, F&& f) {
    // Lists are walked iteratively; a list that loops back is cut by the
    // bound on the number of cells.
    std::size_t n = 0;
    // The counter starts afresh for each list, so the limit applies per list and not to the whole
    // input. Each element is handled before the tail is read, which keeps the elements in order.
    while (!l.is_int()) {
      Marshal::as_block(l, 0, 2);
      if (++n > limit_) bad("list too long");
      f(fld(l, 0));
      l = fld(l, 1);
    }
    if (integer(l) != 0) bad("list end");
  }

  // Absent is integer 0 and yields nullptr, so F has to return a pointer type. Other integers are
  // refused rather than taken as absent.
  template <class F>
  auto option(value v, F&& f) -> decltype(f(v)) {
    if (v.is_int()) {
      if (integer(v) != 0) bad("option");
      return nullptr;
    }
    Marshal::as_block(v, 0, 1);
    return f(fld(v, 0));
  }

  type_list types(value l) {
    type_list r;
    each(l, [&](value x) { r.push_back(type(x)); });
    return r;
  }

  // A block seen before gives back the same object, so uses that shared an identifier when written
  // compare as one again. The stored stamp is kept instead of drawing a new one.
  Ident::t* ident(value v) {
    Marshal::as_block(v, 0, 3);
    auto it = idents_.find(key(v));
    if (it != idents_.end()) return it->second;
    int stamp = integer(fld(v, 0));
    std::string name = str(fld(v, 1));
    int flags = integer(fld(v, 2));
    if (flags < 0 || flags > 3) bad("identifier flags");
    Ident::t* id = Ident::create_with_stamp(name, stamp);
    id->flags = flags;
    idents_.emplace(key(v), id);
    return id;
  }

  const Path::t* path(value v) {
    Depth d(*this);
    switch (Marshal::block_tag(v)) {
      case 0: Marshal::as_block(v, 0, 1); return Path::Pident(ident(fld(v, 0)));
      case 1:
        Marshal::as_block(v, 1, 3);
        return Path::Pdot(path(fld(v, 0)), str(fld(v, 1)), integer(fld(v, 2)));
      case 2: Marshal::as_block(v, 2, 2); return Path::Papply(path(fld(v, 0)), path(fld(v, 1)));
    }
    bad("path");
  }

  const type_name* type_name_opt(value v) {
    return option(v, [&](value p) -> const type_name* {
      Marshal::as_block(p, 0, 2);
      // Held in a local so the path is decoded before the arguments; C++ leaves the order of
      // function arguments open.
      const Path::t* pa = path(fld(p, 0));
      return make_type_name(pa, types(fld(p, 1)));
    });
  }

  // The shape is checked before the lookup. A known node returns before the depth guard, so
  // sharing and back references cost no nesting level.
  type_expr* type(value v) {
    Marshal::as_block(v, 0, 3);
    auto it = nodes_.find(key(v));
    if (it != nodes_.end()) return it->second;
    Depth d(*this);
    // Registered before its description is read, so cycles come back to it.
    type_expr* t = Arena::make<type_expr>(type_expr{Tvar(), integer(fld(v, 1)), integer(fld(v, 2))});
    nodes_.emplace(key(v), t);
    // Keeps every node for check_acyclic. A node still being read shows the placeholder Tvar as
    // its description, so code that runs during decoding must not draw conclusions from desc.
    all_nodes_.push_back(t);
    t->desc = desc(fld(v, 0));
    return t;
  }

  // Sharing belongs to the cell: a second reference builds a new Clink around the cell already
  // made. A cell that leads back to itself is accepted here and left to check_acyclic.
  const commutable* commutable_(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Cok() : Cunknown();
    Marshal::as_block(v, 0, 1);
    value c = fld(v, 0);
    Marshal::as_block(c, 0, 1);
    auto it = ccells_.find(key(c));
    if (it != ccells_.end()) return Clink(it->second);
    commutable_cell* cell = new_commutable_cell(Cunknown());
    ccells_.emplace(key(c), cell);
    Depth d(*this);
    cell->contents = commutable_(fld(c, 0));
    return Clink(cell);
  }

  // The cell is registered before its contents are read, so a cyclic reference finds it. Integer 0
  // inside the cell leaves contents null, which means the kind is not yet resolved.
  const field_kind* kind(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Fpresent() : Fabsent();
    Marshal::as_block(v, 0, 1);
    value c = fld(v, 0);
    Marshal::as_block(c, 0, 1);
    auto it = kcells_.find(key(c));
    if (it != kcells_.end()) return Fvar(it->second);
    field_kind_cell* cell = new_field_kind_cell();
    kcells_.emplace(key(c), cell);
    Depth d(*this);
    cell->contents = option(fld(c, 0), [&](value k) { return kind(k); });
    return Fvar(cell);
  }

  // Needs no depth guard of its own, as the recursion passes through memo, which has one.
  memo_cell* memo_ref(value c) {
    Marshal::as_block(c, 0, 1);
    auto it = mcells_.find(key(c));
    if (it != mcells_.end()) return it->second;
    memo_cell* cell = new_memo_cell();
    mcells_.emplace(key(c), cell);
    cell->contents = memo(fld(c, 0));
    return cell;
  }

  const abbrev_memo* memo(value v) {
    Depth d(*this);
    if (v.is_int()) {
      enumeration(v, 1);
      return Mnil();
    }
    if (Marshal::block_tag(v) == 0) {
      Marshal::as_block(v, 0, 4);
      const Path::t* p = path(fld(v, 0));
      type_expr* a = type(fld(v, 1));
      type_expr* e = type(fld(v, 2));
      // The rest is read by recursion, so each entry of the chain takes one nesting level and a
      // long memo counts against max_depth, unlike a list read by each.
      return Mcons(p, a, e, memo(fld(v, 3)));
    }
    Marshal::as_block(v, 1, 1);
    return Mlink(memo_ref(fld(v, 0)));
  }

  // Integer 0 is the sole constant here, so enumeration with a count of 1 refuses all others.
  const row_field* field(value v) {
    Depth d(*this);
    if (v.is_int()) {
      enumeration(v, 1);
      return Rabsent();
    }
    if (Marshal::block_tag(v) == 0) {
      Marshal::as_block(v, 0, 1);
      return Rpresent(option(fld(v, 0), [&](value t) { return type(t); }));
    }
    Marshal::as_block(v, 1, 4);
    bool c = boolean(fld(v, 0));
    type_list ts = types(fld(v, 1));
    bool m = boolean(fld(v, 2));
    value cv = fld(v, 3);
    Marshal::as_block(cv, 0, 1);
    row_field_cell* cell;
    auto it = rcells_.find(key(cv));
    if (it != rcells_.end()) {
      cell = it->second;
    } else {
      cell = new_row_field_cell();
      // Registered before its contents are read, so a field that refers back to this cell gets the
      // same object and does not recurse again.
      rcells_.emplace(key(cv), cell);
      cell->contents = option(fld(cv, 0), [&](value f) { return field(f); });
    }
    return Reither(c, std::move(ts), m, cell);
  }

  const row_desc* row(value v) {
    Marshal::as_block(v, 0, 6);
    row_field_list fields;
    each(fld(v, 0), [&](value p) {
      Marshal::as_block(p, 0, 2);
      std::string l = str(fld(p, 0));
      fields.emplace_back(std::move(l), field(fld(p, 1)));
    });
    type_expr* more = type(fld(v, 1));
    // The slot carries no information but has to be 0, matching the constant that Writer::row puts
    // there.
    if (integer(fld(v, 2)) != 0) bad("row_bound");
    bool closed = boolean(fld(v, 3));
    bool fixed = boolean(fld(v, 4));
    return make_row(std::move(fields), more, closed, fixed, type_name_opt(fld(v, 5)));
  }

  // Most cases read fields into locals before the final call, which fixes a left to right order of
  // decoding. A block tag with no case falls through to the error at the end.
  const type_desc* desc(value v) {
    if (v.is_int()) {
      switch (enumeration(v, 3)) {
        case 0: return Tvar();
        case 1: return Tnil();
        default: return Tunivar();
      }
    }
    switch (Marshal::block_tag(v)) {
      case 0: {
        Marshal::as_block(v, 0, 4);
        std::string l = str(fld(v, 0));
        type_expr* a = type(fld(v, 1));
        type_expr* r = type(fld(v, 2));
        return Tarrow(std::move(l), a, r, commutable_(fld(v, 3)));
      }
      case 1: Marshal::as_block(v, 1, 1); return Ttuple(types(fld(v, 0)));
      case 2: {
        Marshal::as_block(v, 2, 3);
        const Path::t* p = path(fld(v, 0));
        type_list args = types(fld(v, 1));
        return Tconstr(p, std::move(args), memo_ref(fld(v, 2)));
      }
      case 3: {
        Marshal::as_block(v, 3, 2);
        type_expr* f = type(fld(v, 0));
        value c = fld(v, 1);
        Marshal::as_block(c, 0, 1);
        auto it = ncells_.find(key(c));
        name_cell* cell;
        if (it != ncells_.end()) {
          cell = it->second;
        } else {
          // The cell starts empty and is registered first, because the name's type arguments can
          // contain the very object being read.
          cell = new_name_cell(nullptr);
          ncells_.emplace(key(c), cell);
          cell->contents = type_name_opt(fld(c, 0));
        }
        return Tobject(f, cell);
      }
      case 4: {
        Marshal::as_block(v, 4, 4);
        std::string l = str(fld(v, 0));
        const field_kind* k = kind(fld(v, 1));
        type_expr* t = type(fld(v, 2));
        return Tfield(std::move(l), k, t, type(fld(v, 3)));
      }
      case 5: Marshal::as_block(v, 5, 1); return Tlink(type(fld(v, 0)));
      case 6: Marshal::as_block(v, 6, 1); return Tsubst(type(fld(v, 0)));
      case 7: Marshal::as_block(v, 7, 1); return Tvariant(row(fld(v, 0)));
      case 8: {
        Marshal::as_block(v, 8, 2);
        type_expr* b = type(fld(v, 0));
        return Tpoly(b, types(fld(v, 1)));
      }
      case 9: {
        Marshal::as_block(v, 9, 2);
        konstraint k;
        each(fld(v, 0), [&](value e) {
          Marshal::as_block(e, 0, 2);
          type_expr* kt = type(fld(e, 0));
          k.push_back(konst_elem{kt, option(fld(e, 1), [&](value t) { return type(t); })});
        });
        return Tkonst(std::move(k), type(fld(v, 1)));
      }
      case 10: {
        Marshal::as_block(v, 10, 1);
        value o = fld(v, 0);
        Marshal::as_block(o, 0, 2);
        type_expr* a = type(fld(o, 0));
        return Toverload(a, types(fld(o, 1)));
      }
      case 11: Marshal::as_block(v, 11, 1); return Tpath(path(fld(v, 0)));
    }
    bad("type description");
  }

  // Entries of a library map or set tree, in order (iterative walk).
  template <class F>
  void tree(value v, bool is_map, F&& entry) {
    // Holds the nodes whose left side is being visited. For root b with children a and c, b and a
    // are pushed, a is visited, then b is popped and visited, and the walk moves on to c.
    std::vector<value> stack;
    std::size_t n = 0;
    for (;;) {
      while (!v.is_int()) {
        Marshal::as_block(v, 0, is_map ? 5 : 4);
        // Nodes are counted as they are pushed, so a tree whose children lead back to an ancestor
        // ends in an error instead of looping.
        if (++n > limit_) bad("tree too large");
        stack.push_back(v);
        v = fld(v, 0);
      }
      if (integer(v) != 0) bad("tree");
      if (stack.empty()) return;
      value node = stack.back();
      stack.pop_back();
      if (is_map)
        entry(fld(node, 1), fld(node, 2));
      else
        entry(fld(node, 1), value());
      // The height is read and then dropped. Nothing here rebalances or compares it, as the
      // entries go into containers with their own structure.
      integer(fld(node, is_map ? 4 : 3));
      v = fld(node, is_map ? 3 : 2);
    }
  }

  const value_kind* value_kind_(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Val_reg() : Val_unbound();
    // Allocated before the tag is known; each case sets the tag and just the members that belong
    // to it.
    auto* k = Arena::make<value_kind>();
    switch (Marshal::block_tag(v)) {
      case 0: {
        Marshal::as_block(v, 0, 1);
        value p = fld(v, 0);
        Marshal::as_block(p, 0, 5);
        k->tag = value_kind_tag::Val_prim;
        k->prim = Arena::make<Primitive::description>(Primitive::description{
            str(fld(p, 0)), integer(fld(p, 1)), boolean(fld(p, 2)), str(fld(p, 3)),
            boolean(fld(p, 4))});
        return k;
      }
      case 1:
        Marshal::as_block(v, 1, 2);
        k->tag = value_kind_tag::Val_ivar;
        k->mut = static_cast<Asttypes::mutable_flag>(enumeration(fld(v, 0), 2));
        k->name = str(fld(v, 1));
        return k;
      case 2: {
        Marshal::as_block(v, 2, 4);
        k->tag = value_kind_tag::Val_self;
        k->meths = Arena::make<self_meths>();
        k->vars = Arena::make<self_vars>();
        value mr = fld(v, 0), vr = fld(v, 1);
        Marshal::as_block(mr, 0, 1);
        Marshal::as_block(vr, 0, 1);
        // Entries are assigned by name, so if a name occurs twice the later entry replaces the
        // earlier one.
        tree(fld(mr, 0), true, [&](value key, value data) {
          Marshal::as_block(data, 0, 2);
          (*k->meths)[str(key)] = {ident(fld(data, 0)), type(fld(data, 1))};
        });
        tree(fld(vr, 0), true, [&](value key, value data) {
          Marshal::as_block(data, 0, 4);
          (*k->vars)[str(key)] = {ident(fld(data, 0)),
                                  static_cast<Asttypes::mutable_flag>(enumeration(fld(data, 1), 2)),
                                  static_cast<Asttypes::virtual_flag>(enumeration(fld(data, 2), 2)),
                                  type(fld(data, 3))};
        });
        k->name = str(fld(v, 2));
        k->self_type = type(fld(v, 3));
        return k;
      }
      case 3:
        Marshal::as_block(v, 3, 2);
        k->tag = value_kind_tag::Val_anc;
        each(fld(v, 0), [&](value p) {
          Marshal::as_block(p, 0, 2);
          std::string s = str(fld(p, 0));
          k->anc.emplace_back(std::move(s), ident(fld(p, 1)));
        });
        k->name = str(fld(v, 1));
        return k;
    }
    bad("value kind");
  }

  value_description* value_desc(value v) {
    Marshal::as_block(v, 0, 2);
    type_expr* t = type(fld(v, 0));
    return make_value(t, value_kind_(fld(v, 1)));
  }

  const type_declaration* type_decl(value v) {
    Marshal::as_block(v, 0, 5);
    auto* d = Arena::make<type_declaration>();
    d->type_params = types(fld(v, 0));
    d->type_arity = integer(fld(v, 1));
    value k = fld(v, 2);
    if (k.is_int()) {
      // An integer kind must be 0 and sets nothing, so type_kind keeps the state of a newly made
      // declaration.
      enumeration(k, 1);
    } else if (Marshal::block_tag(k) == 0) {
      Marshal::as_block(k, 0, 2);
      d->type_kind.tag = type_kind_tag::Type_variant;
      each(fld(k, 0), [&](value c) {
        Marshal::as_block(c, 0, 2);
        std::string n = str(fld(c, 0));
        d->type_kind.constructors.emplace_back(std::move(n), types(fld(c, 1)));
      });
      d->type_kind.priv = static_cast<Asttypes::private_flag>(enumeration(fld(k, 1), 2));
    } else {
      Marshal::as_block(k, 1, 3);
      d->type_kind.tag = type_kind_tag::Type_record;
      each(fld(k, 0), [&](value l) {
        Marshal::as_block(l, 0, 3);
        std::string n = str(fld(l, 0));
        auto m = static_cast<Asttypes::mutable_flag>(enumeration(fld(l, 1), 2));
        d->type_kind.labels.push_back(label_decl{std::move(n), m, type(fld(l, 2))});
      });
      d->type_kind.repres = static_cast<record_representation>(enumeration(fld(k, 1), 2));
      d->type_kind.priv = static_cast<Asttypes::private_flag>(enumeration(fld(k, 2), 2));
    }
    d->type_manifest = option(fld(v, 3), [&](value t) { return type(t); });
    each(fld(v, 4), [&](value t) {
      Marshal::as_block(t, 0, 3);
      d->type_variance.push_back(
          variance{boolean(fld(t, 0)), boolean(fld(t, 1)), boolean(fld(t, 2))});
    });
    return d;
  }

  const class_signature* class_sig(value v) {
    Marshal::as_block(v, 0, 4);
    auto* s = Arena::make<class_signature>();
    s->cty_self = type(fld(v, 0));
    tree(fld(v, 1), true, [&](value key, value data) {
      Marshal::as_block(data, 0, 3);
      s->cty_vars[str(key)] = {static_cast<Asttypes::mutable_flag>(enumeration(fld(data, 0), 2)),
                               static_cast<Asttypes::virtual_flag>(enumeration(fld(data, 1), 2)),
                               type(fld(data, 2))};
    });
    // The data argument is an empty value for a set and is ignored; inserting drops repeated
    // names.
    tree(fld(v, 2), false, [&](value key, value) { s->cty_concr.insert(str(key)); });
    each(fld(v, 3), [&](value p) {
      Marshal::as_block(p, 0, 2);
      const Path::t* pa = path(fld(p, 0));
      s->cty_inher.emplace_back(pa, types(fld(p, 1)));
    });
    return s;
  }

  // Recurses through body for constructor and function types, with one nesting level per step.
  const class_type* class_type_(value v) {
    Depth d(*this);
    auto* c = Arena::make<class_type>();
    switch (Marshal::block_tag(v)) {
      case 0:
        Marshal::as_block(v, 0, 3);
        c->tag = class_type_tag::Tcty_constr;
        c->path = path(fld(v, 0));
        c->args = types(fld(v, 1));
        c->body = class_type_(fld(v, 2));
        return c;
      case 1:
        Marshal::as_block(v, 1, 1);
        c->tag = class_type_tag::Tcty_signature;
        c->sign = class_sig(fld(v, 0));
        return c;
      case 2:
        Marshal::as_block(v, 2, 3);
        c->tag = class_type_tag::Tcty_fun;
        c->lbl = str(fld(v, 0));
        c->arg = type(fld(v, 1));
        c->body = class_type_(fld(v, 2));
        return c;
    }
    bad("class type");
  }

  std::vector<std::pair<bool, bool>> bool_pairs(value l) {
    std::vector<std::pair<bool, bool>> r;
    each(l, [&](value p) {
      Marshal::as_block(p, 0, 2);
      r.emplace_back(boolean(fld(p, 0)), boolean(fld(p, 1)));
    });
    return r;
  }

  class_declaration* class_decl(value v) {
    Marshal::as_block(v, 0, 5);
    auto* d = Arena::make<class_declaration>();
    d->cty_params = types(fld(v, 0));
    d->cty_type = class_type_(fld(v, 1));
    d->cty_path = path(fld(v, 2));
    d->cty_new = option(fld(v, 3), [&](value t) { return type(t); });
    d->cty_variance = bool_pairs(fld(v, 4));
    return d;
  }

  const cltype_declaration* cltype_decl(value v) {
    Marshal::as_block(v, 0, 4);
    auto* d = Arena::make<cltype_declaration>();
    d->clty_params = types(fld(v, 0));
    d->clty_type = class_type_(fld(v, 1));
    d->clty_path = path(fld(v, 2));
    d->clty_variance = bool_pairs(fld(v, 3));
    return d;
  }

  // Nested signatures come back here through signature_ and item, so the guard also limits how
  // deeply modules can be nested.
  const module_type* modtype(value v) {
    Depth d(*this);
    switch (Marshal::block_tag(v)) {
      case 0: Marshal::as_block(v, 0, 1); return Tmty_ident(path(fld(v, 0)));
      case 1: Marshal::as_block(v, 1, 1); return Tmty_signature(signature_(fld(v, 0)));
      case 2: {
        Marshal::as_block(v, 2, 3);
        Ident::t* id = ident(fld(v, 0));
        const module_type* a = modtype(fld(v, 1));
        return Tmty_functor(id, a, modtype(fld(v, 2)));
      }
    }
    bad("module type");
  }

  rec_status rs(value v) { return static_cast<rec_status>(enumeration(v, 3)); }

  signature_item item(value v) {
    switch (Marshal::block_tag(v)) {
      case 0: Marshal::as_block(v, 0, 2); return Tsig_value(ident(fld(v, 0)), value_desc(fld(v, 1)));
      case 1: {
        Marshal::as_block(v, 1, 3);
        Ident::t* id = ident(fld(v, 0));
        const type_declaration* d = type_decl(fld(v, 1));
        return Tsig_type(id, d, rs(fld(v, 2)));
      }
      case 2: {
        Marshal::as_block(v, 2, 2);
        Ident::t* id = ident(fld(v, 0));
        return Tsig_exception(id, Arena::make<exception_declaration>(types(fld(v, 1))));
      }
      case 3: {
        Marshal::as_block(v, 3, 3);
        Ident::t* id = ident(fld(v, 0));
        const module_type* m = modtype(fld(v, 1));
        return Tsig_module(id, m, rs(fld(v, 2)));
      }
      case 4: {
        Marshal::as_block(v, 4, 2);
        Ident::t* id = ident(fld(v, 0));
        value d = fld(v, 1);
        // Integer 0 stands for an abstract module type; a manifest one is a one-field block around
        // its definition.
        if (d.is_int()) {
          enumeration(d, 1);
          return Tsig_modtype(id, Arena::make<modtype_declaration>(
                                      modtype_declaration{modtype_declaration_tag::Tmodtype_abstract}));
        }
        Marshal::as_block(d, 0, 1);
        return Tsig_modtype(id, Arena::make<modtype_declaration>(modtype_declaration{
                                    modtype_declaration_tag::Tmodtype_manifest, modtype(fld(d, 0))}));
      }
      case 5: {
        Marshal::as_block(v, 5, 3);
        Ident::t* id = ident(fld(v, 0));
        class_declaration* d = class_decl(fld(v, 1));
        return Tsig_class(id, d, rs(fld(v, 2)));
      }
      case 6: {
        Marshal::as_block(v, 6, 3);
        Ident::t* id = ident(fld(v, 0));
        const cltype_declaration* d = cltype_decl(fld(v, 1));
        return Tsig_cltype(id, d, rs(fld(v, 2)));
      }
    }
    bad("signature item");
  }

  signature signature_(value l) {
    signature sg;
    each(l, [&](value it) { sg.push_back(item(it)); });
    return sg;
  }

  // The representative walks (links, absent fields, chained rows, field
  // kinds, commutation links, row-field links, memo links) must all end, and
  // the graph holds no copy marks and no row without a proper end.
  void check_acyclic() {
    // A walk that never repeats passes each node or cell at most once, so more steps than this
    // prove a cycle. Two nodes linked to each other, with no cells, give a bound of 4, and the
    // walk fails at i = 5. Name cells are left out because the walks do not pass through them.
    std::size_t bound = all_nodes_.size() + ccells_.size() + kcells_.size() + rcells_.size() +
                        mcells_.size() + 2;
    // This pass has to finish before the next one starts: it shows that the link walk ends from
    // each node, and the second pass calls Btype::representative, which follows those links.
    for (type_expr* t : all_nodes_) {
      type_expr* x = t;
      for (std::size_t i = 0;; ++i) {
        if (i > bound) bad("link cycle");
        const type_desc* d = x->desc;
        if (d->tag == desc_tag::Tlink) {
          x = d->t1;
          continue;
        }
        if (d->tag == desc_tag::Tfield) {
          // Must stand before field_kind_representative, which would follow the same chain without
          // this bound.
          if (!kind_ends(d->kind, bound)) bad("field kind cycle");
          if (Btype::field_kind_representative(d->kind)->tag == field_kind_tag::Fabsent) {
            x = d->t2;
            continue;
          }
        }
        break;
      }
    }
    for (type_expr* t : all_nodes_) {
      const type_desc* d = t->desc;
      // Copy marks exist only while a copy runs.
      if (d->tag == desc_tag::Tsubst) bad("substitution mark");
      if (d->tag == desc_tag::Tobject) {
        type_expr* f = Btype::representative(d->t1);
        // Follows the object's fields through t2 to the tail. Tnil, a variable, a universal
        // variable or a constructor may end it; other descriptions are refused.
        for (std::size_t i = 0; f->desc->tag == desc_tag::Tfield; ++i) {
          if (i > bound) bad("field chain cycle");
          f = Btype::representative(f->desc->t2);
        }
        desc_tag k = f->desc->tag;
        if (k != desc_tag::Tnil && k != desc_tag::Tvar && k != desc_tag::Tunivar &&
            k != desc_tag::Tconstr)
          bad("object end");
      }
      if (d->tag == desc_tag::Tarrow) {
        const commutable* c = d->commu;
        for (std::size_t i = 0; c->tag == commutable_tag::Clink; ++i) {
          if (i > bound) bad("commutation cycle");
          c = c->cell->contents;
        }
      }
      if (d->tag == desc_tag::Tvariant) {
        const row_desc* r = d->row;
        // A row may continue in another variant through row_more, so the fields of each row in the
        // chain are checked before moving to the next.
        for (std::size_t i = 0;; ++i) {
          if (i > bound) bad("row cycle");
          for (const auto& f : r->row_fields) check_field(f.second, bound);
          type_expr* m = Btype::representative(r->row_more);
          desc_tag k = m->desc->tag;
          if (k == desc_tag::Tvariant) {
            r = m->desc->row;
            continue;
          }
          // A row ends in its variable, a universal variable or a constructor.
          if (k != desc_tag::Tvar && k != desc_tag::Tunivar && k != desc_tag::Tconstr)
            bad("row end");
          break;
        }
      }
    }
    for (const auto& [k, cell] : mcells_) {
      const abbrev_memo* m = cell->contents;
      for (std::size_t i = 0; m->tag != memo_tag::Mnil; ++i) {
        // The allowance is wider because bound counts memo cells but not Mcons entries, and one
        // cell can hold a chain of several. With a bound of 10 the walk may reach i = 56 and fails
        // at 57.
        if (i > bound * 4 + 16) bad("memo cycle");
        m = m->tag == memo_tag::Mcons ? m->rest : m->link->contents;
      }
    }
  }

  // An empty cell ends the chain as well as a constant kind. Returns false rather than throwing,
  // so the caller words the error.
  static bool kind_ends(const field_kind* k, std::size_t bound) {
    for (std::size_t i = 0; k->tag == field_kind_tag::Fvar && k->cell->contents; ++i) {
      if (i > bound) return false;
      k = k->cell->contents;
    }
    return true;
  }

  // Works by throwing alone: returning means the chain ended, at an empty cell or at a field other
  // than Reither.
  static void check_field(const row_field* f, std::size_t bound) {
    for (std::size_t i = 0; f->tag == row_field_tag::Reither && f->cell->contents; ++i) {
      if (i > bound) bad("row field cycle");
      f = f->cell->contents;
    }
  }

  void set_limit(std::size_t n) { limit_ = n; }

 private:
  int depth_ = 0;
  // Allows 67,108,864 cells in a single list or nodes in a single tree.
  std::size_t limit_ = 1u << 26;
  // The keys are block addresses, so the value graph must stay alive and in place while this
  // Reader is in use.
  std::unordered_map<const Marshal::node*, type_expr*> nodes_;
  std::vector<type_expr*> all_nodes_;
  std::unordered_map<const Marshal::node*, Ident::t*> idents_;
  std::unordered_map<const Marshal::node*, commutable_cell*> ccells_;
  std::unordered_map<const Marshal::node*, field_kind_cell*> kcells_;
  std::unordered_map<const Marshal::node*, row_field_cell*> rcells_;
  std::unordered_map<const Marshal::node*, memo_cell*> mcells_;
  std::unordered_map<const Marshal::node*, name_cell*> ncells_;
};

}  // namespace

// A single Writer covers the signature, so types and identifiers used by several items are written
// once and stay shared between them.
Marshal::value encode_unit(Marshal::heap& h, const std::string& name,
                           const Types::signature& sg) {
  Writer w(h);
  return h.block(0, {h.string(name), w.signature_(sg)});
}

std::pair<std::string, Types::signature> decode_unit(Marshal::value v) {
  Reader r;
  Marshal::as_block(v, 0, 2);
  std::string name(Marshal::as_string(Marshal::field(v, 0)));
  Types::signature sg = r.signature_(Marshal::field(v, 1));
  // Has to wait for the full signature, as nodes and cells are filled during the recursion and may
  // still hold placeholders before that. It throws on a bad graph, so the caller receives no
  // signature in that case.
  r.check_acyclic();
  return {std::move(name), std::move(sg)};
}

Marshal::value encode_crcs(Marshal::heap& h, const crc_list& l) {
  Writer w(h);
  return w.list(l, [&](const std::pair<std::string, std::string>& p) {
    return h.block(0, {h.string(p.first), h.string(p.second)});
  });
}

// Order and repeated names are kept as they stand in the input.
crc_list decode_crcs(Marshal::value v) {
  Reader r;
  crc_list l;
  r.each(v, [&](value p) {
    Marshal::as_block(p, 0, 2);
    std::string n(Marshal::as_string(Marshal::field(p, 0)));
    std::string d(Marshal::as_string(Marshal::field(p, 1)));
    // A digest is taken as exactly 16 bytes of string data; a shorter or longer one is refused
    // instead of being cut or padded.
    if (d.size() != 16) bad("digest");
    l.emplace_back(std::move(n), std::move(d));
  });
  return l;
}

// The flags form a list: false gives the empty list, integer 0, and true one cell whose head and
// tail are both 0. The head is the flag's constructor number and the tail the end of the list.
Marshal::value encode_flags(Marshal::heap& h, bool rectypes) {
  if (!rectypes) return Marshal::of_int(0);
  return h.block(0, {Marshal::of_int(0), Marshal::of_int(0)});
}

bool decode_flags(Marshal::value v) {
  Reader r;
  bool rec = false;
  r.each(v, [&](value f) {
    // Only flag 0 is known, so an element with another number is an error and not skipped. An
    // empty list leaves the result false.
    r.enumeration(f, 1);
    rec = true;
  });
  return rec;
}

}  // namespace Env_codec
