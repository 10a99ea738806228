// The parser entry points, long identifiers and node-building rules that the
// dump cases do not show.
#include <gtest/gtest.h>

#include <deque>

#include "parsing/intern_table.h"
#include "parsing/lexer.h"
#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parse.h"
#include "parsing/printast.h"
#include "parsing/syntaxerr.h"
#include "tests/unit/support/state_guard.h"
#include "utils/clflags.h"
#include "utils/lexing.h"
#include "utils/misc.h"

using namespace Parsetree;

namespace {

std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

TEST(Longident, ParseAndFlatten) {
  const Longident::t* l = Longident::parse("Pervasives.ref");
  ASSERT_EQ(l->tag, Longident::t::Tag::Ldot);
  EXPECT_EQ(l->name, "ref");
  EXPECT_EQ(l->prefix->tag, Longident::t::Tag::Lident);
  EXPECT_EQ(l->prefix->name, "Pervasives");
  EXPECT_EQ(Longident::flatten(Longident::parse("A.B.c")), V({"A", "B", "c"}));
  EXPECT_EQ(Longident::flat(V({"x"}), Longident::parse("A.b")), V({"A", "b", "x"}));
  const Longident::t* e = Longident::parse("");
  EXPECT_EQ(e->tag, Longident::t::Tag::Lident);
  EXPECT_EQ(e->name, "");
  EXPECT_EQ(Longident::split_at_dots("a..b.", 0), V({"a", "", "b", ""}));
  EXPECT_EQ(Longident::split_at_dots("x.y", 2), V({"y"}));
}

TEST(Longident, FlattenOfApplicationIsFatal) {
  const Longident::t* app = Longident::Lapply(Longident::Lident("F"), Longident::Lident("X"));
  testing::internal::CaptureStderr();
  EXPECT_THROW(Longident::flatten(Longident::Ldot(app, "t")), Misc::Fatal_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ">> Fatal error: Longident.flat\n");
}

TEST(Interned, EqualTextsAreOneCopy) {
  using Asttypes::interned;
  interned a("abc");
  interned b(std::string("ab") + "c");
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_NE(a, interned("abd"));
  EXPECT_TRUE(interned("ab") < a);
  // The empty text, however it is made; texts with a NUL byte and texts too
  // long for a string's own object keep every byte.
  EXPECT_EQ(interned(), interned(""));
  EXPECT_TRUE(interned(std::string()).empty());
  EXPECT_EQ(interned().str(), "");
  interned nul(std::string_view("a\0b", 3));
  EXPECT_EQ(nul.size(), 3u);
  EXPECT_NE(nul, interned("a"));
  std::string long_text(100, 'x');
  EXPECT_EQ(interned(long_text).str(), long_text);
  // A kept copy gives its text back without a lookup.
  EXPECT_EQ(interned::of_kept(a.str()), a);
  EXPECT_EQ(interned::of_kept(interned().str()), interned());
}

// Texts are hashed and compared a word at a time, the last word overlapping
// the one before it: texts that differ in any one byte, at any length, are
// two texts, and each is found again.
TEST(Interned, TextsDifferingInOneByteAreTwo) {
  using Asttypes::interned;
  for (size_t n = 1; n <= 13; ++n) {
    const std::string base(n, 'q');
    const std::string* kept = &interned(base).str();
    for (size_t i = 0; i < n; ++i) {
      std::string other = base;
      other[i] = 'r';
      interned o(other);
      ASSERT_NE(&o.str(), kept) << other;
      ASSERT_EQ(o.str(), other);
      ASSERT_EQ(&interned(other).str(), &o.str()) << other;
    }
    ASSERT_EQ(&interned(base).str(), kept) << base;
  }
}

TEST(Interned, TextsStayFoundAsTheTableGrows) {
  using Asttypes::interned;
  std::vector<const std::string*> first;
  for (int i = 0; i < 5000; i++) first.push_back(&interned("grow_" + std::to_string(i)).str());
  for (int i = 0; i < 5000; i++) {
    interned again("grow_" + std::to_string(i));
    ASSERT_EQ(&again.str(), first[i]) << i;
    ASSERT_EQ(again.str(), "grow_" + std::to_string(i));
  }
}

// Keys whose hashes collide in every bit the table masks, and some in all of
// them: a slot's hash turns other keys down, but equal hashes still compare
// the keys, also after the table has grown around them.
struct colliding_traits {
  static int key_of(const int& x) { return x; }
  static size_t hash(int key) { return static_cast<size_t>(key % 7) << 20; }
};
TEST(InternTable, KeysOfEqualHashStayApartAsTheTableGrows) {
  intern_table<int, int, colliding_traits> table;
  std::deque<int> kept;
  for (int round = 0; round < 2; round++) {
    for (int key = 0; key < 700; key++) {
      const int*& slot = table.slot(key);
      if (round == 0) {
        ASSERT_EQ(slot, nullptr) << key;
        slot = &kept.emplace_back(key);
        table.filled();
      } else {
        ASSERT_NE(slot, nullptr) << key;
        ASSERT_EQ(*slot, key);
        ASSERT_EQ(slot, &kept[static_cast<size_t>(key)]);
      }
    }
  }
  EXPECT_EQ(table.slot(700), nullptr);
}

TEST(Longident, UnqualifiedIdentifiersAreSharedAndOutliveTheArena) {
  std::vector<const Longident::t*> made;
  for (int i = 0; i < 3000; i++) made.push_back(Longident::Lident("shared_" + std::to_string(i)));
  for (int i = 0; i < 3000; i++) {
    const Longident::t* again = Longident::Lident("shared_" + std::to_string(i));
    ASSERT_EQ(again, made[i]) << i;
    ASSERT_EQ(again->tag, Longident::t::Tag::Lident);
    ASSERT_EQ(again->name, "shared_" + std::to_string(i));
  }
  EXPECT_NE(Longident::Lident("x"), Longident::Lident("y"));
  // Qualified ones are made afresh, and equal by value.
  const Longident::t* a = Longident::parse("M.x");
  const Longident::t* b = Longident::parse("M.x");
  EXPECT_NE(a, b);
  EXPECT_TRUE(Longident::equal(a, b));
  EXPECT_EQ(a->prefix, b->prefix);
  // A shared identifier does not live in the arena: clearing it leaves the
  // identifier whole for the next compilation.
  arena().clear();
  EXPECT_EQ(Longident::Lident("shared_7"), made[7]);
  EXPECT_EQ(made[7]->name, "shared_7");
}

TEST(Parse, ToplevelPhraseStopsAfterItsSemicolons) {
  Lexing::lexbuf lb = Lexing::from_string("let x = 1;; let y = (");
  toplevel_phrase* p = Parse::toplevel_phrase(lb);
  ASSERT_EQ(p->tag, toplevel_phrase::Tag::Ptop_def);
  EXPECT_EQ(p->def.size(), 1u);
  // The lexer has read nothing past ";;".
  EXPECT_EQ(lb.lex_curr_p.pos_cnum, 11);
  EXPECT_THROW(Parse::toplevel_phrase(lb), Syntaxerr::Error);
}

TEST(Parse, ToplevelPhraseAtEndOfInput) {
  Lexing::lexbuf lb = Lexing::from_string("  ");
  EXPECT_THROW(Parse::toplevel_phrase(lb), Parse::End_of_file);
}

TEST(Parse, PhraseFileGivesOnePhrasePerItem) {
  Lexing::lexbuf lb = Lexing::from_string("let x = 1 let y = 2;; f x;; #use \"a\";; #d 3 #e M.x #f true");
  std::vector<toplevel_phrase*> ps = Parse::use_file(lb);
  ASSERT_EQ(ps.size(), 7u);
  EXPECT_EQ(ps[0]->tag, toplevel_phrase::Tag::Ptop_def);
  EXPECT_EQ(ps[1]->def.size(), 1u);
  EXPECT_EQ(ps[2]->def[0]->pstr_desc->tag, structure_item_desc::Tag::Pstr_eval);
  EXPECT_TRUE(ps[2]->def[0]->pstr_loc.loc_ghost());
  EXPECT_EQ(ps[3]->dir_name, "use");
  EXPECT_EQ(ps[3]->dir_arg.tag, directive_argument::Tag::Pdir_string);
  EXPECT_EQ(ps[4]->dir_arg.tag, directive_argument::Tag::Pdir_int);
  EXPECT_EQ(ps[4]->dir_arg.num, 3);
  EXPECT_EQ(ps[5]->dir_arg.tag, directive_argument::Tag::Pdir_ident);
  EXPECT_EQ(ps[6]->dir_arg.tag, directive_argument::Tag::Pdir_bool);
  EXPECT_TRUE(ps[6]->dir_arg.flag);
  Lexing::lexbuf lb2 = Lexing::from_string("let x = 1 let y = 2;;");
  toplevel_phrase* one = Parse::toplevel_phrase(lb2);
  EXPECT_EQ(one->def.size(), 2u);
}

TEST(Parse, UnsafeAccessIsChosenWhenParsing) {
  test_support::Settings_guard settings;
  Clflags::fast = true;
  Lexing::lexbuf lb = Lexing::from_string("a.(0) <- s.[1]");
  structure s = Parse::implementation(lb);
  std::string dump = Printast::implementation_text(s);
  EXPECT_NE(dump.find("Pexp_ident \"Array.unsafe_set\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("Pexp_ident \"String.unsafe_get\""), std::string::npos) << dump;
}

// The parser's cache of recent token texts tells texts apart by their length
// and first and last words: names that agree in those and differ in one
// byte in the middle (or in any byte of a shorter name) read back as
// themselves, one after the other.
TEST(Parse, NamesDifferingInOneByteStayApart) {
  std::string src;
  std::vector<std::string> expected;
  for (size_t n = 1; n <= 13; ++n) {
    const std::string base(n, 'q');
    for (size_t i = 0; i < n; ++i) {
      std::string other = base;
      other[i] = 'r';
      src += "let _ = (" + base + ", " + other + ", " + base + ")\n";
      expected.insert(expected.end(), {base, other, base});
    }
  }
  Lexing::lexbuf lb = Lexing::from_string(src);
  const std::string dump = Printast::implementation_text(Parse::implementation(lb));
  std::vector<std::string> names;
  const std::string tag = "Pexp_ident \"";
  for (size_t at = dump.find(tag); at != std::string::npos; at = dump.find(tag, at + 1)) {
    const size_t from = at + tag.size();
    names.push_back(dump.substr(from, dump.find('"', from) - from));
  }
  EXPECT_EQ(names, expected);
}

// The messages and their locations: the unclosed form names both ends.
TEST(Parse, SyntaxErrorKinds) {
  Lexing::lexbuf lb = Lexing::from_string("let x = (1 + 2\nlet y = 3");
  try {
    Parse::implementation(lb);
    FAIL();
  } catch (const Syntaxerr::Error& e) {
    ASSERT_EQ(e.err.tag, Syntaxerr::error::Tag::Unclosed);
    EXPECT_EQ(e.err.opening, "(");
    EXPECT_EQ(e.err.closing, ")");
    EXPECT_EQ(e.err.loc.loc_start.pos_cnum, 8);
    EXPECT_EQ(e.err.closing_loc.loc_start.pos_cnum, 15);
    EXPECT_EQ(e.err.closing_loc.loc_end.pos_cnum, 18);
  }
  Lexing::lexbuf lb2 = Lexing::from_string("let l = [1; 2");
  try {
    Parse::implementation(lb2);
    FAIL();
  } catch (const Syntaxerr::Error& e) {
    EXPECT_EQ(e.err.tag, Syntaxerr::error::Tag::Other);
    EXPECT_EQ(e.err.loc.loc_start.pos_cnum, 13);
  }
  Lexing::lexbuf lb3 = Lexing::from_string("let x = 1 \001");
  EXPECT_THROW(Parse::implementation(lb3), Lexer::Error);
}

// Deep nesting and long lists grow the parser's stack: the values and
// spans pushed before each growth stay right, in the first parse and in the
// next ones, which reuse the stack's memory.
TEST(Parse, DeepAndLongInputs) {
  std::string deep(20000, '(');
  deep += "x";
  deep += std::string(20000, ')');
  for (int round = 0; round < 2; ++round) {
    Lexing::lexbuf lb = Lexing::from_string(deep);
    structure s = Parse::implementation(lb);
    ASSERT_EQ(s.size(), 1u);
    const src_loc& l = as<Pstr_eval>(s[0]->pstr_desc).exp->pexp_loc;
    EXPECT_EQ(l.loc_start.pos_cnum, 0);
    EXPECT_EQ(l.loc_end().pos_cnum, 40001);
  }
  std::string lng;
  for (int i = 0; i < 20000; i++) lng += "let x = 1\n";
  for (int round = 0; round < 2; ++round) {
    Lexing::lexbuf lb2 = Lexing::from_string(lng);
    structure s = Parse::implementation(lb2);
    ASSERT_EQ(s.size(), 20000u);
    EXPECT_EQ(s.front()->pstr_loc.loc_start.pos_lnum(), 1);
    EXPECT_EQ(s.back()->pstr_loc.loc_start.pos_cnum, 10 * 19999);
    EXPECT_EQ(s.back()->pstr_loc.loc_end().pos_lnum(), 20000);
  }
  std::string open(20000, '(');
  Lexing::lexbuf lb3 = Lexing::from_string(open);
  EXPECT_THROW(Parse::implementation(lb3), Syntaxerr::Error);
}

TEST(Parse, NegatedLiteralsWrapInTheirWidth) {
  Lexing::lexbuf lb = Lexing::from_string("let _ = - 0x3fffffff, - 2147483647l, -. 1.0, - (-. 2.)");
  std::string dump = Printast::implementation_text(Parse::implementation(lb));
  EXPECT_NE(dump.find("Const_int -1073741823"), std::string::npos);
  EXPECT_NE(dump.find("Const_int32 -2147483647"), std::string::npos);
  EXPECT_NE(dump.find("Const_float -1.0"), std::string::npos);
  EXPECT_NE(dump.find("Const_float 2."), std::string::npos) << dump;
}

}  // namespace

