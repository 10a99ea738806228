// Marshalling: byte-exact output for a table of values, the round trip
// through the reader, agreement with the compilers' codec on the same
// vectors, and the reader's rejection of malformed data.
// The compilers' codec comes first: its constants share names with the
// runtime's tag macros.
#include "utils/marshal.h"

#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/md5.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/ints.h"
#include "runtime/dovo/gc.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/minor_gc.h"
#include "tests/unit/runtime_prims/support.h"

using namespace PrimsTest;

extern "C" Value dovo_output_value_to_string(Value, Value);

namespace {

// The tests share static tables and process-wide runtime state, so init() runs before each one and
// a test that changes a runtime global has to put it back itself.
class Marshal_ : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
};

// Bytes come out as upper-case pairs with one space between them, the form used by data_hex:
// "\x00\x40" gives "00 40". The loop variable is unsigned because a plain char above 0x7F could be
// negative, and c >> 4 would then index before the digit table.
std::string hex(const std::string& s) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A raised exception is turned into text, "raised <exception> <argument>", so one string
// comparison serves for success and for refusal. Such text can be longer than 20 bytes, so a
// length check alone does not prove that marshalling worked. The Root keeps v reachable while the
// writer runs.
std::string marshal(Value v, Value flags = Val_emptylist) {
  Root r(v);
  Outcome o = call([&]() -> Value { return dovo_output_value_to_string(r, flags); });
  if (o.raised()) return "raised " + o.exn + " " + o.arg;
  return of_str(o.result);
}

// The reader works on a private copy. The extra zero byte gives the vector valid storage even when
// the input is empty, but the length passed on leaves it out, so the reader is told the true size.
Outcome unmarshal(const std::string& bytes) {
  std::vector<char> copy(bytes.begin(), bytes.end());
  copy.push_back(0);
  return call([&]() -> Value { return dovo_input_value_from_block(copy.data(), (intnat)bytes.size()); });
}

// Both arguments are registered as roots before the allocation, which may run a collection and
// move them. A fresh small block can then be filled by plain assignment.
Value cons(Value a, Value b) {
  DOVOparam2(a, b);
  Value c = dovo_alloc_small(2, 0);
  Field(c, 0) = a;
  Field(c, 1) = b;
  DOVOreturn(c);
}

Value block(tag_t tag, std::vector<Value> fields) {
  // The holder has tag 0 whatever tag is asked for, so its fields are ordinary scanned values.
  Root holder(dovo_alloc(fields.size(), 0));
  // The fields are kept in the holder while the block is allocated.
  for (size_t i = 0; i < fields.size(); i++) dovo_modify(&Field(holder.v, i), fields[i]);
  // This allocation can move what the fields point to, so the loop below reads them back through
  // holder.v and not from the vector.
  Value b = dovo_alloc(fields.size(), tag);
  for (size_t i = 0; i < fields.size(); i++) dovo_initialize(&Field(b, i), Field(holder.v, i));
  return b;
}

// A double takes two words here, hence n * 2: 255 elements make a block of 510 words. The elements
// are 0.5, 1.5, 2.5 and so on, which a double holds exactly.
Value float_array(size_t n) {
  Value a = dovo_alloc(n * 2, Double_array_tag);
  for (size_t i = 0; i < n; i++) Store_double_field(a, i, (double)i + 0.5);
  return a;
}

// A one-element list whose head is constructor 0. The flag for closures, used further down, is
// constructor 1.
Value no_sharing_flag() { return cons(Val_int(0), Val_emptylist); }

// One vector: a runtime value, the same value as a codec tree, and the
// expected bytes after the 20-byte header (empty: only agreement checked).
struct Vector {
  const char* name;
  // A function and not a ready value: the table is static, while a runtime value can be built only
  // once init() has run, and must be built afresh for each test.
  Value (*runtime)();
  // Builds the tree in a heap supplied by the caller, so each comparison starts from an empty one.
  Marshal::value (*tree)(Marshal::heap&);
  // Null, not an empty string, is what switches the byte comparison off; the round trip and the
  // codec comparison still run for such a vector.
  const char* data_hex;
};

