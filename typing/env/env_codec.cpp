// The ".zvi" value codec (see env_codec.h): the writer, the numbering of a
// copy for saving, and the type-directed reader.
//
// How it works. The Writer walks a signature depth first in the order of the
// format and sends each value straight to the marshal encoder. Every type
// node, identifier and mutable cell is numbered the first time it is
// written, in an address-keyed open-addressing table (or a dense table
// indexed by saving id or stamp); each later meeting writes a shared
// reference to that number, so sharing and cycles survive. A unit is saved
// from the live signature: the writer gives each node the number its copy
// for saving would take, and because that copy handles a functor's result
// before its argument while the file holds the argument first, it first
// counts the numbers the result will take (take_numbers) without writing.
// The Reader turns the marshal value tree back into Types values. It keeps
// one table per kind of shared object keyed by the marshal node, registers a
// type node before reading its description so that cycles come back to it,
// bounds its recursion depth and the length of every list, and checks each
// block's tag and size and each enumeration against the schema. Once the
// whole value is read, a last pass over every node read rejects link, field,
// row and memo chains that loop, so no later walk of the signature can spin.
#include "typing/env/env_codec.h"

#include "typing/types/btype.h"
#include "typing/types/subst.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace Env_codec {

using namespace Types;
using Marshal::value;

namespace {

// ---------------------------------------------------------------------------
// Writer.

// X wrapped to the 31 bits of a marshalled integer. A node's level and id
// are written as differences that may leave that range; as both fit in it,
// the reader recovers them exactly by the same wrapping.
[[gnu::always_inline]] inline int wrap31(uint32_t x) { return (int32_t)(x << 1) >> 1; }

// An object's address and the number it was written as. The type is
// trivial, so that the tables of them are cleared and moved as bytes (a
// value-initialised one is empty, key nullptr).
struct numbered_key {
  const void* key;
  uint32_t number;
};

// The writer's memo of the object number given to each object it has
// written (type nodes, identifiers, shared cells): an open-addressing table
// keyed by address, as one large interface meets hundreds of thousands of
// them.
class address_map {
 public:
  address_map() : slots_(1024) {}

  // The number recorded for KEY, or nullptr after recording NUMBER for it:
  // one probe sequence serves the look-up and the insertion.
  const uint32_t* find_or_insert(const void* key, uint32_t number) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key);; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (s.key == key) return &s.number;
      if (s.key) continue;
      s.key = key;
      s.number = number;
      if (2 * ++count_ > slots_.size()) grow();
      return nullptr;
    }
  }

 private:
  using slot = numbered_key;

  std::size_t hash(const void* key) const {
    auto a = reinterpret_cast<std::uintptr_t>(key);
    return (std::size_t)((a >> 3) * 2654435761u) & (slots_.size() - 1);
  }

  void place(const void* key, uint32_t number) {
    std::size_t i = hash(key);
    while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
    slots_[i].key = key;
    slots_[i].number = number;
  }

  void grow() {
    std::vector<slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const slot& s : old)
      if (s.key) place(s.key, s.number);
  }

  std::vector<slot> slots_;
  std::size_t count_ = 0;
};

// The writer's memo of the object numbers of objects indexed by a small
// integer (a node's saving id, an identifier's stamp) below `limit`. The
// table is taken zeroed at its full size at once and never grows:
// the system maps its pages only where indices fall, so a range of indices
// that starts high costs neither a copy nor a clearing of the slots below.
class dense_numbers {
 public:
  static constexpr std::size_t limit = std::size_t{1} << 20;

  dense_numbers() : slots_(static_cast<numbered_key*>(std::calloc(limit, sizeof(numbered_key)))) {
    if (!slots_) throw std::bad_alloc();
  }
  dense_numbers(const dense_numbers&) = delete;
  dense_numbers& operator=(const dense_numbers&) = delete;
  ~dense_numbers() { std::free(slots_); }

  numbered_key& operator[](std::size_t index) { return slots_[index]; }

 private:
  numbered_key* slots_;
};

// ---------------------------------------------------------------------------
// The numbers a copy for saving takes.
//
// The copy of a functor renames its parameter, then copies its result and
// only then its argument, while the file holds the argument first. The
// writer therefore learns how many stamps, saving ids and node ids the
// result's copy takes before it writes the argument with the numbers that
// follow them: take_numbers makes the result's stand-ins item by item, as
// the writer will, and counts their numbers without writing anything.

// The counters a copy for saving takes its numbers from.
struct counters {
  int stamps;     // Ident's, upwards
  int saved_ids;  // Subst's, downwards
  int nodes;      // Btype's, upwards (the pairs a variant's copy makes)

  static counters now() {
    return {Ident::cells.counter, Subst::cells.saved_counter, Btype::cells.node_counter};
  }
  void restore() const {
    Ident::cells.counter = stamps;
    Subst::cells.saved_counter = saved_ids;
    Btype::cells.node_counter = nodes;
  }
  // The counters once the numbers taken between FROM and TO are taken again.
  counters advanced(const counters& from, const counters& to) const {
    return {stamps + (to.stamps - from.stamps), saved_ids + (to.saved_ids - from.saved_ids),
            nodes + (to.nodes - from.nodes)};
  }
  bool operator==(const counters&) const = default;
};

bool holds_class(const module_type* m);

bool holds_class(const signature& sg) {
  for (const signature_item& it : sg) {
    switch (it.tag) {
      case signature_item_tag::Tsig_class:
      case signature_item_tag::Tsig_cltype: return true;
      case signature_item_tag::Tsig_module:
        if (holds_class(it.mty)) return true;
        break;
      case signature_item_tag::Tsig_modtype:
        if (it.mtd->tag == modtype_declaration_tag::Tmodtype_manifest && holds_class(it.mtd->mty))
          return true;
        break;
      default: break;
    }
  }
  return false;
}

// Whether M holds a class or a class type, whose copy keeps its marks for
// the item that follows (see Subst).
bool holds_class(const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: return false;
    case module_type_tag::Tmty_signature: return holds_class(m->sig);
    case module_type_tag::Tmty_functor: return holds_class(m->arg) || holds_class(m->res);
  }
  return false;
}

// Takes the numbers of X's stand-ins and takes the marks off.
template <class X>
bool take_stand_in_numbers(const Subst::t& s, const X& x) {
  bool made = Subst::stand_ins_for_saving(s, x);
  Btype::restore_copied_types();
  return made;
}

bool take_numbers(const Subst::t& s, const module_type* m);

