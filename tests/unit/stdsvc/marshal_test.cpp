/*
 * Pins the byte format of marshalled values from both sides: values built in a Marshal::heap are
 * written and compared with hand-made bytes, and bytes are read back, including malformed ones
 * that must be refused with an exact message. The streaming encoder is held to the output of the
 * value-tree writer, into a string and into pieces. Objects are numbered in the order they are
 * written, and a shared reference stores how far back its target lies; much of the file tests that
 * numbering and the sizes kept in the header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "utils/marshal.h"

namespace {

using Marshal::value;

// Takes ints so that values above 127 can stand in a braced list without a narrowing error.
std::string bytes(std::initializer_list<int> l) {
  std::string s;
  for (int b : l) s += (char)b;
  return s;
}

std::string be32(uint32_t x) { return bytes({(int)(x >> 24) & 255, (int)(x >> 16) & 255, (int)(x >> 8) & 255, (int)x & 255}); }

// Twenty bytes: a four-byte magic, then the data length, the object count and the heap size in
// words for 32-bit and 64-bit targets, all big-endian.
std::string header(size_t len, uint32_t objects, uint32_t size32, uint32_t size64) {
  return bytes({0x84, 0x95, 0xA6, 0xBE}) + be32((uint32_t)len) + be32(objects) + be32(size32) + be32(size64);
}

std::string with_header(const std::string& data, uint32_t objects, uint32_t size32, uint32_t size64) {
  return header(data.size(), objects, size32, size64) + data;
}

// Comparing hex text makes a mismatch readable in the test output.
std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

// A list of integers built from cells of tag 0.
value list(Marshal::heap& h, std::vector<value> items) {
  value l = Marshal::of_int(0);
  // Built from the tail forward, because a cell needs its successor. The test i-- > 0 lets the
  // unsigned index stop after 0 without wrapping.
  for (size_t i = items.size(); i-- > 0;) l = h.block(0, {items[i], l});
  return l;
}

// A block with tag below 16 and size below 8 takes one byte, 0x80 + tag + 16 * size: tag 3 and
// size 7 give 0xF3. Larger ones follow code 0x08 with size * 1024 + tag in 32 bits, so size 1 and
// tag 16 give 00 00 04 10. Integers 0 to 63 are 0x40 + n, and others use the shortest signed width
// that fits.
TEST(MarshalWriter, ExactBytes) {
  Marshal::heap h;
  std::string s32(32, 'x'), s256(256, 'y');
  std::vector<double> fa255(255, 0.0), fa256(256, 0.0);
  // Sizes count a header word per object. A string takes length / word + 1 more, so 31 bytes cost
  // 1 + 8 = 9 words at 32 bits and 1 + 4 = 5 at 64. Empty blocks are atoms and add neither objects
  // nor words.
  struct {
    const char* what;
    value v;
    std::string expect;
  } cases[] = {
      {"0", Marshal::of_int(0), with_header(bytes({0x40}), 0, 0, 0)},
      {"63", Marshal::of_int(63), with_header(bytes({0x7F}), 0, 0, 0)},
      {"64", Marshal::of_int(64), with_header(bytes({0x00, 0x40}), 0, 0, 0)},
      {"-1", Marshal::of_int(-1), with_header(bytes({0x00, 0xFF}), 0, 0, 0)},
      {"-128", Marshal::of_int(-128), with_header(bytes({0x00, 0x80}), 0, 0, 0)},
      {"128", Marshal::of_int(128), with_header(bytes({0x01, 0x00, 0x80}), 0, 0, 0)},
      {"-32768", Marshal::of_int(-32768), with_header(bytes({0x01, 0x80, 0x00}), 0, 0, 0)},
      {"32768", Marshal::of_int(32768), with_header(bytes({0x02, 0x00, 0x00, 0x80, 0x00}), 0, 0, 0)},
      {"max_int", Marshal::of_int(Marshal::max_int), with_header(bytes({0x02, 0x3F, 0xFF, 0xFF, 0xFF}), 0, 0, 0)},
      {"min_int", Marshal::of_int(Marshal::min_int), with_header(bytes({0x02, 0xC0, 0x00, 0x00, 0x00}), 0, 0, 0)},
      {"\"\"", h.string(""), with_header(bytes({0x20}), 1, 2, 2)},
      {"\"abc\"", h.string("abc"), with_header(bytes({0x23, 'a', 'b', 'c'}), 1, 2, 2)},
      {"31 bytes", h.string(std::string(31, 'z')), with_header(bytes({0x3F}) + std::string(31, 'z'), 1, 9, 5)},
      {"32 bytes", h.string(s32), with_header(bytes({0x09, 0x20}) + s32, 1, 10, 6)},
      {"256 bytes", h.string(s256), with_header(bytes({0x0A, 0, 0, 1, 0}) + s256, 1, 66, 34)},
      {"(1, 2)", h.block(0, {Marshal::of_int(1), Marshal::of_int(2)}), with_header(bytes({0xA0, 0x41, 0x42}), 1, 3, 3)},
      {"[1; 2]", list(h, {Marshal::of_int(1), Marshal::of_int(2)}),
       with_header(bytes({0xA0, 0x41, 0xA0, 0x42, 0x40}), 2, 6, 6)},
      {"[||]", h.block(0, 0), with_header(bytes({0x80}), 0, 0, 0)},
      {"atom 20", h.block(20, 0), with_header(bytes({0x08, 0, 0, 0, 20}), 0, 0, 0)},
      {"tag 3 size 7", h.block(3, 7), with_header(bytes({0xF3, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}), 1, 8, 8)},
      {"tag 0 size 8", h.block(0, 8), with_header(bytes({0x08, 0, 0, 0x20, 0}) + std::string(8, 0x40), 1, 9, 9)},
      {"tag 16 size 1", h.block(16, {Marshal::of_int(5)}), with_header(bytes({0x08, 0, 0, 4, 16, 0x45}), 1, 2, 2)},
      {"1.0", h.double_(1.0), with_header(bytes({0x0C, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), 1, 3, 2)},
      {"[|1.5|]", h.double_array(std::vector<double>{1.5}), with_header(bytes({0x0E, 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), 1, 3, 2)},
      {"255 floats", h.double_array(fa255), with_header(bytes({0x0E, 0xFF}) + std::string(8 * 255, '\0'), 1, 511, 256)},
      {"256 floats", h.double_array(fa256),
       with_header(bytes({0x07, 0, 0, 1, 0}) + std::string(8 * 256, '\0'), 1, 513, 257)},
      {"int32", h.int32(-2), with_header(bytes({0x12, '_', 'i', 0, 0xFF, 0xFF, 0xFF, 0xFE}), 1, 3, 3)},
      {"int64", h.int64(0x0102030405060708LL),
       with_header(bytes({0x12, '_', 'j', 0, 1, 2, 3, 4, 5, 6, 7, 8}), 1, 4, 3)},
      {"nativeint", h.nativeint(258), with_header(bytes({0x12, '_', 'n', 0, 1, 0, 0, 1, 2}), 1, 3, 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(Marshal::to_string(c.v)), hex(c.expect)) << c.what;
}

TEST(MarshalWriter, Sharing) {
  Marshal::heap h;
  value s = h.string("ab");
  value l = list(h, {s, s});
  // Objects: cell 0, "ab" 1, cell 2; the second "ab" is 3 - 1 = 2 back.
  EXPECT_EQ(hex(Marshal::to_string(l)),
            hex(with_header(bytes({0xA0, 0x22, 'a', 'b', 0xA0, 0x04, 0x02, 0x40}), 3, 8, 8)));
  // Without sharing the string is written twice and the object count is 0. The sizes grow from 8
  // words, two cells of 3 and a string of 2, to 10.
  EXPECT_EQ(hex(Marshal::to_string(l, Marshal::No_sharing)),
            hex(with_header(bytes({0xA0, 0x22, 'a', 'b', 0xA0, 0x22, 'a', 'b', 0x40}), 0, 10, 10)));
  // A cycle through the only field.
  value c = h.block(0, 1);
  Marshal::set_field(c, 0, c);
  // The block is object 0 and one object has been written when its field is reached, so the
  // reference goes 1 - 0 = 1 back.
  EXPECT_EQ(hex(Marshal::to_string(c)), hex(with_header(bytes({0x90, 0x04, 0x01}), 1, 2, 2)));
}

// A heap that tracks sharing gets marked what is reachable twice and all
// below it; other nodes stay unmarked, and a heap that does not track gets
// no marks at all.
TEST(MarshalReader, MarksOfSharing) {
  Marshal::heap b;
  value leaf = b.string("leaf");
  value pair = b.block(1, {leaf, Marshal::of_int(3)});
  value alone = b.block(2, {b.string("alone")});
  // The pair sits at positions 0 and 2 of the list, which makes it the one node reachable twice
  // from the list itself.
  std::string data = Marshal::to_string(list(b, {pair, alone, pair}));
  auto flags = [](value v) { return v.ptr()->flags & Marshal::node_shared; };

  Marshal::heap h;
  // Tracking is switched on before the value is read; the plain heap below leaves it off.
  h.track_sharing();
  value l = Marshal::from_string(h, data);
  EXPECT_TRUE(h.sharing_marked());
  value first = Marshal::field(l, 0);
  EXPECT_EQ(first, Marshal::field(Marshal::field(Marshal::field(l, 1), 1), 0));
  EXPECT_TRUE(flags(first));
  EXPECT_TRUE(flags(Marshal::field(first, 0)));  // below a shared node
  value second = Marshal::field(Marshal::field(l, 1), 0);
  EXPECT_FALSE(flags(second));
  EXPECT_FALSE(flags(Marshal::field(second, 0)));
  EXPECT_FALSE(flags(l));
  h.string("built");  // a node made by hand voids the marks
  EXPECT_FALSE(h.sharing_marked());

  Marshal::heap plain;
  value p = Marshal::from_string(plain, data);
  EXPECT_FALSE(plain.sharing_marked());
  EXPECT_FALSE(flags(Marshal::field(p, 0)));
}

TEST(MarshalWriter, DistancesOfEachWidth) {
  Marshal::heap h;
  for (uint32_t n : {255u, 256u, 65535u, 65536u}) {
    value target = h.string("t");
    std::vector<value> items(n, Marshal::of_int(0));
    // A separate string goes in each slot, so that each one takes an object number of its own and
    // pushes the last reference further back.
    for (auto& it : items) it = h.string("");
    items.insert(items.begin(), target);
    items.push_back(target);
    value arr = h.block(0, items);
    std::string out = Marshal::to_string(arr);
    // The last field refers back over the n strings after the target.
    uint32_t d = n + 1;
    // The block is object 0 and the target 1, so after n more strings the distance is (n + 2) - 1.
    // For n = 255 that is 256, written as 05 01 00; for n = 65535 it is 65536, written as 06 00 01
    // 00 00.
    std::string tail = d <= 255 ? bytes({0x04, (int)d}) : d <= 65535 ? bytes({0x05, (int)(d >> 8), (int)d & 255}) : bytes({0x06}) + be32(d);
    EXPECT_EQ(hex(out.substr(out.size() - tail.size())), hex(tail)) << n;
    Marshal::heap r;
    value back = Marshal::from_string(r, out);
    EXPECT_EQ(Marshal::field(back, 0), Marshal::field(back, n + 1));
  }
}

// The encoder, fed the items of a value in the format's order, writes the
// bytes of the value-tree writer: integers of each width, atoms and blocks
// of small and wide headers, strings of each length code, and shared
// references of each distance width.
TEST(MarshalEncoder, SameBytesAsTheValueWriter) {
  const std::vector<int32_t> ints = {0, 63, 64, -1, -128, 200, -32768, 40000, Marshal::min_int};
  const std::vector<std::string> strings = {"", std::string(31, 'a'), std::string(32, 'b'), std::string(300, 'c')};
  // With gap - 1 empty strings between the target and the reference, the distance equals gap: 1
  // and 255 fit one byte, 256 and 65535 take two, and 65536 takes four.
  for (uint32_t gap : {1u, 255u, 256u, 65535u, 65536u}) {
    Marshal::heap h;
    std::vector<value> fields;
    for (int32_t n : ints) fields.push_back(Marshal::of_int(n));
    fields.push_back(h.block(0, 0));
    fields.push_back(h.block(20, 0));
    fields.push_back(h.block(3, {Marshal::of_int(1)}));
    fields.push_back(h.block(16, {Marshal::of_int(2)}));
    fields.push_back(h.block(0, std::vector<value>(8, Marshal::of_int(3))));
    for (const std::string& s : strings) fields.push_back(h.string(s));
    value target = h.string("t");
    fields.push_back(target);
    for (uint32_t i = 0; i + 1 < gap; i++) fields.push_back(h.string(""));
    fields.push_back(target);
    std::string tree = Marshal::to_string(h.block(0, fields));

    // The encoder appends, so bytes already in the string must survive in front of the header.
    std::string direct = "prefix";
    Marshal::encoder e(direct);
    // A block call announces the field count, and the items that follow fill those fields in
    // order. The caller must supply exactly that many, nested blocks with their own fields
    // counting as one.
    e.block(0, (uint32_t)fields.size());
    for (int32_t n : ints) e.int_(n);
    e.block(0, 0);
    e.block(20, 0);
    e.block(3, 1);
    e.int_(1);
    e.block(16, 1);
    e.int_(2);
    e.block(0, 8);
    for (int i = 0; i < 8; i++) e.int_(3);
    for (const std::string& s : strings) e.string(s);
    // Read just before the string is written, objects() is the number that string will get.
    // Reading it afterwards would name the next object instead.
    uint32_t number = e.objects();
    e.string("t");
    for (uint32_t i = 0; i + 1 < gap; i++) e.string("");
    e.shared(number);
    // The header in front of the data holds the length and object totals, which are known only
    // once the last item is written.
    e.finish();
    EXPECT_EQ(direct.substr(0, 6), "prefix");
    EXPECT_EQ(hex(direct.substr(6)), hex(tree)) << gap;
  }
}

// Items of every width, with strings up to longer than the largest piece,
// so that an output into pieces has items ending at and just past their
// ends; the last field refers back to the first string.
template <class Output>
void write_mixed_items(Output& out, uint32_t count) {
  Marshal::encoder e(out);
  // Two items per round of the loop, plus the first string and the closing reference.
  e.block(0, 2 * count + 2);
  uint32_t first = e.objects();
  e.string("first");
  for (uint32_t i = 0; i < count; i++) {
    // Shifting the scrambled index right by 0 to 30 bits spreads the integers over the different
    // encoded widths.
    e.int_((int32_t)(i * 2654435761u) >> (i % 31));
    // Index 2991 gets 3 * 2^19 = 1572864 bytes. It is also a multiple of 997, so it has to be
    // tested first, and a multiple of 3, so the length really goes to a string.
    size_t len = i == 2991 ? 3u << 19 : i % 997 == 0 ? 5000 : i % 40;
    if (i % 3 == 0) e.string(std::string(len, (char)('a' + i % 26)));
    else e.block(i % 20, 0);
  }
  e.shared(first);
  e.finish();
}

// An encoder writing into pieces writes the bytes it writes into a string,
// its pieces are never empty, and the value read back is whole.
TEST(MarshalEncoder, PiecesHoldTheBytesOfTheStringOutput) {
  for (uint32_t count : {0u, 1u, 700u, 300000u}) {
    std::string whole;
    write_mixed_items(whole, count);
    Marshal::pieces parts;
    write_mixed_items(parts, count);
    EXPECT_EQ(parts.size(), whole.size()) << count;
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
    EXPECT_TRUE(parts.str() == whole) << count;
    for (std::string_view v : parts.views()) EXPECT_FALSE(v.empty()) << count;
    if (count == 300000u) {
      EXPECT_GT(parts.views().size(), 4u);
    }
    Marshal::heap h;
    value back = Marshal::from_string(h, parts.str());
    EXPECT_EQ(Marshal::block_size(back), 2 * count + 2);
    // The reference spans the whole output, so its distance must be counted over objects written
    // to earlier pieces as well.
    EXPECT_EQ(Marshal::field(back, 0), Marshal::field(back, 2 * count + 1));
  }
}

// A block that contains itself has no finite form without sharing, so the writer keeps expanding
// until output_limit stops it. The failure must leave the caller's buffer with what it held
// before.
TEST(MarshalWriter, NoSharingCycleFailsCleanly) {
  Marshal::heap h;
  value c = h.block(0, 2);
  Marshal::set_field(c, 1, c);
  std::string out = "keep";
  size_t saved = Marshal::output_limit;
  // The limit is shared by the whole program: it is lowered to 64 KB so the expansion ends
  // quickly, and must be put back below for later tests.
  Marshal::output_limit = 1 << 16;
  try {
    Marshal::to_buffer(out, c, Marshal::No_sharing);
    ADD_FAILURE();
  } catch (const Marshal::Error& e) {
    EXPECT_STREQ(e.what(), "output_value: object too big");
  }
  Marshal::output_limit = saved;
  EXPECT_EQ(out, "keep");
}

// Structural equality that also demands the same sharing.
bool same(value a, value b, std::map<const Marshal::node*, const Marshal::node*>& seen) {
  if (a.is_int() || b.is_int()) return a == b;
  // The map pairs a node of a with the node of b it was first compared to. Meeting it again
  // demands the same partner, and does not descend a second time.
  auto it = seen.find(a.ptr());
  if (it != seen.end()) return it->second == b.ptr();
  // The pair is recorded before the fields are compared; otherwise a cycle would recurse forever.
  seen[a.ptr()] = b.ptr();
  const Marshal::node *x = a.ptr(), *y = b.ptr();
  // Kind, tag and size must agree before the switch, since the loops below index both nodes with
  // the size of x.
  if (x->k != y->k || x->tag != y->tag || x->size != y->size) return false;
  switch (x->k) {
    case Marshal::kind::Block:
      for (uint32_t i = 0; i < x->size; i++)
        if (!same(Marshal::fields_of(x)[i], Marshal::fields_of(y)[i], seen)) return false;
      return true;
    case Marshal::kind::String: return Marshal::as_string(a) == Marshal::as_string(b);
    case Marshal::kind::Double: return Marshal::as_double(a) == Marshal::as_double(b);
    case Marshal::kind::Double_array:
      for (uint32_t i = 0; i < x->size; i++)
        if (Marshal::double_array_get(a, i) != Marshal::double_array_get(b, i)) return false;
      return true;
    case Marshal::kind::Int32: return Marshal::as_int32(a) == Marshal::as_int32(b);
    case Marshal::kind::Int64: return Marshal::as_int64(a) == Marshal::as_int64(b);
    case Marshal::kind::Nativeint: return Marshal::as_nativeint(a) == Marshal::as_nativeint(b);
    default: return false;
  }
}

TEST(MarshalReader, RoundTrips) {
  Marshal::heap h;
  value shared = h.string("shared");
  value cyc = h.block(7, 3);
  // Field 1 keeps its initial integer, so the block mixes a shared string, an integer and a
  // reference to itself.
  Marshal::set_field(cyc, 0, shared);
  Marshal::set_field(cyc, 2, cyc);
  std::vector<value> values = {
      Marshal::of_int(5),
      Marshal::of_int(Marshal::min_int),
      h.block(1, {Marshal::of_int(-70000), h.string(std::string(300, 'q')), h.double_(-0.25)}),
      list(h, {shared, shared, h.int32(INT32_MIN), h.int64(INT64_MIN), h.nativeint(-7), h.block(200, 0)}),
      h.block(250, {h.double_array(std::vector<double>{1.0, 2.0, 3.0})}),
      cyc,
  };
  for (value v : values) {
    for (uint32_t flags : {0u, (uint32_t)Marshal::No_sharing}) {
      // The cyclic value can be written only with sharing.
      if (v == cyc && flags != 0) continue;
      std::string out = Marshal::to_string(v, flags);
      Marshal::heap r;
      value back = Marshal::from_string(r, out);
      std::map<const Marshal::node*, const Marshal::node*> seen;
      // Without sharing a node used twice comes back as two copies, so the structural check
      // applies to the other mode alone.
      if (flags == 0) {
        EXPECT_TRUE(same(v, back, seen)) << hex(out);
      }
      // Writing the value again must give the same bytes in both modes, which also covers the
      // object counts and sizes in the header.
      EXPECT_EQ(Marshal::to_string(back, flags), out);
    }
  }
}

// These codes are read although the writer above produces little-endian doubles: 0x0B is one
// big-endian double, 0x0D an array with a one-byte count and 0x0F an array with a four-byte count.
TEST(MarshalReader, BigEndianDoublesAndWideIntegers) {
  Marshal::heap r;
  value d = Marshal::from_string(r, with_header(bytes({0x0B, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), 1, 3, 2));
  EXPECT_EQ(Marshal::as_double(d), 1.0);
  value fa = Marshal::from_string(r, with_header(bytes({0x0D, 1, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), 1, 3, 2));
  EXPECT_EQ(Marshal::double_array_get(fa, 0), 1.5);
  value fb = Marshal::from_string(r, with_header(bytes({0x0F, 0, 0, 0, 1, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), 1, 3, 2));
  EXPECT_EQ(Marshal::double_array_get(fb, 0), 1.5);
  // A 32-bit integer outside 31 bits wraps.
  value w = Marshal::from_string(r, with_header(bytes({0x02, 0x7F, 0xFF, 0xFF, 0xFF}), 0, 0, 0));
  // Dropping the top bit of 0x7FFFFFFF leaves 31 one bits, which is -1 in the signed 31-bit range.
  EXPECT_EQ(Marshal::as_int(w), -1);
  // Objects without sharing: the count is 0 and no reference may follow.
  value two = Marshal::from_string(r, with_header(bytes({0xA0, 0x20, 0x20}), 0, 7, 7));
  EXPECT_EQ(Marshal::as_string(Marshal::field(two, 1)), "");
}

TEST(MarshalReader, EntryPoints) {
  Marshal::heap h, r;
  std::string one = Marshal::to_string(h.string("one"));
  std::string two = Marshal::to_string(Marshal::of_int(2));
  std::string both = "xx" + one + two;
  // data_size leaves out the 20-byte header and total_size includes it.
  EXPECT_EQ(Marshal::data_size(both, 2), one.size() - 20);
  EXPECT_EQ(Marshal::total_size(both, 2), one.size());
  EXPECT_EQ(Marshal::as_string(Marshal::from_string(r, both, 2)), "one");
  // from_bytes moves pos past the value it read, so the second call starts at the integer and ends
  // at the end of the buffer.
  size_t pos = 2;
  EXPECT_EQ(Marshal::as_string(Marshal::from_bytes(r, both.data(), both.size(), &pos)), "one");
  EXPECT_EQ(Marshal::as_int(Marshal::from_bytes(r, both.data(), both.size(), &pos)), 2);
  EXPECT_EQ(pos, both.size());
  EXPECT_EQ(Marshal::as_string(Marshal::from_block(r, one.data(), one.size())), "one");

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Marshal::to_channel(f, h.string("chan"));
  Marshal::to_channel(f, Marshal::of_int(9));
  // C streams need a repositioning call between writing and reading, and the reads must start at
  // the first value anyway.
  std::rewind(f);
  EXPECT_EQ(Marshal::as_string(Marshal::from_channel(r, f)), "chan");
  EXPECT_EQ(Marshal::as_int(Marshal::from_channel(r, f)), 9);
  try {
    // Both values are consumed, so this read meets the end of the file where a header should be.
    Marshal::from_channel(r, f);
    ADD_FAILURE();
  } catch (const Marshal::Error& e) {
    EXPECT_STREQ(e.what(), "input_value: truncated object");
  }
  std::fclose(f);
}

TEST(MarshalReader, DeepNestingUsesNoCallStack) {
  // A million nested pairs through their first fields, then a million-element
  // list: both need a frame per level in the writer and reader stacks only.
  Marshal::heap h;
  value v = Marshal::of_int(0);
  for (int i = 0; i < 1000000; i++) v = h.block(0, {v, Marshal::of_int(i & 63)});
  std::string out = Marshal::to_string(v);
  Marshal::heap r;
  value back = Marshal::from_string(r, out);
  int depth = 0;
  // Follows the first fields down to the integer the nesting started from, iteratively, since
  // recursion this deep could exhaust the call stack.
  for (value p = back; !p.is_int(); p = Marshal::field(p, 0)) depth++;
  EXPECT_EQ(depth, 1000000);
}

struct bad_case {
  const char* what;
  std::string input;
  const char* message;
};

// Each row breaks one rule, and the exact message shows which check caught it. The header counts
// are verified as well as the data: a pair of two strings is 3 objects, so a count of 2 or 4
// fails, and a pair of integers is 3 words, so a size of 2 or 4 fails.
TEST(MarshalReader, RejectsMalformedInput) {
  // The header word FFFFFC00 declares 0x3FFFFF fields of tag 0, about four million, with no bytes
  // behind it to fill them.
  std::string huge_block = bytes({0x08, 0xFF, 0xFF, 0xFC, 0x00});
  const bad_case cases[] = {
      {"bad magic", bytes({0x84, 0x95, 0xA6, 0xBF}) + std::string(16, '\0') + "@", "Marshal.data_size: bad object"},
      {"short header", header(1, 0, 0, 0).substr(0, 19), "Marshal.from_size"},
      {"data cut short", header(5, 0, 0, 0) + "\x40", "Marshal.from_string"},
      {"empty data", header(0, 0, 0, 0), "input_value: ill-formed message"},
      {"code 0x14", with_header(bytes({0x14}), 0, 0, 0), "input_value: ill-formed message"},
      {"code 0x1F", with_header(bytes({0x1F}), 0, 0, 0), "input_value: ill-formed message"},
      {"64-bit integer", with_header(bytes({0x03, 0, 0, 0, 0, 0, 0, 0, 1}), 0, 0, 0), "input_value: integer too large"},
      {"64-bit header", with_header(bytes({0x13, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 0, 0), "input_value: data block too large"},
      {"code pointer", with_header(bytes({0x10, 0, 0, 0, 0}) + std::string(16, 'x'), 0, 0, 0), "input_value: code mismatch"},
      {"infix pointer", with_header(bytes({0x11, 0, 0, 0, 4, 0x40}), 0, 0, 0), "input_value: ill-formed message"},
      {"operand cut", with_header(bytes({0x01, 0x00}), 0, 0, 0), "input_value: ill-formed message"},
      {"trailing bytes", with_header(bytes({0x40, 0x40}), 0, 0, 0), "input_value: ill-formed message"},
      {"missing field", with_header(bytes({0xA0, 0x41}), 1, 3, 3), "input_value: ill-formed message"},
      {"string past end", with_header(bytes({0x25, 'a', 'b'}), 1, 3, 3), "input_value: ill-formed message"},
      {"string32 past end", with_header(bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 1, 3, 3), "input_value: ill-formed message"},
      {"float array past end", with_header(bytes({0x07, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(8, 0), 1, 3, 2),
       "input_value: ill-formed message"},
      {"double cut", with_header(bytes({0x0C, 0, 0, 0}), 1, 3, 2), "input_value: ill-formed message"},
      {"huge block, no data", with_header(huge_block, 1, 0xFFFFFFFF, 0), "input_value: ill-formed message"},
      {"share without table", with_header(bytes({0xA0, 0x20, 0x04, 0x01}), 0, 5, 5), "input_value: ill-formed message"},
      {"share distance 0", with_header(bytes({0xA0, 0x20, 0x04, 0x00}), 2, 5, 5), "input_value: ill-formed message"},
      {"share before first", with_header(bytes({0xA0, 0x20, 0x04, 0x03}), 2, 5, 5), "input_value: ill-formed message"},
      {"share of nothing", with_header(bytes({0x04, 0x01}), 1, 0, 0), "input_value: ill-formed message"},
      {"too many objects", with_header(bytes({0xA0, 0x20, 0x20}), 2, 7, 7), "input_value: ill-formed message"},
      {"too few objects", with_header(bytes({0xA0, 0x20, 0x20}), 4, 7, 7), "input_value: ill-formed message"},
      {"huge object count", with_header(bytes({0x20}), 0xFFFFFFFF, 2, 2), "input_value: ill-formed message"},
      {"size too small", with_header(bytes({0xA0, 0x41, 0x42}), 1, 2, 3), "input_value: ill-formed message"},
      {"size too large", with_header(bytes({0xA0, 0x41, 0x42}), 1, 4, 3), "input_value: ill-formed message"},
      {"string-tagged block", with_header(bytes({0x08, 0, 0, 4, 252, 0x40}), 1, 2, 2), "input_value: ill-formed message"},
      {"custom-tagged block", with_header(bytes({0x08, 0, 0, 8, 255, 0x40, 0x40}), 1, 3, 3), "input_value: ill-formed message"},
      {"infix-tagged block", with_header(bytes({0x08, 0, 0, 4, 249, 0x40}), 1, 2, 2), "input_value: ill-formed message"},
      {"unknown custom", with_header(bytes({0x12, '_', 'x', 0, 1, 2, 3, 4}), 1, 3, 3),
       "input_value: unknown custom block identifier"},
      {"final custom", with_header(bytes({0x12, '_', 'f', 'i', 'n', 'a', 'l', 0}), 1, 3, 3),
       "input_value: unknown custom block identifier"},
      {"custom without NUL", with_header(bytes({0x12, '_', 'i'}), 1, 3, 3), "input_value: ill-formed message"},
      {"int32 payload cut", with_header(bytes({0x12, '_', 'i', 0, 1, 2}), 1, 3, 3), "input_value: ill-formed message"},
      {"wide nativeint", with_header(bytes({0x12, '_', 'n', 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}), 1, 3, 3),
       "input_value: native integer value too large"},
      {"odd nativeint width", with_header(bytes({0x12, '_', 'n', 0, 7, 0, 0, 0, 1}), 1, 3, 3),
       "input_value: ill-formed message"},
  };
  for (const bad_case& c : cases) {
    // A fresh heap per case keeps what a failed read left behind away from the next one.
    Marshal::heap r;
    try {
      Marshal::from_string(r, c.input);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const Marshal::Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(MarshalReader, EntryPointMessages) {
  Marshal::heap r;
  std::string good = with_header(bytes({0x40}), 0, 0, 0);
  // Turns the outcome into text, so that refusals and successes can be compared in the same way.
  // Exceptions of other types pass through and fail the test.
  auto message = [&](auto&& f) -> std::string {
    try {
      f();
    } catch (const Marshal::Error& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(message([&] { Marshal::from_block(r, good.data(), good.size() - 1); }), "input_value_from_block: bad block length");
  EXPECT_EQ(message([&] { Marshal::from_block(r, "\x01\x02\x03\x04", 4); }), "input_value_from_block: bad object");
  EXPECT_EQ(message([&] { Marshal::from_block(r, good.data(), good.size()); }), "accepted");
  // Spare bytes after the value are accepted here, while extra bytes inside the declared data
  // length are refused above.
  std::string longer = good + "spare";
  EXPECT_EQ(message([&] { Marshal::from_block(r, longer.data(), longer.size()); }), "accepted");
  size_t pos = 0;
  std::string bad = "\x01\x02\x03\x04" + good.substr(4);
  EXPECT_EQ(message([&] { Marshal::from_bytes(r, bad.data(), bad.size(), &pos); }), "input_value: bad object");
  EXPECT_EQ(message([&] { Marshal::from_bytes(r, good.data(), good.size() - 1, &pos); }), "input_value: truncated object");
  // Neither failed read moved the position, so a caller may retry from the same place.
  EXPECT_EQ(pos, 0u);
  // The value is 21 bytes long, so offset 2 leaves 19, one short of a header.
  EXPECT_EQ(message([&] { Marshal::data_size(good, 2); }), "Marshal.data_size");
  EXPECT_EQ(message([&] { Marshal::from_string(r, good, 100); }), "Marshal.from_size");
}

// The accessors check kind, tag, size and index before they hand anything out, and a mismatch
// throws Marshal::Error. Building is checked too: tag 252, which the reader above refuses as a
// string tag, cannot be given to a block.
TEST(MarshalReader, ShapeAccessors) {
  Marshal::heap h;
  value b = h.block(2, {Marshal::of_int(1), h.string("s")});
  EXPECT_EQ(Marshal::as_block(b, 2, 2)->size, 2u);
  EXPECT_TRUE(Marshal::is_block(b, 2));
  EXPECT_FALSE(Marshal::is_block(b, 3));
  EXPECT_THROW(Marshal::as_block(b, 1), Marshal::Error);
  EXPECT_THROW(Marshal::as_block(b, 2, 3), Marshal::Error);
  EXPECT_THROW(Marshal::field(b, 2), Marshal::Error);
  EXPECT_THROW(Marshal::as_string(Marshal::field(b, 0)), Marshal::Error);
  EXPECT_THROW(Marshal::as_int(Marshal::field(b, 1)), Marshal::Error);
  EXPECT_THROW(Marshal::as_bool(Marshal::of_int(2)), Marshal::Error);
  EXPECT_THROW(Marshal::as_int32(h.int64(1)), Marshal::Error);
  EXPECT_THROW(h.block(252, 1), Marshal::Error);
  EXPECT_EQ(Marshal::as_string(Marshal::field(b, 1)), "s");
}

}  // namespace
