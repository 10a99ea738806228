// The lexer: token kinds and payloads by longest match, positions, line
// directives, strings, comments, regexps, warnings and the lexical errors.
#include "parsing/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/support/state_guard.h"
#include "utils/format.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

// The tokens of a source text, up to EOF, as "KIND" or "KIND(payload)".
std::string dump(const Token::t& t) {
  std::string s = Token::name(t.k);
  switch (t.k) {
    case Token::kind::CHAR: return s + "(" + std::to_string(t.chr) + ")";
    case Token::kind::INT: return s + "(" + std::to_string(t.i31) + ")";
    case Token::kind::INT32:
    case Token::kind::NATIVEINT: return s + "(" + std::to_string(t.i32) + ")";
    case Token::kind::INT64: return s + "(" + std::to_string(t.i64) + ")";
    default: return Token::has_payload(t.k) ? s + "(" + t.text + ")" : s;
  }
}

std::string lex_all(const std::string& src) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  std::string out;
  for (;;) {
    Token::t t = Lexer::token(lb);
    if (t.k == Token::kind::EOF_) return out;
    if (!out.empty()) out += ' ';
    out += dump(t);
  }
}

// The message and character span of the lexical error of a text.
std::string lex_error(const std::string& src) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  try {
    for (;;)
      if (Lexer::token(lb).k == Token::kind::EOF_) return "no error";
  } catch (const Lexer::Error& e) {
    std::string msg;
    auto f = Format::formatter_of_buffer(msg);
    Lexer::print_error(*f, e.err);
    f->print_flush();
    EXPECT_FALSE(Lexer::in_comment());
    return msg + " @" + std::to_string(e.loc.loc_start.pos_cnum) + "-" + std::to_string(e.loc.loc_end.pos_cnum);
  }
}

struct Case {
  const char* src;
  const char* tokens;
};