bool take_item_numbers(const Subst::t& s, const signature_item& it) {
  switch (it.tag) {
    case signature_item_tag::Tsig_value: return take_stand_in_numbers(s, it.val->val_type);
    case signature_item_tag::Tsig_type: return take_stand_in_numbers(s, it.type);
    case signature_item_tag::Tsig_exception:
      for (type_expr* x : *it.exn)
        if (!take_stand_in_numbers(s, x)) return false;
      return true;
    case signature_item_tag::Tsig_module: return take_numbers(s, it.mty);
    case signature_item_tag::Tsig_modtype:
      return it.mtd->tag == modtype_declaration_tag::Tmodtype_abstract || take_numbers(s, it.mtd->mty);
    default: return false;  // classes inside functors are left to the copy
  }
}

// Takes the numbers that the writer takes for M, as its copy takes them
// (one stamp for each item and each functor parameter, the stand-ins' ids
// for the types); false, with the counters anywhere, when M holds what the
// writer leaves to the copy. The substitution S only says that the copy is
// for saving: the numbers do not depend on its renamings.
bool take_numbers(const Subst::t& s, const module_type* m) {
  switch (m->tag) {
    case module_type_tag::Tmty_ident: return true;
    case module_type_tag::Tmty_signature:
      Ident::cells.counter += (int)m->sig.size();
      for (const signature_item& it : m->sig)
        if (!take_item_numbers(s, it)) return false;
      return true;
    case module_type_tag::Tmty_functor:
      ++Ident::cells.counter;
      return take_numbers(s, m->res) && take_numbers(s, m->arg);
  }
  return false;
}

// The writer walks the signature and writes each value of the format as it
// meets it, in the order of the format (depth first, fields in order), with
// no value tree in between. Every type node, identifier and mutable cell is
// one object: the first meeting writes it in full and records its number,
// every later one writes a shared reference, so cycles of the type graph are
// written as cycles. Lists are written front to back, one cons block per
// element before the element.
class Writer {
 public:
  explicit Writer(Marshal::encoder& e) : e_(e) {}

  [[gnu::always_inline]] void str(const std::string& s) { e_.string(s); }
  [[gnu::always_inline]] void integer(int n) { e_.int_(n); }
  [[gnu::always_inline]] void boolean(bool b) { e_.int_(b ? 1 : 0); }
  [[gnu::always_inline]] void block(uint32_t tag, uint32_t size) { e_.block(tag, size); }

  template <class L, class F>
  void list(const L& l, F&& f) {
    for (const auto& x : l) {
      block(0, 2);
      f(x);
    }
    integer(0);
  }
  void types(const type_list& l) {
    list(l, [&](type_expr* t) { type(t); });
  }
  // None, or Some of the type.
  void type_opt(type_expr* t) {
    if (!t) return integer(0);
    block(0, 1);
    type(t);
  }

  void ident(Ident::t* id) {
    if (written_ident(id)) return;
    block(0, 3);
    integer(id->stamp);
    str(id->name);
    integer(id->flags);
  }

  void path(const Path::t* p) {
    switch (p->kind) {
      case Path::Kind::Pident:
        block(0, 1);
        return ident(p->ident);
      case Path::Kind::Pdot:
        block(1, 3);
        path(p->prefix);
        str(p->name);
        return integer(p->pos);
      case Path::Kind::Papply:
        block(2, 2);
        path(p->prefix);
        return path(p->arg);
    }
    integer(0);
  }

  // RENAMED: the name of a stand-in, whose path its copy renames.
  void type_name_opt(const type_name* n, bool renamed = false) {
    if (!n) return integer(0);
    block(0, 1);
    block(0, 2);
    if (renamed)
      renamed_type_path(*stand_ins_, n->path);
    else
      path(n->path);
    types(n->args);
  }

  void type(type_expr* t) {
    if (stand_ins_) return copy_of_stand_in(t);
    if (written_node(t)) return;
    block(0, 3);
    desc(t->desc);
    node_tail(t->level, t->id);
  }

  void commutable_(const commutable* c) {
    switch (c->tag) {
      case commutable_tag::Cok: return integer(0);
      case commutable_tag::Cunknown: return integer(1);
      case commutable_tag::Clink:
        block(0, 1);
        return shared_cell(c->cell, [&] { commutable_(c->cell->contents); });
    }
    integer(0);
  }

  void kind(const field_kind* k) {
    switch (k->tag) {
      case field_kind_tag::Fvar:
        block(0, 1);
        return shared_cell(k->cell, [&] {
          if (!k->cell->contents) return integer(0);
          block(0, 1);
          kind(k->cell->contents);
        });
      case field_kind_tag::Fpresent: return integer(0);
      case field_kind_tag::Fabsent: return integer(1);
    }
    integer(0);
  }

  // A constructor's memo cell: the integer 0 for an empty one, which the
  // reader reads as an empty cell of its own (an empty memo is a cache with
  // nothing in it, so two constructors that shared one lose nothing when
  // they get one each); else the cell, shared.
  void memo_field(memo_cell* c) {
    if (c->contents->tag == memo_tag::Mnil) return integer(0);
    shared_cell(c, [&] { memo(c->contents); });
  }

  void memo(const abbrev_memo* m) {
    switch (m->tag) {
      case memo_tag::Mnil: return integer(0);
      case memo_tag::Mcons:
        block(0, 4);
        path(m->path);
        type(m->abbrev);
        type(m->expansion);
        return memo(m->rest);
      case memo_tag::Mlink:
        block(1, 1);
        return shared_cell(m->link, [&] { memo(m->link->contents); });
    }
    integer(0);
  }

  void field(const row_field* f) {
    switch (f->tag) {
      case row_field_tag::Rpresent:
        block(0, 1);
        return type_opt(f->arg);
      case row_field_tag::Reither:
        block(1, 4);
        boolean(f->constant);
        types(f->args);
        boolean(f->matching);
        return shared_cell(f->cell, [&] {
          if (!f->cell->contents) return integer(0);
          block(0, 1);
          field(f->cell->contents);
        });
      case row_field_tag::Rabsent: return integer(0);
    }
    integer(0);
  }

  // COPIED: the row of a variant's stand-in (the row's representative) as
  // copy_variant copies it; its variable is the row variable's stand-in.
  void row(const row_desc* r, bool copied = false) {
    block(0, 6);
    list(r->row_fields, [&](const std::pair<label, const row_field*>& p) {
      block(0, 2);
      str(p.first);
      if (copied) return copied_field(p.second, r->row_fixed);
      field(p.second);
    });
    type(r->row_more);
    integer(0);
    boolean(r->row_closed);
    boolean(r->row_fixed);
    type_name_opt(r->row_name, copied);
  }