namespace {

Parsetree::structure parse_named(const std::string& src, const char* name) {
  Lexer::reset();
  Lexing::lexbuf lb = Lexing::from_string(src);
  Location::init(lb, name);
  return Parse::implementation(lb);
}

}  // namespace

TEST(Spans, ConvertToAndFromLocations) {
  Location::t l{Lexing::position{"a.ml", 3, 20, 27}, Lexing::position{"b.ml", 4, 40, 41}, true};
  src_loc s = l;
  EXPECT_EQ(s.loc_start.pos_fname(), "a.ml");
  EXPECT_EQ(s.loc_end().pos_fname(), std::string("b.ml"));
  EXPECT_FALSE(s.loc_start.pos_fname() == s.loc_end().pos_fname());
  EXPECT_EQ(s.loc_start.pos_cnum, 27);
  Location::t back = s;
  EXPECT_EQ(back.loc_start, l.loc_start);
  EXPECT_EQ(back.loc_end, l.loc_end);
  EXPECT_TRUE(back.loc_ghost);
  // The span of no text keeps its offset of -1 and its empty name.
  Location::t none = src_loc(Location::none);
  EXPECT_EQ(none.loc_start, Lexing::dummy_pos);
  EXPECT_TRUE(none.loc_ghost);
  EXPECT_TRUE(src_loc(Location::none).loc_start.pos_fname().empty());
  // A name is interned once: equal names share their index.
  EXPECT_EQ(intern_file_name("a.ml"), s.loc_start.pos_fname().index);
  EXPECT_EQ(intern_file_name(""), 0u);
  // Positions keep whatever fields they were made with, lines and offsets
  // that no source has (a marshalled tree's), ghost or not.
  for (bool ghost : {false, true}) {
    Location::t odd{Lexing::position{"c.ml", -1, 7, -3}, Lexing::position{"", 0, 1 << 30, 5}, ghost};
    Location::t kept = src_loc(odd);
    EXPECT_EQ(kept.loc_start, odd.loc_start);
    EXPECT_EQ(kept.loc_end, odd.loc_end);
    EXPECT_EQ(kept.loc_ghost, ghost);
  }
  // Equal lines share their entry.
  EXPECT_EQ(src_pos(l.loc_start).line, s.loc_start.line());
}

