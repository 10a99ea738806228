// Rebuilding compile-time values as code.
//
// Counting walks the value depth-first from an explicit stack (fields are
// visited first to last, as the recursive definition does), numbering nodes
// in discovery order in a hash table keyed by identity, so large values are
// counted in linear time and constant C++ stack space. Building follows the
// value's structure from an explicit stack too, looking shared nodes and
// the caller's known values up by identity. The tables are open-addressed
// arrays of node pointers: a value has a node per type node and field of a
// declaration, and a table that allocates per entry would cost more than
// the walk itself.
#include "bytecomp/metacomp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "typing/types/ident.h"

namespace Metacomp {

using Lambda::term;

namespace {

// Tags as the target heap reads them.
constexpr uint32_t no_scan_tag = 251;
constexpr uint32_t string_tag = 252;
constexpr uint32_t double_tag = 253;

uint32_t tag_of(const Marshal::node* n) {
  switch (n->k) {
    case Marshal::kind::Block: return n->tag;
    case Marshal::kind::String: return string_tag;
    case Marshal::kind::Double: return double_tag;
    case Marshal::kind::Double_array: return 254;
    default: return 255;  // the custom blocks of boxed integers
  }
}

template <class V>
using node_map = Lambda::pointer_map<Marshal::node, V>;

struct counted {
  std::vector<sharing_entry> discovered;  // discovery order
  node_map<size_t> index;
};

void count(Marshal::value root, counted& c) {
  std::vector<Marshal::value> stack{root};
  while (!stack.empty()) {
    Marshal::value v = stack.back();
    stack.pop_back();
    if (v.is_int()) continue;
    const Marshal::node* n = v.ptr();
    auto [number, fresh] = c.index.emplace(n, c.discovered.size());
    if (!fresh) {
      c.discovered[*number].count++;
      continue;
    }
    c.discovered.push_back({n, 1});
    uint32_t tag = tag_of(n);
    if (tag == string_tag || tag == double_tag) continue;
    if (tag >= no_scan_tag) throw Unsupported();
    const Marshal::value* fields = Marshal::fields_of(n);
    for (uint32_t i = n->size; i-- > 0;) stack.push_back(fields[i]);
  }
}

// The shortest decimal text that reads back as the same double, written
// with a "." when it would otherwise read as an integer.
std::string float_text(double d) {
  char buf[64];
  for (int prec = 15; prec <= 17; prec++) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d || std::isnan(d)) break;
  }
  std::string s = buf;
  if (s.find_first_of(".eEni") == std::string::npos) s += ".";
  return s;
}

struct builder {
  node_map<term> known;  // the first term the caller gave for each node
  node_map<Ident::t*> shared;

  explicit builder(const known_values& values) {
    for (const auto& [v, t] : values)
      if (!v.is_int()) known.emplace(v.ptr(), t);
  }

  // The term of a value that needs no fields built (an immediate, a shared
  // or known node, a string or a float), or nullptr for a block to build.
  term leaf(Marshal::value v, bool lookup) {
    if (v.is_int()) return Lambda::Lconst(Lambda::Const_int(v.int_val()));
    const Marshal::node* n = v.ptr();
    if (lookup)
      if (Ident::t* const* id = shared.find(n)) return Lambda::Lvar(*id);
    if (const term* t = known.find(n)) return *t;
    switch (tag_of(n)) {
      case string_tag:
        return Lambda::Lconst(Lambda::Const_base(Asttypes::constant::of_string(std::string(Marshal::as_string(v)))));
      case double_tag:
        return Lambda::Lconst(Lambda::Const_base(Asttypes::constant::of_float(float_text(Marshal::as_double(v)))));
      default:
        break;
    }
    if (tag_of(n) >= no_scan_tag) throw Unsupported();
    return nullptr;
  }

  // The block n of the fields built, all constants: one structured constant.
  static term make_block(const Marshal::node* n, const term* first, const term* last) {
    if (!std::all_of(first, last, is_constant))
      return Lambda::Lprim(Lambda::Pmakeblock(static_cast<int>(n->tag), Asttypes::mutable_flag::Immutable),
                           std::vector<term>(first, last));
    std::vector<Lambda::constant> cs;
    cs.reserve(static_cast<size_t>(last - first));
    for (const term* t = first; t != last; ++t) cs.push_back((*t)->cst);
    return Lambda::Lconst(Lambda::Const_block(static_cast<int>(n->tag), std::move(cs)));
  }

  // Blocks are built from an explicit stack of partly built blocks, fields
  // first to last, the fields built so far of every open block on one
  // stack of their own; the fields of a block look shared nodes up, so a
  // cycle always ends at an identifier.
  term build(Marshal::value root, bool lookup) {
    if (term t = leaf(root, lookup)) return t;
    struct frame {
      const Marshal::node* n;
      uint32_t next;
      size_t first_field;  // where its fields start on the field stack
    };
    std::vector<frame> stack;
    std::vector<term> fields;
    stack.push_back({root.ptr(), 0, 0});
    for (;;) {
      frame& f = stack.back();
      if (f.next < f.n->size) {
        Marshal::value v = Marshal::fields_of(f.n)[f.next++];
        if (term t = leaf(v, true)) {
          fields.push_back(t);
          continue;
        }
        stack.push_back({v.ptr(), 0, fields.size()});
        continue;
      }
      term t = make_block(f.n, fields.data() + f.first_field, fields.data() + fields.size());
      fields.resize(f.first_field);
      stack.pop_back();
      if (stack.empty()) return t;
      fields.push_back(t);
    }
  }
};

}  // namespace

bool is_constant(term t) { return t->tag == Lambda::term_tag::Lconst; }

Lambda::constant constant_of_term(term t) {
  if (!is_constant(t)) throw Not_constant();
  return t->cst;
}

std::vector<sharing_entry> count_sharing(Marshal::value v) {
  counted c;
  count(v, c);
  return std::vector<sharing_entry>(c.discovered.rbegin(), c.discovered.rend());
}

term lambda_of_value(const known_values& known, Marshal::value v) {
  std::vector<sharing_entry> table = count_sharing(v);
  builder b(known);
  std::vector<std::pair<const Marshal::node*, Ident::t*>> order;
  for (const sharing_entry& e : table) {
    if (e.count <= 1) continue;
    Ident::t* id = Ident::create_fresh("share");
    b.shared.emplace(e.block, id);
    order.emplace_back(e.block, id);
  }
  std::vector<std::pair<Ident::t*, term>> defs;
  for (const auto& [n, id] : order) defs.emplace_back(id, b.build(Marshal::value::of_node(const_cast<Marshal::node*>(n)), false));
  term body = b.build(v, false);
  if (defs.empty()) return body;
  return Lambda::Lletrec(std::move(defs), body);
}

}  // namespace Metacomp