// The values sit on both sides of the limits between encodings. 63 fits the one-byte form (0x40 +
// 63 = 7F), 64 needs code 00 and a byte, 128 no longer fits a signed byte and takes code 01, and
// -32769 is just past 16 bits and takes code 02. A small block packs size and tag in one byte,
// 0x80 + (2 << 4) + 0 = A0 for a pair. Tag 20 or size 8 does not fit there, so code 08 carries a
// full header: (1 << 10) + 20 = 00 00 04 14.
const Vector vectors[] = {
    {"zero", [] { return Val_int(0); }, [](Marshal::heap&) { return Marshal::of_int(0); }, "40"},
    {"63", [] { return Val_int(63); }, [](Marshal::heap&) { return Marshal::of_int(63); }, "7F"},
    {"64", [] { return Val_int(64); }, [](Marshal::heap&) { return Marshal::of_int(64); }, "00 40"},
    {"-1", [] { return Val_int(-1); }, [](Marshal::heap&) { return Marshal::of_int(-1); }, "00 FF"},
    {"128", [] { return Val_int(128); }, [](Marshal::heap&) { return Marshal::of_int(128); }, "01 00 80"},
    {"-32769", [] { return Val_int(-32769); }, [](Marshal::heap&) { return Marshal::of_int(-32769); },
     "02 FF FF 7F FF"},
    {"max_int", [] { return Val_long(Max_long); }, [](Marshal::heap&) { return Marshal::of_int(Marshal::max_int); },
     "02 3F FF FF FF"},
    {"empty string", [] { return str(""); }, [](Marshal::heap& h) { return h.string(""); }, "20"},
    {"abc", [] { return str("abc"); }, [](Marshal::heap& h) { return h.string("abc"); }, "23 61 62 63"},
    {"string 32", [] { return str(std::string(32, 'x')); }, [](Marshal::heap& h) { return h.string(std::string(32, 'x')); },
     nullptr},
    {"string 256", [] { return str(std::string(256, 'y')); },
     [](Marshal::heap& h) { return h.string(std::string(256, 'y')); }, nullptr},
    {"pair", [] { return cons(Val_int(1), Val_int(2)); },
     [](Marshal::heap& h) { return h.block(0, {Marshal::of_int(1), Marshal::of_int(2)}); }, "A0 41 42"},
    {"list", [] { return cons(Val_int(1), cons(Val_int(2), Val_emptylist)); },
     [](Marshal::heap& h) {
       return h.block(0, {Marshal::of_int(1), h.block(0, {Marshal::of_int(2), Marshal::of_int(0)})});
     },
     "A0 41 A0 42 40"},
    {"empty array", [] { return Atom(0); }, [](Marshal::heap& h) { return h.block(0, 0); }, "80"},
    {"tag 20 block", [] { return block(20, {Val_int(1)}); },
     [](Marshal::heap& h) { return h.block(20, {Marshal::of_int(1)}); }, "08 00 00 04 14 41"},
    {"block of 8", [] { return block(3, std::vector<Value>(8, Val_int(0))); },
     [](Marshal::heap& h) { return h.block(3, std::vector<Marshal::value>(8, Marshal::of_int(0))); },
     "08 00 00 20 03 40 40 40 40 40 40 40 40"},
    {"float", [] { return dovo_copy_double(1.0); }, [](Marshal::heap& h) { return h.double_(1.0); },
     "0C 00 00 00 00 00 00 F0 3F"},
    {"float array 255", [] { return float_array(255); },
     [](Marshal::heap& h) {
       // Must hold the same numbers as float_array(255), since the two outputs are compared byte
       // for byte.
       std::vector<double> a(255);
       for (size_t i = 0; i < a.size(); i++) a[i] = (double)i + 0.5;
       return h.double_array(a);
     },
     nullptr},
    {"float array 256", [] { return float_array(256); },
     [](Marshal::heap& h) {
       std::vector<double> a(256);
       for (size_t i = 0; i < a.size(); i++) a[i] = (double)i + 0.5;
       return h.double_array(a);
     },
     nullptr},
    {"int32", [] { return dovo_copy_int32(-2); }, [](Marshal::heap& h) { return h.int32(-2); },
     "12 5F 69 00 FF FF FF FE"},
    {"int64", [] { return dovo_copy_int64(0x0102030405060708LL); },
     [](Marshal::heap& h) { return h.int64(0x0102030405060708LL); }, "12 5F 6A 00 01 02 03 04 05 06 07 08"},
    {"nativeint", [] { return dovo_copy_nativeint(0x12345678); },
     [](Marshal::heap& h) { return h.nativeint(0x12345678); }, "12 5F 6E 00 01 12 34 56 78"},
    {"shared string", [] {
       // One string is reached from both cells. The writer numbers the outer cell 0, the string 1
       // and the inner cell 2, so at the second visit three objects have been seen and the back
       // reference is 04 with distance 3 - 1 = 2.
       Root s(str("shared"));
       Root tail(cons(s, Val_emptylist));
       return cons(s, tail);
     },
     [](Marshal::heap& h) {
       // The same handle is used twice; two calls to h.string would make two separate strings and
       // lose the 04 02 reference.
       Marshal::value s = h.string("shared");
       return h.block(0, {s, h.block(0, {s, Marshal::of_int(0)})});
     },
     "A0 26 73 68 61 72 65 64 A0 04 02 40"},
};