  void desc(const type_desc* d) {
    switch (d->tag()) {
      case desc_tag::Tvar: return integer(0);
      case desc_tag::Tnil: return integer(1);
      case desc_tag::Tunivar: return integer(2);
      case desc_tag::Tarrow:
        block(0, 4);
        str(d->name());
        type(d->t1());
        type(d->t2());
        return commutable_(d->commu());
      case desc_tag::Ttuple:
        block(1, 1);
        return types(d->args());
      case desc_tag::Tconstr:
        block(2, 3);
        path(d->path());
        types(d->args());
        return memo_field(d->memo());
      case desc_tag::Tobject:
        block(3, 2);
        type(d->t1());
        return shared_cell(d->oname(), [&] { type_name_opt(d->oname()->contents); });
      case desc_tag::Tfield:
        block(4, 4);
        str(d->name());
        kind(d->kind());
        type(d->t1());
        return type(d->t2());
      case desc_tag::Tlink: return one_type(5, d->t1());
      case desc_tag::Tsubst: return one_type(6, d->t1());
      case desc_tag::Tvariant:
        block(7, 1);
        return row(d->row());
      case desc_tag::Tpoly:
        block(8, 2);
        type(d->t1());
        return types(d->args());
      case desc_tag::Tkonst:
        block(9, 2);
        list(*d->konst(), [&](const konst_elem& e) {
          block(0, 2);
          type(e.ktype);
          type_opt(e.kdepend);
        });
        return type(d->t1());
      case desc_tag::Toverload:
        block(10, 1);
        block(0, 2);
        type(d->over()->over_aunif);
        return types(d->over()->over_cases);
      case desc_tag::Tpath:
        block(11, 1);
        return path(d->path());
    }
    integer(0);
  }

  // A balanced tree of the library's map (Node of l, key, data, r, height)
  // or set (Node of l, elt, r, height) over sorted entries; entry writes the
  // key and, in a map, the data. Returns the tree's height.
  template <class It, class F>
  int tree(It b, It e, bool is_map, F&& entry) {
    if (b == e) {
      integer(0);
      return 0;
    }
    It m = b + (e - b) / 2;
    block(0, is_map ? 5 : 4);
    int hl = tree(b, m, is_map, entry);
    entry(*m);
    int hr = tree(m + 1, e, is_map, entry);
    int h = (hl >= hr ? hl : hr) + 1;
    integer(h);
    return h;
  }

  // The entries of a sorted map or set, in order, for tree to halve: they
  // are pointed to, not copied.
  template <class C>
  static std::vector<const typename C::value_type*> in_order(const C& c) {
    std::vector<const typename C::value_type*> r;
    r.reserve(c.size());
    for (const auto& e : c) r.push_back(&e);
    return r;
  }

  void self_kind(const value_kind* k) {
    block(2, 4);
    auto ms = in_order(*k->meths);
    block(0, 1);
    tree(ms.begin(), ms.end(), true, [&](const auto* e) {
      str(e->first);
      block(0, 2);
      ident(e->second.first);
      type(e->second.second);
    });
    auto vs = in_order(*k->vars);
    block(0, 1);
    tree(vs.begin(), vs.end(), true, [&](const auto* e) {
      const auto& [id, m, v, t] = e->second;
      str(e->first);
      block(0, 4);
      ident(id);
      integer((int)m);
      integer((int)v);
      type(t);
    });
    str(k->name);
    type(k->self_type);
  }

  void value_kind_(const value_kind* k) {
    switch (k->tag) {
      case value_kind_tag::Val_reg: return integer(0);
      case value_kind_tag::Val_unbound: return integer(1);
      case value_kind_tag::Val_prim: {
        const Primitive::description& p = *k->prim;
        block(0, 1);
        block(0, 5);
        str(p.prim_name);
        integer(p.prim_arity);
        boolean(p.prim_alloc);
        str(p.prim_native_name);
        return boolean(p.prim_native_float);
      }
      case value_kind_tag::Val_ivar:
        block(1, 2);
        integer((int)k->mut);
        return str(k->name);
      case value_kind_tag::Val_self: return self_kind(k);
      case value_kind_tag::Val_anc:
        block(3, 2);
        list(k->anc, [&](const std::pair<std::string, Ident::t*>& p) {
          block(0, 2);
          str(p.first);
          ident(p.second);
        });
        return str(k->name);
    }
    integer(0);
  }

  void value_desc(const value_description* d) {
    block(0, 2);
    type(d->val_type);
    value_kind_(d->val_kind);
  }

  void type_kind(const type_kind_desc& k) {
    switch (k.tag) {
      case type_kind_tag::Type_abstract: return integer(0);
      case type_kind_tag::Type_variant:
        block(0, 2);
        list(k.constructors, [&](const constructor_decl& c) {
          block(0, 2);
          str(c.first);
          types(c.second);
        });
        return integer((int)k.priv);
      case type_kind_tag::Type_record:
        block(1, 3);
        list(k.labels, [&](const label_decl& l) {
          block(0, 3);
          str(l.name);
          integer((int)l.mut);
          type(l.type);
        });
        integer((int)k.repres);
        return integer((int)k.priv);
    }
    integer(0);
  }

  void type_decl(const type_declaration* d) {
    block(0, 5);
    types(d->type_params);
    integer(d->type_arity);
    type_kind(d->type_kind);
    type_opt(d->type_manifest);
    list(d->type_variance, [&](const variance& v) {
      block(0, 3);
      boolean(v.co);
      boolean(v.contra);
      boolean(v.inj);
    });
  }

  // A class's type path; through the stand-ins, as their copy renames it.
  void class_path(const Path::t* p) {
    if (stand_ins_) return renamed_type_path(*stand_ins_, p);
    path(p);
  }

  void class_sig(const class_signature* s) {
    block(0, 4);
    type(s->cty_self);
    auto vs = in_order(s->cty_vars);
    tree(vs.begin(), vs.end(), true, [&](const auto* e) {
      const auto& [m, v, t] = e->second;
      str(e->first);
      block(0, 3);
      integer((int)m);
      integer((int)v);
      type(t);
    });
    auto cs = in_order(s->cty_concr);
    tree(cs.begin(), cs.end(), false, [&](const std::string* e) { str(*e); });
    list(s->cty_inher, [&](const std::pair<const Path::t*, type_list>& p) {
      block(0, 2);
      class_path(p.first);
      types(p.second);
    });
  }

  void class_type_(const class_type* c) {
    switch (c->tag) {
      case class_type_tag::Tcty_constr:
        block(0, 3);
        class_path(c->path);
        types(c->args);
        return class_type_(c->body);
      case class_type_tag::Tcty_signature:
        block(1, 1);
        return class_sig(c->sign);
      case class_type_tag::Tcty_fun:
        block(2, 3);
        str(c->lbl);
        type(c->arg);
        return class_type_(c->body);
    }
    integer(0);
  }