TEST(Spans, EndsNearAndFarFromTheStart) {
  // A span keeps an end close to its start in its own word, and any other
  // end in the table of far spans: every one converts back whole, ghost or
  // not, before and after other spans are made.
  std::vector<Location::t> cases;
  for (bool ghost : {false, true}) {
    auto at = [](int lnum, int cnum) { return Lexing::position{"f.ml", lnum, 0, cnum}; };
    cases.push_back({at(1, 0), at(1, 0), ghost});                  // empty
    cases.push_back({at(1, 5), at(1, 5 + 127), ghost});            // the longest near end
    cases.push_back({at(1, 5), at(1, 5 + 128), ghost});            // one character further
    cases.push_back({at(1, 9), at(1, 4), ghost});                  // an end before the start
    cases.push_back({at(1, -1), at(1, 0x7FFFFFFF), ghost});        // the widest offsets
  }
  std::vector<src_loc> spans;
  for (const Location::t& l : cases) spans.push_back(l);
  // Ends 7 and 8 lines after the start, at columns 127 and 128 of their
  // line: the parser's lines get consecutive entries.
  uint32_t first = line_table::add(1, 0, intern_file_name("g.ml"));
  for (int i = 1; i <= 64; ++i) line_table::add(1 + i, 10 * i, intern_file_name("g.ml"));
  src_loc near(src_pos(3, first), src_pos(70 + 127, first + 7), false);
  src_loc far(src_pos(3, first), src_pos(80 + 5, first + 8), true);
  src_loc wide(src_pos(3, first), src_pos(20 + 128, first + 2), false);
  src_loc back(src_pos(645, first + 64), src_pos(0, first), false);
  for (size_t i = 0; i < cases.size(); ++i) {
    Location::t kept = spans[i];
    EXPECT_EQ(kept.loc_start, cases[i].loc_start) << i;
    EXPECT_EQ(kept.loc_end, cases[i].loc_end) << i;
    EXPECT_EQ(kept.loc_ghost, cases[i].loc_ghost) << i;
  }
  EXPECT_EQ(near.loc_start.pos_lnum(), 1);
  EXPECT_EQ(near.loc_end().pos_lnum(), 8);
  EXPECT_EQ(near.loc_end().pos_cnum, 197);
  EXPECT_EQ(far.loc_end().pos_lnum(), 9);
  EXPECT_EQ(far.loc_end().pos_cnum, 85);
  EXPECT_EQ(far.loc_start.pos_cnum, 3);
  EXPECT_EQ(far.loc_start.line(), first);
  EXPECT_TRUE(far.loc_ghost());
  EXPECT_EQ(wide.loc_end().pos_cnum, 148);
  EXPECT_EQ(wide.loc_end().pos_bol(), 20);
  EXPECT_FALSE(wide.loc_ghost());
  EXPECT_EQ(back.loc_end().pos_lnum(), 1);
  EXPECT_EQ(back.loc_start.pos_lnum(), 65);
  src_loc made_ghost = near;
  made_ghost.set_ghost();
  EXPECT_TRUE(made_ghost.loc_ghost());
  EXPECT_EQ(made_ghost.loc_end().pos_cnum, 197);
  // A start on a line whose index the word cannot hold (a source of more
  // than a million lines): the span is far, and whole.
  uint32_t late = first;
  while (late <= (1u << 20)) late = line_table::add(static_cast<int>(late), 0, intern_file_name("h.ml"));
  src_loc high(src_pos(12, late), src_pos(15, late), false);
  EXPECT_EQ(high.loc_start.line(), late);
  EXPECT_EQ(high.loc_start.pos_cnum, 12);
  EXPECT_EQ(high.loc_end().line, late);
  EXPECT_EQ(high.loc_end().pos_cnum, 15);
  EXPECT_EQ(near.loc_end().pos_cnum, 197);  // earlier spans unchanged
}

