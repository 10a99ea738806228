// The state of one parse of a lexer definition, shared by the grammar's
// actions (parser.y) and the token adapter: the lexer, the start of the last
// token read, the table of named expressions, and the stores that own the
// semantic values (strings, lists, entries, character sets, stack memory).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lexgen/parser.h"
#include "lexgen/parser.hpp"

namespace LexParse {

class Context {
 public:
  Context(Lexer::lexbuf& lb, Lexer::position& last) : lb_(lb), last_(last), arena_(std::make_shared<Syntax::arena>()) {}

  int next_token(YYSTYPE* lval, YYLTYPE* lloc);
  void* stack_alloc(size_t n);

  Syntax::arena& a() { return *arena_; }
  const Syntax::location* no_location() { return &no_loc_; }
  std::vector<Syntax::entry*>* new_entry_list() { return &entry_lists_.emplace_back(); }
  std::vector<std::string>* new_string_list() { return &string_lists_.emplace_back(); }
  std::vector<clause>* new_clause_list() { return &clause_lists_.emplace_back(); }
  clause* new_clause(Syntax::regexp r, const Syntax::location& l) { return &clauses_.emplace_back(r, l); }
  const Cset::t* new_cset(Cset::t s) { return &csets_.emplace_back(std::move(s)); }
  Syntax::entry* entry(const std::string& name, bool shortest, std::vector<std::string>* rev_args,
                       std::vector<clause>* clauses);
  void define(const std::string& name, Syntax::regexp r) { named_[name] = r; }
  Syntax::regexp lookup(const std::string& name, const span& where);
  Syntax::location location_of(const span& s) const { return Syntax::location{s.b, s.e, s.lnum, s.b - s.bol}; }
  void finish(const Syntax::location& header, Syntax::entry* first, const std::vector<Syntax::entry*>& more,
              const Syntax::location& trailer);
  Syntax::lexer_definition take_result() { return std::move(result_); }

 private:
  Lexer::lexbuf& lb_;
  Lexer::position& last_;
  std::shared_ptr<Syntax::arena> arena_;
  Syntax::location no_loc_;
  std::map<std::string, Syntax::regexp> named_;
  std::deque<std::string> strings_;
  std::deque<std::string> fnames_;
  std::deque<Syntax::location> locations_;
  std::deque<std::vector<Syntax::entry*>> entry_lists_;
  std::deque<std::vector<std::string>> string_lists_;
  std::deque<std::vector<clause>> clause_lists_;
  std::deque<clause> clauses_;
  std::deque<Cset::t> csets_;
  std::deque<Syntax::entry> entries_;
  std::deque<std::unique_ptr<char[]>> stacks_;
  Syntax::lexer_definition result_;
};

}  // namespace LexParse