  void bool_pairs(const std::vector<std::pair<bool, bool>>& l) {
    list(l, [&](const std::pair<bool, bool>& p) {
      block(0, 2);
      boolean(p.first);
      boolean(p.second);
    });
  }

  void class_decl(const class_declaration* d) {
    block(0, 5);
    types(d->cty_params);
    class_type_(d->cty_type);
    class_path(d->cty_path);
    type_opt(d->cty_new);
    bool_pairs(d->cty_variance);
  }

  void cltype_decl(const cltype_declaration* d) {
    block(0, 4);
    types(d->clty_params);
    class_type_(d->clty_type);
    class_path(d->clty_path);
    bool_pairs(d->clty_variance);
  }

  void modtype(const module_type* m) {
    switch (m->tag) {
      case module_type_tag::Tmty_ident:
        block(0, 1);
        return path(m->path);
      case module_type_tag::Tmty_signature:
        block(1, 1);
        return signature_(m->sig);
      case module_type_tag::Tmty_functor:
        block(2, 3);
        ident(m->param);
        modtype(m->arg);
        return modtype(m->res);
    }
    integer(0);
  }

  void modtype_decl(const modtype_declaration* d) {
    if (d->tag == modtype_declaration_tag::Tmodtype_abstract) return integer(0);
    block(0, 1);
    modtype(d->mty);
  }

