// Rebuilding compile-time values as code.
//
// Counting walks the value depth-first from an explicit stack (fields are
// visited first to last, as the recursive definition does), numbering nodes
// in discovery order in a hash table keyed by identity, so large values are
// counted in linear time and constant C++ stack space. Building follows the
// value's structure from an explicit stack too, looking shared nodes up by
// identity.
#include "bytecomp/metacomp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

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

struct counted {
  std::vector<sharing_entry> discovered;  // discovery order
  std::unordered_map<const Marshal::node*, size_t> index;
};

void count(Marshal::value root, counted& c) {
  std::vector<Marshal::value> stack{root};
  while (!stack.empty()) {
    Marshal::value v = stack.back();
    stack.pop_back();
    if (v.is_int()) continue;
    const Marshal::node* n = v.ptr();
    auto [it, fresh] = c.index.emplace(n, c.discovered.size());
    if (!fresh) {
      c.discovered[it->second].count++;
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
  const known_values& known;
  std::unordered_map<const Marshal::node*, Ident::t*> shared;

  // The term of a value that needs no fields built (an immediate, a shared
  // or known node, a string or a float), or nullptr for a block to build.
  term leaf(Marshal::value v, bool lookup) {
    if (v.is_int()) return Lambda::Lconst(Lambda::Const_int(v.int_val()));
    const Marshal::node* n = v.ptr();
    if (lookup) {
      auto it = shared.find(n);
      if (it != shared.end()) return Lambda::Lvar(it->second);
    }
    for (const auto& [k, t] : known)
      if (k == v) return t;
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

  static term make_block(const Marshal::node* n, std::vector<term> fields) {
    if (!std::all_of(fields.begin(), fields.end(), is_constant))
      return Lambda::Lprim(Lambda::Pmakeblock(static_cast<int>(n->tag), Asttypes::mutable_flag::Immutable),
                           std::move(fields));
    std::vector<Lambda::constant> cs;
    cs.reserve(fields.size());
    for (term t : fields) cs.push_back(t->cst);
    return Lambda::Lconst(Lambda::Const_block(static_cast<int>(n->tag), std::move(cs)));
  }

  // Blocks are built from an explicit stack of partly built blocks, fields
  // first to last; the fields of a block look shared nodes up, so a cycle
  // always ends at an identifier.
  term build(Marshal::value root, bool lookup) {
    if (term t = leaf(root, lookup)) return t;
    struct frame {
      const Marshal::node* n;
      uint32_t next;
      std::vector<term> fields;
    };
    std::vector<frame> stack;
    stack.push_back({root.ptr(), 0, {}});
    for (;;) {
      frame& f = stack.back();
      if (f.next < f.n->size) {
        Marshal::value v = Marshal::fields_of(f.n)[f.next++];
        if (term t = leaf(v, true)) {
          f.fields.push_back(t);
          continue;
        }
        stack.push_back({v.ptr(), 0, {}});
        continue;
      }
      term t = make_block(f.n, std::move(f.fields));
      stack.pop_back();
      if (stack.empty()) return t;
      stack.back().fields.push_back(t);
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
  builder b{known, {}};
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
