// Reading the trailer and the section table of a bytecode executable, and
// the check of the global data's header against its section.

#include "runtime/exec_file.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/marshal_format.h"

namespace Exec_file {

namespace {

uint32_t from_big_endian(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// One read may deliver fewer bytes than asked, so the loop goes on until n reaches zero; end of
// file and an error both give false.
bool read_exactly(int fd, void* buf, size_t n) {
  char* p = (char*)buf;
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

}  // namespace

bool check_trailer(int fd, Table* table) {
  unsigned char buf[trailer_size];
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < (off_t)trailer_size) return false;
  if (lseek(fd, end - (off_t)trailer_size, SEEK_SET) < 0) return false;
  if (!read_exactly(fd, buf, trailer_size)) return false;
  if (memcmp(buf + 4, magic, 12) != 0) return false;
  table->num_sections = from_big_endian(buf);
  // Each table entry takes 8 bytes: a 100-byte file has 84 left before the trailer, so a count
  // above 10 is refused.
  return (uint64_t)table->num_sections <= (uint64_t)(end - (off_t)trailer_size) / 8;
}

bool load_section_table(int fd, Table* table) {
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < (off_t)trailer_size ||
      (uint64_t)table->num_sections > (uint64_t)(end - (off_t)trailer_size) / 8)
    return false;
  size_t toc_size = (size_t)table->num_sections * 8;
  off_t toc_start = end - (off_t)trailer_size - (off_t)toc_size;
  // The extra byte keeps an empty table from asking malloc for zero bytes, which may return null
  // and would look like a failure.
  table->section = (Section*)malloc(toc_size + 1);
  if (table->section == nullptr) return false;
  if (lseek(fd, toc_start, SEEK_SET) < 0 || !read_exactly(fd, table->section, toc_size))
    return false;
  // Fewer than 2^32 lengths, each below 2^32, cannot overflow a 64-bit sum.
  uint64_t total = 0;
  for (uint32_t i = 0; i < table->num_sections; i++) {
    // Entries are read straight into the structs, so each length is converted in place, once.
    table->section[i].len = from_big_endian((const unsigned char*)&table->section[i].len);
    total += table->section[i].len;
  }
  return total <= (uint64_t)toc_start;
}

int32_t find_section(int fd, const Table* table, const char* name) {
  // ofs is a distance back from the end of the file. With sections of 10 and 20 bytes it starts at
  // 32, then reaches 52 for the second and 62 for the first.
  off_t ofs = trailer_size + (off_t)table->num_sections * 8;
  for (int i = (int)table->num_sections - 1; i >= 0; i--) {
    ofs += table->section[i].len;
    // Names fill all 4 bytes without a terminator, hence the bounded comparison.
    if (strncmp(table->section[i].name, name, 4) == 0) {
      if (lseek(fd, -ofs, SEEK_END) < 0) return -1;
      return (int32_t)table->section[i].len;
    }
  }
  return -1;
}

// An empty string takes one byte and three words (its header, its padding
// word and the field that holds it): no item rebuilds more per byte.
bool check_data_header(int fd, int32_t len) {
  namespace MF = Marshal_format;
  unsigned char h[MF::header_size];
  off_t start = lseek(fd, 0, SEEK_CUR);
  // Refusing a short or negative len here keeps the subtraction in the final test from wrapping.
  if (start < 0 || len < (int32_t)MF::header_size) return false;
  bool read_ok = read_exactly(fd, h, MF::header_size);
  // The position is restored before a failed read is reported.
  if (lseek(fd, start, SEEK_SET) != start || !read_ok) return false;
  if (from_big_endian(h + MF::header_magic) != MF::magic) return false;
  uint64_t data_len = from_big_endian(h + MF::header_data_length);
  uint64_t words = from_big_endian(h + MF::header_size_32);
  return data_len <= (uint64_t)len - MF::header_size && words <= 3 * data_len + 1;
}

void free_table(Table* table) {
  free(table->section);
  // Clearing the pointer makes a repeated call harmless.
  table->section = nullptr;
}

}  // namespace Exec_file