  void item(const signature_item& it) {
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        head(0, 2, it.id);
        return value_desc(it.val);
      case signature_item_tag::Tsig_type:
        head(1, 3, it.id);
        type_decl(it.type);
        return integer((int)it.rs);
      case signature_item_tag::Tsig_exception:
        head(2, 2, it.id);
        return types(*it.exn);
      case signature_item_tag::Tsig_module:
        head(3, 3, it.id);
        modtype(it.mty);
        return integer((int)it.rs);
      case signature_item_tag::Tsig_modtype:
        head(4, 2, it.id);
        return modtype_decl(it.mtd);
      case signature_item_tag::Tsig_class:
        head(5, 3, it.id);
        class_decl(it.cls);
        return integer((int)it.rs);
      case signature_item_tag::Tsig_cltype:
        head(6, 3, it.id);
        cltype_decl(it.clty);
        return integer((int)it.rs);
    }
    integer(0);
  }

  void signature_(const signature& sg) {
    list(sg, [&](const signature_item& it) { item(it); });
  }

  // ---- Saving: SG as its copy for saving under S would be written. ----
  //
  // The items are walked as Subst::apply_to_signature copies them, so
  // identifiers get the copy's stamps; the types of a value, a type, an
  // exception, a class or a class type are numbered with Subst's stand-ins
  // and written through them (copy_of_stand_in), so nodes get the copy's ids
  // and sharing. What the stand-ins leave to the copy (some rows, classes
  // inside functors, paths the copy rejects) is copied by Subst and written
  // as it is.
  void saved_signature(const Subst::t& s0, const signature& sg) {
    std::vector<Ident::t*> ids;
    Subst::t s = Subst::enter_signature(s0, sg, ids);
    Subst::enter_signature_items();
    try {
      for (std::size_t i = 0; i < sg.size(); ++i) {
        block(0, 2);
        saved_item(s, sg[i], ids[i], i + 1 < sg.size() ? &sg[i + 1] : nullptr);
      }
      integer(0);
    } catch (...) {
      Subst::leave_signature_items();
      throw;
    }
    Subst::leave_signature_items();
  }

 private:
  // NEXT: the item after IT, if any.
  void saved_item(const Subst::t& s, const signature_item& it, Ident::t* id,
                  const signature_item* next) {
    switch (it.tag) {
      case signature_item_tag::Tsig_value:
        if (saved_value(s, it, id)) return;
        break;
      case signature_item_tag::Tsig_type:
        if (saved_type_decl(s, it, id)) return;
        break;
      case signature_item_tag::Tsig_exception:
        if (saved_exception(s, it, id)) return;
        break;
      case signature_item_tag::Tsig_module:
        head(3, 3, id);
        saved_modtype(s, it.mty);
        return integer((int)it.rs);
      case signature_item_tag::Tsig_modtype:
        head(4, 2, id);
        return saved_modtype_decl(s, it.mtd);
      case signature_item_tag::Tsig_class:
        if (saved_class(s, it, id, next)) return;
        break;
      case signature_item_tag::Tsig_cltype:
        if (saved_class_type(s, it, id)) return;
        break;
      default: break;
    }
    item(Subst::apply_to_item(s, it, id));
  }

  // Makes the stand-ins of MAKE; when MAKE meets what only the copy does,
  // drops them and says no. Marks left by a copy (a class keeps its marks
  // for its class type) leave the item to the copy as well.
  static bool marks_in_use() {
    return !Btype::cells.saved_descriptions.empty() || Btype::cells.copy_marks_used != 0;
  }
  template <class F>
  bool stand_ins(F&& make) {
    if (marks_in_use()) return false;
    int ids = Subst::cells.saved_counter, nodes = Btype::node_counter();
    if (make()) return true;
    Subst::drop_stand_ins(ids, nodes);
    return false;
  }

  // Writes WRITE's types through the stand-ins, then takes the marks off
  // unless asked to keep them for the next item.
  template <class F>
  void through_stand_ins(const Subst::t& s, F&& write, bool keep_marks = false) {
    stand_ins_ = &s;
    write();
    stand_ins_ = nullptr;
    if (!keep_marks) Btype::restore_copied_types();
  }

  bool saved_value(const Subst::t& s, const signature_item& it, Ident::t* id) {
    if (!stand_ins([&] { return Subst::stand_ins_for_saving(s, it.val->val_type); })) return false;
    head(0, 2, id);
    block(0, 2);
    through_stand_ins(s, [&] { type(it.val->val_type); });
    // The copy keeps the kind as it is.
    value_kind_(it.val->val_kind);
    return true;
  }

  bool saved_type_decl(const Subst::t& s, const signature_item& it, Ident::t* id) {
    if (!stand_ins([&] { return Subst::stand_ins_for_saving(s, it.type); })) return false;
    head(1, 3, id);
    through_stand_ins(s, [&] { type_decl(it.type); });
    integer((int)it.rs);
    return true;
  }

  // Each argument is a copy of its own. They are all tried first, so that
  // an argument left to the copy leaves the whole item to it.
  bool saved_exception(const Subst::t& s, const signature_item& it, Ident::t* id) {
    int ids = Subst::cells.saved_counter, nodes = Btype::node_counter();
    for (type_expr* x : *it.exn) {
      if (!stand_ins([&] { return Subst::stand_ins_for_saving(s, x); })) return false;
      Subst::drop_stand_ins(ids, nodes);
    }
    head(2, 2, id);
    list(*it.exn, [&](type_expr* x) {
      stand_ins([&] { return Subst::stand_ins_for_saving(s, x); });
      through_stand_ins(s, [&] { type(x); });
    });
    return true;
  }

  // A class and the class type that follows it share their copies' nodes:
  // the stand-ins of both are made before the class is written, and the
  // class type is written through them with the next item (the typer
  // always puts it there). A class without its class type is left to the
  // copy, as is a pair the stand-ins do not cover.
  bool saved_class(const Subst::t& s, const signature_item& it, Ident::t* id,
                   const signature_item* next) {
    if (!next || next->tag != signature_item_tag::Tsig_cltype) return false;
    if (!stand_ins([&] { return Subst::stand_ins_for_saving(s, it.cls, next->clty); })) return false;
    head(5, 3, id);
    through_stand_ins(s, [&] { class_decl(it.cls); }, true);
    integer((int)it.rs);
    class_type_after_class_ = next->clty;
    return true;
  }

  // A class type after its class, or one of its own.
  bool saved_class_type(const Subst::t& s, const signature_item& it, Ident::t* id) {
    if (class_type_after_class_ == it.clty)
      class_type_after_class_ = nullptr;
    else if (!stand_ins([&] { return Subst::stand_ins_for_saving(s, it.clty); }))
      return false;
    head(6, 3, id);
    through_stand_ins(s, [&] { cltype_decl(it.clty); });
    integer((int)it.rs);
    return true;
  }

  void saved_modtype(const Subst::t& s, const module_type* m) {
    if (m->tag == module_type_tag::Tmty_signature) {
      block(1, 1);
      return saved_signature(s, m->sig);
    }
    if (m->tag == module_type_tag::Tmty_ident && m->path->kind == Path::Kind::Pident) {
      const module_type* const* r = s.modtypes.find(m->path->ident);
      return modtype(r ? *r : m);
    }
    if (m->tag == module_type_tag::Tmty_ident && m->path->kind == Path::Kind::Pdot) {
      block(0, 1);
      return renamed_module_path(s, m->path);
    }
    if (m->tag == module_type_tag::Tmty_functor) return saved_functor(s, m);
    modtype(Subst::modtype(s, m));
  }

  // The copy renames the parameter, copies the result, then the argument.
  // The argument is written first, with the numbers that follow those the
  // result takes (see take_numbers), then the result with its own. What
  // the writer leaves to the copy is left to it whole: a class keeps its
  // marks for the item after it, which the other order would not see.
  void saved_functor(const Subst::t& s, const module_type* m) {
    const counters start = counters::now();
    bool countable = !marks_in_use() && !holds_class(m->arg) && take_numbers(s, m->res);
    const counters result_taken = counters::now();
    start.restore();
    if (!countable) return modtype(Subst::modtype(s, m));
    block(2, 3);
    Ident::t* param = Ident::with_fresh_stamp(m->param);
    ident(param);
    const counters result_start = counters::now();
    result_start.advanced(start, result_taken).restore();
    saved_modtype(s, m->arg);
    const counters end = counters::now();
    result_start.restore();
    saved_modtype(Subst::add_module_path(m->param, Path::Pident(param), s), m->res);
    VIRLA_CHECK(counters::now() == result_start.advanced(start, result_taken),
                "a functor's result takes the numbers counted for it");
    end.restore();
  }

  void saved_modtype_decl(const Subst::t& s, const modtype_declaration* d) {
    if (d->tag == modtype_declaration_tag::Tmodtype_abstract) return integer(0);
    block(0, 1);
    saved_modtype(s, d->mty);
  }

  // Subst::module_path and type_path, written instead of built.
  void renamed_module_path(const Subst::t& s, const Path::t* p) {
    switch (p->kind) {
      case Path::Kind::Pident: {
        const Path::t* const* q = s.modules.find(p->ident);
        return path(q ? *q : p);
      }
      case Path::Kind::Pdot: return renamed_dot(s, p);
      case Path::Kind::Papply:
        block(2, 2);
        renamed_module_path(s, p->prefix);
        return renamed_module_path(s, p->arg);
    }
  }
  void renamed_dot(const Subst::t& s, const Path::t* p) {
    block(1, 3);
    renamed_module_path(s, p->prefix);
    str(p->name);
    integer(p->pos);
  }
  // The stand-ins are made for type paths that are identifiers or dotted.
  void renamed_type_path(const Subst::t& s, const Path::t* p) {
    if (p->kind == Path::Kind::Pdot) return renamed_dot(s, p);
    VIRLA_CHECK(p->kind == Path::Kind::Pident, "a stand-in's type path is an identifier or dotted");
    const Path::t* const* q = s.types.find(p->ident);
    path(q ? *q : p);
  }

  // The copy that the stand-in marking T's representative stands for.
  // Inlined into type, which reaches it for every node of a saved signature.
  [[gnu::always_inline]] void copy_of_stand_in(type_expr* t) {
    const type_desc* mark = Btype::representative(t)->desc;
    VIRLA_CHECK(mark->tag() == desc_tag::Tsubst, "a type written through the stand-ins has one");
    type_expr* stand_in = mark->t1();
    // A stand-in lives as long as its marks and nothing but this writer
    // reads its level, always the generic one: once the stand-in is
    // written, the level holds its object number instead (-1 - number).
    if (stand_in->level < 0) return e_.shared((uint32_t)(-1 - stand_in->level));
    VIRLA_CHECK(stand_in->level == Btype::generalised_level, "a stand-in has the copy's level");
    stand_in->level = -1 - (int)e_.objects();
    copied_node(stand_in->desc, stand_in->id);
  }

  // A saved node's block (tag 0, three fields): D as copy_type would copy
  // it, the generic level and ID; the forms not listed copy to the same
  // form with the children's copies. The node's header and that of its
  // description take their room at once, and so do the integers that end
  // the block.
  void copied_node(const type_desc* d, int id) {
    switch (d->tag()) {
      case desc_tag::Tvar:
        block(0, 3);
        return saved_node_tail<1>(id);
      case desc_tag::Tconstr: {
        // The list of arguments, the empty memo (see memo_field), the level
        // and the id end the block: four integers in a row once the last
        // argument is written.
        const Path::t* p = d->path();
        if (p->kind == Path::Kind::Pdot) {
          e_.small_blocks(0, 3, 2, 3);
          renamed_dot(*stand_ins_, p);
        } else {
          VIRLA_CHECK(p->kind == Path::Kind::Pident, "a stand-in's type path is an identifier or dotted");
          const Path::t* const* q = stand_ins_->types.find(p->ident);
          const Path::t* renamed = q ? *q : p;
          if (renamed->kind == Path::Kind::Pident) {
            e_.small_blocks3(0, 3, 2, 3, 0, 1);
            ident(renamed->ident);
          } else {
            e_.small_blocks(0, 3, 2, 3);
            path(renamed);
          }
        }
        for (type_expr* a : d->args()) {
          block(0, 2);
          type(a);
        }
        return saved_node_tail<2>(id);
      }
      case desc_tag::Tarrow:
        e_.small_blocks(0, 3, 0, 4);
        str(d->name());
        type(d->t1());
        type(d->t2());
        // Btype::copy_commutable: Cok, or a link to a fresh Cunknown cell.
        if (Btype::commutable_representative(d->commu())->tag == commutable_tag::Cok) return saved_node_tail<1>(id);
        block(0, 1);
        fresh_cell([&] { integer(1); });
        break;
      case desc_tag::Ttuple:
        e_.small_blocks(0, 3, 1, 1);
        for (type_expr* a : d->args()) {
          block(0, 2);
          type(a);
        }
        return saved_node_tail<1>(id);  // the list's end
      case desc_tag::Tobject:
        e_.small_blocks(0, 3, 3, 2);
        type(d->t1());
        fresh_cell([&] { type_name_opt(d->oname()->contents, true); });
        break;
      case desc_tag::Tfield:
        e_.small_blocks(0, 3, 4, 4);
        str(d->name());
        kind(Btype::field_kind_representative(d->kind()));
        type(d->t1());
        type(d->t2());
        break;
      case desc_tag::Tvariant:
        e_.small_blocks(0, 3, 7, 1);
        row(d->row(), true);
        break;
      default:
        block(0, 3);
        desc(d);
        break;
    }
    saved_node_tail<0>(id);
  }

  // The level and id of a saved node (see node_tail) after ZEROS integers 0.
  template <unsigned Zeros>
  [[gnu::always_inline]] void saved_node_tail(int id) {
    e_.zeros_then_pair<Zeros>(0, wrap31((uint32_t)id - (uint32_t)last_id_ - 1u));
    last_id_ = id;
  }

  // An undecided field gets a fresh cell and, in a fixed row, matches; the
  // others are kept (the stand-ins leave a linked field to the copy).
  void copied_field(const row_field* f0, bool fixed_row) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag != row_field_tag::Reither) return field(f);
    block(1, 4);
    boolean(f->constant);
    types(f->args);
    boolean(fixed_row || f->matching);
    fresh_cell([&] { integer(0); });
  }

  // A cell the copy makes afresh: no other reference can reach it.
  template <class F>
  void fresh_cell(F&& contents) {
    block(0, 1);
    contents();
  }

 private:
  // Writes a reference to the object of KEY when it has been written and
  // says so; otherwise records the number its object is about to get.
  bool written(address_map& m, const void* key) {
    if (const uint32_t* n = m.find_or_insert(key, e_.objects())) {
      e_.shared(*n);
      return true;
    }
    return false;
  }

  // The nodes of a saved signature have the ids -2, -3, ... one each (see
  // Subst), and the identifiers it binds have fresh stamps, one each, so
  // their numbers are kept in tables indexed by id and by stamp.
  bool written_node(type_expr* t) {
    if (t->id > -2) return written(nodes_, t);
    return written(nodes_by_id_, (std::size_t)(-(t->id + 2)), t, nodes_);
  }
  bool written_ident(Ident::t* id) {
    if (id->stamp <= 0) return written(idents_, id);
    return written(idents_by_stamp_, (std::size_t)id->stamp, id, idents_);
  }

  // The dense form of written: the slot of INDEX holds the first object met
  // with that index; another object of the same index goes to the address
  // table FALLBACK.
  bool written(dense_numbers& table, std::size_t index, const void* key, address_map& fallback) {
    if (index >= dense_numbers::limit) return written(fallback, key);
    auto& [k, number] = table[index];
    if (k == key) {
      e_.shared(number);
      return true;
    }
    if (k) return written(fallback, key);
    k = key;
    number = e_.objects();
    return false;
  }

  // A ref cell: one block per cell object.
  template <class C, class F>
  void shared_cell(C* c, F&& contents) {
    if (written(cells_, c)) return;
    block(0, 1);
    contents();
  }

  // A node's level and id, the last two fields of its block, written small:
  // the level as its distance below the generic level (0 in a saved unit),
  // the id as its difference from one more than the id of the node whose
  // block ended last (0 for most nodes of a saved unit, whose copy numbers
  // them nearly in the order their blocks end). See Reader::resolve_ids.
  [[gnu::always_inline]] void node_tail(int level, int id) {
    e_.zeros_then_pair<0>(wrap31((uint32_t)Btype::generalised_level - (uint32_t)level),
                          wrap31((uint32_t)id - (uint32_t)last_id_ - 1u));
    last_id_ = id;
  }

  void one_type(uint32_t tag, type_expr* t) {
    block(tag, 1);
    type(t);
  }

  // An item's block and its identifier, the first field.
  void head(uint32_t tag, uint32_t size, Ident::t* id) {
    block(tag, size);
    ident(id);
  }

  Marshal::encoder& e_;
  int last_id_ = 0;  // the id of the node written last (node_tail)
  // While set, every type written is marked with a stand-in (see Subst) and
  // is written as the copy under this substitution.
  const Subst::t* stand_ins_ = nullptr;
  // The class type whose stand-ins were made with the class just written
  // (the next item of the same signature).
  const cltype_declaration* class_type_after_class_ = nullptr;
  dense_numbers nodes_by_id_, idents_by_stamp_;
  address_map nodes_;
  address_map idents_;
  address_map cells_;
};

