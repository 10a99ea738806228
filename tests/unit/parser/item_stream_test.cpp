// The stream of an interface's items between the parser's thread and the
// type checker's: every item arrives once, in order, across block
// boundaries and whether the reader is ahead of the parser (and sleeps) or
// behind it; the end comes after the last item; and the parser hands over
// the very items it would have listed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "parsing/item_stream.h"
#include "parsing/location.h"
#include "parsing/parse.h"
#include "parsing/printast.h"
#include "utils/format.h"
#include "utils/lexing.h"

namespace {

using Parsetree::item_stream;
using Parsetree::signature_item;

// Stand-ins for items: the stream never reads what it hands over.
std::vector<signature_item*> fake_items(size_t n) {
  static char bytes[8192];
  std::vector<signature_item*> v;
  for (size_t i = 0; i < n; i++) v.push_back(reinterpret_cast<signature_item*>(bytes + i));
  return v;
}

// Pushes ITEMS on a thread of its own, pausing every PAUSE_EVERY items so
// that the reader catches up and sleeps, and checks that the reader gets
// exactly them, then the end.
void check_handover(size_t n, size_t pause_every) {
  item_stream s;
  const std::vector<signature_item*> items = fake_items(n);
  std::thread parser([&] {
    for (size_t i = 0; i < items.size(); i++) {
      if (pause_every != 0 && i % pause_every == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      s.push(items[i]);
    }
    s.close();
  });
  std::vector<signature_item*> got;
  while (signature_item* item = s.next()) got.push_back(item);
  parser.join();
  EXPECT_EQ(got, items);
  EXPECT_EQ(s.next(), nullptr);
}

TEST(ItemStream, EveryItemOnceInOrder) {
  for (size_t n : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 5000u}) check_handover(n, 0);
}

TEST(ItemStream, ReaderAheadOfTheParserSleepsAndWakes) {
  check_handover(3000, 700);
  check_handover(5, 1);
}

TEST(ItemStream, ItemsPushedBeforeTheReaderStarts) {
  item_stream s;
  const std::vector<signature_item*> items = fake_items(2500);
  for (signature_item* item : items) s.push(item);
  s.close();
  for (signature_item* item : items) EXPECT_EQ(s.next(), item);
  EXPECT_EQ(s.next(), nullptr);
}

std::string printed(const Parsetree::signature& sg) {
  std::string out;
  auto f = Format::formatter_of_buffer(out);
  Printast::print_interface(*f, sg);
  f->print_flush();
  return out;
}

// The parser hands over each top-level item as the listing parse keeps it,
// nested signatures staying inside their items.
TEST(ItemStream, ParserHandsOverTheItemsItWouldList) {
  const std::string text =
      "type t = A | B of int\nval x : t\n;;\nmodule M : sig type u val y : u end\n"
      "module type S = sig val z : int end\nexception E of t\n";
  Lexing::lexbuf listing = Lexing::from_string(text);
  Location::init(listing, "m.mli");
  const Parsetree::signature listed = Parse::interface(listing);

  Lexing::lexbuf streaming = Lexing::from_string(text);
  Location::init(streaming, "m.mli");
  item_stream s;
  Parse::interface(streaming, s);
  s.close();
  Parsetree::signature handed;
  while (signature_item* item = s.next()) handed.push_back(item);

  ASSERT_EQ(handed.size(), 5u);
  EXPECT_EQ(printed(handed), printed(listed));
}

}  // namespace
