// What the grammar actions share: the lexer adapter (Context), location
// conversions and the node-building functions.
//
// Included by the generated parser after its own declarations, and by
// parse.cpp, which drives the parser through a Context.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "parsing/lexer.h"
#include "parsing/parse.h"
#include "parsing/parsetree.h"
#include "parsing/syntaxerr.h"
#include "parsing/token.h"

namespace ParserImpl {

// The adapter between the lexer and the parser. It hands the parser its
// start marker first, then the lexer's tokens, each with its start; it
// interns file names so that the parser's positions stay small, and it
// remembers the span of the last token delivered, which is the span of the
// error token when an error production takes a syntax error over, and the
// end of the one before, which is where the rules reduced with the last
// token as lookahead end.
// A line of the positions the lexer has handed over: the offset of the
// first position handed over on it, and its entry in the spans' line table
// (which holds its number, start and file name). Positions come in source
// order and a new line starts only after a line break or a line directive
// has been read, so the first offsets of successive lines grow, and the
// line of a position is the last one whose first offset is not after the
// position's. Two words a line: a source of millions of lines has as many.
struct line_info {
  int first;
  uint32_t id;
};
// The lines of the Context parsing now, which the spans' offsets are looked
// up in.
extern const std::vector<line_info>* current_lines;

// The parser's own records (a binding or an argument before it joins its
// list, a list before it is moved into its node) are small blocks of the
// arena, handed back once their content has been taken (taken()) for the
// next block of their size (Arena::take). Such a record owns nothing
// outside the arena, so dropping one unused releases nothing.
template <class T>
constexpr bool is_scratch_type = Parsetree::arena_only<T>::value && Parsetree::Arena::reusable(sizeof(T), alignof(T));
template <class T, class... A>
[[gnu::always_inline]] inline T* scratch(A&&... a) {
  static_assert(is_scratch_type<T>);
  return new (Parsetree::arena().take(sizeof(T))) T{std::forward<A>(a)...};
}
// The content of a scratch record, which is handed back to the arena.
template <class T>
[[gnu::always_inline]] inline T taken(T* p) {
  static_assert(is_scratch_type<T>);
  T v = std::move(*p);
  p->~T();
  Parsetree::arena().give(p, sizeof(T));
  return v;
}

class Context {
 public:
  enum Start { kImplementation, kInterface, kToplevelPhrase, kPhraseFile };

  Context(Lexing::lexbuf& lb, Start start);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The start marker: the parser's first lookahead, set before the parser
  // enters its first state, with its span at the lexer's current position.
  // Like next_token, it returns the token's kind and writes its value (its
  // payload and start) into the parser's lookahead value, yylval.
  int start_token();
  // Reads the next token. The parser calls it for every token after the
  // start marker; it is kept out of line, so that the parser's loop keeps
  // its state in registers, and takes the Context in a register rather
  // than on the stack (a store and a load fewer for every token).
  [[gnu::regparm(1)]] int next_token();

  // Grows the parser's stack (of states and values) to twice the depth,
  // keeping what it holds (the first `used` bytes); the parser calls it
  // through yyoverflow. False when it is as deep as it may grow.
  template <class S, class N>
  bool grow_stack(S** stack, size_t used, N* depth) {
    constexpr size_t kMaxDepth = 100000000;
    if (static_cast<size_t>(*depth) >= kMaxDepth) return false;
    size_t n = std::min(2 * static_cast<size_t>(*depth), kMaxDepth);
    *stack = static_cast<S*>(stack_.grow(*stack, used, n * sizeof(S)));
    *depth = static_cast<N>(n);
    return true;
  }
  // The span of the last token delivered (the start marker first).
  const span& error_loc() const { return last_; }
  // Where the last token shifted ends, given the parser's lookahead: every
  // token delivered before the lookahead has been shifted, and without a
  // lookahead the last token delivered has been too.
  pos shifted_end(int lookahead) const { return lookahead == TOK_YYEMPTY ? last_.e : before_last_end_; }

  void set_result(Parsetree::structure&& s) { structure = std::move(s); }
  void set_result(Parsetree::signature&& s) { signature = std::move(s); }
  void set_result(Parsetree::toplevel_phrase* p) { phrase = p; }
  void set_result(Parsetree::list<Parsetree::toplevel_phrase*>&& l) { phrases = std::move(l); }

