// Token names and the numbering of constant and payload tokens.
#include "parsing/token.h"

#include <array>

namespace Token {

namespace {

// Indexed by the numeric value of a kind, so the order must match the enumeration in the header
// exactly. An entry added or moved on one side alone would shift every later name.
constexpr const char* names[count] = {
    "AMPERAMPER", "AMPERSAND", "AND", "AS", "ASSERT", "BACKQUOTE", "BAR", "BARBAR", "BARRBRACKET",
    "BEGIN", "CHAR", "CLASS", "COLON", "COLONCOLON", "COLONEQUAL", "COLONGREATER", "COLONRBRACKET",
    "COMMA", "CONSTRAINT", "DO", "DONE", "DOT", "DOTDOT", "DOWNTO", "ELSE", "END", "EOF", "EQUAL",
    "EQUALGREATER", "EXCEPTION", "EXTERNAL", "FALSE", "FLOAT", "FOR", "FUN", "FUNCTION", "FUNCTOR",
    "GENERIC", "GREATER", "GREATERRBRACE", "GREATERRBRACKET", "IF", "IN", "INCLUDE", "INFIXOP0",
    "INFIXOP1", "INFIXOP2", "INFIXOP3", "INFIXOP4", "INHERIT", "INITIALIZER", "INT", "INT32", "INT64",
    "LABEL", "LAZY", "LBRACE", "LBRACELESS", "LBRACKET", "LBRACKETBAR", "LBRACKETLESS",
    "LBRACKETGREATER", "LBRACKETCOLON", "LESS", "LESSMINUS", "LET", "LIDENT", "LPAREN", "MATCH",
    "METHOD", "MINUS", "MINUSDOT", "MINUSGREATER", "MODULE", "MUTABLE", "NATIVEINT", "NEW", "OBJECT",
    "OF", "OPEN", "OPTLABEL", "OR", "PLUS", "PREFIXOP", "PRIVATE", "QUESTION", "QUESTIONQUESTION",
    "QUOTE", "RBRACE", "RBRACKET", "REC", "REGEXP", "RPAREN", "SEMI", "SEMISEMI", "SHARP", "SIG",
    "STAR", "STRING", "STRUCT", "THEN", "TILDE", "TO", "TRUE", "TRY", "TYPE", "TYPEDECL", "UIDENT",
    "UNDERSCORE", "VAL", "VIRTUAL", "WHEN", "WHILE", "WITH",
};

// One array serves both groups, so the same number can occur twice, once for a constant token and
// once for a payload token. A number means something only together with has_payload.
struct numbering {
  std::array<int, count> index{};
};

constexpr numbering make_numbering() {
  numbering n;
  int c = 0, b = 0;
  // Each group has its own counter, advanced in declaration order. BEGIN gets 9 as a constant
  // token, CHAR after it gets 0 as the first payload token, and CLASS then continues with 10.
  for (int i = 0; i < count; ++i) n.index[i] = has_payload(static_cast<kind>(i)) ? b++ : c++;
  return n;
}

}  // namespace

const char* name(kind k) { return names[static_cast<int>(k)]; }

int const_index(kind k) {
  static constexpr numbering n = make_numbering();
  return has_payload(k) ? -1 : n.index[static_cast<int>(k)];
}

int block_index(kind k) {
  static constexpr numbering n = make_numbering();
  return has_payload(k) ? n.index[static_cast<int>(k)] : -1;
}

}  // namespace Token