TEST(Spans, NodesFindTheLinesOfTheirEnds) {
  // A phrase that starts many lines and a line directive before it ends.
  std::string src = "let f x =\n";
  for (int i = 0; i < 10; ++i) src += "  x +\n";
  src += "# 40 \"other.ml\"\n  x\nlet g = 1";
  Parsetree::structure s = parse_named(src, "long.ml");
  ASSERT_EQ(s.size(), 2u);
  Location::t l = s[0]->pstr_loc;
  EXPECT_EQ(l.loc_start, (Lexing::position{"long.ml", 1, 0, 0}));
  EXPECT_EQ(l.loc_end, (Lexing::position{"other.ml", 40, 86, 89}));
  const auto& body = as<Pexp_function>(as<Pstr_value>(s[0]->pstr_desc).bindings[0].exp->pexp_desc).cases[0].exp;
  Location::t b = body->pexp_loc;
  EXPECT_EQ(b.loc_start, (Lexing::position{"long.ml", 2, 10, 12}));
  EXPECT_EQ(b.loc_end, l.loc_end);
  Location::t g = s[1]->pstr_loc;
  EXPECT_EQ(g.loc_start, (Lexing::position{"other.ml", 41, 90, 90}));
  // A module whose end is hundreds of lines after its start.
  std::string m = "let a = 0\nmodule M = struct\n";
  for (int i = 0; i < 300; ++i) m += "  let x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  m += "end\n";
  Parsetree::structure t = parse_named(m, "mod.ml");
  ASSERT_EQ(t.size(), 2u);
  Location::t ml = t[1]->pstr_loc;
  EXPECT_EQ(ml.loc_start, (Lexing::position{"mod.ml", 2, 10, 10}));
  EXPECT_EQ(ml.loc_end.pos_lnum, 303);
}