  Parsetree::structure structure;
  Parsetree::signature signature;
  Parsetree::toplevel_phrase* phrase = nullptr;
  Parsetree::list<Parsetree::toplevel_phrase*> phrases;

  // The literal of the constant just reduced. Its node is made by the very
  // next reduction, before any token is shifted and so before another
  // literal can be reduced: one slot holds every literal, instead of a copy
  // in the arena per literal.
  Asttypes::constant* literal(Asttypes::constant::Tag tag, int64_t n, char ch = 0) {
    literal_.tag = tag;
    literal_.int_val = n;
    literal_.char_val = ch;
    return &literal_;
  }
  // The descriptions of the literal in the slot: a number is copied out, and
  // only a text is moved.
  Parsetree::Pexp_constant* literal_exp();
  Parsetree::Ppat_constant* literal_pat();
  Asttypes::constant* literal(Asttypes::constant::Tag tag, Asttypes::interned text) {
    literal_.tag = tag;
    literal_.int_val = 0;
    literal_.char_val = 0;
    literal_.str_val = text;
    return &literal_;
  }

  // The parser's stack once it has outgrown the parser's own array: a
  // mapping of its own, grown in place (the system moves its pages rather
  // than copying them), so that a stack as deep as a source of a million
  // items neither holds two copies while it grows nor keeps the pages of an
  // earlier, smaller copy. Only the pages in use are resident.
  class stack_region {
   public:
    stack_region() = default;
    stack_region(const stack_region&) = delete;
    stack_region& operator=(const stack_region&) = delete;
    ~stack_region();
    // Room for `bytes`, holding the first `used` bytes of `cur` (the parser's
    // own array the first time, this region's memory afterwards).
    void* grow(void* cur, size_t used, size_t bytes);

   private:
    char* base_ = nullptr;
    size_t size_ = 0;
  };
  // The largest stack region kept for a later parse once a parse has ended.
  static constexpr size_t kKeptStackRegion = 1 << 20;

 private:
  void record_line(const Lexing::position& p);
  void new_file(const Lexing::file_name& name);
  [[gnu::regparm(1)]] void new_lines();
  int number_token(int tok);

