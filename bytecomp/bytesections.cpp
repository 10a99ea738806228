// The writer keeps the (name, length) pairs of the sections written so far
// and the position where the current one began; the reader keeps the table
// read from the file's end, checked to fit before the trailer.
#include "bytecomp/bytesections.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/magic.h"
#include "utils/misc.h"

namespace Bytesections {

namespace {

std::vector<std::pair<std::string, uint32_t>> written;
long section_start = 0;
std::vector<std::pair<std::string, uint32_t>> read_table;
// The table begins where the last section ends, so the reader's backward walks start from this
// offset.
long table_start = 0;

// An errno of zero is replaced by EIO, so the exception never carries a "success" code.
[[noreturn]] void io_failed() { throw std::system_error(errno != 0 ? errno : EIO, std::generic_category()); }

long position(std::FILE* f) {
  long p = std::ftell(f);
  if (p < 0) io_failed();
  return p;
}

void put_int(std::string& s, uint32_t n) {
  s += (char)(n >> 24);
  s += (char)(n >> 16);
  s += (char)(n >> 8);
  s += (char)n;
}

uint32_t get_int(const unsigned char* b) {
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

}  // namespace

void init_record(std::FILE* oc) {
  section_start = position(oc);
  written.clear();
}

// Call it right after a section's bytes are written. The length is whatever was written since the
// previous record or init_record: started at 100 and now at 140, the section gets 40 and the next
// one starts at 140.
void record(std::FILE* oc, const std::string& name) {
  long pos = position(oc);
  written.emplace_back(name, (uint32_t)(pos - section_start));
  section_start = pos;
}

void write_toc_and_trailer(std::FILE* oc) {
  std::string s;
  for (const auto& [name, len] : written) {
    // The name goes out without a length or padding, so it must be exactly four characters for the
    // reader's fixed 8-byte entries to line up.
    s += name;
    put_int(s, len);
  }
  put_int(s, (uint32_t)written.size());
  s.append(VIRLA_EXEC_MAGIC, VIRLA_MAGIC_LENGTH);
  written.clear();
  if (std::fwrite(s.data(), 1, s.size(), oc) != s.size()) io_failed();
}

void read_toc(std::FILE* ic) {
  read_table.clear();
  if (std::fseek(ic, 0, SEEK_END) != 0) io_failed();
  long size = position(ic);
  unsigned char trailer[16];
  if (size < 16 || std::fseek(ic, size - 16, SEEK_SET) != 0 || std::fread(trailer, 1, 16, ic) != 16)
    throw Bad_magic_number();
  if (std::memcmp(trailer + 4, VIRLA_EXEC_MAGIC, VIRLA_MAGIC_LENGTH) != 0) throw Bad_magic_number();
  uint32_t count = get_int(trailer);
  // Bounding the count by the 8-byte entries that could fit keeps the offset below from going
  // negative and limits the allocation: a 116-byte file allows at most 12 entries.
  if (count > (uint32_t)(size - 16) / 8) throw Bad_magic_number();
  table_start = size - 16 - 8 * (long)count;
  std::vector<unsigned char> t(8 * (size_t)count);
  if (std::fseek(ic, table_start, SEEK_SET) != 0 || std::fread(t.data(), 1, t.size(), ic) != t.size())
    throw Bad_magic_number();
  // The sum is 64 bits wide so that large 32-bit lengths cannot wrap around and pass the check
  // below.
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t len = get_int(&t[8 * i + 4]);
    total += len;
    read_table.emplace_back(std::string((const char*)&t[8 * i], 4), len);
  }
  if (total > (uint64_t)table_start) throw Bad_magic_number();
}

std::vector<std::pair<std::string, uint32_t>> toc() { return read_table; }

uint32_t seek_section(std::FILE* ic, const std::string& name) {
  long end = table_start;
  // Starts are derived from the end: with the table at 500 and lengths 60 then 100, the last
  // section starts at 400 and the first at 340.
  for (size_t i = read_table.size(); i-- > 0;) {
    long start = end - (long)read_table[i].second;
    if (read_table[i].first == name) {
      if (std::fseek(ic, start, SEEK_SET) != 0) io_failed();
      return read_table[i].second;
    }
    end = start;
  }
  throw Not_found();
}

std::string read_section_string(std::FILE* ic, const std::string& name) {
  uint32_t len = seek_section(ic, name);
  std::string s(len, '\0');
  if (len != 0 && std::fread(&s[0], 1, len, ic) != len) throw Misc::End_of_file();
  return s;
}

Marshal::value read_section_value(std::FILE* ic, const std::string& name, Marshal::heap& h) {
  std::string bytes = read_section_string(ic, name);
  return Marshal::from_block(h, bytes.data(), bytes.size());
}

// Subtracting every length from the table's offset leaves the size of whatever precedes the
// sections, 0 when there is no header.
long pos_first_section(std::FILE* ic) {
  long p = table_start;
  for (const auto& e : read_table) p -= (long)e.second;
  (void)ic;
  return p;
}

}  // namespace Bytesections