TEST_F(Marshal_, WritesEachVectorByteForByte) {
  for (const Vector& v : vectors) {
    std::string bytes = marshal(v.runtime());
    ASSERT_GE(bytes.size(), 20u) << v.name << ": " << bytes;
    // This also catches a refusal, whose text starts with "raised" and not with these four bytes.
    EXPECT_EQ(hex(bytes.substr(0, 4)), "84 95 A6 BE") << v.name;
    if (v.data_hex != nullptr) EXPECT_EQ(hex(bytes.substr(20)), v.data_hex) << v.name;
  }
}

// After the magic number come four big-endian words: data length, object count, size in words for
// a 32-bit reader, and size for a 64-bit one. The list has 5 data bytes and 2 blocks, each a
// header and two fields, so both sizes are 6.
TEST_F(Marshal_, HeaderCountsObjectsAndSizes) {
  std::string list = marshal(cons(Val_int(1), cons(Val_int(2), Val_emptylist)));
  EXPECT_EQ(hex(list),
            "84 95 A6 BE 00 00 00 05 00 00 00 02 00 00 00 06 00 00 00 06 A0 41 A0 42 40");
  std::string f = marshal(dovo_copy_double(2.5));
  // A double is one header plus 8 bytes: 1 + 2 = 3 words of 32 bits, but 1 + 1 = 2 words of 64
  // bits.
  EXPECT_EQ(hex(f.substr(8, 12)), "00 00 00 01 00 00 00 03 00 00 00 02");
  std::string n = marshal(dovo_copy_nativeint(1));
  EXPECT_EQ(hex(n.substr(12, 8)), "00 00 00 03 00 00 00 03");
  std::string s32 = marshal(str(std::string(32, 'a')));
  // Lengths up to 31 fit in the code byte (0x20 + length), so 32 is the first to need code 09 and
  // a length byte.
  EXPECT_EQ(hex(s32.substr(20, 2)), "09 20");
  // A string always has at least one padding byte, so 32 characters fill 9 words of 4 bytes or 5
  // words of 8; with the header that is 10 (0A) and 6.
  EXPECT_EQ(hex(s32.substr(12, 8)), "00 00 00 0A 00 00 00 06");
  std::string s256 = marshal(str(std::string(256, 'a')));
  // 256 does not fit in one length byte, so the code becomes 0A with a four-byte length. Float
  // arrays change at the same point, from 0E to 07.
  EXPECT_EQ(hex(s256.substr(20, 5)), "0A 00 00 01 00");
  EXPECT_EQ(hex(marshal(float_array(256)).substr(20, 5)), "07 00 00 01 00");
  EXPECT_EQ(hex(marshal(float_array(255)).substr(20, 2)), "0E FF");
}

// Without sharing, objects are not numbered, so the header's count is 0 and the string is written
// out at each visit. With sharing the second 22 61 62 would be the back reference 04 02.
TEST_F(Marshal_, NoSharingWritesTwiceAndCountsNothing) {
  Root s(str("ab"));
  Root l(cons(s, cons(s, Val_emptylist)));
  Root flags(no_sharing_flag());
  std::string bytes = marshal(l, flags);
  EXPECT_EQ(hex(bytes.substr(8, 4)), "00 00 00 00");
  EXPECT_EQ(hex(bytes.substr(20)), "A0 22 61 62 A0 22 61 62 40");
}