// ---------------------------------------------------------------------------
// Reader.

[[noreturn]] void bad(const char* what) {
  throw Marshal::Error(std::string("ill-formed compiled interface: ") + what);
}

constexpr int max_depth = 4000;

class Reader {
 public:
  struct Depth {
    explicit Depth(Reader& r) : r_(r) {
      if (++r_.depth_ > max_depth) bad("nesting too deep");
    }
    ~Depth() { --r_.depth_; }
    Reader& r_;
  };

  // The kinds of shared objects, one a block: a block reached again as
  // another kind than the one it was read as is no file the writer makes.
  enum class made_kind : uint8_t { node, ident, commutable, field_kind, memo, row_field, name };
  // A shared object read, with its block and its kind.
  struct made {
    const Marshal::node* block;
    void* object;
    made_kind kind;
  };

  int integer(value v) { return Marshal::as_int(v); }
  bool boolean(value v) { return Marshal::as_bool(v); }
  std::string str(value v) { return std::string(Marshal::as_string(v)); }
  value fld(value v, int i) { return Marshal::field(v, i); }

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
    while (!l.is_int()) {
      Marshal::as_block(l, 0, 2);
      if (++n > limit_) bad("list too long");
      f(fld(l, 0));
      l = fld(l, 1);
    }
    if (integer(l) != 0) bad("list end");
  }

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

  // The object read from the block of V as KIND, or nullptr when the block
  // has not been read (a number left by a writer's pass over a tree built
  // in memory is told apart).
  template <class T>
  T* made_of(value v, made_kind kind) const {
    return made_of<T>(v.ptr(), kind);
  }
  template <class T>
  T* made_of(const Marshal::node* n, made_kind kind) const {
    const made* m = made_from(n);
    if (!m) return nullptr;
    if (m->kind != kind) bad("one block read as two kinds of object");
    return static_cast<T*>(m->object);
  }
  // The record of the object read from the block N, if any: the block's
  // number holds one more than the record's index in made_ (the heap is
  // the reader's, whose blocks start with the number 0).
  const made* made_from(const Marshal::node* n) const {
    uint32_t i = n->number;
    return i != 0 && i <= made_.size() && made_[i - 1].block == n ? &made_[i - 1] : nullptr;
  }
  void record(value v, void* object, made_kind kind) {
    made_.push_back({v.ptr(), object, kind});
    v.ptr()->number = (uint32_t)made_.size();
  }

  Ident::t* ident(value v) {
    Marshal::as_block(v, 0, 3);
    if (auto* made = made_of<Ident::t>(v, made_kind::ident)) return made;
    int stamp = integer(fld(v, 0));
    std::string name = str(fld(v, 1));
    int flags = integer(fld(v, 2));
    if (flags < 0 || flags > 3) bad("identifier flags");
    Ident::t* id = Ident::create_with_stamp(name, stamp);
    id->flags = flags;
    record(v, id, made_kind::ident);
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
      const Path::t* pa = path(fld(p, 0));
      return make_type_name(pa, types(fld(p, 1)));
    });
  }

  type_expr* type(value v) {
    Marshal::as_block(v, 0, 3);
    if (auto* made = made_of<type_expr>(v, made_kind::node)) return made;
    Depth d(*this);
    // Registered before its description is read, so cycles come back to it.
    // The id holds its difference until resolve_ids.
    type_expr* t = Arena::make<type_expr>(
        type_expr{Tvar(), wrap31((uint32_t)Btype::generalised_level - (uint32_t)integer(fld(v, 1))), integer(fld(v, 2))});
    all_nodes_.push_back(t);
    record(v, t, made_kind::node);
    t->desc = desc(fld(v, 0));
    return t;
  }

  // Gives every node read its id from the difference its block holds (see
  // Writer::node_tail): the blocks of the value ROOT are walked in the order
  // of the stream, depth first with the fields in order, each once, and the
  // nodes' ids are taken in the order their blocks end. Each walk marks the
  // blocks it has entered with a stamp of its own, from the top half of the
  // range, which the writer's passes, counted from 1, never reach.
  void resolve_ids(value root) {
    static uint32_t walks = 0x80000000u;
    const uint32_t entered = walks++;
    struct frame {
      const Marshal::node* n;
      uint32_t next;
    };
    std::vector<frame> stack;
    auto enter = [&](value x) {
      if (x.is_int()) return;
      const Marshal::node* n = x.ptr();
      if (n->k != Marshal::kind::Block || n->size == 0 || n->stamp == entered) return;
      n->stamp = entered;
      stack.push_back({n, 0});
    };
    int last = 0;
    enter(root);
    while (!stack.empty()) {
      frame& f = stack.back();
      if (f.next < f.n->size) {
        value x = Marshal::fields_of(f.n)[f.next++];
        enter(x);
        continue;
      }
      const auto* m = made_from(f.n);
      if (m && m->kind == made_kind::node) {
        type_expr* t = static_cast<type_expr*>(m->object);
        last = t->id = wrap31((uint32_t)last + 1u + (uint32_t)t->id);
      }
      stack.pop_back();
    }
  }

  const commutable* commutable_(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Cok() : Cunknown();
    Marshal::as_block(v, 0, 1);
    value c = fld(v, 0);
    Marshal::as_block(c, 0, 1);
    if (auto* made = made_of<commutable_cell>(c, made_kind::commutable)) return Clink(made);
    commutable_cell* cell = new_commutable_cell(Cunknown());
    record(c, cell, made_kind::commutable);
    Depth d(*this);
    cell->contents = commutable_(fld(c, 0));
    return Clink(cell);
  }

  const field_kind* kind(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Fpresent() : Fabsent();
    Marshal::as_block(v, 0, 1);
    value c = fld(v, 0);
    Marshal::as_block(c, 0, 1);
    if (auto* made = made_of<field_kind_cell>(c, made_kind::field_kind)) return Fvar(made);
    field_kind_cell* cell = new_field_kind_cell();
    record(c, cell, made_kind::field_kind);
    Depth d(*this);
    cell->contents = option(fld(c, 0), [&](value k) { return kind(k); });
    return Fvar(cell);
  }

  memo_cell* memo_ref(value c) {
    Marshal::as_block(c, 0, 1);
    if (auto* made = made_of<memo_cell>(c, made_kind::memo)) return made;
    memo_cell* cell = new_memo_cell();
    record(c, cell, made_kind::memo);
    memo_cells_.push_back(cell);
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
      return Mcons(p, a, e, memo(fld(v, 3)));
    }
    Marshal::as_block(v, 1, 1);
    return Mlink(memo_ref(fld(v, 0)));
  }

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
    row_field_cell* cell = made_of<row_field_cell>(cv, made_kind::row_field);
    if (!cell) {
      cell = new_row_field_cell();
      record(cv, cell, made_kind::row_field);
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
    if (integer(fld(v, 2)) != 0) bad("row_bound");
    bool closed = boolean(fld(v, 3));
    bool fixed = boolean(fld(v, 4));
    return make_row(std::move(fields), more, closed, fixed, type_name_opt(fld(v, 5)));
  }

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
        value m = fld(v, 2);
        if (m.is_int()) {
          enumeration(m, 1);
          return Tconstr(p, std::move(args), new_memo_cell());
        }
        return Tconstr(p, std::move(args), memo_ref(m));
      }
      case 3: {
        Marshal::as_block(v, 3, 2);
        type_expr* f = type(fld(v, 0));
        value c = fld(v, 1);
        Marshal::as_block(c, 0, 1);
        name_cell* cell = made_of<name_cell>(c, made_kind::name);
        if (!cell) {
          cell = new_name_cell(nullptr);
          record(c, cell, made_kind::name);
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
    std::vector<value> stack;
    std::size_t n = 0;
    for (;;) {
      while (!v.is_int()) {
        Marshal::as_block(v, 0, is_map ? 5 : 4);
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
      integer(fld(node, is_map ? 4 : 3));
      v = fld(node, is_map ? 3 : 2);
    }
  }

  const value_kind* value_kind_(value v) {
    if (v.is_int()) return enumeration(v, 2) == 0 ? Val_reg() : Val_unbound();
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
    tree(fld(v, 2), false, [&](value key, value) { s->cty_concr.insert(str(key)); });
    each(fld(v, 3), [&](value p) {
      Marshal::as_block(p, 0, 2);
      const Path::t* pa = path(fld(p, 0));
      s->cty_inher.emplace_back(pa, types(fld(p, 1)));
    });
    return s;
  }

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
    // Every chain below passes through distinct objects read.
    std::size_t bound = made_.size() + 2;
    for (type_expr* t : all_nodes_) {
      type_expr* x = t;
      for (std::size_t i = 0;; ++i) {
        if (i > bound) bad("link cycle");
        const type_desc* d = x->desc;
        if (d->tag() == desc_tag::Tlink) {
          x = d->t1();
          continue;
        }
        if (d->tag() == desc_tag::Tfield) {
          if (!kind_ends(d->kind(), bound)) bad("field kind cycle");
          if (Btype::field_kind_representative(d->kind())->tag == field_kind_tag::Fabsent) {
            x = d->t2();
            continue;
          }
        }
        break;
      }
    }
    for (type_expr* t : all_nodes_) {
      const type_desc* d = t->desc;
      // Copy marks exist only while a copy runs.
      if (d->tag() == desc_tag::Tsubst) bad("substitution mark");
      if (d->tag() == desc_tag::Tobject) {
        type_expr* f = Btype::representative(d->t1());
        for (std::size_t i = 0; f->desc->tag() == desc_tag::Tfield; ++i) {
          if (i > bound) bad("field chain cycle");
          f = Btype::representative(f->desc->t2());
        }
        desc_tag k = f->desc->tag();
        if (k != desc_tag::Tnil && k != desc_tag::Tvar && k != desc_tag::Tunivar &&
            k != desc_tag::Tconstr)
          bad("object end");
      }
      if (d->tag() == desc_tag::Tarrow) {
        const commutable* c = d->commu();
        for (std::size_t i = 0; c->tag == commutable_tag::Clink; ++i) {
          if (i > bound) bad("commutation cycle");
          c = c->cell->contents;
        }
      }
      if (d->tag() == desc_tag::Tvariant) {
        const row_desc* r = d->row();
        for (std::size_t i = 0;; ++i) {
          if (i > bound) bad("row cycle");
          for (const auto& f : r->row_fields) check_field(f.second, bound);
          type_expr* m = Btype::representative(r->row_more);
          desc_tag k = m->desc->tag();
          if (k == desc_tag::Tvariant) {
            r = m->desc->row();
            continue;
          }
          // A row ends in its variable, a universal variable or a constructor.
          if (k != desc_tag::Tvar && k != desc_tag::Tunivar && k != desc_tag::Tconstr)
            bad("row end");
          break;
        }
      }
    }
    for (const memo_cell* cell : memo_cells_) {
      const abbrev_memo* m = cell->contents;
      for (std::size_t i = 0; m->tag != memo_tag::Mnil; ++i) {
        if (i > bound * 4 + 16) bad("memo cycle");
        m = m->tag == memo_tag::Mcons ? m->rest : m->link->contents;
      }
    }
  }

  static bool kind_ends(const field_kind* k, std::size_t bound) {
    for (std::size_t i = 0; k->tag == field_kind_tag::Fvar && k->cell->contents; ++i) {
      if (i > bound) return false;
      k = k->cell->contents;
    }
    return true;
  }

  static void check_field(const row_field* f, std::size_t bound) {
    for (std::size_t i = 0; f->tag == row_field_tag::Reither && f->cell->contents; ++i) {
      if (i > bound) bad("row field cycle");
      f = f->cell->contents;
    }
  }

  void set_limit(std::size_t n) { limit_ = n; }

 private:
  int depth_ = 0;
  std::size_t limit_ = 1u << 26;
  std::vector<type_expr*> all_nodes_;
  std::vector<const memo_cell*> memo_cells_;
  std::vector<made> made_;  // every shared object read (see made_from)
};

}  // namespace