TEST(Spans, LaterParsesAndFailedOnesLeaveSpansRight) {
  // A large source grows the parser's stack, whose blocks the next parse
  // reuses; a parse that fails midway must not disturb the next one either.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "let x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  std::string first = Printast::implementation_text(parse_named(big, "big.ml"));
  EXPECT_THROW(parse_named("let a = 1\nlet b = (", "bad.ml"), Syntaxerr::Error);
  EXPECT_EQ(Printast::implementation_text(parse_named(big, "big.ml")), first);
  Parsetree::structure s = parse_named("let a = 1\n\nlet b = 2", "small.ml");
  ASSERT_EQ(s.size(), 2u);
  Location::t l = s[1]->pstr_loc;
  EXPECT_EQ(l.loc_start, (Lexing::position{"small.ml", 3, 11, 11}));
  EXPECT_EQ(l.loc_end, (Lexing::position{"small.ml", 3, 11, 20}));
  EXPECT_FALSE(l.loc_ghost);
}

namespace {

// The constants of a dump, in order ("Const_int 1", "Const_string \"s\"").
std::vector<std::string> constants_of(const std::string& dump) {
  std::vector<std::string> out;
  for (size_t p = dump.find("Const_"); p != std::string::npos; p = dump.find("Const_", p + 1))
    out.push_back(dump.substr(p, dump.find_first_of(")\n", p) - p));
  return out;
}

std::string dump_of(const std::vector<toplevel_phrase*>& phrases) {
  std::string d;
  for (const toplevel_phrase* p : phrases)
    if (p->tag == toplevel_phrase::Tag::Ptop_def) d += Printast::implementation_text(p->def);
  return d;
}

// The parser keeps the literal of the constant it reduced last in one slot,
// which the next reduction turns into its node. Literals of every kind next
// to each other, under every entry point, must each come out with their own
// value: the second literal's reduction must never run before the first
// one's node is made.
const char* const kAdjacentExpressions = "f 1 2 (-3) 4l 5L 6n 7.5 (-8.5) 'a' 'b' \"s\" \"t\"";
const char* const kAdjacentPatterns =
    "function (1, -2) | 3l :: [4L] | [| 5n |] -> 1.5 | (-2.5, 'c'..'e', \"u\") -> \"v\"";
const std::vector<std::string> kExpressionConstants = {
    "Const_int 1",  "Const_int 2",       "Const_int -3",       "Const_int32 4",   "Const_int64 5",
    "Const_nativeint 6", "Const_float 7.5", "Const_float -8.5", "Const_char 61", "Const_char 62",
    "Const_string \"s\"", "Const_string \"t\""};
const std::vector<std::string> kPatternConstants = {
    "Const_int 1",     "Const_int -2",      "Const_int32 3", "Const_int64 4", "Const_nativeint 5",
    "Const_float 1.5", "Const_float -2.5",  "Const_char 63", "Const_char 64", "Const_char 65",
    "Const_string \"u\"", "Const_string \"v\""};

std::vector<std::string> both() {
  std::vector<std::string> v = kExpressionConstants;
  v.insert(v.end(), kPatternConstants.begin(), kPatternConstants.end());
  return v;
}

TEST(Parse, AdjacentLiteralsUnderEveryEntryPoint) {
  std::string e = kAdjacentExpressions, p = kAdjacentPatterns;
  {
    Lexing::lexbuf lb = Lexing::from_string("let _ = " + e + "\nlet _ = " + p + "\n" + e);
    std::vector<std::string> expected = both();
    expected.insert(expected.end(), kExpressionConstants.begin(), kExpressionConstants.end());
    EXPECT_EQ(constants_of(Printast::implementation_text(Parse::implementation(lb))), expected);
  }
  {
    // Toplevel phrases, each parsed on its own: a bare expression, then a
    // definition, from one buffer.
    Lexing::lexbuf lb = Lexing::from_string(e + ";; let _ = " + p + ";;");
    std::vector<toplevel_phrase*> ps{Parse::toplevel_phrase(lb)};
    ps.push_back(Parse::toplevel_phrase(lb));
    EXPECT_EQ(constants_of(dump_of(ps)), both());
  }
  {
    // A use file: literals around a directive with its own literal argument.
    Lexing::lexbuf lb = Lexing::from_string(e + ";; #d 9;; let _ = " + p);
    std::vector<toplevel_phrase*> ps = Parse::use_file(lb);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[1]->dir_arg.num, 9);
    EXPECT_EQ(constants_of(dump_of(ps)), both());
  }
  {
    // The literals of an interface: an external's primitive names, next to
    // each other and to the end of the input.
    Lexing::lexbuf lb = Lexing::from_string("external f : int -> int = \"a\" \"b\"\nexternal g : int = \"c\" \"d\"");
    signature s = Parse::interface(lb);
    ASSERT_EQ(s.size(), 2u);
    auto prims = [&](int i) {
      const Parsetree::list<Asttypes::interned>& l = as<Psig_value>(s[i]->psig_desc).val->pval_prim;
      return std::vector<std::string>(l.begin(), l.end());
    };
    EXPECT_EQ(prims(0), V({"a", "b"}));
    EXPECT_EQ(prims(1), V({"c", "d"}));
  }
}

}  // namespace