TEST_F(Marshal_, CyclesRoundTripWithTheirSharing) {
  Root c(cons(Val_int(1), Val_unit));
  // The cell must exist before it can point to itself, so the cycle is closed by a later store,
  // which goes through dovo_modify as a store into an existing block.
  dovo_modify(&Field(c.v, 1), c.v);
  std::string bytes = marshal(c);
  // When field 1 is reached only the cell itself has been numbered, so the reference is 04 with
  // distance 1. A writer that did not track sharing would never finish here.
  EXPECT_EQ(hex(bytes.substr(20)), "A0 41 04 01");
  EXPECT_EQ(Field(c.v, 1), c.v) << "the value is restored after marshalling";
  EXPECT_EQ(Color_val(c.v) == Dovo_blue, false);
  Outcome o = unmarshal(bytes);
  ASSERT_FALSE(o.raised()) << o.arg;
  Root back(o.result);
  EXPECT_EQ(Long_val(Field(back.v, 0)), 1);
  // Comparing addresses shows that the copy's cycle leads back to the copy, not to the original.
  EXPECT_EQ(Field(back.v, 1), back.v);
}

// There is no structural comparison: the value read back is marshalled again and the bytes must
// match. Because the header is part of them, lost sharing shows up too, both in the object count
// and in the data.
TEST_F(Marshal_, EveryVectorRoundTripsThroughTheReader) {
  for (const Vector& v : vectors) {
    std::string bytes = marshal(v.runtime());
    Outcome o = unmarshal(bytes);
    ASSERT_FALSE(o.raised()) << v.name << ": " << o.exn << " " << o.arg;
    EXPECT_EQ(hex(marshal(o.result)), hex(bytes)) << v.name;
  }
}

// Two directions are checked. Both writers must give the same bytes for the same value, header
// included, and the codec must read the runtime's bytes and write them again unchanged. The second
// step uses its own heap, so nothing from the first tree can help it.
TEST_F(Marshal_, AgreesWithTheCompilersCodec) {
  for (const Vector& v : vectors) {
    std::string ours = marshal(v.runtime());
    Marshal::heap h;
    std::string theirs = Marshal::to_string(v.tree(h));
    EXPECT_EQ(hex(ours), hex(theirs)) << v.name;
    Marshal::heap h2;
    std::string again = Marshal::to_string(Marshal::from_string(h2, ours));
    EXPECT_EQ(hex(again), hex(ours)) << v.name;
  }
}

TEST_F(Marshal_, RefusesWhatTheFormatCannotHold) {
  // Four opcodes stand in for the program's code area, so that a closure can be built whose code
  // pointer lies inside it. The real bounds are saved first and restored below.
  static opcode_t code[4] = {1, 2, 3, 4};
  code_t saved_code = dovo_start_code;
  asize_t saved_size = dovo_code_size;
  dovo_start_code = code;
  dovo_code_size = sizeof code;
  Root clos(dovo_alloc_small(2, Closure_tag));
  Field(clos.v, 0) = (Value)&code[1];
  Field(clos.v, 1) = Val_int(5);
  EXPECT_EQ(marshal(clos), "raised Invalid_argument output_value: functional value");
  EXPECT_EQ(Field(clos.v, 0), (Value)&code[1]) << "value restored";
  Root flags(cons(Val_int(1), Val_emptylist));  // Closures
  // The digest has to be in place before the closure is written: the output identifies the code by
  // it, and the reader compares it with the current one.
  Md5::digest(code, sizeof code, dovo_code_md5);
  std::string bytes = marshal(clos, flags);
  // Code 08 with a full header, (2 << 10) + 0xF7, is the two-field closure. Code 10 follows with
  // the offset from dovo_start_code: &code[1] is 4 bytes in. The ten bytes stop just before the
  // digest.
  EXPECT_EQ(hex(bytes.substr(20, 10)), "08 00 00 08 F7 10 00 00 00 04");
  Outcome back = unmarshal(bytes);
  ASSERT_FALSE(back.raised()) << back.arg;
  EXPECT_EQ(Field(back.result, 0), (Value)&code[1]);
  // One changed bit stands for another program reading the data, so the same bytes that were
  // accepted above are now refused.
  dovo_code_md5[0] ^= 1;
  EXPECT_EQ(unmarshal(bytes).arg, "input_value: code mismatch");
  dovo_start_code = saved_code;
  dovo_code_size = saved_size;

  // A hand-made block in static storage: element 0 is the header for one field, and the value is
  // the address of element 1.
  static Value outside[2] = {(Value)Make_header(1, 0, Dovo_white), Val_int(1)};
  EXPECT_EQ(marshal(cons((Value)&outside[1], Val_int(0))),
            "raised Invalid_argument output_value: abstract value (outside heap)");
  Root abs(dovo_alloc_small(1, Abstract_tag));
  Field(abs.v, 0) = 0;
  EXPECT_EQ(marshal(abs), "raised Invalid_argument output_value: abstract value (Abstract)");
}

