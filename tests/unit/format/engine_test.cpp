// The pretty-printing engine: boxes, breaks, indentation limits, tabulation
// boxes, tags, the depth limit, flushing and the formatters' devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "utils/format.h"

using namespace Format;

namespace {

// Lays out what build prints on a fresh buffer formatter, flushed without a
// final line break.
std::string lay(const std::function<void(formatter&)>& build, int margin = 78) {
  std::string out;
  formatter f(out);
  // Rows at the default margin run on the formatter as it was constructed, since a call of the
  // setter also discards queued text and may change the maximum indentation.
  if (margin != 78) pp_set_margin(f, margin);
  build(f);
  pp_print_flush(f);
  return out;
}

struct layout_case {
  const char* name;
  int margin;
  std::function<void(formatter&)> build;
  const char* expected;
};

// Prints the words with a space hint between neighbours, and none before the first or after the
// last. A hint is a single space or a line break, as the enclosing box decides.
void words(formatter& f, std::initializer_list<const char*> ws) {
  bool first = true;
  for (const char* w : ws) {
    if (!first) pp_print_space(f);
    pp_print_string(f, w);
    first = false;
  }
}

TEST(FormatEngine, Layouts) {
  const std::string x70(70, 'x');
  // Each row gets a formatter of its own, so limits set in one do not reach the next. At margin
  // 10, "aaaa bbbb" takes 9 columns and a third word would need 14: an hovbox breaks only before
  // cccc, an hvbox at both hints, an hbox at neither.
  const std::vector<layout_case> cases = {
      {"box that fits", 78, [](formatter& f) { pp_open_box(f, 0); words(f, {"a", "b"}); pp_close_box(f); }, "a b"},
      {"vbox breaks even when it fits", 78,
       [](formatter& f) { pp_open_vbox(f, 0); words(f, {"a", "b"}); pp_close_box(f); }, "a\nb"},
      {"vbox indents to its column plus the offset", 78,
       [](formatter& f) {
         pp_print_string(f, "let ");
         // The box opens at column 4, behind the text, and adds its offset 2, so b is indented by
         // 6.
         pp_open_vbox(f, 2);
         words(f, {"a", "b"});
         pp_close_box(f);
       },
       "let a\n      b"},
      {"hbox never breaks", 10,
       [](formatter& f) { pp_open_hbox(f); words(f, {"aaaa", "bbbb", "cccc"}); pp_close_box(f); },
       "aaaa bbbb cccc"},
      {"hvbox that fits stays on one line", 20,
       [](formatter& f) { pp_open_hvbox(f, 0); words(f, {"aaaa", "bbbb", "cccc"}); pp_close_box(f); },
       "aaaa bbbb cccc"},
      {"hvbox that does not fit breaks everywhere", 10,
       [](formatter& f) { pp_open_hvbox(f, 0); words(f, {"aaaa", "bbbb", "cccc"}); pp_close_box(f); },
       "aaaa\nbbbb\ncccc"},
      {"hovbox packs", 10,
       [](formatter& f) { pp_open_hovbox(f, 0); words(f, {"aaaa", "bbbb", "cccc"}); pp_close_box(f); },
       "aaaa bbbb\ncccc"},
      {"hovbox offset", 10,
       [](formatter& f) { pp_open_hovbox(f, 2); words(f, {"aaaa", "bbbb", "cccc", "dd"}); pp_close_box(f); },
       "aaaa bbbb\n  cccc dd"},
      {"break outside any box breaks at the flush", 78, [](formatter& f) { words(f, {"a", "b"}); }, "a\nb"},
      {"break of the system box settled by the next one", 78, [](formatter& f) { words(f, {"a", "b", "c"}); },
       "a b\nc"},
      {"box starting beyond the maximum indentation starts a new line", 78,
       [x70](formatter& f) {
         pp_print_string(f, x70);
         // Column 70 lies beyond the maximum indentation of 68, so the box cannot start there and
         // moves to a new line.
         pp_open_box(f, 0);
         words(f, {"a", "b"});
         pp_close_box(f);
       },
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\na b"},
      {"indentation is capped by the maximum indentation", 78,
       [](formatter& f) { pp_open_vbox(f, 100); words(f, {"a", "b"}); pp_close_box(f); },
       "a\n                                                                    b"},
      {"break with an offset", 78,
       [](formatter& f) {
         pp_open_vbox(f, 0);
         pp_print_string(f, "a");
         // The width 1 counts only if the break is not taken. Taken, it adds the offset 3 to the
         // box's indentation 0.
         pp_print_break(f, 1, 3);
         pp_print_string(f, "b");
         pp_close_box(f);
       },
       "a\n   b"},
      {"text wider than the margin is whole, and the next hint breaks", 10,
       [](formatter& f) { pp_open_hovbox(f, 0); words(f, {"aaaaaaaaaaaaaa", "b"}); pp_close_box(f); },
       "aaaaaaaaaaaaaa\nb"},
      {"structural box: no break right after a new line", 10,
       [](formatter& f) {
         pp_open_box(f, 0);
         pp_print_string(f, "aaaa");
         pp_force_newline(f);
         // The line is still empty here, so a second break would only leave a blank line. The hint
         // prints its space even though the 14 letters after it pass the margin.
         pp_print_space(f);
         pp_print_string(f, "bbbbbbbbbbbbbb");
         pp_close_box(f);
       },
       "aaaa\n bbbbbbbbbbbbbb"},
      {"structural box breaks when the line is indented deeper than the box", 20,
       [](formatter& f) {
         pp_open_box(f, 0);
         pp_print_string(f, "(");
         pp_open_box(f, 4);
         words(f, {"aaaaaaaa", "bbbbbbbb", "cccc"});
         pp_close_box(f);
         // The current line starts at column 5, from the inner box's column 1 plus 4, which is
         // deeper than this box's 0. That alone makes the hint break, although " d)" would end at
         // column 12 of 20.
         pp_print_space(f);
         pp_print_string(f, "d)");
         pp_close_box(f);
       },
       "(aaaaaaaa bbbbbbbb\n     cccc\nd)"},
      {"packing box keeps a short tail after a deeper line", 20,
       [](formatter& f) {
         pp_open_hovbox(f, 0);
         pp_print_string(f, "(");
         pp_open_hovbox(f, 4);
         words(f, {"aaaaaaaa", "bbbbbbbb", "cccc"});
         pp_close_box(f);
         // In an hovbox the same hint looks only at the room left: 9 columns used and 3 more fit
         // in 20, so the tail stays on the line.
         pp_print_space(f);
         pp_print_string(f, "d)");
         pp_close_box(f);
       },
       "(aaaaaaaa bbbbbbbb\n     cccc d)"},
      {"nested boxes", 20,
       [](formatter& f) {
         pp_open_hvbox(f, 2);
         pp_print_string(f, "begin");
         pp_print_space(f);
         pp_open_hovbox(f, 0);
         words(f, {"one", "two", "three", "fourth"});
         pp_close_box(f);
         // The offset -2 cancels the box's own 2, which puts "end" under "begin". The whole text
         // is 30 columns wide and does not fit in 20, so each hint of this outer box breaks, while
         // the inner box packs its words.
         pp_print_break(f, 1, -2);
         pp_print_string(f, "end");
         pp_close_box(f);
       },
       "begin\n  one two three\n  fourth\nend"},
      {"forced newline inside a box indents to the box", 78,
       [](formatter& f) {
         pp_print_string(f, "ab");
         // The box starts at column 2 and adds 1, so the line after the forced break is indented
         // by 3.
         pp_open_hovbox(f, 1);
         pp_print_string(f, "c");
         pp_force_newline(f);
         pp_print_string(f, "d");
         pp_close_box(f);
       },
       "abc\n   d"},
      {"print_as counts its given width", 10,
       [](formatter& f) {
         pp_open_hovbox(f, 0);
         // The twelve letters count as one column, so the line measures 1 + 1 + 4 = 6 and fits in
         // 10, although 17 characters are printed.
         pp_print_as(f, 1, "aaaaaaaaaaaa");
         pp_print_space(f);
         pp_print_string(f, "bbbb");
         pp_close_box(f);
       },
       "aaaaaaaaaaaa bbbb"},
      {"print_if_newline at the start of a line keeps the text", 78,
       [](formatter& f) {
         // The condition holds at the start of a line, so x is kept.
         pp_print_if_newline(f);
         pp_print_string(f, "x");
         pp_print_string(f, "y");
       },
       "xy"},
      {"print_if_newline elsewhere drops the next token", 78,
       [](formatter& f) {
         pp_print_string(f, "ab");
         // The line already holds ab, so the condition fails and the one token behind it, cd, is
         // dropped. The condition does not reach e.
         pp_print_if_newline(f);
         pp_print_string(f, "cd");
         pp_print_string(f, "e");
       },
       "abe"},
      {"print_if_newline behind a queued box drops one token of a run of texts", 78,
       [](formatter& f) {
         pp_open_hovbox(f, 0);
         pp_print_string(f, "ab");
         pp_print_if_newline(f);
         // Texts that follow one another may be queued as one token. Here cd has to stay apart
         // from e and f, or dropping it would take them along.
         pp_print_string(f, "cd");
         pp_print_string(f, "e");
         pp_print_string(f, "f");
         pp_close_box(f);
       },
       "abef"},
      {"runs of texts behind breaks of unknown size break as single texts would", 12,
       [](formatter& f) {
         pp_open_hovbox(f, 2);
         for (const char* w : {"aaa", "bbb", "ccc", "ddd", "eee"}) {
           pp_print_string(f, w);
           // The dash counts as 2 columns, which makes each group 5 wide. On the second line,
           // indented by 2, two groups would end at 2 + 5 + 1 + 5 = 13, past the margin of 12; at
           // its real width of 1 they would have fitted.
           pp_print_as(f, 2, "-");
           pp_print_space(f);
         }
         pp_close_box(f);
       },
       "aaa- bbb-\n  ccc-\n  ddd-\n  eee- "},
      {"print_if_newline dropping a break of unknown size keeps the line's space", 78,
       [](formatter& f) {
         pp_print_string(f, std::string(50, 'x'));
         pp_print_if_newline(f);
         // This hint is the token that gets dropped, while its size is still unknown. Its removal
         // must not take room from the line: the box then ends at column 55 of 78 and keeps its
         // words together.
         pp_print_space(f);
         pp_open_hovbox(f, 0);
         words(f, {"a", "b", "c"});
         pp_close_box(f);
       },
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxa b c"},
      {"max boxes: the box at the limit prints the ellipsis once", 78,
       [](formatter& f) {
         pp_set_max_boxes(f, 3);
         pp_open_box(f, 0);
         pp_print_string(f, "a");
         // The outermost box of the formatter counts too, so this second user box is the third and
         // reaches the limit. It prints the ellipsis in place of everything in it.
         pp_open_box(f, 0);
         EXPECT_TRUE(pp_over_max_boxes(f));
         words(f, {"b", "c"});
         // A box opened above the limit prints nothing but is still counted, so that each close
         // below matches its open and e is printed again.
         pp_open_box(f, 0);
         pp_print_string(f, "d");
         pp_close_box(f);
         pp_close_box(f);
         EXPECT_FALSE(pp_over_max_boxes(f));
         pp_print_string(f, "e");
         pp_close_box(f);
       },
       "a.e"},
      {"max boxes 2: no user box opens", 78,
       [](formatter& f) {
         pp_set_max_boxes(f, 2);
         pp_set_ellipsis_text(f, "...");
         // With a limit of 2 the first user box is already the one at the limit: its text a is
         // replaced by the ellipsis, and b, printed after the close, appears.
         pp_open_box(f, 0);
         pp_print_string(f, "a");
         pp_close_box(f);
         pp_print_string(f, "b");
       },
       "...b"},
      {"tabulation box without stops", 78,
       [](formatter& f) {
         pp_open_tbox(f);
         pp_print_string(f, "a");
         // With no stop set, the break falls back on its width of 3 spaces.
         pp_print_tbreak(f, 3, 0);
         pp_print_string(f, "b");
         pp_close_tbox(f);
       },
       "a   b"},
      {"tabulation stops", 78,
       [](formatter& f) {
         pp_open_tbox(f);
         pp_print_string(f, "0123456789");
         // The stops are set at the current columns, 10 here and 20 below, and remain valid on the
         // next line of the box.
         pp_set_tab(f);
         pp_print_string(f, "0123456789");
         pp_set_tab(f);
         pp_force_newline(f);
         pp_print_string(f, "abc");
         pp_print_tab(f);
         pp_print_string(f, "xxxxx");
         pp_print_tab(f);
         pp_print_string(f, "yyyyy");
         // The text ends at column 25 with no stop to its right, so the break starts a new line at
         // the first stop, 10, plus the offset 2: z is indented by 12.
         pp_print_tbreak(f, 0, 2);
         pp_print_string(f, "z");
         pp_close_tbox(f);
       },
       "01234567890123456789\nabc       xxxxx     yyyyy\n            z"},
      {"flush without newline starts the next material at column 0", 10,
       [](formatter& f) {
         pp_print_string(f, "aaaaaaaa");
         // The column count restarts at 0 although the device is still in the middle of a line.
         // The box then measures 9 columns and fits in 10, even though the printed line is 17
         // long.
         pp_print_flush(f);
         pp_open_hovbox(f, 0);
         words(f, {"bbbb", "cccc"});
         pp_close_box(f);
       },
       "aaaaaaaabbbb cccc"},
      {"print_newline closes the boxes and ends the line", 78,
       [](formatter& f) {
         pp_open_vbox(f, 2);
         pp_print_string(f, "a");
         // This also closes the vbox, so b starts at column 0 and not at the box's indentation 2.
         pp_print_newline(f);
         pp_print_string(f, "b");
       },
       "a\nb"},
      {"a flush prints everything even with the largest margin", 2000000000,
       [](formatter& f) {
         pp_print_string(f, "aaaa");
         pp_force_newline(f);
         // The last hint stays undecided as long as nothing after it settles its size. The flush
         // has to settle it and empty the queue, however far away the margin is.
         words(f, {"b", "c"});
       },
       "aaaa\nb\nc"},
      {"changing the margin discards what is queued", 78,
       [](formatter& f) {
         pp_print_string(f, "lost");
         // The setter starts the queue afresh, so set the margin before printing or after a flush.
         pp_set_margin(f, 40);
         pp_print_string(f, "kept");
       },
       "kept"},
  };
  for (const layout_case& c : cases) EXPECT_EQ(lay(c.build, c.margin), c.expected) << c.name;
}

TEST(FormatEngine, GeometrySetters) {
  struct geometry_case {
    const char* name;
    std::function<void(formatter&)> set;
    int margin, max_indent;
  };
  // A new margin keeps a maximum indentation that is below it, as 40 under 50. Otherwise the limit
  // becomes the larger of margin - 10 and half the margin: 40 gives 30, and 12 gives 6 where the
  // subtraction would leave 2.
  const std::vector<geometry_case> cases = {
      {"defaults", [](formatter&) {}, 78, 68},
      {"margin 0 is ignored", [](formatter& f) { pp_set_margin(f, 0); }, 78, 68},
      {"negative margin is ignored", [](formatter& f) { pp_set_margin(f, -5); }, 78, 68},
      {"huge margin is clipped", [](formatter& f) { pp_set_margin(f, 2000000000); }, 1000000009, 68},
      {"max indent at the margin is ignored", [](formatter& f) { pp_set_max_indent(f, 78); }, 78, 68},
      {"max indent beyond the margin is ignored", [](formatter& f) { pp_set_max_indent(f, 100); }, 78, 68},
      {"max indent 40", [](formatter& f) { pp_set_max_indent(f, 40); }, 78, 40},
      {"max indent kept by a wider margin",
       [](formatter& f) {
         pp_set_max_indent(f, 40);
         pp_set_margin(f, 50);
       },
       50, 40},
      {"margin 40 gives 30", [](formatter& f) { pp_set_margin(f, 40); }, 40, 30},
      {"margin 12 gives half of it", [](formatter& f) { pp_set_margin(f, 12); }, 12, 6},
      {"margin 1 leaves no room for a smaller maximum indentation", [](formatter& f) { pp_set_margin(f, 1); }, 1, 68},
  };
  for (const geometry_case& c : cases) {
    std::string out;
    formatter f(out);
    c.set(f);
    EXPECT_EQ(pp_get_margin(f), c.margin) << c.name;
    EXPECT_EQ(pp_get_max_indent(f), c.max_indent) << c.name;
  }
  std::string out;
  formatter f(out);
  pp_set_max_boxes(f, 1);
  // Neither 1 nor 0 is accepted as a limit, so the default is still in place.
  pp_set_max_boxes(f, 0);
  EXPECT_EQ(pp_get_max_boxes(f), 1073741823);
  pp_set_max_boxes(f, 5);
  EXPECT_EQ(pp_get_max_boxes(f), 5);
}

TEST(FormatEngine, TagsMarkAndPrint) {
  std::vector<std::string> events;
  formatter f([&](const char* s, size_t start, size_t len) { events.push_back(std::string(s + start, len)); },
              [] {});
  pp_set_margin(f, 10);
  // The functions are fetched, changed in part and installed again, so the markers keep their
  // default form with angle brackets.
  formatter_tag_functions tf = pp_get_formatter_tag_functions(f);
  tf.print_open_tag = [&](const tag& t) { events.push_back("open " + t); };
  tf.print_close_tag = [&](const tag& t) { events.push_back("close " + t); };
  pp_set_formatter_tag_functions(f, tf);
  pp_set_tags(f, true);
  pp_open_hovbox(f, 0);
  // The name alone is wider than the margin of 10. The line "aaaa bbbb" takes 9 columns and stays
  // whole because the markers have no width.
  pp_open_tag(f, "long-tag-name");
  pp_print_string(f, "aaaa");
  pp_close_tag(f);
  pp_print_space(f);
  pp_print_string(f, "bbbb");
  pp_close_box(f);
  pp_print_flush(f);
  std::string joined;
  for (const std::string& e : events) joined += "[" + e + "]";
  // The hooks run at once; the markers travel with the text and take no width.
  EXPECT_EQ(joined, "[open long-tag-name][close long-tag-name][<long-tag-name>][aaaa][</long-tag-name>][ ][bbbb]");
}

TEST(FormatEngine, Devices) {
  // Spaces go out in chunks of at most 80 through the current output function.
  std::vector<size_t> calls;
  auto f = make_formatter([&](const char*, size_t, size_t len) { calls.push_back(len); }, [] {});
  pp_open_hbox(*f);
  // 200 spaces go out as 80, 80 and 40, the next break as one chunk of 80, and the break of width
  // 0 makes no call at all.
  pp_print_break(*f, 200, 0);
  pp_print_break(*f, 80, 0);
  pp_print_break(*f, 0, 0);
  pp_close_box(*f);
  pp_print_flush(*f);
  EXPECT_EQ(calls, (std::vector<size_t>{80, 80, 40, 80}));

  // Replacing the output function redirects line breaks and indentation too.
  std::string first, second;
  auto g = make_formatter([&](const char* s, size_t start, size_t len) { first.append(s + start, len); }, [] {});
  pp_set_formatter_output_functions(
      *g, [&](const char* s, size_t start, size_t len) { second.append(s + start, len); }, [] {});
  pp_open_vbox(*g, 2);
  words(*g, {"a", "b"});
  pp_close_box(*g);
  pp_print_newline(*g);
  // The first function must not see even the line break and the two spaces of indentation.
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "a\n  b\n");

  // All four functions replaced: line breaks and spaces go through their own.
  std::string all;
  formatter h(all);
  pp_set_all_formatter_output_functions(
      h, [&](const char* s, size_t start, size_t len) { all.append(s + start, len); }, [] {},
      [&] { all += "<NL>"; }, [&](int n) { all += std::string(static_cast<size_t>(n), '_'); });
  pp_open_vbox(h, 2);
  words(h, {"a", "b"});
  pp_close_box(h);
  pp_print_flush(h);
  EXPECT_EQ(all, "a<NL>__b");
  auto fns = pp_get_all_formatter_output_functions(h);
  fns.newline();
  fns.spaces(1);
  // The arguments are a start and a length, not an end: 1 and 2 select yz.
  fns.out("xyz", 1, 2);
  EXPECT_EQ(all, "a<NL>__b<NL>_yz");

  // The four functions of a formatter whose newline and spaces were never
  // set can be installed again (the usual save, wrap and restore): line
  // breaks and spaces still reach the output function, once each.
  std::string saved;
  auto m = make_formatter([&](const char* s, size_t start, size_t len) { saved.append(s + start, len); }, [] {});
  auto four = pp_get_all_formatter_output_functions(*m);
  int breaks = 0;
  // The wrapper counts and then calls the fetched newline, which writes through the output
  // function and not through the installed newline. Otherwise this would call itself without end.
  pp_set_all_formatter_output_functions(
      *m, four.out, four.flush, [&] { breaks++; four.newline(); }, four.spaces);
  pp_open_vbox(*m, 3);
  words(*m, {"a", "b"});
  pp_close_box(*m);
  pp_print_newline(*m);
  EXPECT_EQ(saved, "a\n   b\n");
  // One break comes from the hint in the vbox and one from print_newline.
  EXPECT_EQ(breaks, 2);
  pp_set_all_formatter_output_functions(*m, four.out, four.flush, four.newline, four.spaces);
  pp_open_vbox(*m, 1);
  words(*m, {"c", "d"});
  pp_close_box(*m);
  pp_print_flush(*m);
  EXPECT_EQ(saved, "a\n   b\nc\n d");
  // The derived writers follow the output function installed later.
  std::string later;
  pp_set_formatter_output_functions(
      *m, [&](const char* s, size_t start, size_t len) { later.append(s + start, len); }, [] {});
  four.newline();
  four.spaces(2);
  EXPECT_EQ(later, "\n  ");

  // The string formatter collects until flush_str_formatter.
  pp_print_string(str_formatter(), "abc");
  EXPECT_EQ(flush_str_formatter(), "abc");
  // The first call emptied the buffer, so a second one finds nothing.
  EXPECT_EQ(flush_str_formatter(), "");

  // A buffer formatter appends.
  std::string buf = "x";
  auto b = formatter_of_buffer(buf);
  pp_print_int(*b, -12);
  pp_print_char(*b, 'c');
  pp_print_bool(*b, true);
  // 2.0 is printed as "2." with no digit behind the point, so the end of the expected text reads
  // as "2." followed by "0.5".
  pp_print_float(*b, 2.0);
  pp_print_float(*b, 0.5);
  pp_print_flush(*b);
  EXPECT_EQ(buf, "x-12ctrue2.0.5");
}

// What a stream received, read back from its start.
std::string contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string r;
  // c is an int so that a byte of value 255 is not mistaken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) r += static_cast<char>(c);
  return r;
}

// A channel formatter writes the bytes a buffer formatter collects, in the
// order of the writes made to its stream between flushes, whatever the
// stream's buffering and however the texts straddle the end of its buffer.
TEST(FormatEngine, ChannelsWriteWhatBuffersCollect) {
  auto document = [](formatter& f) {
    pp_open_hovbox(f, 2);
    for (int i = 0; i < 40; ++i) {
      // The lengths run from 0 to 22, so texts shorter and longer than the 7 and 16 byte buffers
      // below end at many different places in them.
      pp_print_string(f, std::string(static_cast<size_t>(i % 23), static_cast<char>('a' + i % 26)));
      pp_print_space(f);
    }
    pp_close_box(f);
    pp_print_newline(f);
  };
  std::string expected;
  formatter in_buffer(expected);
  document(in_buffer);
  document(in_buffer);
  // The document ends with a newline that resets the layout, so both copies are identical and the
  // middle of the string is exactly where the direct write belongs.
  expected.insert(expected.size() / 2, "|direct|");
  struct mode {
    int how;
    size_t size;
  };
  for (mode m : {mode{_IOFBF, 7}, mode{_IOFBF, 64}, mode{_IOFBF, 4096}, mode{_IOLBF, 16}, mode{_IONBF, 0}}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The stream uses this memory until it is closed, so it must outlive the fclose below. The
    // extra byte keeps it from being empty for size 0.
    std::vector<char> storage(m.size + 1);
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(file, m.how == _IONBF ? nullptr : storage.data(), m.how, m.size);
    {
      formatter on_channel(file);
      document(on_channel);
      // This bypasses the formatter. It lands in the right place only if the newline ending the
      // first document has handed all text to the stream.
      std::fputs("|direct|", file);
      document(on_channel);
    }
    EXPECT_EQ(contents(file), expected) << "buffering " << m.how << " of " << m.size;
    std::fclose(file);
  }
}

// Before any flush, an unbuffered stream has passed every printed byte to
// its file, and a line-buffered one every complete line.
TEST(FormatEngine, ChannelsKeepTheirStreamsBuffering) {
  auto lines = [](formatter& f) {
    pp_open_hovbox(f, 0);
    for (int i = 0; i < 30; ++i) {
      pp_print_string(f, "word");
      pp_print_space(f);
    }
  };
  std::string printed;
  formatter in_buffer(printed);
  lines(in_buffer);
  // Without a line break in the text, the line-buffered case would compare nothing but empty
  // strings.
  ASSERT_NE(printed.find('\n'), std::string::npos);
  auto on_file = [](FILE* file) {
    std::string r(4096, '\0');
    // pread goes to the descriptor, past the stream's buffer, so it sees only the bytes that have
    // reached the file, and it does not move the file offset.
    ssize_t n = pread(fileno(file), r.data(), r.size(), 0);
    r.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return r;
  };
  for (int how : {_IONBF, _IOLBF}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, how, 256);
    {
      formatter on_channel(file);
      lines(on_channel);
    }
    // A line-buffered stream still holds what follows the last newline. The 30 words take about
    // 150 bytes, so the buffer of 256 does not fill up and send that rest early.
    std::string sent = how == _IONBF ? printed : printed.substr(0, printed.rfind('\n') + 1);
    EXPECT_EQ(on_file(file), sent) << "buffering " << how;
    std::fclose(file);
  }
}