void write_unit(std::string& out, const std::string& name, const Types::signature& sg) {
  Marshal::encoder e(out);
  Writer w(e);
  w.block(0, 2);
  w.str(name);
  w.signature_(sg);
  e.finish();
}

namespace {

template <class Output>
void write_saved_unit_to(Output& out, const std::string& name, const Types::signature& sg) {
  Marshal::encoder e(out);
  Writer w(e);
  w.block(0, 2);
  w.str(name);
  w.saved_signature(Subst::for_saving_copy(Subst::identity), sg);
  e.finish();
}

}  // namespace

void write_saved_unit(std::string& out, const std::string& name, const Types::signature& sg) {
  write_saved_unit_to(out, name, sg);
}

void write_saved_unit(Marshal::pieces& out, const std::string& name, const Types::signature& sg) {
  write_saved_unit_to(out, name, sg);
}

std::pair<std::string, Types::signature> decode_unit(Marshal::value v) {
  Reader r;
  Marshal::as_block(v, 0, 2);
  std::string name(Marshal::as_string(Marshal::field(v, 0)));
  Types::signature sg = r.signature_(Marshal::field(v, 1));
  r.resolve_ids(v);
  r.check_acyclic();
  return {std::move(name), std::move(sg)};
}

void write_crcs(std::string& out, const crc_list& l) {
  Marshal::encoder e(out);
  Writer w(e);
  w.list(l, [&](const std::pair<std::string, std::string>& p) {
    w.block(0, 2);
    w.str(p.first);
    w.str(p.second);
  });
  e.finish();
}

crc_list decode_crcs(Marshal::value v) {
  Reader r;
  crc_list l;
  r.each(v, [&](value p) {
    Marshal::as_block(p, 0, 2);
    std::string n(Marshal::as_string(Marshal::field(p, 0)));
    std::string d(Marshal::as_string(Marshal::field(p, 1)));
    if (d.size() != 16) bad("digest");
    l.emplace_back(std::move(n), std::move(d));
  });
  return l;
}

void write_flags(std::string& out, bool rectypes) {
  Marshal::encoder e(out);
  if (rectypes) {
    e.block(0, 2);
    e.int_(0);
  }
  e.int_(0);
  e.finish();
}

bool decode_flags(Marshal::value v) {
  Reader r;
  bool rec = false;
  r.each(v, [&](value f) {
    r.enumeration(f, 1);
    rec = true;
  });
  return rec;
}

}  // namespace Env_codec
