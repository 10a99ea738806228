// Long identifiers: construction, flattening and parsing of dotted names.
//
// An unqualified identifier is made once per name and shared: a source
// refers to its variables and operators over and over. The shared ones are
// kept for the process, like the interned names they hold, outside the
// syntax-tree arena.
#include "parsing/longident.h"

#include <deque>

#include "parsing/intern_table.h"
#include "parsing/parsetree.h"
#include "utils/misc.h"

namespace Longident {

namespace {
// The Lident of every name asked for, kept in a deque (the addresses stay
// valid as it grows) and found through the table.
struct lident_traits {
  static Asttypes::interned key_of(const t& l) { return l.name; }
  static size_t hash(Asttypes::interned s) { return s.hash(); }
};
struct Lidents {
  std::deque<t> kept;
  Parsetree::intern_table<t, Asttypes::interned, lident_traits> index;
};
Lidents& lidents() {
  static Lidents* l = new Lidents;  // never destroyed: trees outlive every static
  return *l;
}
}  // namespace

const t* Lident(Asttypes::interned s) {
  Lidents& l = lidents();
  const t*& found = l.index.slot(s);
  if (found != nullptr) return found;
  const t* made = &l.kept.emplace_back(t{t::Tag::Lident, s, nullptr, nullptr});
  found = made;
  l.index.filled();
  return made;
}

const t* Ldot(const t* p, Asttypes::interned s) { return Parsetree::make<t>(t::Tag::Ldot, s, p, nullptr); }

const t* Lapply(const t* f, const t* a) { return Parsetree::make<t>(t::Tag::Lapply, Asttypes::interned(), f, a); }

std::vector<std::string> flat(std::vector<std::string> acc, const t* lid) {
  std::vector<std::string> tail;  // components after the current prefix, innermost last
  for (const t* p = lid;; p = p->prefix) {
    switch (p->tag) {
      case t::Tag::Lident: {
        std::vector<std::string> out;
        out.reserve(tail.size() + 1 + acc.size());
        out.push_back(p->name);
        for (size_t i = tail.size(); i-- > 0;) out.push_back(std::move(tail[i]));
        for (auto& s : acc) out.push_back(std::move(s));
        return out;
      }
      case t::Tag::Ldot:
        tail.push_back(p->name);
        break;
      case t::Tag::Lapply:
        Misc::fatal_error("Longident.flat");
    }
  }
}

std::vector<std::string> flatten(const t* lid) { return flat({}, lid); }

std::vector<std::string> split_at_dots(std::string_view s, size_t pos) {
  std::vector<std::string> out;
  for (;;) {
    size_t dot = s.find('.', pos);
    if (dot == std::string_view::npos) {
      out.emplace_back(s.substr(pos < s.size() ? pos : s.size()));
      return out;
    }
    out.emplace_back(s.substr(pos, dot - pos));
    pos = dot + 1;
  }
}

const t* parse(std::string_view s) {
  std::vector<std::string> pieces = split_at_dots(s, 0);
  const t* r = Lident(pieces[0]);
  for (size_t i = 1; i < pieces.size(); i++) r = Ldot(r, pieces[i]);
  return r;
}

bool equal(const t* a, const t* b) {
  for (;;) {
    if (a == b) return true;
    if (a->tag != b->tag) return false;
    switch (a->tag) {
      case t::Tag::Lident:
        return a->name == b->name;
      case t::Tag::Ldot:
        if (a->name != b->name) return false;
        a = a->prefix;
        b = b->prefix;
        break;
      case t::Tag::Lapply:
        if (!equal(a->prefix, b->prefix)) return false;
        a = a->arg;
        b = b->arg;
        break;
    }
  }
}

}  // namespace Longident
