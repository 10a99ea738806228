// The token adapter and the helpers of the grammar's actions; see
// parser_context.h. The helpers of the grammar that the tests reach
// (regexp_for_string, remove_as, as_cset) are here too.
#include "lexgen/parser_context.h"

#include "utils/printf.h"

namespace LexParse {

namespace {

// The switch has no default, which lets a compiler warn when a token kind lacks a case. A value
// that matches none is returned as TOK_Tend.
int token_number(Lexer::token_kind k) {
  using K = Lexer::token_kind;
  switch (k) {
    case K::Tident: return TOK_Tident;
    case K::Tchar: return TOK_Tchar;
    case K::Tstring: return TOK_Tstring;
    case K::Taction: return TOK_Taction;
    case K::Trule: return TOK_Trule;
    case K::Tparse: return TOK_Tparse;
    case K::Tparse_shortest: return TOK_Tparse_shortest;
    case K::Tand: return TOK_Tand;
    case K::Tequal: return TOK_Tequal;
    case K::Tend: return TOK_Tend;
    case K::Tor: return TOK_Tor;
    case K::Tunderscore: return TOK_Tunderscore;
    case K::Teof: return TOK_Teof;
    case K::Tlbracket: return TOK_Tlbracket;
    case K::Trbracket: return TOK_Trbracket;
    case K::Tstar: return TOK_Tstar;
    case K::Tmaybe: return TOK_Tmaybe;
    case K::Tplus: return TOK_Tplus;
    case K::Tlparen: return TOK_Tlparen;
    case K::Trparen: return TOK_Trparen;
    case K::Tcaret: return TOK_Tcaret;
    case K::Tdash: return TOK_Tdash;
    case K::Tlet: return TOK_Tlet;
    case K::Tas: return TOK_Tas;
    case K::Tsharp: return TOK_Tsharp;
  }
  return TOK_Tend;
}

}  // namespace

// The parser receives pointers to names, strings and action locations, not copies. The containers
// that hold them must therefore not move their elements as they grow.
int Context::next_token(YYSTYPE* lval, YYLTYPE* lloc) {
  Lexer::token t = Lexer::main(lb_);
  // This is set before the parser sees the token, so a syntax error is reported at it. When the
  // lexer throws, last_ still holds the previous token.
  last_ = lb_.start;
  // A file name is stored only when it differs from the last one, so successive tokens of one file
  // share a string.
  if (fnames_.empty() || fnames_.back() != lb_.start.fname) fnames_.push_back(lb_.start.fname);
  lloc->fname = &fnames_.back();
  lloc->lnum = lb_.start.lnum;
  lloc->bol = lb_.start.bol;
  // Both ends are offsets in the input, not columns. The column is b - bol: a token at 46 on a
  // line that starts at 40 is at character 6.
  lloc->b = lb_.start.cnum;
  lloc->e = lb_.curr.cnum;
  switch (t.kind) {
    case Lexer::token_kind::Tident:
    case Lexer::token_kind::Tstring:
      strings_.push_back(std::move(t.text));
      if (t.kind == Lexer::token_kind::Tident)
        lval->TOK_Tident = &strings_.back();
      else
        lval->TOK_Tstring = &strings_.back();
      break;
    case Lexer::token_kind::Tchar: lval->TOK_Tchar = t.code; break;
    case Lexer::token_kind::Taction: lval->TOK_Taction = &locations_.emplace_back(t.loc); break;
    default: break;
  }
  return token_number(t.kind);
}

// The block is uninitialised and owned by stacks_, so the caller must not free it. Earlier blocks
// stay in place when a larger one is requested.
void* Context::stack_alloc(size_t n) { return stacks_.emplace_back(new char[n]).get(); }

// The arguments arrive last first and are put back in order: c, b, a becomes a, b, c. The clauses
// are moved out, so the caller must not use their contents afterwards.
Syntax::entry* Context::entry(const std::string& name, bool shortest, std::vector<std::string>* rev_args,
                              std::vector<clause>* clauses) {
  Syntax::entry& e = entries_.emplace_back();
  e.name = name;
  e.shortest = shortest;
  e.args.assign(rev_args->rbegin(), rev_args->rend());
  e.clauses = std::move(*clauses);
  return &e;
}

// The stored expression is returned as it is, and only names already entered in named_ are found.
Syntax::regexp Context::lookup(const std::string& name, const span& where) {
  auto it = named_.find(name);
  if (it != named_.end()) return it->second;
  throw Parser::Unbound_name(Printf::sprintf(
      "File \"%s\", line %d, character %d:\nReference to unbound regexp name `%s'.\n", *where.fname, where.lnum,
      where.b - where.bol, name));
}

// The entries are moved into the result in order, so this must run once, at the end. The arena
// goes along because the clauses' expressions are nodes.
void Context::finish(const Syntax::location& header, Syntax::entry* first, const std::vector<Syntax::entry*>& more,
                     const Syntax::location& trailer) {
  result_.header = header;
  result_.entrypoints.push_back(std::move(*first));
  for (Syntax::entry* e : more) result_.entrypoints.push_back(std::move(*e));
  result_.trailer = trailer;
  result_.nodes = arena_;
}

}  // namespace LexParse

namespace Parser {

// The sequence is built from the last character and nests to the right: "abc" gives a, (b, c).
// With one character the loop does not run. The cast to unsigned char keeps bytes above 127 from
// becoming negative.
Syntax::regexp regexp_for_string(Syntax::arena& a, const std::string& s) {
  if (s.empty()) return a.epsilon();
  Syntax::regexp r = a.characters(Cset::singleton((unsigned char)s.back()));
  for (size_t i = s.size() - 1; i-- > 0;) r = a.sequence(a.characters(Cset::singleton((unsigned char)s[i])), r);
  return r;
}

// Inner nodes are rebuilt and the original is left unchanged, so an expression used elsewhere
// keeps its bindings; leaves are shared. A Bind is replaced by its stripped operand, which also
// removes nested ones.
Syntax::regexp remove_as(Syntax::arena& a, Syntax::regexp r) {
  using K = Syntax::re_kind;
  switch (r->kind) {
    case K::Epsilon:
    case K::Characters:
    case K::Eof: return r;
    case K::Sequence: return a.sequence(remove_as(a, r->r1), remove_as(a, r->r2));
    case K::Alternative: return a.alternative(remove_as(a, r->r1), remove_as(a, r->r2));
    case K::Repetition: return a.repetition(remove_as(a, r->r1));
    case K::Bind: return remove_as(a, r->r1);
  }
  return r;
}

// The reference points into the node and lasts only as long as it does. A one-character string
// qualifies, since regexp_for_string makes it a Characters node, but "ab" is a Sequence and raises
// Bad.
const Cset::t& as_cset(Syntax::regexp r) {
  if (r->kind != Syntax::re_kind::Characters) throw Cset::Bad();
  return r->cset;
}

}  // namespace Parser
