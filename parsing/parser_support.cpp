// The node-building functions of the grammar actions and the lexer adapter.
//
// Locations: a node built by an action gets the rule's span unless the
// grammar makes it up (ghost); list literals, cons cells, access functions
// and the alternatives of character ranges are the made-up ones.
#include "parser.hpp"

#include "parsing/parser_support.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "platform/page_supply.h"
#include "utils/clflags.h"

using namespace Parsetree;

namespace ParserImpl {

// ---------------------------------------------------------------- adapter

const std::vector<line_info>* current_lines = nullptr;
recent_text_entry recent_texts[1 << kRecentTextBits] = {};

namespace {
// The table of lines of the last Context that ended, kept for the next one:
// a large source has a line for every line of text, and growing the table
// anew takes fresh pages from the system each time.
std::vector<line_info>& spare_lines() {
  static auto* s = new std::vector<line_info>;
  return *s;
}
}  // namespace

// A Context that ends gives the table back to any Context it was made
// within. The first lines stand for the parser's initial location and
// anything before the first position; there are enough of them that line_at
// never looks before the table.
Context::Context(Lexing::lexbuf& lb, Start start)
    : lb_(lb), start_(start), outer_lines_(current_lines) {
  lines_.swap(spare_lines());
  lines_.assign(5, line_info{INT_MIN, Parsetree::line_table::add(1, 0, 0)});
  current_lines = &lines_;
}

// Records the line of p unless it is the last one recorded. The file name
// changes only at a line directive, and the line after a directive starts
// after the directive itself: a position whose line number and start are
// those of the last line is on that line, in the same file.
[[gnu::always_inline]] inline void Context::record_line(const Lexing::position& p) {
  if (p.pos_lnum == lnum_ && p.pos_bol == bol_) return;
  if (!(fname_ == p.pos_fname)) [[unlikely]] new_file(p.pos_fname);  // interned names: a comparison of pointers
  lnum_ = p.pos_lnum;
  bol_ = p.pos_bol;
  lines_.push_back(line_info{p.pos_cnum, Parsetree::line_table::add(lnum_, bol_, file_)});
}

void Context::new_file(const Lexing::file_name& name) {
  file_ = Parsetree::intern_file_name(name.str());
  fname_ = name;
}

// Records the lines of the last token's positions (both, or its end only).
void Context::new_lines() {
  record_line(lb_.lex_start_p);
  record_line(lb_.lex_curr_p);
}

const line_info& earlier_line(const std::vector<line_info>& lines, pos p) {
  // Back from the end in doubling steps, then by halves within the last
  // step: a node seldom starts far before its end, and the table of a large
  // source is larger than the caches. line_at has looked at the last four
  // lines, so lines[hi] starts after p; the first line starts before any.
  size_t hi = lines.size() - 4, lo = 0;
  for (size_t step = 4; hi > step; step *= 2) {
    if (lines[hi - step].first <= p) {
      lo = hi - step;
      break;
    }
    hi -= step;
  }
  auto after = std::upper_bound(lines.begin() + lo, lines.begin() + hi, p,
                                [](pos q, const line_info& l) { return q < l.first; });
  return *std::prev(after);
}

Context::~Context() {
  current_lines = outer_lines_;
  if (lines_.capacity() > spare_lines().capacity()) lines_.swap(spare_lines());
}

namespace {
// The small stack regions of finished parses, kept for the next one: taking
// fresh pages from the system costs as much as using them.
struct spare_region {
  char* base;
  size_t size;
};
std::vector<spare_region>& spare_regions() {
  static auto* s = new std::vector<spare_region>;
  return *s;
}

// The smallest spare region of at least `bytes`, taken out of the spares.
std::optional<spare_region> take_spare(size_t bytes) {
  auto& spare = spare_regions();
  size_t best = spare.size();
  for (size_t i = 0; i < spare.size(); ++i)
    if (spare[i].size >= bytes && (best == spare.size() || spare[i].size < spare[best].size)) best = i;
  if (best == spare.size()) return std::nullopt;
  spare_region r = spare[best];
  spare[best] = spare.back();
  spare.pop_back();
  return r;
}

#ifdef __linux__
char* map_region(size_t bytes) {
  void* m = Page_supply::map(bytes, Page_supply::pages::lazy);
  if (m == nullptr) throw std::bad_alloc();
  return static_cast<char*>(m);
}
char* remap_region(char* base, size_t size, size_t bytes) {
  void* m = mremap(base, size, bytes, MREMAP_MAYMOVE);
  if (m == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(m);
}
void unmap_region(char* base, size_t size) { munmap(base, size); }
#else
char* map_region(size_t bytes) {
  void* m = std::malloc(bytes);
  if (m == nullptr) throw std::bad_alloc();
  return static_cast<char*>(m);
}
char* remap_region(char* base, size_t, size_t bytes) {
  void* m = std::realloc(base, bytes);
  if (m == nullptr) throw std::bad_alloc();
  return static_cast<char*>(m);
}
void unmap_region(char* base, size_t) { std::free(base); }
#endif
}  // namespace

void* Context::stack_region::grow(void* cur, size_t used, size_t bytes) {
  if (base_ != nullptr) {
    if (bytes <= size_) return base_;  // a spare region larger than asked for
    base_ = remap_region(base_, size_, bytes);
    size_ = bytes;
    return base_;
  }
  if (auto r = take_spare(bytes)) {
    base_ = r->base;
    size_ = r->size;
  } else {
    base_ = map_region(bytes);
    size_ = bytes;
  }
  std::memcpy(base_, cur, used);
  return base_;
}

Context::stack_region::~stack_region() {
  if (base_ == nullptr) return;
  if (size_ <= kKeptStackRegion) {
    spare_regions().push_back(spare_region{base_, size_});
    return;
  }
  unmap_region(base_, size_);
}

// The parser copies a value at every shift: every value is one
// word and a start, and values of more than a word are made in the arena.
static_assert(sizeof(YYSTYPE) == sizeof(void*) + sizeof(pos));

// Every kind has its entry (token number 0 is the end of input, EOF_'s).
constexpr bool all_kinds_mapped() {
  for (size_t i = 0; i < token_kinds.size(); ++i)
    if (token_kinds[i].tok == 0 && i != static_cast<uint8_t>(Token::kind::EOF_)) return false;
  return true;
}
static_assert(all_kinds_mapped());

int Context::start_token() {
  record_line(lb_.lex_curr_p);
  const pos p = lb_.lex_curr_p.pos_cnum;
  last_ = span{p, p};
  before_last_end_ = p;
  yylval.b = p;
  switch (start_) {
    case kImplementation: return TOK_START_IMPLEMENTATION;
    case kInterface: return TOK_START_INTERFACE;
    case kToplevelPhrase: return TOK_START_TOPLEVEL_PHRASE;
    case kPhraseFile: return TOK_START_PHRASE_FILE;
  }
  return TOK_START_IMPLEMENTATION;
}

// ---------------------------------------------------------------- expressions

Lid spelled_lidents[static_cast<size_t>(spelled::count)] = {};
lident_cache_entry lident_cache[1 << kLidentCacheBits];

Lid first_spelled_lident(spelled s) {
  auto i = static_cast<size_t>(s);
  spelled_lidents[i] = Longident::Lident(spelled_names[i]);
  return spelled_lidents[i];
}

expression* operator_ident(Lid op, const span& at) {
  return mkexp(desc<Pexp_ident>(op), at);
}

expression* infix_apply(expression* l, Lid op, expression* r, const span& rule, const span& at) {
  return mkexp(desc<Pexp_apply>(operator_ident(op, at), args_of({l, r})), rule);
}

std::string negate_float_text(const std::string& f) {
  if (!f.empty() && f[0] == '-') return f.substr(1);
  return "-" + f;
}

int32_t neg_int31(int32_t n) {
  // Negation in 31 bits: the result wraps like the target's integers.
  uint32_t r = 0u - static_cast<uint32_t>(n);
  return static_cast<int32_t>(r << 1) >> 1;
}

expression* unary_minus(const std::string& name, expression* e, const span& rule, pos sign_start) {
  if (e->pexp_desc->tag == expression_desc::Tag::Pexp_constant) {
    const Asttypes::constant& c = as<Pexp_constant>(e->pexp_desc).cst;
    using T = Asttypes::constant::Tag;
    if (name == "-") {
      switch (c.tag) {
        case T::Const_int:
          return mkexp(desc<Pexp_constant>(Asttypes::constant::of_int(neg_int31(static_cast<int32_t>(c.int_val)))), rule);
        case T::Const_int32:
          return mkexp(desc<Pexp_constant>(Asttypes::constant::of_int32(neg_int32(static_cast<int32_t>(c.int_val)))), rule);
        case T::Const_int64:
          return mkexp(desc<Pexp_constant>(Asttypes::constant::of_int64(neg_int64(c.int_val))), rule);
        case T::Const_nativeint:
          return mkexp(desc<Pexp_constant>(Asttypes::constant::of_nativeint(neg_int32(static_cast<int32_t>(c.int_val)))), rule);
        case T::Const_float:
          return mkexp(desc<Pexp_constant>(Asttypes::constant::of_float(negate_float_text(c.str_val))), rule);
        default:
          break;
      }
    } else if (c.tag == T::Const_float) {
      return mkexp(desc<Pexp_constant>(Asttypes::constant::of_float(negate_float_text(c.str_val))), rule);
    }
  }
  return mkexp(desc<Pexp_apply>(operator_ident(lident("~" + name), token_span(sign_start, name)), args_of({e})), rule);
}

expression* assert_expr(expression* e, const span& rule) {
  if (e->pexp_desc->tag == expression_desc::Tag::Pexp_construct) {
    const auto& c = as<Pexp_construct>(e->pexp_desc);
    if (c.lid->tag == Longident::t::Tag::Lident && c.lid->name == "false" && c.arg == nullptr && !c.explicit_arity)
      return mkexp(desc<Pexp_assertfalse>(), rule);
  }
  return mkexp(desc<Pexp_assert>(e), rule);
}

expression_desc* cons_exp(expression* a, expression* b, const span& rule) {
  return desc<Pexp_construct>(lident(spelled::cons), ghost_exp(desc<Pexp_tuple>(Parsetree::list<expression*>{a, b}), rule),
                              false);
}

pattern_desc* cons_pat(pattern* a, pattern* b, const span& rule) {
  return desc<Ppat_construct>(lident(spelled::cons), ghost_pat(desc<Ppat_tuple>(Parsetree::list<pattern*>{a, b}), rule),
                              false);
}

expression* list_expr(Parsetree::list<expression*>& es, const span& rule) {
  expression* r = ghost_exp(desc<Pexp_construct>(lident(spelled::nil), nullptr, false), rule);
  for (size_t i = es.size(); i-- > 0;) {
    src_loc l{es[i]->pexp_loc.loc_start, r->pexp_loc.loc_end(), true};
    auto* tuple = make<expression>(desc<Pexp_tuple>(Parsetree::list<expression*>{es[i], r}), l);
    r = make<expression>(desc<Pexp_construct>(lident(spelled::cons), tuple, false), std::move(l));
  }
  return r;
}

pattern* list_pat(Parsetree::list<pattern*>& ps, const span& rule) {
  pattern* r = ghost_pat(desc<Ppat_construct>(lident(spelled::nil), nullptr, false), rule);
  for (size_t i = ps.size(); i-- > 0;) {
    src_loc l{ps[i]->ppat_loc.loc_start, r->ppat_loc.loc_end(), true};
    auto* tuple = make<pattern>(desc<Ppat_tuple>(Parsetree::list<pattern*>{ps[i], r}), l);
    r = make<pattern>(desc<Ppat_construct>(lident(spelled::cons), tuple, false), std::move(l));
  }
  return r;
}

structure_item* expr_item(expression* e) {
  return make<structure_item>(desc<Pstr_eval>(e), ghostify(e->pexp_loc));
}

expression* access_apply(spelled module, access fn, std::initializer_list<expression*> args, const span& rule) {
  static const Asttypes::interned names[2][2] = {{"get", "set"}, {"unsafe_get", "unsafe_set"}};
  Lid path = Longident::Ldot(lident(module), names[Clflags::fast ? 1 : 0][static_cast<size_t>(fn)]);
  return mkexp(desc<Pexp_apply>(ghost_exp(desc<Pexp_ident>(path), rule), args_of(args)), rule);
}

namespace {

Parsetree::list<expression*> bigarray_coordinates(expression* idx) {
  if (idx->pexp_desc->tag == expression_desc::Tag::Pexp_tuple) return as<Pexp_tuple>(idx->pexp_desc).exps;
  return {idx};
}

expression* bigarray_apply(expression* arr, expression* idx, expression* v, const char* fn, const span& rule) {
  Parsetree::list<expression*> coords = bigarray_coordinates(idx);
  const char* sub = coords.size() == 1 ? "Array1" : coords.size() == 2 ? "Array2" : coords.size() == 3 ? "Array3" : "Genarray";
  Lid path = Longident::Ldot(Longident::Ldot(Longident::Lident("Bigarray"), sub), fn);
  Parsetree::list<label_arg> args;
  args.push_back(label_arg{std::string(), arr});
  if (coords.size() >= 1 && coords.size() <= 3) {
    for (auto* c : coords) args.push_back(label_arg{std::string(), c});
  } else {
    args.push_back(label_arg{std::string(), ghost_exp(desc<Pexp_array>(std::move(coords)), rule)});
  }
  if (v != nullptr) args.push_back(label_arg{std::string(), v});
  return mkexp(desc<Pexp_apply>(ghost_exp(desc<Pexp_ident>(path), rule), std::move(args)), rule);
}

}  // namespace

expression* bigarray_get_expr(expression* arr, expression* idx, const span& rule) {
  return bigarray_apply(arr, idx, nullptr, "get", rule);
}

expression* bigarray_set_expr(expression* arr, expression* idx, expression* v, const span& rule) {
  return bigarray_apply(arr, idx, v, "set", rule);
}

// ---------------------------------------------------------------- patterns

pattern* char_range_pat(char c1, char c2, const span& rule) {
  unsigned char lo = static_cast<unsigned char>(c1), hi = static_cast<unsigned char>(c2);
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return mkpat(desc<Ppat_constant>(Asttypes::constant::of_char(static_cast<char>(lo))), rule);
  // The alternatives nest to the right: lo | (lo+1 | (... | hi)).
  pattern* r = ghost_pat(desc<Ppat_constant>(Asttypes::constant::of_char(static_cast<char>(hi))), rule);
  for (int c = hi - 1; c >= lo; c--) {
    pattern* cp = ghost_pat(desc<Ppat_constant>(Asttypes::constant::of_char(static_cast<char>(c))), rule);
    r = ghost_pat(desc<Ppat_or>(cp, r), rule);
  }
  return relocate_pat(r, rule);
}

// ---------------------------------------------------------------- errors

void raise_unclosed(const char* opening, pos opening_start, const char* closing, const span& cloc) {
  span oloc = token_span(opening_start, opening);
  throw Syntaxerr::Error(Syntaxerr::error::unclosed(rloc(oloc), opening, rloc(cloc), closing));
}

// ---------------------------------------------------------------- names

value_name value_name::of_operator(token_text* t, pos end) {
  auto* r = make<op_record>(op_record{t, end});
  return value_name{reinterpret_cast<uintptr_t>(r) | 1};
}

span value_name::at(pos start) const {
  if (is_operator()) return span{start, as_operator()->end};
  return token_span(start, (**this).view());
}

// ---------------------------------------------------------------- items

toplevel_phrase* top_def(structure s) {
  auto* p = make<toplevel_phrase>();
  p->tag = toplevel_phrase::Tag::Ptop_def;
  p->def = std::move(s);
  return p;
}

toplevel_phrase* top_dir(Asttypes::interned name, directive_argument arg) {
  auto* p = make<toplevel_phrase>();
  p->tag = toplevel_phrase::Tag::Ptop_dir;
  p->dir_name = std::move(name);
  p->dir_arg = std::move(arg);
  return p;
}

structure_item* let_item(Asttypes::rec_flag rf, Parsetree::list<binding> bs, const span& rule) {
  if (bs.size() == 1 && bs[0].pat->ppat_desc->tag == pattern_desc::Tag::Ppat_any)
    return mkstr(desc<Pstr_eval>(bs[0].exp), rule);
  return mkstr(desc<Pstr_value>(rf, std::move(bs)), rule);
}

// ---------------------------------------------------------------- classes

member* member_val(Asttypes::interned name, Asttypes::mutable_flag mut, core_type* ty, expression* e, const span& rule,
                   Asttypes::virtual_flag virt) {
  auto* m = make<member>();
  m->name = std::move(name);
  m->mut = mut;
  m->virt = virt;
  m->ty = ty;
  m->exp = e;
  m->loc = rloc(rule);
  return m;
}

member* member_meth(Asttypes::interned name, Asttypes::private_flag priv, core_type* ty, expression* e, const span& rule) {
  auto* m = make<member>();
  m->name = std::move(name);
  m->priv = priv;
  m->ty = ty;
  m->exp = e;
  m->loc = rloc(rule);
  return m;
}

class_field* class_member(class_field::Tag tag, member m) {
  auto* f = make<class_field>();
  f->tag = tag;
  f->name = std::move(m.name);
  f->mut = m.mut;
  f->priv = m.priv;
  f->ty = m.ty;
  f->exp = m.exp;
  f->loc = std::move(m.loc);
  return f;
}

class_type_field* sig_member(class_type_field::Tag tag, member m) {
  auto* f = make<class_type_field>();
  f->tag = tag;
  f->name = std::move(m.name);
  f->mut = m.mut;
  f->virt = m.virt;
  f->priv = m.priv;
  f->ty = m.ty;
  f->loc = std::move(m.loc);
  return f;
}

// ---------------------------------------------------------------- types

core_type* option_type(core_type* t) {
  return make<core_type>(desc<Ptyp_constr>(lident(spelled::option), Parsetree::list<core_type*>::of_one(t)), t->ptyp_loc);
}

// The declaration is made once with its parts in place: its two lists of
// parameters have their final size from the start, and the kind and
// constraints are moved in rather than assigned over defaults.
type_declaration* type_decl(Parsetree::list<tparam>& params, Parsetree::list<type_constraint>&& cstrs,
                            type_kind&& kind, core_type* manifest, const span& rule) {
  const size_t n = params.size();
  Parsetree::list<Asttypes::interned> names(n);
  Parsetree::list<variance> variances(n);
  for (size_t i = 0; i < n; ++i) {
    names[i] = params[i].name;
    variances[i] = params[i].var;
  }
  return make<type_declaration>(std::move(names), std::move(cstrs), std::move(kind), manifest, std::move(variances),
                                rloc(rule));
}

type_kind variant_kind(Parsetree::list<constructor_decl> cs, Asttypes::private_flag priv) {
  type_kind k;
  k.tag = type_kind::Tag::Ptype_variant;
  k.constructors = std::move(cs);
  k.priv = priv;
  return k;
}

type_kind record_kind(Parsetree::list<label_decl> ls, Asttypes::private_flag priv) {
  type_kind k;
  k.tag = type_kind::Tag::Ptype_record;
  k.labels = std::move(ls);
  k.priv = priv;
  return k;
}

type_binding* type_def(Asttypes::interned name, Parsetree::list<tparam>& params, kind_manifest& km,
                       Parsetree::list<type_constraint>&& cstrs, const span& rule) {
  return make<type_binding>(std::move(name), type_decl(params, std::move(cstrs), std::move(km.kind), km.manifest, rule));
}

with_item* with_type(Lid lid, Parsetree::list<tparam>& params, Parsetree::list<type_constraint> cstrs,
                     type_kind::Tag binder, core_type* manifest, const span& rule) {
  type_declaration* decl = type_decl(params, std::move(cstrs), kind_of(binder), manifest, rule);
  return make<with_item>(with_item{lid, with_constraint{with_constraint::Tag::Pwith_type, decl, nullptr}});
}

with_item* with_module(Lid lid, Lid path) {
  return make<with_item>(with_item{lid, with_constraint{with_constraint::Tag::Pwith_module, nullptr, path}});
}

}  // namespace ParserImpl