// The pair needs 23 bytes, 20 of header and 3 of data (A0 41 42). A limit of 19 cannot hold the
// header, 22 is one byte short, and 23 fits exactly. The string itself has 64 bytes, so it is the
// length argument that sets the limit.
TEST_F(Marshal_, CallersBufferOverflowFailsCleanly) {
  Root buf(str(std::string(64, 0)));
  Root v(cons(Val_int(1), Val_int(2)));
  EXPECT_RAISES(dovo_output_value_to_buffer(buf, Val_int(0), Val_int(19), v, Val_emptylist), "Failure",
                "Marshal.to_buffer: buffer overflow");
  EXPECT_RAISES(dovo_output_value_to_buffer(buf, Val_int(0), Val_int(22), v, Val_emptylist), "Failure",
                "Marshal.to_buffer: buffer overflow");
  Outcome o = call([&]() -> Value { return dovo_output_value_to_buffer(buf, Val_int(0), Val_int(23), v, Val_emptylist); });
  ASSERT_FALSE(o.raised());
  EXPECT_EQ(Long_val(o.result), 23);
  // The two failed attempts must leave the value as it was.
  EXPECT_EQ(Field(v.v, 0), Val_int(1));
}

TEST_F(Marshal_, DeepValuesDoNotUseTheCStack) {
  Root l(Val_emptylist);
  // Each new cell holds the previous one in its first field, with another field still to come. A
  // routine that loops only on the last field would therefore recurse 200000 deep.
  for (int i = 0; i < 200000; i++) l = cons(l, Val_int(i));  // nesting in field 0
  std::string bytes = marshal(l);
  ASSERT_EQ(bytes.substr(0, 7), std::string("\x84\x95\xA6\xBE", 4) + bytes.substr(4, 3));
  Outcome o = unmarshal(bytes);
  ASSERT_FALSE(o.raised()) << o.arg;
  // Comparing bytes avoids a walk over the nested value in the test itself.
  EXPECT_EQ(marshal(o.result), bytes);
}

TEST_F(Marshal_, LargeValuesComeFromAFreshChunk) {
  Root a(dovo_alloc(Max_wosize, 0));
  // The mask keeps the integers in 0..63, so each takes one byte in the output even though the
  // block has the largest size allowed. They are immediates, so plain stores suffice.
  for (mlsize_t i = 0; i < Max_wosize; i++) Field(a.v, i) = Val_int(i & 63);
  Root holder(cons(a, a));
  std::string bytes = marshal(holder);
  Outcome o = unmarshal(bytes);
  ASSERT_FALSE(o.raised()) << o.arg;
  // The block appears twice in the pair but is written once; equal addresses show that the reader
  // rebuilt one block and not two.
  EXPECT_EQ(Field(o.result, 0), Field(o.result, 1));
  EXPECT_EQ(Wosize_val(Field(o.result, 0)), Max_wosize);
}

