// Regular-expression literals at compile time: the lexer that splits the text
// of a literal into tokens, the analysis that numbers its groups and
// callouts, and the printer that writes the tokens back as pattern text for
// the matcher. The library's Regexp module does the same at run time; the
// type checker types a literal from the analysis.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Regexp {

struct charclass;

struct token {
  enum class kind {
    MetaChar, Group, Escaped, Quoted, Quantifier, Char, CharClass, Comment, Modifier,
    Cluster, LookAhead, LookBehind, Independent, PBackRef, Recursive, CallOut, CallOutByName,
  };
  kind k;
  char c = 0;            // MetaChar, Char
  bool flag = false;     // Group, Recursive: a name is given; Quantifier: greedy;
                         // CharClass, LookAhead, LookBehind: the positive form
  std::string text;      // the name, escape, quoted text, comment, flags or digits
  int min = 0, max = 0;  // Quantifier (max -1: none)
  int number = 0;        // CallOut
  std::vector<token> body;        // Group, Cluster, look-arounds, Independent; the
                                  // quantified token alone for Quantifier
  std::vector<charclass> members;  // CharClass
};

struct charclass {
  enum class kind { ClassChar, ClassPOSIX, ClassRange, ClassQuoted };
  kind k;
  std::vector<token> ends;  // ClassChar: the member; ClassRange: both ends
  bool positive = true;     // ClassPOSIX
  std::string text;         // ClassPOSIX name, ClassQuoted text
};

// The analysis; every list holds its latest entry first.
struct typ {
  int num_of_groups = 0;
  std::vector<std::pair<std::string, int>> named_groups;
  std::vector<int> callouts;
  std::vector<std::pair<std::string, int>> named_callouts;
};

// A literal that cannot be lexed or analysed. Positions are offsets in the
// text of the literal (a range [start, end)), or both -1 when the error
// belongs to no range.
struct error : std::runtime_error {
  enum class kind { Error, Double_defined_group, Too_many_callouts, Failure };
  kind k;
  int start, end;
  std::string arg;  // Error: the message; Double_defined_group: the name
  error(kind k, int start, int end, std::string arg);
};

// The largest integer of the language (a tagged word of 32 bits): a larger
// quantifier bound or callout number fails as int_of_string does.
inline constexpr long long max_int = (1LL << 30) - 1;

std::vector<token> tokens_of_string(const std::string& s);
typ typ_of_tokens(const std::vector<token>& tokens);
std::string pattern_of_tokens(const typ& t, const std::vector<token>& tokens);

// The message of an error as the type checker reports it.
std::string message(const error& e);

}  // namespace Regexp