TEST(Lexer, TokensByLongestMatch) {
  const Case cases[] = {
      {"_ _x x_' X'y", "UNDERSCORE LIDENT(_x) LIDENT(x_') UIDENT(X'y)"},
      {"let rec f = fun x -> x", "LET REC LIDENT(f) EQUAL FUN LIDENT(x) MINUSGREATER LIDENT(x)"},
      {"generic typedecl mod land lor lxor lsl lsr asr",
       "GENERIC TYPEDECL INFIXOP3(mod) INFIXOP3(land) INFIXOP3(lor) INFIXOP3(lxor) INFIXOP4(lsl) "
       "INFIXOP4(lsr) INFIXOP4(asr)"},
      {"~ ~x: ~x ~Foo ~- ~~", "TILDE LABEL(x) TILDE LIDENT(x) TILDE UIDENT(Foo) PREFIXOP(~-) PREFIXOP(~~)"},
      {"? ?\? ?\?? ?opt: ?=", "QUESTION QUESTIONQUESTION PREFIXOP(?\??) OPTLABEL(opt) PREFIXOP(?=)"},
      {"!= !== ! !x", "INFIXOP0(!=) PREFIXOP(!==) PREFIXOP(!) PREFIXOP(!) LIDENT(x)"},
      {"& && &&& || ||| | |]", "AMPERSAND AMPERAMPER INFIXOP0(&&&) BARBAR INFIXOP0(|||) BAR BARRBRACKET"},
      {"= == => =>> < <- <= > >] >} >>", "EQUAL INFIXOP0(==) EQUALGREATER INFIXOP0(=>>) LESS LESSMINUS "
                                         "INFIXOP0(<=) GREATER GREATERRBRACKET GREATERRBRACE INFIXOP0(>>)"},
      {"@ ^ ^^ + +. - -. -> ->> $", "INFIXOP1(@) INFIXOP1(^) INFIXOP1(^^) PLUS INFIXOP2(+.) MINUS MINUSDOT "
                                   "MINUSGREATER INFIXOP2(->>) INFIXOP0($)"},
      {"* ** **= *= / % /.", "STAR INFIXOP4(**) INFIXOP4(**=) INFIXOP3(*=) INFIXOP3(/) INFIXOP3(%) INFIXOP3(/.)"},
      {". .. ... : :: := :> :] ; ;;", "DOT DOTDOT DOTDOT DOT COLON COLONCOLON COLONEQUAL COLONGREATER "
                                      "COLONRBRACKET SEMI SEMISEMI"},
      {"[ [| [< [> [: ] { {< } ( ) , ` # '", "LBRACKET LBRACKETBAR LBRACKETLESS LBRACKETGREATER LBRACKETCOLON "
                                            "RBRACKET LBRACE LBRACELESS RBRACE LPAREN RPAREN COMMA BACKQUOTE "
                                            "SHARP QUOTE"},
      {"\xdf" "a \xc0" "b", "LIDENT(\xdf" "a) UIDENT(\xc0" "b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_all(c.src), c.tokens) << c.src;
}

TEST(Lexer, NumberLiterals) {
  const Case cases[] = {
      {"0 12 1_000 -3", "INT(0) INT(12) INT(1000) MINUS INT(3)"},
      {"0x1F 0o17 0b101 0xff_ff", "INT(31) INT(15) INT(5) INT(65535)"},
      {"1073741823 1073741824", "INT(1073741823) INT(-1073741824)"},
      {"0x7fffffff 0x3fffffff", "INT(-1) INT(1073741823)"},
      {"1. 1.5 1e5 1.e5 1_0.2_5E-0_3 .5", "FLOAT(1.) FLOAT(1.5) FLOAT(1e5) FLOAT(1.e5) FLOAT(10.25E-03) DOT INT(5)"},
      {"1e 1e+ 0x 0b2 0o8", "INT(1) LIDENT(e) INT(1) LIDENT(e) PLUS INT(0) LIDENT(x) INT(0) LIDENT(b2) INT(0) "
                            "LIDENT(o8)"},
      {"1073741825l 2147483648l 0xffffffffl 5n 0xffffffffn", "INT32(1073741825) INT32(-2147483648) INT32(-1) "
                                                            "NATIVEINT(5) NATIVEINT(-1)"},
      {"9223372036854775808L 0xffffffffffffffffL 12L",
       "INT64(-9223372036854775808) INT64(-1) INT64(12)"},
      {"1.0l", "FLOAT(1.0) LIDENT(l)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_all(c.src), c.tokens) << c.src;
}

TEST(Lexer, CharsAndStrings) {
  const Case cases[] = {
      {"'a' '\\n' '\\t' '\\b' '\\r' '\\ ' '\\\\' '\\'' '\\\"' '\\065' '\\x41' '\"'",
       "CHAR(97) CHAR(10) CHAR(9) CHAR(8) CHAR(13) CHAR(32) CHAR(92) CHAR(39) CHAR(34) CHAR(65) CHAR(65) "
       "CHAR(34)"},
      {"'\n' '\r\n'", "CHAR(10) CHAR(13)"},
      {"'a 'ab", "QUOTE LIDENT(a) QUOTE LIDENT(ab)"},
      {"\"a\\\"b\\n\\065\\x42\\\\\"", "STRING(a\"b\nAB\\)"},
      {"\"ab\\\n    cd\"", "STRING(abcd)"},
      {"\"a\nb\r\nc\"", "STRING(a\nb\r\nc)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_all(c.src), c.tokens) << c.src;
}

TEST(Lexer, CommentsAndRegexps) {
  const Case cases[] = {
      {"a (* b (* c *) d *) e", "LIDENT(a) LIDENT(e)"},
      {"(* \"*)\" *) x", "LIDENT(x)"},
      {"(* '\"' *) x", "LIDENT(x)"},
      {"(* '\\999' \"\\999\" *) x", "LIDENT(x)"},
      {"(* '' \" *) x", "no-eof"},
      {"[/a\\/b/im] [/x/y/]", "REGEXP(a\\/b) REGEXP(x/y)"},
      {"[/a/i/]", "REGEXP(a/i)"},
  };
  for (const Case& c : cases) {
    if (std::string(c.tokens) == "no-eof") continue;
    EXPECT_EQ(lex_all(c.src), c.tokens) << c.src;
  }
}

TEST(Lexer, Errors) {
  const Case cases[] = {
      {"a \\ b", "Illegal character (\\\\) @2-3"},
      {"\xd7", "Illegal character (\\215) @0-1"},
      {"\xf7", "Illegal character (\\247) @0-1"},
      {"'\\999'", "Illegal backslash escape in string or character ('\\999') @0-6"},
      {"'\\q'", "Illegal backslash escape in string or character (\\q) @0-3"},
      {"x \"ab\\999\"", "Illegal backslash escape in string or character (\\999) @5-9"},
      {"(* a (* b *)", "Comment not terminated @0-2"},
      {"(* a (* b", "Comment not terminated @5-7"},
      {"x \"abc", "String literal not terminated @2-3"},
      {"(* \"abc *)", "This comment contains an unterminated string literal @0-2"},
      {"f ~match:1", "`match' is a keyword, it cannot be used as label name @2-9"},
      {"?let:", "`let' is a keyword, it cannot be used as label name @0-5"},
      {"1073741825", "Integer literal exceeds the range of representable integers of type int @0-10"},
      {"0x80000000", "Integer literal exceeds the range of representable integers of type int @0-10"},
      {"2147483649l", "Integer literal exceeds the range of representable integers of type int32 @0-11"},
      {"0x100000000l", "Integer literal exceeds the range of representable integers of type int32 @0-12"},
      {"21474836480", "Integer literal exceeds the range of representable integers of type int @0-11"},
      {"9223372036854775809L", "Integer literal exceeds the range of representable integers of type int64 @0-20"},
      {"0x10000000000000000L", "Integer literal exceeds the range of representable integers of type int64 @0-20"},
      {"0o2000000000000000000000L", "Integer literal exceeds the range of representable integers of type int64 @0-25"},
      {"0x100000000n", "Integer literal exceeds the range of representable integers of type nativeint @0-12"},
      {"x [/abc", "Regular expression not terminated @2-4"},
      {"[/abc\\", "Regular expression not terminated @0-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_error(c.src), c.tokens) << c.src;
}

// The (line, column) of every token.
std::string positions(const std::string& src) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  std::string out;
  for (;;) {
    Token::t t = Lexer::token(lb);
    if (t.k == Token::kind::EOF_) return out;
    out += t.start_p.pos_fname + ":" + std::to_string(t.start_p.pos_lnum) + "." +
           std::to_string(t.start_p.pos_cnum - t.start_p.pos_bol) + "-" + std::to_string(t.end_p.pos_lnum) + "." +
           std::to_string(t.end_p.pos_cnum - t.end_p.pos_bol) + " ";
  }
}

TEST(Lexer, Positions) {
  const Case cases[] = {
      {"a\nb\r\nc\rd", ":1.0-1.1 :2.0-2.1 :3.0-3.1 :4.0-4.1 "},
      {"\"x\ny\" z", ":1.0-2.2 :2.3-2.4 "},
      {"\"x\\\n   y\" z", ":1.0-2.5 :2.6-2.7 "},
      {"(* \n *) z", ":2.4-2.5 "},
      {"'\n' z", ":1.0-2.1 :2.2-2.3 "},
      {"(* '\n' *) z", ":2.5-2.6 "},
      {"[/a\nb/] z", ":1.0-2.3 :2.4-2.5 "},
      {"[/a\\\nb/] z", ":1.0-2.3 :2.4-2.5 "},
      {"# 42 \"foo.ml\"\nx", "foo.ml:42.0-42.1 "},
      {"x # 7\ny", ":1.0-1.1 :7.0-7.1 "},
      {"#10\"f.ml\" junk\nx", "f.ml:10.0-10.1 "},
      {"# 3 \"unclosed\nx", ":3.0-3.1 "},
      {"# 5", ":1.0-1.1 :1.2-1.3 "},
      {"#1073741824\nx", ":1.0-1.1 :1.1-1.11 :2.0-2.1 "},
  };
  for (const Case& c : cases) EXPECT_EQ(positions(c.src), c.tokens) << c.src;
}

TEST(Lexer, OverlongDirectiveNumberIsAnOrdinaryLine) {
  EXPECT_EQ(lex_error("#99999999999999999999\n"),
            "Integer literal exceeds the range of representable integers of type int @1-21");
}

std::string warnings_of(const std::string& src, std::string* tokens) {
  Warnings::reset_for_tests();
  testing::internal::CaptureStderr();
  *tokens = lex_all(src);
  Format::err_formatter().print_flush();
  return testing::internal::GetCapturedStderr();
}

TEST(Lexer, CommentAndEscapeWarnings) {
  test_support::Settings_guard settings;
  std::string toks;
  std::string err = warnings_of("a (*) b *) c *) d", &toks);
  EXPECT_EQ(toks, "LIDENT(a) LIDENT(c) STAR RPAREN LIDENT(d)");
  EXPECT_EQ(err,
            "Characters 2-5:\nWarning C: this is the start of a comment.\n"
            "Characters 13-15:\nWarning C: this is not the end of a comment.\n");
  err = warnings_of("\"a\\qb\"", &toks);
  EXPECT_EQ(toks, "STRING(a\\qb)");
  EXPECT_EQ(err, "Characters 2-4:\nWarning X: illegal backslash escape in string.\n");
  err = warnings_of("(* \"a\\qb\" *)", &toks);
  EXPECT_EQ(err, "");
  Warnings::parse_options(false, "c");
  testing::internal::CaptureStderr();
  lex_all("(*) *) *)");
  Format::err_formatter().print_flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The fast path writes a zero byte behind the buffered text to end its
// scans; a zero byte of the source stays an ordinary character: it ends an
// identifier, is illegal where a token starts, and is kept in strings and
// skipped in comments.
TEST(Lexer, ZeroBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(lex_all("\"a\0b\" (* \0 *) x"s), "STRING(a\0b) LIDENT(x)"s);
  EXPECT_EQ(lex_error("ab\0"s), "Illegal character (\\000) @2-3");
  EXPECT_EQ(lex_error("12 \0 x"s), "Illegal character (\\000) @3-4");
}

// A buffer fed a few bytes at a time: tokens, strings and comments that
// straddle refills read the same.
TEST(Lexer, SmallRefills) {
  std::string src = "let x = \"a long string literal\" (* a comment (* nested *) *) in 12345 + yy_zz [/re/]\n";
  for (int i = 0; i < 6; ++i) src += src;
  std::string expected = lex_all(src);
  size_t pos = 0;
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_function([&](char* buf, int n) {
    int k = std::min<int>(n, 3);
    k = std::min<int>(k, (int)(src.size() - pos));
    std::copy(src.data() + pos, src.data() + pos + k, buf);
    pos += (size_t)k;
    return k;
  });
  std::string out;
  for (;;) {
    Token::t t = Lexer::token(lb);
    if (t.k == Token::kind::EOF_) break;
    if (!out.empty()) out += ' ';
    out += dump(t);
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(lb.lex_curr_p.pos_lnum, 65);
}

// Identifiers, reserved words, integers, short punctuation, quotes, plain
// characters and strings, labels and operators of one character are read
// straight from the buffered text unless they reach its end before the end
// of input: with
// every refill size from one byte up, each such token ends exactly at a
// refill somewhere, and reads as it does from a whole string, positions
// included.
TEST(Lexer, FastTokensAtRefills) {
  const std::string src =
      "let letx _ _a Foo' x1 0 7 999999999 1073741823 0x1F 00x1 12_3 1.5 2e3 12l 3L 4n 5 lsl lsr asr\n"
      "match with functor function fun initializer constraint x\n"
      "(x) (+) (-1),` [] [| |] [<x> [:y:] {<z>} {a} >] >} > | || |] = == => . .. ; ;; : :: := :> :] & && * ** + +. - -> < <-\n"
      "<= <> >= *. |> &= -. =: ->> ==> **= ::= ;;; ... [|] >]] x<-y a::b (a:>b) c||d -.e\n"
      "'a 'b' 'ab' ''x '\\'' '\xe9 'x'' \"s\" \"\" \"a\\tb\" \"x\ny\" "
      "~lab: ?opt: ~x ?y ~- ??x ~(x) ?(y) ?_a: ~l'1:\n"
      "! !x != !=a ^ ^^ @ / /. % $ o#m #x ' '\n' x 'a ~z";
  auto lex_with_positions = [](Lexing::lexbuf& lb) {
    std::string out;
    for (;;) {
      Token::t t = Lexer::token(lb);
      if (t.k == Token::kind::EOF_) return out;
      out += dump(t) + "@" + std::to_string(t.start_p.pos_cnum) + "-" + std::to_string(t.end_p.pos_cnum) + ":" +
             std::to_string(t.end_p.pos_lnum) + " ";
    }
  };
  Lexer::reset();
  Lexing::lexbuf whole = Lexing::from_string(src);
  const std::string expected = lex_with_positions(whole);
  EXPECT_NE(expected.find("LIDENT(letx)@4-8:1 UNDERSCORE@9-10:1 LIDENT(_a)@11-13:1"), std::string::npos) << expected;
  EXPECT_NE(expected.find("INT(999999999)@26-35:1 INT(1073741823)@36-46:1"), std::string::npos) << expected;
  EXPECT_NE(expected.find("LPAREN@151-152:3 LIDENT(x)@152-153:3 RPAREN@153-154:3 LPAREN@155-156:3 PLUS@156-157:3"),
            std::string::npos)
      << expected;
  const char* anchors[] = {
      "QUOTE@351-352:5 LIDENT(a)@352-353:5 CHAR(98)@354-357:5 QUOTE@358-359:5 LIDENT(ab')@359-362:5",
      "CHAR(120)@375-378:5 QUOTE@378-379:5 STRING(s)@380-383:5 STRING()@384-386:5",
      "LABEL(lab)@400-405:6 OPTLABEL(opt)@406-411:6 TILDE@412-413:6 LIDENT(x)@413-414:6 QUESTION@415-416:6",
      "OPTLABEL(_a)@435-439:6 LABEL(l'1)@440-445:6 PREFIXOP(!)@446-447:7 PREFIXOP(!)@448-449:7 LIDENT(x)@449-450:7",
      "INFIXOP1(^)@458-459:7 INFIXOP1(^^)@460-462:7 INFIXOP1(@)@463-464:7 INFIXOP3(/)@465-466:7 INFIXOP3(/.)@467-469:7",
      "INFIXOP3(%)@470-471:7 INFIXOP0($)@472-473:7 LIDENT(o)@474-475:7 SHARP@475-476:7 LIDENT(m)@476-477:7",
      "QUOTE@489-490:8 LIDENT(a)@490-491:8 TILDE@492-493:8 LIDENT(z)@493-494:8 ",
  };
  for (const char* a : anchors) EXPECT_NE(expected.find(a), std::string::npos) << a << " in " << expected;
  for (int size = 1; size <= 9; ++size) {
    size_t pos = 0;
    Lexer::reset();
    Lexing::lexbuf lb = Lexing::from_function([&](char* buf, int n) {
      int k = std::min<int>({n, size, (int)(src.size() - pos)});
      std::copy(src.data() + pos, src.data() + pos + k, buf);
      pos += (size_t)k;
      return k;
    });
    EXPECT_EQ(lex_with_positions(lb), expected) << "refills of " << size << " bytes";
  }
}

// Every reserved word is its token, and a word that differs from one by a
// letter or its length is an identifier (the reserved words are found by a
// hash of a few letters and the length, then compared whole).
TEST(Lexer, ReservedWordsAndNearMisses) {
  const char* words[] = {"and", "as", "asr", "assert", "begin", "class", "constraint", "do", "done", "downto",
                         "else", "end", "exception", "external", "false", "for", "fun", "function", "functor",
                         "generic", "if", "in", "include", "inherit", "initializer", "land", "lazy", "let", "lor",
                         "lsl", "lsr", "lxor", "match", "method", "mod", "module", "mutable", "new", "object", "of",
                         "open", "or", "private", "rec", "sig", "struct", "then", "to", "true", "try", "type",
                         "typedecl", "val", "virtual", "when", "while", "with"};
  for (const char* w : words) {
    std::string word = w;
    Token::kind k;
    EXPECT_TRUE(Lexer::keyword(word, k)) << word;
    std::string tokens = lex_all(word);
    EXPECT_EQ(tokens.find("LIDENT"), std::string::npos) << word << ": " << tokens;
    for (size_t i = 0; i < word.size(); ++i) {
      std::string miss = word;
      miss[i] = miss[i] == 'z' ? 'y' : 'z';
      EXPECT_EQ(lex_all(miss), "LIDENT(" + miss + ")") << miss;
    }
    EXPECT_EQ(lex_all(word + "s"), "LIDENT(" + word + "s)");
  }
  Token::kind k;
  EXPECT_FALSE(Lexer::keyword("", k));
  EXPECT_FALSE(Lexer::keyword("x", k));
  EXPECT_FALSE(Lexer::keyword("initializers", k));
}

}  // namespace

namespace {

TEST(Token, NumberingOfConstantAndPayloadTokens) {
  using K = Token::kind;
  int constants = 0, payloads = 0;
  for (int i = 0; i < Token::count; ++i) (Token::has_payload(static_cast<K>(i)) ? payloads : constants)++;
  EXPECT_EQ(constants, 96);
  EXPECT_EQ(payloads, 18);
  EXPECT_EQ(Token::const_index(K::AMPERAMPER), 0);
  EXPECT_EQ(Token::const_index(K::EOF_), 25);
  EXPECT_EQ(Token::const_index(K::WITH), 95);
  EXPECT_EQ(Token::block_index(K::CHAR), 0);
  EXPECT_EQ(Token::block_index(K::NATIVEINT), 12);
  EXPECT_EQ(Token::block_index(K::UIDENT), 17);
  EXPECT_EQ(Token::block_index(K::WITH), -1);
  EXPECT_STREQ(Token::name(K::EOF_), "EOF");
  EXPECT_STREQ(Token::name(K::WITH), "WITH");
}

}  // namespace