TEST_F(Marshal_, BlockEntryPointChecksItsLength) {
  std::string bytes = marshal(cons(Val_int(1), Val_int(2)));
  std::vector<char> data(bytes.begin(), bytes.end());
  Outcome ok = call([&]() -> Value { return dovo_input_value_from_block(data.data(), (intnat)data.size()); });
  EXPECT_FALSE(ok.raised());
  Outcome shortened =
      call([&]() -> Value { return dovo_input_value_from_block(data.data(), (intnat)data.size() - 1); });
  EXPECT_EQ(shortened.arg, "input_value_from_block: bad block length");
  // The length is correct again for the next call, so the spoiled magic number is what gets
  // reported.
  data[0] = 0;
  Outcome bad = call([&]() -> Value { return dovo_input_value_from_block(data.data(), (intnat)data.size()); });
  EXPECT_EQ(bad.arg, "input_value_from_block: bad object");
  // A double written big-endian.
  std::string be = std::string("\x84\x95\xA6\xBE\0\0\0\x09\0\0\0\x01\0\0\0\x03\0\0\0\x02", 20) +
                   std::string("\x0B\x3F\xF0\0\0\0\0\0\0", 9);
  // The writer uses code 0C with the low byte first, while code 0B holds the high byte first: 3F
  // F0 and six zeros is 1.0. The pieces are built with explicit lengths, 20 and 9, because a C
  // string would stop at the first zero byte.
  Outcome d = unmarshal(be);
  ASSERT_FALSE(d.raised()) << d.arg;
  EXPECT_EQ(Double_val(d.result), 1.0);
}

TEST_F(Marshal_, MallocBlockAndStringEntryPoints) {
  Root v(cons(Val_int(7), Val_int(8)));
  char* buf = nullptr;
  intnat len = 0;
  // The writer allocates the buffer and hands it over through buf, with its length in len;
  // ownership then passes to the reader below.
  dovo_output_value_to_malloc(v, Val_emptylist, &buf, &len);
  ASSERT_EQ(len, 23);
  Outcome o = call([&]() -> Value { return dovo_input_value_from_malloc(buf, 0); });  // frees buf
  ASSERT_FALSE(o.raised()) << o.arg;
  EXPECT_EQ(Field(o.result, 1), Val_int(8));
  char area[64];
  EXPECT_EQ(dovo_output_value_to_block(v, Val_emptylist, area, sizeof area), 23);
  Outcome b = call([&]() -> Value { return dovo_input_value_from_block(area, 23); });
  EXPECT_EQ(Field(b.result, 0), Val_int(7));
  // From a string at an offset, after checking the size.
  Root s(str("xyz" + std::string(area, 23)));
  // The result counts only the data after the header, 3 and not 23. Offset 3 skips "xyz".
  EXPECT_EQ(Long_val(dovo_marshal_data_size(s, Val_int(3))), 3);
  EXPECT_RAISES(dovo_marshal_data_size(s, Val_int(0)), "Failure", "Marshal.data_size: bad object");
  // Offset 10 falls seven bytes into the header, where there is no magic number and only 16 bytes
  // are left.
  EXPECT_RAISES(dovo_marshal_data_size(s, Val_int(10)), "Failure", "Marshal.data_size: bad object");
  Root back(dovo_input_value_from_string(s, Val_int(3)));
  EXPECT_EQ(Field(back.v, 0), Val_int(7));
  // The header is whole and announces 3 data bytes, but only 2 follow.
  Root cut(str(std::string(area, 22)));
  EXPECT_RAISES(dovo_input_value_from_string(cut, Val_int(0)), "Failure", "input_value: ill-formed message");
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST_F(Marshal_, MalformedInputsAreRejected) {
  std::ifstream list(std::string(VIRLA_TEST_DIR) + "/malformed/INDEX");
  ASSERT_TRUE(list.good());
  std::string name, expected;
  int n = 0;
  // Each line of INDEX is a file name, spaces, then the expected "<exception>: <argument>". The
  // extraction takes the name, and getline takes the rest, which may itself contain spaces.
  while (list >> name) {
    std::getline(list, expected);
    expected.erase(0, expected.find_first_not_of(' '));
    std::string bytes = read_file(std::string(VIRLA_TEST_DIR) + "/malformed/" + name);
    Outcome o = unmarshal(bytes);
    EXPECT_TRUE(o.raised()) << name;
    EXPECT_EQ(o.exn + ": " + o.arg, expected) << name;
    n++;
    // The heap is still sound after every rejection.
    dovo_minor_collection();
    // The check follows a minor collection, so whatever a rejected read left in the young heap has
    // already been dealt with.
    EXPECT_EQ(dovo_verify_heap_count("after a rejected input"), 0) << name;
  }
  // An empty INDEX would otherwise pass without testing a single input.
  EXPECT_GT(n, 10);
}

}  // namespace