TEST(FormatEngine, LongDocumentStaysBounded) {
  // A long run of small boxes without a flush in between.
  std::string out;
  formatter f(out);
  for (int i = 0; i < 20000; ++i) {
    pp_open_hovbox(f, 1);
    pp_print_string(f, "item");
    pp_print_space(f);
    pp_print_int(f, i);
    pp_close_box(f);
    pp_print_string(f, ";");
    // This hint lies outside the small boxes and is the place where a line may end between items.
    pp_print_space(f);
  }
  pp_print_flush(f);
  size_t longest = 0, start = 0;
  // The loop runs one step past the last character, so that a final line without a newline is
  // measured too.
  for (size_t i = 0; i <= out.size(); ++i)
    if (i == out.size() || out[i] == '\n') {
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  EXPECT_LE(longest, 78u);
  EXPECT_EQ(out.substr(0, 24), "item 0; item 1; item 2; ");
}

// The formatter queues fewer tokens than the operations describe: a box
// holding a single text as one token with the text after it, texts that
// follow one another or the beginning of their box as one, ends that follow
// one another as one, and a box that opens when nothing queued can print
// before it and closes within the line as one flat group. Each lays out
// exactly as the plain tokens: random documents of boxes of every kind,
// breaks, forced new lines, "print if newline", flushes, texts whose layout
// width is not their length, wide breaks, tabulation operations
// and listings of items in boxes that break every hint, at narrow margins, a
// low indentation limit and a low depth limit, print the same with the
// merging on and with it off (and the boxed texts sent as their box, text
// and end).
void random_document(formatter& f, uint32_t seed, bool one_token) {
  // The draws depend on the seed alone, so the same seed gives the same document in both runs. A
  // failing case can be repeated from its number.
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    // The upper half of the state is used because the low bits of such a generator repeat after a
    // few steps.
    return (state >> 16) % n;
  };
  static const char* const texts[] = {"", "a", "int", "Stdlib.ref", "a_rather_longer_name"};
  int depth = 0;
  for (int i = 0; i < 400; ++i) {
    switch (next(13)) {
      case 0: case 1: {
        const char* text = texts[next(5)];
        const char* after = texts[next(3)];
        auto kind = static_cast<block_type>(next(5));
        int indent = static_cast<int>(next(4)) - 1;
        // All four values are drawn before this branch. A draw inside one arm would shift the
        // sequence, and the two runs would print different documents.
        if (one_token) {
          f.print_in_box(indent, kind, text, after);
        } else {
          f.open_box_of_kind(indent, kind);
          pp_print_string(f, text);
          pp_close_box(f);
          f.print_literal(after);
        }
        break;
      }
      case 2: f.open_box_of_kind(static_cast<int>(next(3)), static_cast<block_type>(next(5))); ++depth; break;
      // depth counts the boxes opened by the case above, and a close is sent only while it is
      // positive.
      case 3: if (depth > 0) { pp_close_box(f); --depth; } break;
      case 4: pp_print_break(f, static_cast<int>(next(3)), static_cast<int>(next(5)) - 2); break;
      case 5: pp_print_space(f); break;
      case 6: pp_print_string(f, texts[next(5)]); break;
      case 7: if (next(8) == 0) pp_force_newline(f); else pp_print_cut(f); break;
      case 8: pp_print_if_newline(f); break;
      case 9: if (next(16) == 0) pp_print_flush(f); else pp_print_string(f, "; "); break;
      // A flush is rare, one in 16 of these draws, because it empties the queue and tokens can
      // only be merged while they wait there.
      case 10: pp_print_as(f, static_cast<int>(next(12)), texts[next(5)]); break;
      // The layout width, 0 to 11, has nothing to do with the length of the text.
      case 11:
        switch (next(4)) {
          case 0: pp_set_tab(f); break;
          case 1: pp_print_tbreak(f, 1, 0); break;
          // This call is made in both runs, so here print_in_box itself is compared with merging
          // on and off.
          case 2: f.print_in_box(0, block_type::Pp_vbox, texts[next(5)], ""); break;
          // A break of up to 39 columns can be wider than a whole line at the small margins.
          case 3: pp_print_break(f, static_cast<int>(next(40)), 0); break;
        }
        break;
      case 12: {
        // A listing: items in a box that breaks every hint, each item a box
        // of a few words that usually fits on its line.
        f.open_box_of_kind(static_cast<int>(next(3)), next(2) == 0 ? block_type::Pp_vbox : block_type::Pp_hvbox);
        for (uint32_t item = 0, n = next(6); item < n; ++item) {
          if (item > 0) pp_print_break(f, 1, static_cast<int>(next(3)));
          f.open_box_of_kind(2, static_cast<block_type>(next(5)));
          pp_print_string(f, texts[next(5)]);
          int inner = 0;
          for (uint32_t w = 0, words = next(4); w < words; ++w) {
            pp_print_space(f);
            if (next(4) == 0) {
              f.open_box_of_kind(1, block_type::Pp_hovbox);
              ++inner;
            }
            pp_print_string(f, texts[next(5)]);
            if (next(6) == 0) pp_force_newline(f);
          }
          // Counting down to 0 closes inner + 1 boxes, the nested ones and the item's own: with
          // inner at 2, three are closed.
          for (; inner >= 0; --inner) pp_close_box(f);
        }
        pp_close_box(f);
        break;
      }
    }
  }
}

