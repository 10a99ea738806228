// The tokens the lexer hands to the parser.
//
// `Token::kind` lists every token in its declaration order; that order fixes
// each token's number (constant tokens and payload tokens are numbered
// separately when a token list is marshalled, see `const_index` and
// `block_index`). A `Token::t` is one lexed token: its kind, the payload of
// the kinds that carry one, and the positions of its first character and of
// the character after its last.
#pragma once

#include <cstdint>
#include <string>

#include "utils/lexing.h"

namespace Token {

enum class kind : std::uint8_t {
  AMPERAMPER, AMPERSAND, AND, AS, ASSERT, BACKQUOTE, BAR, BARBAR, BARRBRACKET, BEGIN,
  CHAR, CLASS, COLON, COLONCOLON, COLONEQUAL, COLONGREATER, COLONRBRACKET, COMMA,
  CONSTRAINT, DO, DONE, DOT, DOTDOT, DOWNTO, ELSE, END, EOF_, EQUAL, EQUALGREATER,
  EXCEPTION, EXTERNAL, FALSE, FLOAT, FOR, FUN, FUNCTION, FUNCTOR, GENERIC, GREATER,
  GREATERRBRACE, GREATERRBRACKET, IF, IN, INCLUDE, INFIXOP0, INFIXOP1, INFIXOP2,
  INFIXOP3, INFIXOP4, INHERIT, INITIALIZER, INT, INT32, INT64, LABEL, LAZY, LBRACE,
  LBRACELESS, LBRACKET, LBRACKETBAR, LBRACKETLESS, LBRACKETGREATER, LBRACKETCOLON,
  LESS, LESSMINUS, LET, LIDENT, LPAREN, MATCH, METHOD, MINUS, MINUSDOT, MINUSGREATER,
  MODULE, MUTABLE, NATIVEINT, NEW, OBJECT, OF, OPEN, OPTLABEL, OR, PLUS, PREFIXOP,
  PRIVATE, QUESTION, QUESTIONQUESTION, QUOTE, RBRACE, RBRACKET, REC, REGEXP, RPAREN,
  SEMI, SEMISEMI, SHARP, SIG, STAR, STRING, STRUCT, THEN, TILDE, TO, TRUE, TRY, TYPE,
  TYPEDECL, UIDENT, UNDERSCORE, VAL, VIRTUAL, WHEN, WHILE, WITH,
};

// `EOF` is a macro of <cstdio>; the end-of-input token is spelled EOF_.
inline constexpr int count = 114;

// The name of a kind as written above ("EOF" for EOF_).
const char* name(kind k);

// Whether a token of this kind carries a payload.
constexpr bool has_payload(kind k) {
  switch (k) {
    case kind::CHAR: case kind::FLOAT: case kind::INFIXOP0: case kind::INFIXOP1:
    case kind::INFIXOP2: case kind::INFIXOP3: case kind::INFIXOP4: case kind::INT:
    case kind::INT32: case kind::INT64: case kind::LABEL: case kind::LIDENT:
    case kind::NATIVEINT: case kind::OPTLABEL: case kind::PREFIXOP: case kind::REGEXP:
    case kind::STRING: case kind::UIDENT:
      return true;
    default:
      return false;
  }
}

// The number of a constant token among the constant tokens (0 to 95), or of a
// payload token among the payload tokens (0 to 17), in declaration order.
// -1 for a kind of the other group.
int const_index(kind k);
int block_index(kind k);

// One token. Which payload field is meaningful depends on the kind:
//   CHAR                          -> chr
//   INT                           -> i31 (a 31-bit value, sign-extended)
//   INT32, NATIVEINT              -> i32
//   INT64                         -> i64
//   FLOAT (the literal's text), INFIXOP0..4, LABEL, LIDENT, OPTLABEL,
//   PREFIXOP, REGEXP, STRING, UIDENT -> text
struct t {
  kind k = kind::EOF_;
  std::string text;
  std::int32_t i31 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  unsigned char chr = 0;
  Lexing::position start_p;
  Lexing::position end_p;
};

}  // namespace Token