  stack_region stack_;
  Lexing::lexbuf& lb_;
  Start start_;
  Lexer::lexeme tok_;
  Asttypes::constant literal_;
  span last_{0, 0};
  pos before_last_end_ = 0;
  std::vector<line_info> lines_;
  const std::vector<line_info>* outer_lines_;
  // The last line of lines_ (number, start and the interned file name),
  // which most positions share; none before the first position.
  int lnum_ = INT_MIN, bol_ = INT_MIN;
  uint32_t file_ = 0;
  Lexing::file_name fname_;  // the name of file_, as the lexer's positions hold it
};

// ---------------------------------------------------------------- tokens

// What the adapter hands the parser for each kind of token.
enum class payload : uint8_t { none, text, number };
struct kind_info {
  int16_t tok;  // the parser's token number
  payload pl;
};

constexpr std::array<kind_info, Token::count> make_kinds() {
  std::array<kind_info, Token::count> a{};
  using K = Token::kind;
  auto set = [&a](K k, int tok, payload pl) { a[static_cast<uint8_t>(k)] = kind_info{static_cast<int16_t>(tok), pl}; };
#define C(k) set(K::k, TOK_##k, payload::none);
#define S(k) set(K::k, TOK_##k, payload::text);
#define N(k) set(K::k, TOK_##k, payload::number);
  C(AMPERAMPER) C(AMPERSAND) C(AND) C(AS) C(ASSERT) C(BACKQUOTE) C(BAR) C(BARBAR) C(BARRBRACKET) C(BEGIN)
  C(CLASS) C(COLON) C(COLONCOLON) C(COLONEQUAL) C(COLONGREATER) C(COLONRBRACKET) C(COMMA)
  C(CONSTRAINT) C(DO) C(DONE) C(DOT) C(DOTDOT) C(DOWNTO) C(ELSE) C(END) C(EQUAL) C(EQUALGREATER)
  C(EXCEPTION) C(EXTERNAL) C(FALSE) C(FOR) C(FUN) C(FUNCTION) C(FUNCTOR) C(GENERIC) C(GREATER)
  C(GREATERRBRACE) C(GREATERRBRACKET) C(IF) C(IN) C(INCLUDE) C(INHERIT) C(INITIALIZER) C(LAZY) C(LBRACE)
  C(LBRACELESS) C(LBRACKET) C(LBRACKETBAR) C(LBRACKETLESS) C(LBRACKETGREATER) C(LBRACKETCOLON)
  C(LESS) C(LESSMINUS) C(LET) C(LPAREN) C(MATCH) C(METHOD) C(MINUS) C(MINUSDOT) C(MINUSGREATER)
  C(MODULE) C(MUTABLE) C(NEW) C(OBJECT) C(OF) C(OPEN) C(OR) C(PLUS)
  C(PRIVATE) C(QUESTION) C(QUESTIONQUESTION) C(QUOTE) C(RBRACE) C(RBRACKET) C(REC) C(RPAREN)
  C(SEMI) C(SEMISEMI) C(SHARP) C(SIG) C(STAR) C(STRUCT) C(THEN) C(TILDE) C(TO) C(TRUE) C(TRY) C(TYPE)
  C(TYPEDECL) C(UNDERSCORE) C(VAL) C(VIRTUAL) C(WHEN) C(WHILE) C(WITH)
  S(FLOAT) S(INFIXOP0) S(INFIXOP1) S(INFIXOP2) S(INFIXOP3) S(INFIXOP4) S(LABEL) S(LIDENT) S(OPTLABEL)
  S(PREFIXOP) S(REGEXP) S(STRING) S(UIDENT)
  N(CHAR) N(INT) N(INT32) N(INT64) N(NATIVEINT)
#undef C
#undef S
#undef N
  set(K::EOF_, TOK_EOF, payload::none);
  return a;
}
inline constexpr std::array<kind_info, Token::count> token_kinds = make_kinds();

// The texts of the tokens met lately, in front of the table of interned
// texts, which hashes every byte: a source spells the same few names over
// and over. Direct-mapped by the length and the first and last word of a
// text (its first, middle and last byte when it is shorter than a word),
// which the entry keeps beside the interned copy: they are the whole of a
// text of up to eight bytes, which is thus told by the entry alone, and
// only the middle of a longer text is compared with the copy. Interned
// texts are kept for the process, so an entry never goes stale, and one
// that holds another text is replaced.
struct recent_text_entry {
  uint32_t first = 0, last = 0;
  uint32_t size = 0;  // 0 for no text: every text kept has a byte
  const std::string* text = nullptr;
};
constexpr int kRecentTextBits = 10;
extern recent_text_entry recent_texts[1 << kRecentTextBits];

// The interned copy of a token's text.
[[gnu::always_inline]] inline token_text* recent_text(std::string_view s) {
  const char* p = s.data();
  const uint32_t n = static_cast<uint32_t>(s.size());
  if (n == 0) [[unlikely]] return token_text::make(s);
  uint32_t first, last = 0, key;
  if (n >= 4) {
    first = Parsetree::word_at(p);
    last = Parsetree::word_at(p + n - 4);
    key = first ^ last * 0x9E3779B1u ^ n;
  } else {
    const auto byte = [p](uint32_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    first = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    key = first;
  }
  recent_text_entry& e = recent_texts[(key * 0x85EBCA6Bu) >> (32 - kRecentTextBits)];
  if (e.first == first && e.last == last && e.size == n && (n <= 8 || Parsetree::same_words(e.text->data(), p, 4, n)))
    return token_text::of_kept(*e.text);
  token_text* t = token_text::make(s);
  e = recent_text_entry{first, last, n, &t->kept()};
  return t;
}

// The value of a number token (an INT64 is made in the arena: every value is
// one word).
inline int Context::number_token(int tok) {
  using K = Token::kind;
  switch (tok_.k) {
    case K::CHAR: yylval.chr = static_cast<char>(tok_.chr); break;
    case K::INT: yylval.i32 = tok_.i31; break;
    case K::INT32: yylval.i32 = tok_.i32; break;
    case K::INT64: yylval.i64 = Parsetree::make<int64_t>(tok_.i64); break;
    case K::NATIVEINT: yylval.i32 = tok_.i32; break;
    default: break;
  }
  return tok;
}

// Line starts only grow as the lexer reads on (a line break or a line
// directive moves the start forward), and positions come in source order:
// a token that ends on the last line recorded starts on it too, so one
// comparison covers both of its positions.
[[gnu::noinline]] inline int Context::next_token() {
  Lexer::next(lb_, tok_);
  if (lb_.lex_curr_p.pos_bol != bol_) [[unlikely]] new_lines();
  before_last_end_ = last_.e;
  last_ = span{lb_.lex_start_p.pos_cnum, lb_.lex_curr_p.pos_cnum};
  yylval.b = last_.b;
  // A table rather than a switch: the kinds of successive tokens follow no
  // pattern, and an indirect jump on them is mispredicted most of the time.
  const kind_info& ki = token_kinds[static_cast<uint8_t>(tok_.k)];
  if (ki.pl == payload::none) return ki.tok;
  if (ki.pl == payload::number) return number_token(ki.tok);
  yylval.text = recent_text(tok_.text);
  return ki.tok;
}

// The description of the literal in the slot (a constant is a few words:
// its texts are interned).
template <class D>
[[gnu::always_inline]] inline D* literal_desc(const Asttypes::constant& c) {
  void* m = Parsetree::arena().allocate(sizeof(D), alignof(D));
  return new (m) D{typename D::base{D::kTag}, c};
}
inline Parsetree::Pexp_constant* Context::literal_exp() { return literal_desc<Parsetree::Pexp_constant>(literal_); }
inline Parsetree::Ppat_constant* Context::literal_pat() { return literal_desc<Parsetree::Ppat_constant>(literal_); }

// ---------------------------------------------------------------- locations

// The line of an offset among lines further back than the last few.
const line_info& earlier_line(const std::vector<line_info>& lines, pos p);

// The line of an offset. Nodes are made soon after their tokens are read, so
// the line is most often the last one or close to it.
[[gnu::always_inline]] inline const line_info& line_at(pos p) {
  const std::vector<line_info>& lines = *current_lines;
  const line_info* l = &lines.back();
  for (int k = 0; k < 4; ++k, --l)
    if (l->first <= p) return *l;
  return earlier_line(lines, p);
}

// The span of a rule or token as a node holds it.
inline Parsetree::src_pos to_pos(pos p) {
  return Parsetree::src_pos(p, line_at(p).id);
}
// The start is on the end's line or an earlier one, most often the same: it
// is looked up only when it comes before the end's line.
[[gnu::always_inline]] inline Parsetree::src_loc to_loc(const span& s, bool ghost) {
  const line_info& end_line = line_at(s.e);
  const uint32_t start_id = end_line.first <= s.b ? end_line.id : line_at(s.b).id;
  return Parsetree::src_loc(Parsetree::src_pos(s.b, start_id), Parsetree::src_pos(s.e, end_line.id), ghost);
}
inline Parsetree::src_loc rloc(const span& s) { return to_loc(s, false); }
inline Parsetree::src_loc gloc(const span& s) { return to_loc(s, true); }
inline Parsetree::src_loc ghostify(Parsetree::src_loc l) {
  l.set_ghost();
  return l;
}

// ---------------------------------------------------------------- nodes

// A node with its description and a location made in place.
template <class N, auto Desc, auto Loc, class D>
[[gnu::always_inline]] inline N* node(D* d, const span& s, bool ghost) {
  static_assert(std::is_trivially_destructible_v<N>);
  void* m = Parsetree::arena().allocate(sizeof(N), alignof(N));
  N* n = new (m) N{d, to_loc(s, ghost)};
  return n;
}

// The node builders are inlined into the actions: a call and its span's
// conversion cost more than the builder's own work.
[[gnu::always_inline]] inline Parsetree::core_type* mktyp(Parsetree::core_type_desc* d, const span& s) {
  return node<Parsetree::core_type, &Parsetree::core_type::ptyp_desc, &Parsetree::core_type::ptyp_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::pattern* mkpat(Parsetree::pattern_desc* d, const span& s) {
  return node<Parsetree::pattern, &Parsetree::pattern::ppat_desc, &Parsetree::pattern::ppat_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::expression* mkexp(Parsetree::expression_desc* d, const span& s) {
  return node<Parsetree::expression, &Parsetree::expression::pexp_desc, &Parsetree::expression::pexp_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::module_type* mkmty(Parsetree::module_type_desc* d, const span& s) {
  return node<Parsetree::module_type, &Parsetree::module_type::pmty_desc, &Parsetree::module_type::pmty_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::signature_item* mksig(Parsetree::signature_item_desc* d, const span& s) {
  return node<Parsetree::signature_item, &Parsetree::signature_item::psig_desc, &Parsetree::signature_item::psig_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::module_expr* mkmod(Parsetree::module_expr_desc* d, const span& s) {
  return node<Parsetree::module_expr, &Parsetree::module_expr::pmod_desc, &Parsetree::module_expr::pmod_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::structure_item* mkstr(Parsetree::structure_item_desc* d, const span& s) {
  return node<Parsetree::structure_item, &Parsetree::structure_item::pstr_desc, &Parsetree::structure_item::pstr_loc>(d, s, false);
}
inline Parsetree::core_field_type* mkfield(Parsetree::core_field_desc d, const span& s) {
  return Parsetree::make<Parsetree::core_field_type>(std::move(d), rloc(s));
}
[[gnu::always_inline]] inline Parsetree::class_expr* mkclass(Parsetree::class_expr_desc* d, const span& s) {
  return node<Parsetree::class_expr, &Parsetree::class_expr::pcl_desc, &Parsetree::class_expr::pcl_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::class_type* mkcty(Parsetree::class_type_desc* d, const span& s) {
  return node<Parsetree::class_type, &Parsetree::class_type::pcty_desc, &Parsetree::class_type::pcty_loc>(d, s, false);
}
[[gnu::always_inline]] inline Parsetree::expression* ghost_exp(Parsetree::expression_desc* d, const span& s) {
  return node<Parsetree::expression, &Parsetree::expression::pexp_desc, &Parsetree::expression::pexp_loc>(d, s, true);
}
[[gnu::always_inline]] inline Parsetree::pattern* ghost_pat(Parsetree::pattern_desc* d, const span& s) {
  return node<Parsetree::pattern, &Parsetree::pattern::ppat_desc, &Parsetree::pattern::ppat_loc>(d, s, true);
}
// A node given the span of the rule around it (parentheses, a list): the
// node is the value of the rule just reduced, which nothing else refers to,
// so its span is changed in place rather than copied into a new node.
inline Parsetree::expression* relocate_exp(Parsetree::expression* e, const span& s) {
  e->pexp_loc = rloc(s);
  return e;
}
inline Parsetree::pattern* relocate_pat(Parsetree::pattern* p, const span& s) {
  p->ppat_loc = rloc(s);
  return p;
}

// Unlabelled arguments, made in place: their labels are empty from the start
// instead of moved in.
inline Parsetree::list<Parsetree::label_arg> args_of(std::initializer_list<Parsetree::expression*> es) {
  Parsetree::list<Parsetree::label_arg> v(es.size());
  Parsetree::label_arg* a = v.data();
  for (auto* e : es) (a++)->exp = e;
  return v;
}

// An unlabelled argument or parameter, made with its label empty in place.
inline Parsetree::label_arg* unlabelled_arg(Parsetree::expression* e) {
  Parsetree::label_arg* a = scratch<Parsetree::label_arg>();
  a->exp = e;
  return a;
}
inline param* unlabelled_param(Parsetree::pattern* p) {
  param* a = scratch<param>();
  a->pat = p;
  return a;
}

// ---------------------------------------------------------------- lists

// The grammar's lists live in the arena and grow in place: each action that
// adds to a list is one of these calls, which hand the list on as the rule's
// value.
template <class T>
[[gnu::always_inline]] inline Parsetree::list<T>* empty_list() {
  return scratch<Parsetree::list<T>>();
}
// The list of one element, of the element's type.
// An element that is copied as bytes is put straight into a buffer of one,
// rather than through the growth of an empty list.
template <class T>
[[gnu::always_inline]] inline Parsetree::list<std::decay_t<T>>* one(T&& x) {
  using E = std::decay_t<T>;
  if constexpr (std::is_trivially_copyable_v<E>) {
    return scratch<Parsetree::list<E>>(Parsetree::list<E>::of_one(x));
  } else {
    auto* l = scratch<Parsetree::list<E>>();
    l->push_back(std::forward<T>(x));
    return l;
  }
}
// The list of two elements (tuples of expressions and patterns).
template <class T>
[[gnu::always_inline]] inline Parsetree::list<T*>* two(T* a, T* b) {
  return scratch<Parsetree::list<T*>>(Parsetree::list<T*>({a, b}));
}
// l with x added at its end.
template <class L, class T>
[[gnu::always_inline]] inline L* push(L* l, T&& x) {
  l->push_back(std::forward<T>(x));
  return l;
}
// l with x added in front: the lists of right-recursive rules.
template <class L, class T>
[[gnu::always_inline]] inline L* push_front(L* l, T&& x) {
  l->insert(l->begin(), std::forward<T>(x));
  return l;
}
// l in the opposite order: the lists that accumulate newest first.
template <class L>
[[gnu::always_inline]] inline L* reversed(L* l) {
  std::reverse(l->begin(), l->end());
  return l;
}
// A text the grammar spells itself (operator and constructor names).
template <size_t N>
[[gnu::always_inline]] inline token_text* text(const char (&s)[N]) {
  return token_text::make(std::string_view(s, N - 1));
}

// ---------------------------------------------------------------- small records

inline Parsetree::type_kind kind_of(Parsetree::type_kind::Tag tag) {
  Parsetree::type_kind k;
  k.tag = tag;
  return k;
}
inline Parsetree::modtype_declaration abstract_modtype() {
  return {Parsetree::modtype_declaration::Tag::Pmodtype_abstract, nullptr};
}
inline Parsetree::modtype_declaration manifest_modtype(Parsetree::module_type* mty) {
  return {Parsetree::modtype_declaration::Tag::Pmodtype_manifest, mty};
}
// The present tags of a closed variant type ("[< ... > ...]").
inline std::optional<Parsetree::list<Asttypes::label>> present(Parsetree::list<Asttypes::label>&& tags) {
  return std::optional<Parsetree::list<Asttypes::label>>(std::move(tags));
}

// The argument of a toplevel directive.
inline Parsetree::directive_argument bool_arg(bool b) {
  Parsetree::directive_argument a;
  a.tag = Parsetree::directive_argument::Tag::Pdir_bool;
  a.flag = b;
  return a;
}

// The function of one parameter whose body is e: a function expression, or a
// class function.
[[gnu::always_inline]] inline Parsetree::Pexp_function* param_fun(param* p, Parsetree::expression* e) {
  param q = taken(p);
  return Parsetree::desc<Parsetree::Pexp_function>(q.lbl, q.def,
                                                   Parsetree::list<Parsetree::binding>{Parsetree::binding{q.pat, e}});
}
[[gnu::always_inline]] inline Parsetree::Pcl_fun* param_class_fun(param* p, Parsetree::class_expr* e) {
  param q = taken(p);
  return Parsetree::desc<Parsetree::Pcl_fun>(q.lbl, q.def, q.pat, e);
}

// Long identifiers of a name.
// The shared identifiers of the names met lately, in front of
// Longident::Lident's table: a source names the same few variables over and
// over. Direct-mapped by the name's hash; identifiers are kept for the
// process, so an entry never goes stale. A thousand entries: with a few
// hundred, two names that every item of a large interface uses ("int",
// "list") share an entry often enough, by the addresses of their texts,
// that they evict each other throughout the source.
struct lident_cache_entry {
  Asttypes::interned name;
  Parsetree::Lid lid = nullptr;
};
constexpr int kLidentCacheBits = 10;
extern lident_cache_entry lident_cache[1 << kLidentCacheBits];
[[gnu::always_inline]] inline Parsetree::Lid lident(Asttypes::interned name) {
  lident_cache_entry& e = lident_cache[static_cast<uint32_t>(name.hash()) >> (32 - kLidentCacheBits)];
  if (e.lid != nullptr && e.name == name) return e.lid;
  e = lident_cache_entry{name, Longident::Lident(name)};
  return e.lid;
}
inline Parsetree::Lid ldot(Parsetree::Lid prefix, Asttypes::interned name) { return Longident::Ldot(prefix, name); }

// Names the grammar spells itself: the operators of the infix rules and the
// constructors of lists, unit and booleans. Their identifiers are shared
// for the process (see Longident::Lident), so each is looked up once.
enum class spelled : uint8_t {
  plus, minus, minus_dot, star, equal, less, greater, or_word, bar_bar, amper, amper_amper, colon_equal,
  nil, cons, unit, false_word, true_word, array_module, string_module, option, count,
};
extern Parsetree::Lid spelled_lidents[static_cast<size_t>(spelled::count)];
Parsetree::Lid first_spelled_lident(spelled s);
[[gnu::always_inline]] inline Parsetree::Lid lident(spelled s) {
  Parsetree::Lid l = spelled_lidents[static_cast<size_t>(s)];
  return l != nullptr ? l : first_spelled_lident(s);
}

// The span of a token from its start: its text is its spelling.
inline span token_span(pos start, std::string_view spelling) {
  return span{start, start + static_cast<pos>(spelling.size())};
}
inline constexpr std::string_view spelled_names[] = {
  "+", "-", "-.", "*", "=", "<", ">", "or", "||", "&", "&&", ":=", "[]", "::", "()", "false", "true", "Array", "String",
  "option",
};
static_assert(std::size(spelled_names) == static_cast<size_t>(spelled::count));
inline std::string_view spelling(spelled s) { return spelled_names[static_cast<size_t>(s)]; }

Parsetree::expression* operator_ident(Parsetree::Lid op, const span& at);
// The identifier of a prefix operator, which starts at `start`.
inline Parsetree::expression* operator_ident(const token_text& name, pos start) {
  return operator_ident(lident(name), token_span(start, name.view()));
}
Parsetree::expression* infix_apply(Parsetree::expression* l, Parsetree::Lid op, Parsetree::expression* r,
                                   const span& rule, const span& at);
// The application of an infix operator whose token starts at `op_start`.
inline Parsetree::expression* infix_apply(Parsetree::expression* l, spelled op, Parsetree::expression* r,
                                          const span& rule, pos op_start) {
  return infix_apply(l, lident(op), r, rule, token_span(op_start, spelling(op)));
}
inline Parsetree::expression* infix_apply(Parsetree::expression* l, const token_text& op, Parsetree::expression* r,
                                          const span& rule, pos op_start) {
  return infix_apply(l, lident(op), r, rule, token_span(op_start, op.view()));
}
std::string negate_float_text(const std::string& f);
// The negation of e by the sign "-" or "-." that starts at `sign_start`.
Parsetree::expression* unary_minus(const std::string& name, Parsetree::expression* e, const span& rule,
                                   pos sign_start);
Parsetree::expression* assert_expr(Parsetree::expression* e, const span& rule);
Parsetree::expression* list_expr(Parsetree::list<Parsetree::expression*>& es, const span& rule);
Parsetree::pattern* list_pat(Parsetree::list<Parsetree::pattern*>& ps, const span& rule);
Parsetree::expression_desc* cons_exp(Parsetree::expression* a, Parsetree::expression* b, const span& rule);
Parsetree::pattern_desc* cons_pat(Parsetree::pattern* a, Parsetree::pattern* b, const span& rule);
Parsetree::structure_item* expr_item(Parsetree::expression* e);
// The element access "a.(i)", "s.[i]" and its assignment: the function of
// the module that reads or writes, unchecked under -unsafe.
enum class access : uint8_t { get, set };
Parsetree::expression* access_apply(spelled module, access fn, std::initializer_list<Parsetree::expression*> args,
                                    const span& rule);
Parsetree::expression* bigarray_get_expr(Parsetree::expression* arr, Parsetree::expression* idx, const span& rule);
Parsetree::expression* bigarray_set_expr(Parsetree::expression* arr, Parsetree::expression* idx,
                                         Parsetree::expression* v, const span& rule);
Parsetree::pattern* char_range_pat(char c1, char c2, const span& rule);
// The error of an opening token (starting at `opening_start`) left unclosed
// where the closing one was expected.
[[noreturn]] void raise_unclosed(const char* opening, pos opening_start, const char* closing, const span& cloc);

Parsetree::toplevel_phrase* top_def(Parsetree::structure s);
Parsetree::toplevel_phrase* top_dir(Asttypes::interned name, Parsetree::directive_argument arg);
Parsetree::structure_item* let_item(Asttypes::rec_flag rf, Parsetree::list<Parsetree::binding> bs, const span& rule);

template <class A>
Parsetree::class_infos<A>* class_info(Asttypes::virtual_flag virt, class_params params, Asttypes::interned name, A* expr,
                                      const span& rule) {
  auto* ci = Parsetree::make<Parsetree::class_infos<A>>();
  ci->pci_virt = virt;
  for (auto& p : params.params) {
    ci->pci_params_names.push_back(std::move(p.name));
    ci->pci_variance.push_back(p.var);
  }
  ci->pci_params_loc = std::move(params.loc);
  ci->pci_name = std::move(name);
  ci->pci_expr = expr;
  ci->pci_loc = rloc(rule);
  return ci;
}

// The instance variables and methods of class bodies and class signatures,
// made in the arena.
member* member_val(Asttypes::interned name, Asttypes::mutable_flag mut, Parsetree::core_type* ty, Parsetree::expression* e,
                   const span& rule, Asttypes::virtual_flag virt = Asttypes::virtual_flag::Concrete);
member* member_meth(Asttypes::interned name, Asttypes::private_flag priv, Parsetree::core_type* ty,
                    Parsetree::expression* e, const span& rule);
Parsetree::class_field* class_member(Parsetree::class_field::Tag tag, member m);
Parsetree::class_type_field* sig_member(Parsetree::class_type_field::Tag tag, member m);

// The other fields of class bodies and class signatures, added at the end
// of their lists.
using class_fields = Parsetree::list<Parsetree::class_field*>;
using class_sig_fields = Parsetree::list<Parsetree::class_type_field*>;
[[gnu::always_inline]] inline class_fields* add_inherit(class_fields* fs, Parsetree::class_expr* cl, token_text* alias) {
  auto* f = Parsetree::make<Parsetree::class_field>();
  f->tag = Parsetree::class_field::Tag::Pcf_inher;
  f->inher = cl;
  if (alias != nullptr) f->as_name = *alias;
  return push(fs, f);
}
[[gnu::always_inline]] inline class_fields* add_constraint(class_fields* fs, const Parsetree::type_constraint& c) {
  auto* f = Parsetree::make<Parsetree::class_field>();
  f->tag = Parsetree::class_field::Tag::Pcf_cstr;
  f->ty = c.left;
  f->ty2 = c.right;
  f->loc = c.loc;
  return push(fs, f);
}
[[gnu::always_inline]] inline class_fields* add_initializer(class_fields* fs, Parsetree::expression* e) {
  auto* f = Parsetree::make<Parsetree::class_field>();
  f->tag = Parsetree::class_field::Tag::Pcf_init;
  f->exp = e;
  return push(fs, f);
}
[[gnu::always_inline]] inline class_sig_fields* add_inherit(class_sig_fields* fs, Parsetree::class_type* ct) {
  auto* f = Parsetree::make<Parsetree::class_type_field>();
  f->tag = Parsetree::class_type_field::Tag::Pctf_inher;
  f->inher = ct;
  return push(fs, f);
}
[[gnu::always_inline]] inline class_sig_fields* add_constraint(class_sig_fields* fs, const Parsetree::type_constraint& c) {
  auto* f = Parsetree::make<Parsetree::class_type_field>();
  f->tag = Parsetree::class_type_field::Tag::Pctf_cstr;
  f->ty = c.left;
  f->ty2 = c.right;
  f->loc = c.loc;
  return push(fs, f);
}

Parsetree::core_type* option_type(Parsetree::core_type* t);
Parsetree::type_declaration* type_decl(Parsetree::list<tparam>& params, Parsetree::list<Parsetree::type_constraint>&& cstrs,
                                       Parsetree::type_kind&& kind, Parsetree::core_type* manifest, const span& rule);
Parsetree::type_kind variant_kind(Parsetree::list<Parsetree::constructor_decl> cs, Asttypes::private_flag priv);
Parsetree::type_kind record_kind(Parsetree::list<Parsetree::label_decl> ls, Asttypes::private_flag priv);
// The binding of a type declaration.
Parsetree::type_binding* type_def(Asttypes::interned name, Parsetree::list<tparam>& params, kind_manifest& km,
                                  Parsetree::list<Parsetree::type_constraint>&& cstrs, const span& rule);
// The constraints "with type ..." and "with module ...": rare enough to be
// kept off the parser's hot path (cold).
[[gnu::cold]] Parsetree::with_item* with_type(Parsetree::Lid lid, Parsetree::list<tparam>& params,
                                              Parsetree::list<Parsetree::type_constraint> cstrs,
                                              Parsetree::type_kind::Tag binder, Parsetree::core_type* manifest,
                                              const span& rule);
[[gnu::cold]] Parsetree::with_item* with_module(Parsetree::Lid lid, Parsetree::Lid path);

int32_t neg_int31(int32_t n);
inline int32_t neg_int32(int32_t n) { return static_cast<int32_t>(0u - static_cast<uint32_t>(n)); }
inline int64_t neg_int64(int64_t n) { return static_cast<int64_t>(0ull - static_cast<uint64_t>(n)); }

using Parse_error = Parsing::Parse_error;
using End_of_file = Parse::End_of_file;

}  // namespace ParserImpl