TEST(FormatEngine, BoxedTextLaysOutAsItsBox) {
  struct geometry { int margin, max_indent, max_boxes; };
  const geometry geometries[] = {{78, 68, 1073741823}, {12, 6, 1073741823}, {20, 15, 4},
                                 {30, 3, 3},         {40, 30, 6},           {8, 7, 1073741823}};
  for (const geometry& g : geometries)
    for (uint32_t seed = 0; seed < 200; ++seed) {
      // On a buffer, and on a device that writes its spaces and line
      // breaks through functions of its own.
      std::string layouts[2], marked[2];
      for (int one_token = 0; one_token < 2; ++one_token) {
        formatter buffer(layouts[one_token]);
        std::string& m = marked[one_token];
        // This device writes a line break as | and a run of spaces as its length, such as <3>.
        // Spaces printed as text and spaces printed by a break look alike in the buffer but differ
        // here.
        formatter device([&m](const char* s, size_t start, size_t len) { m.append(s + start, len); }, [] {},
                         [&m] { m += '|'; }, [&m](int n) { m += "<" + std::to_string(n) + ">"; });
        for (formatter* f : {&buffer, &device}) {
          // Merging is set before anything is queued, so that a document is laid out in one mode
          // from its first token.
          f->set_token_merging(one_token == 1);
          pp_set_margin(*f, g.margin);
          pp_set_max_indent(*f, g.max_indent);
          pp_set_max_boxes(*f, g.max_boxes);
          random_document(*f, seed, one_token == 1);
          pp_print_flush(*f);
        }
      }
      // The assertion stops at the first difference among the 1200 pairs of documents and names
      // the margin and seed that reproduce it.
      ASSERT_EQ(layouts[1], layouts[0]) << "margin " << g.margin << ", seed " << seed;
      ASSERT_EQ(marked[1], marked[0]) << "margin " << g.margin << ", seed " << seed;
    }
}

}  // namespace
