/*
 * Gathers assembly text in one shared buffer and turns the collected frame descriptors into the
 * frame table. The emit functions append to the buffer, which spills to the output channel once it
 * reaches 65536 bytes, so a caller must still call flush at the end to get the tail out.
 * emit_frames writes through the callbacks it is given, then empties the descriptor list; discard
 * drops both the pending text and the descriptors.
 */
#include "asmcomp/emitaux.h"

#include <cerrno>
#include <map>
#include <system_error>

namespace Emitaux {

// Null means standard output.
std::FILE* output_channel = nullptr;
std::vector<frame_descr> frame_descriptors;

namespace {

// Output is gathered in one buffer and written in large pieces.
std::string buffer;

void maybe_flush() {
  if (buffer.size() >= 1 << 16) flush();
}

}  // namespace

void flush() {
  std::FILE* f = output_channel ? output_channel : stdout;
  if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) {
    // Cleared before the throw too, so a later flush does not write the same bytes again.
    buffer.clear();
    throw std::system_error(errno, std::generic_category(), "writing the assembly file");
  }
  buffer.clear();
}

void discard() {
  buffer.clear();
  frame_descriptors.clear();
}

void emit_string(std::string_view s) {
  buffer.append(s);
  maybe_flush();
}

void emit_int(int64_t n) { emit_string(std::to_string(n)); }
void emit_nativeint(int32_t n) { emit_string(std::to_string(n)); }

void emit_int32(int32_t n) {
  char b[16];
  // The cast through uint32_t keeps a negative number to 32 bits: -1 gives 0xffffffff.
  std::snprintf(b, sizeof b, "0x%lx", (unsigned long)(uint32_t)n);
  emit_string(b);
}

void emit_char(char c) {
  buffer.push_back(c);
  maybe_flush();
}

// Each byte other than an ASCII letter, digit or underscore becomes esc and two hex digits: with
// esc '$', "a.b" gives a$2eb.
void emit_symbol(char esc, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  for (char c : s) {
    unsigned char u = (unsigned char)c;
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
      buffer.push_back(c);
    } else {
      buffer.push_back(esc);
      buffer.push_back(hex[u >> 4]);
      buffer.push_back(hex[u & 15]);
    }
  }
  maybe_flush();
}

void emit_string_literal(std::string_view s) {
  std::string out = "\"";
  bool escaped = false;
  char oct[8];
  for (char c : s) {
    unsigned char u = (unsigned char)c;
    if (u >= '0' && u <= '9') {
      // Octal escapes are not padded, so a plain digit after one could be read as part of it. A
      // newline followed by "1" is therefore written \12\61, and escaped stays true for further
      // digits.
      if (escaped) {
        std::snprintf(oct, sizeof oct, "\\%o", u);
        out += oct;
      } else {
        out += c;
      }
    } else if (u >= 32 && u <= 126 && c != '"' && c != '\\') {
      out += c;
      escaped = false;
    } else {
      std::snprintf(oct, sizeof oct, "\\%o", u);
      out += oct;
      escaped = true;
    }
  }
  out += '"';
  emit_string(out);
}

void emit_string_directive(std::string_view directive, std::string_view s) {
  // Splits by source bytes, before escaping; an empty string writes no directive at all.
  for (size_t i = 0; i < s.size(); i += 80) {
    emit_string(directive);
    emit_string_literal(s.substr(i, 80));
    emit_char('\n');
  }
}

void emit_bytes_directive(std::string_view directive, std::string_view s) {
  size_t pos = 0;
  for (char c : s) {
    if (pos == 0) emit_string(directive);
    else emit_char(',');
    emit_int((unsigned char)c);
    if (++pos >= 16) {
      emit_char('\n');
      pos = 0;
    }
  }
  if (pos > 0) emit_char('\n');
}

void check_frame_descr(const frame_descr& d, std::string_view function_name) {
  auto fail = [&](const std::string& what) {
    throw Error("function " + std::string(function_name) + " too large: " + what +
                " does not fit in a frame descriptor");
  };
  // The extra 1 leaves room for the debug flag that emit_frames adds to the size.
  if (d.fd_frame_size + 1 > max_frame_field) fail("its frame of " + std::to_string(d.fd_frame_size) + " bytes");
  if ((int64_t)d.fd_live_offset.size() > max_frame_field)
    fail("its " + std::to_string(d.fd_live_offset.size()) + " live values");
  for (int o : d.fd_live_offset)
    if (o < 0 || o > max_frame_field) fail("the live slot at offset " + std::to_string(o));
}

void emit_frames(const emit_frame_actions& a) {
  // File names in the order they are first met, each with its label.
  std::map<std::string, int> labels;
  // Pointers to the keys stay valid because std::map does not move its nodes on insertion.
  std::vector<const std::string*> order;
  int next_label = frame_label_base;
  auto label_of = [&](const std::string& file) {
    auto [it, fresh] = labels.emplace(file, next_label);
    if (fresh) {
      next_label++;
      order.push_back(&it->first);
    }
    return it->second;
  };
  a.efa_word((int)frame_descriptors.size());
  for (auto it = frame_descriptors.rbegin(); it != frame_descriptors.rend(); ++it) {
    const frame_descr& d = *it;
    bool debug = !Debuginfo::is_none(d.fd_debuginfo);
    a.efa_label(d.fd_lbl);
    // The low bit marks that debug words follow, so the frame size itself must be even: 16 is
    // written as 17.
    a.efa_16(d.fd_frame_size + (debug ? 1 : 0));
    a.efa_16((int)d.fd_live_offset.size());
    for (int o : d.fd_live_offset) a.efa_16(o);
    a.efa_align(4);
    if (debug) {
      const Debuginfo::t& di = d.fd_debuginfo;
      // Clamped so that no field spills into its neighbour when packed.
      uint64_t line = (uint64_t)std::min(std::max(di.dinfo_line, 0), 0xFFFFF);
      uint64_t start = (uint64_t)std::min(std::max(di.dinfo_char_start, 0), 0xFF);
      uint64_t end = (uint64_t)std::min(std::max(di.dinfo_char_end, 0), 0x3FF);
      uint64_t kind = di.dinfo_kind == Debuginfo::kind::Dinfo_call ? 0 : 1;
      uint64_t info = kind + (end << 26) + (start << 36) + (line << 44);
      a.efa_label_rel(label_of(di.dinfo_file), (int32_t)(uint32_t)info);
      a.efa_32((int32_t)(uint32_t)(info >> 32));
    }
  }
  for (const std::string* f : order) {
    a.efa_def_label(labels[*f]);
    a.efa_string(*f);
    a.efa_align(4);
  }
  frame_descriptors.clear();
}

}  // namespace Emitaux
