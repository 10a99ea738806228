// The reader of marshalled syntax trees: constructor numbering, shared
// nodes, and refusal of values of the wrong shape, cycles and deep nesting.
#include "common/sanitizer.h"
#include "parsing/ast_reader.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <string>

namespace {

using Marshal::value;
using namespace Parsetree;

struct builder {
  Marshal::heap h;
  value pos() { return h.block(0, {h.string("f.ml"), Marshal::of_int(1), Marshal::of_int(0), Marshal::of_int(3)}); }
  value loc() { return h.block(0, {pos(), pos(), Marshal::of_bool(true)}); }
  value node(value d) { return h.block(0, {d, loc()}); }
  value list1(value x) { return h.block(0, {x, Marshal::of_int(0)}); }
  value eval(value e) { return node(h.block(0, {e})); }  // Pstr_eval
  value ident(const char* s) { return node(h.block(0, {h.block(0, {h.string(s)})})); }
};

std::string read_error(builder& b, value v) {
  try {
    Ast_reader::structure_of_value(v, b.h);
  } catch (const Ast_reader::Failure& f) {
    return f.what();
  }
  return "no error";
}

TEST(AstReader, ConstructorNumbering) {
  builder b;
  // assert false is the integer 0 of expression_desc; Pexp_lazy is block 27,
  // past the constant constructor's place in the declaration order.
  value afalse = b.node(Marshal::of_int(0));
  value lazy = b.node(b.h.block(27, {b.ident("x")}));
  value regexp = b.node(b.h.block(33, {b.h.string("a+")}));
  value str = b.h.block(0, {b.eval(afalse), b.h.block(0, {b.eval(lazy), b.list1(b.eval(regexp))})});
  structure s = Ast_reader::structure_of_value(str, b.h);
  ASSERT_EQ(s.size(), 3u);
  auto exp = [&](int i) { return as<Pstr_eval>(s[i]->pstr_desc).exp; };
  EXPECT_EQ(exp(0)->pexp_desc->tag, expression_desc::Tag::Pexp_assertfalse);
  EXPECT_EQ(exp(1)->pexp_desc->tag, expression_desc::Tag::Pexp_lazy);
  EXPECT_EQ(as<Pexp_regexp>(exp(2)->pexp_desc).text, "a+");
  EXPECT_EQ(exp(0)->pexp_loc.loc_start.pos_fname(), "f.ml");
  EXPECT_TRUE(exp(0)->pexp_loc.loc_ghost());
}

TEST(AstReader, WrongShapesAreErrors) {
  builder b;
  value e = b.ident("x");
  // an item that is an integer; a tag past the last constructor; a block of
  // the wrong size; a list that does not end with []; a string for a node.
  EXPECT_NE(read_error(b, b.list1(Marshal::of_int(5))), "no error");
  EXPECT_NE(read_error(b, b.list1(b.node(b.h.block(14, {e})))), "no error");
  EXPECT_NE(read_error(b, b.list1(b.node(b.h.block(0, {e, e})))), "no error");
  EXPECT_NE(read_error(b, b.h.block(0, {b.eval(e), Marshal::of_int(1)})), "no error");
  EXPECT_NE(read_error(b, b.list1(b.eval(b.h.string("x")))), "no error");
  EXPECT_NE(read_error(b, b.list1(b.eval(b.node(b.h.block(1, {b.h.block(1, {Marshal::of_int(300)})}))))),
            "no error");  // a character out of range
  EXPECT_EQ(read_error(b, b.list1(b.eval(e))), "no error");
}

TEST(AstReader, CyclesAndDeepNestingAreRefused) {
  builder b;
  value cell = b.list1(b.eval(b.ident("x")));
  Marshal::set_field(cell, 1, cell);
  EXPECT_NE(read_error(b, cell), "no error");

  builder d;
  value lazy = d.node(d.h.block(27, {d.ident("x")}));
  Marshal::set_field(Marshal::field(lazy, 0), 0, lazy);  // lazy (lazy (lazy ...))
  EXPECT_NE(read_error(d, d.list1(d.eval(lazy))), "no error");

}

// Runs f on a thread with a stack of the given size.
void with_stack(size_t size, void (*f)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, [](void* p) -> void* { ((void (*)())p)(); return nullptr; }, (void*)f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// As large as the compiler's own stack.
constexpr size_t compiler_stack = 256u << 20;

// lazy (lazy (... x)) nested n deep.
std::string nested(int n) {
  builder b;
  value e = b.ident("x");
  for (int i = 0; i < n; ++i) e = b.node(b.h.block(27, {e}));
  return read_error(b, b.list1(b.eval(e)));
}

#if defined(VIRLA_ADDRESS_SANITIZER)
#define SANITIZED 1
#endif

// A sanitized build spends several kilobytes of stack on a level and reads
// less deeply.
#ifdef SANITIZED
constexpr int deep_levels = 10000;
#else
constexpr int deep_levels = 50000;
#endif

TEST(AstReader, DeepButFiniteNesting) {
  static std::string deep, too_deep;
  with_stack(compiler_stack, [] {
    deep = nested(deep_levels);
    too_deep = nested(150000);
  });
  EXPECT_EQ(deep, "no error");
  EXPECT_EQ(too_deep, "Ast_reader: ill-formed syntax tree (bad nesting: too deep)");
}

// Below the level bound, a stack too small for the tree is a clean error
// too, and the thread goes on reading afterwards.
TEST(AstReader, NestingBeyondTheStackIsRefused) {
  static std::string small_stack, after;
  with_stack(4u << 20, [] {
    small_stack = nested(90000);
    after = nested(100);
  });
  EXPECT_EQ(small_stack, "Ast_reader: ill-formed syntax tree (bad nesting: too deep)");
  EXPECT_EQ(after, "no error");
}

TEST(AstReader, SharedNodesConvertOnce) {
  builder b;
  // (e, e) nested 60 times: 2^60 paths, 60 distinct nodes.
  value e = b.ident("x");
  for (int i = 0; i < 60; ++i) e = b.node(b.h.block(7, {b.h.block(0, {e, b.list1(e)})}));
  auto t0 = std::chrono::steady_clock::now();
  structure s = Ast_reader::structure_of_value(b.list1(b.eval(e)), b.h);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  const expression* top = as<Pstr_eval>(s[0]->pstr_desc).exp;
  const auto& tup = as<Pexp_tuple>(top->pexp_desc);
  ASSERT_EQ(tup.exps.size(), 2u);
  EXPECT_EQ(tup.exps[0], tup.exps[1]);
}

// Trees read back from marshalled bytes: the reader marks the nodes that
// are reachable twice, only those are memoised, and the top-level list is
// given back to the heap as it is converted.
struct reread {
  Marshal::heap h;
  value v;
  explicit reread(value tree) : v((h.track_sharing(), Marshal::from_string(h, Marshal::to_string(tree)))) {}
};

TEST(AstReader, ReadTreesKeepTheirSharingAndRefuseCycles) {
  builder b;
  value e = b.ident("x");
  for (int i = 0; i < 60; ++i) e = b.node(b.h.block(7, {b.h.block(0, {e, b.list1(e)})}));
  reread shared(b.list1(b.eval(e)));
  structure s = Ast_reader::structure_of_value(shared.v, shared.h);
  const auto& tup = as<Pexp_tuple>(as<Pstr_eval>(s[0]->pstr_desc).exp->pexp_desc);
  ASSERT_EQ(tup.exps.size(), 2u);
  EXPECT_EQ(tup.exps[0], tup.exps[1]);

  builder c;
  value lazy = c.node(c.h.block(27, {c.ident("x")}));
  Marshal::set_field(Marshal::field(lazy, 0), 0, lazy);
  reread cyclic(c.list1(c.eval(lazy)));
  EXPECT_THROW(Ast_reader::structure_of_value(cyclic.v, cyclic.h), Ast_reader::Failure);
}

// A long top-level list whose items share one location and some names, and
// whose first item comes again at the end: the chunks of converted items
// are freed, those holding shared nodes (and what is below them) are kept,
// and every item comes out right.
TEST(AstReader, LongTopLevelListReadBack) {
  builder b;
  value loc = b.loc();
  value first_name = b.h.string("first");
  value items = Marshal::of_int(0);
  const int n = 200000;
  for (int i = n - 1; i >= 0; --i) {
    value name = i % 1000 == 999 ? first_name : b.h.string("x" + std::to_string(i));
    value ident = b.h.block(0, {b.h.block(0, {b.h.block(0, {name})}), loc});
    items = b.h.block(0, {b.h.block(0, {b.h.block(0, {ident}), loc}), items});
  }
  // The first item again at the end: a tuple of many expressions, so that
  // what is below the shared item spans several chunks, and everything
  // below it is read a second time.
  value parts = Marshal::of_int(0);
  for (int i = 0; i < 20000; ++i) parts = b.h.block(0, {b.ident("t"), parts});
  value big = b.eval(b.node(b.h.block(7, {parts})));
  value last = b.h.block(0, {big, Marshal::of_int(0)});
  items = b.h.block(0, {big, items});
  for (value c = items;; c = Marshal::field(c, 1))
    if (Marshal::field(c, 1).is_int()) {
      Marshal::set_field(c, 1, last);
      break;
    }
  reread r(items);
  structure s = Ast_reader::structure_of_value(r.v, r.h);
  ASSERT_EQ(s.size(), (size_t)n + 2);
  const expression* first_tuple = as<Pstr_eval>(s.front()->pstr_desc).exp;
  EXPECT_EQ(as<Pexp_tuple>(first_tuple->pexp_desc).exps.size(), 20000u);
  EXPECT_EQ(as<Pstr_eval>(s.back()->pstr_desc).exp, first_tuple);
  s.erase(s.begin());
  for (int i = 0; i < n; i += 997) {
    const auto& id = as<Pexp_ident>(as<Pstr_eval>(s[i]->pstr_desc).exp->pexp_desc);
    EXPECT_EQ(id.lid->name, i % 1000 == 999 ? "first" : "x" + std::to_string(i)) << i;
    EXPECT_EQ(s[i]->pstr_loc.loc_start.pos_cnum, 3);
  }
}

}  // namespace
