// Format: the interpreter of format strings with "@" directives.
//
// The interpreter walks the format once and drives the engine directly:
// runs of literal characters, the texts of "%" conversions (decoded by
// Printf's decoder) and the directives. A run of literal characters is laid
// out as one text token per character; the engine queues it as few tokens as
// give the same layout. A "@<n>" size applies to exactly one item: the next
// literal character, the next converted text, or the next text of a printer
// that returns a string.
#include <cstring>
#include <stdexcept>

#include "utils/format.h"

namespace Format {
namespace detail {
namespace {

using Printf::detail::arg_list;
using Printf::detail::conv_buffer;
using Printf::detail::conv_kind;
using Printf::detail::conv_result;
using Printf::detail::printer_ops;

[[noreturn]] void format_error(std::string_view msg, std::string_view fmt, size_t pos) {
  std::string m = "fprintf: ";
  m.append(msg);
  m += " ``";
  m.append(fmt);
  m += "'', giving up at character number ";
  m += std::to_string(pos);
  if (pos < fmt.size()) {
    m += " (";
    m += fmt[pos];
    m += ").";
  } else {
    m += ".";
  }
  throw std::invalid_argument(m);
}

// The text a printer prints on a fresh formatter on a fresh buffer, flushed
// without a final line break.
std::string string_of_pp_printer(const conv_result& r) {
  const printer_ops& ops = *r.printer->pr.ops;
  std::string out;
  out.reserve(512);
  formatter f(out);
  if (r.kind == conv_kind::Printer_a)
    ops.pp_a(r.printer->pr.fn, r.printer->pr.val, f);
  else
    ops.pp_t(r.printer->pr.fn, f);
  f.flush_queue(false);
  return out;
}

bool has_pp_form(const conv_result& r) {
  const printer_ops& ops = *r.printer->pr.ops;
  return r.kind == conv_kind::Printer_a ? ops.pp_a != nullptr : ops.pp_t != nullptr;
}

bool has_str_form(const conv_result& r) {
  const printer_ops& ops = *r.printer->pr.ops;
  return r.kind == conv_kind::Printer_a ? ops.str_a != nullptr : ops.str_t != nullptr;
}

std::string call_str_printer(const conv_result& r) {
  const printer_ops& ops = *r.printer->pr.ops;
  if (r.kind == conv_kind::Printer_a) return ops.str_a(r.printer->pr.fn, r.printer->pr.val);
  return ops.str_t(r.printer->pr.fn);
}

// The text of a printer: a string printer's result, or what a formatter
// printer prints on a fresh formatter.
std::string printer_string(std::string_view fmt, const conv_result& r, bool prefer_str) {
  if (has_str_form(r) && (prefer_str || !has_pp_form(r))) return call_str_printer(r);
  if (has_pp_form(r)) return string_of_pp_printer(r);
  throw std::invalid_argument("fprintf: a printer that writes to a file was given for format ``" +
                              std::string(fmt) + "''");
}

struct interpreter {
  formatter& ppf;
  std::string_view fmt;
  arg_list args;
  bool to_string;
  size_t index = 0;
  bool has_size = false;  // the print-as cell
  int size_cell = 0;
  conv_buffer buf;

  void print_text(std::string_view s) {
    if (has_size) {
      has_size = false;
      ppf.print_as(size_cell, s);
      return;
    }
    ppf.print_string(s);
  }

  void print_literals(std::string_view run) {
    if (run.empty()) return;
    if (has_size) {
      has_size = false;
      ppf.print_as(size_cell, run.substr(0, 1));
      run.remove_prefix(1);
    }
    ppf.print_literal(run);
  }

  conv_result decode(size_t pos) {
    conv_result r = Printf::detail::decode_conversion(fmt, pos, args, index, buf);
    index = r.next_index;
    return r;
  }

  void print_printer(const conv_result& r) {
    if (!to_string && has_pp_form(r)) {
      const printer_ops& ops = *r.printer->pr.ops;
      if (r.kind == conv_kind::Printer_a)
        ops.pp_a(r.printer->pr.fn, r.printer->pr.val, ppf);
      else
        ops.pp_t(r.printer->pr.fn, ppf);
      return;
    }
    print_text(printer_string(fmt, r, to_string));
  }

  // Reads an integer at q into v; returns the position after it.
  size_t read_int(size_t q, int64_t& v) {
    size_t n = fmt.size();
    while (q < n && fmt[q] == ' ') ++q;
    if (q >= n) format_error("bad integer specification", fmt, q);
    if (fmt[q] == '%') {
      conv_result r = decode(q);
      if (r.kind != conv_kind::Text || !Printf::detail::int_of_string(r.text, v))
        format_error("bad integer specification", fmt, r.next_pos);
      return r.next_pos;
    }
    size_t j = q;
    while (j < n && ((fmt[j] >= '0' && fmt[j] <= '9') || fmt[j] == '-')) ++j;
    if (j >= n) format_error("bad integer specification", fmt, j);
    if (j == q) {
      v = 0;
      return j;
    }
    if (!Printf::detail::int_of_string(fmt.substr(q, j - q), v))
      format_error("bad integer specification", fmt, j);
    return j;
  }

  static int clip(int64_t v) {
    if (v > 1073741823) return 1073741823;
    if (v < -1073741824) return -1073741824;
    return static_cast<int>(v);
  }

  size_t skip_to_closing(size_t p) {
    size_t n = fmt.size();
    while (p < n && fmt[p] == ' ') ++p;
    if (p >= n || fmt[p] != '>') format_error("bad format", fmt, p);
    return p + 1;
  }

  // The box kind at q; returns the position after it.
  size_t read_box_kind(size_t q, block_type& kind) {
    size_t n = fmt.size();
    kind = block_type::Pp_box;
    if (q >= n) return q;
    switch (fmt[q]) {
      case 'b':
        return q + 1;
      case 'v':
        kind = block_type::Pp_vbox;
        return q + 1;
      case 'h':
        break;
      default:
        return q;
    }
    kind = block_type::Pp_hbox;
    if (q + 1 >= n) return q + 1;
    if (fmt[q + 1] == 'v') {
      kind = block_type::Pp_hvbox;
      return q + 2;
    }
    if (fmt[q + 1] != 'o') return q + 1;
    if (q + 2 >= n) format_error("bad box format", fmt, q + 2);
    if (fmt[q + 2] != 'v') format_error(std::string("bad box name ho") + fmt[q + 2], fmt, q + 2);
    kind = block_type::Pp_hovbox;
    return q + 3;
  }

  size_t open_box(size_t p) {
    if (p >= fmt.size() || fmt[p] != '<') {
      ppf.open_box_of_kind(0, block_type::Pp_box);
      return p;
    }
    block_type kind;
    size_t q = read_box_kind(p + 1, kind);
    int64_t offset;
    size_t r = read_int(q, offset);
    ppf.open_box_of_kind(clip(offset), kind);
    return skip_to_closing(r);
  }

  size_t print_break(size_t p) {
    if (p >= fmt.size() || fmt[p] != '<') {
      ppf.print_break(1, 0);
      return p;
    }
    int64_t nspaces, offset;
    size_t q = read_int(p + 1, nspaces);
    size_t r = read_int(q, offset);
    ppf.print_break(clip(nspaces), clip(offset));
    return skip_to_closing(r);
  }

  size_t set_size(size_t p) {
    int64_t m;
    size_t q = read_int(p, m);
    has_size = true;
    size_cell = clip(m);
    return skip_to_closing(q);
  }

  size_t read_tag_name(size_t s, std::string& name) {
    size_t n = fmt.size();
    size_t start = s;
    size_t j = s;
    while (j < n && fmt[j] != '>') {
      if (fmt[j] != '%') {
        ++j;
        continue;
      }
      name.append(fmt.substr(start, j - start));
      conv_result r = decode(j);
      switch (r.kind) {
        case conv_kind::Text:
          name.append(r.text);
          break;
        case conv_kind::Printer_a:
        case conv_kind::Printer_t:
          name += printer_string(fmt, r, to_string);
          break;
        case conv_kind::Flush:
        case conv_kind::Subformat:
          format_error("bad tag name specification", fmt, r.next_pos);
      }
      start = j = r.next_pos;
    }
    name.append(fmt.substr(start, j - start));
    return j;
  }

  size_t open_tag(size_t p) {
    if (p >= fmt.size() || fmt[p] != '<') {
      ppf.open_tag(tag());
      return p;
    }
    std::string name;
    size_t q = read_tag_name(p + 1, name);
    ppf.open_tag(name);
    return skip_to_closing(q);
  }

  // The directive after the "@" at i; returns the position after it.
  size_t directive(size_t i) {
    size_t j = i + 1;
    if (j >= fmt.size()) format_error("bad format", fmt, j);
    switch (fmt[j]) {
      case '[': return open_box(j + 1);
      case ']': ppf.close_box(); return j + 1;
      case '{': return open_tag(j + 1);
      case '}': ppf.close_tag(); return j + 1;
      case ' ': ppf.print_break(1, 0); return j + 1;
      case ',': ppf.print_break(0, 0); return j + 1;
      case '?': ppf.print_flush(); return j + 1;
      case '.': ppf.print_newline(); return j + 1;
      case '\n': ppf.force_newline(); return j + 1;
      case ';': return print_break(j + 1);
      case '<': return set_size(j + 1);
      case '@': print_literals("@"); return j + 1;
      default: format_error("bad format", fmt, j);
    }
  }

  size_t conversion(size_t i) {
    conv_result r = decode(i);
    switch (r.kind) {
      case conv_kind::Text:
        print_text(r.text);
        break;
      case conv_kind::Printer_a:
      case conv_kind::Printer_t:
        print_printer(r);
        break;
      case conv_kind::Flush:
        ppf.print_flush();
        break;
      case conv_kind::Subformat: {
        // The format argument is printed in place with the arguments that
        // follow it, with a print-as cell of its own.
        interpreter nested{ppf, r.text, args, to_string, index, false, 0, {}};
        nested.walk();
        index = nested.index;
        break;
      }
    }
    return r.next_pos;
  }

  void run() {
    walk();
    if (index != args.count) Printf::detail::unused_arguments(fmt, index, args.count);
  }

  void walk() {
    size_t n = fmt.size();
    size_t i = 0;
    while (i < n) {
      size_t j = i;
      while (j < n && fmt[j] != '%' && fmt[j] != '@') ++j;
      print_literals(fmt.substr(i, j - i));
      if (j >= n) break;
      i = fmt[j] == '%' ? conversion(j) : directive(j);
    }
  }
};

// The formatters of sprintf, kept for reuse: each is reset to a new
// formatter's state before it is used again.
struct string_formatter {
  std::string buf;
  formatter ppf{buf};
};

std::vector<std::unique_ptr<string_formatter>>& spare_string_formatters() {
  static auto* spares = new std::vector<std::unique_ptr<string_formatter>>;
  return *spares;
}

struct string_formatter_lease {
  std::unique_ptr<string_formatter> sf;
  string_formatter_lease() {
    auto& spares = spare_string_formatters();
    if (spares.empty()) {
      sf = std::make_unique<string_formatter>();
    } else {
      sf = std::move(spares.back());
      spares.pop_back();
    }
    sf->buf.reserve(512);
  }
  ~string_formatter_lease() {
    sf->ppf.reset();
    sf->buf.clear();
    if (sf->buf.capacity() > (1u << 16)) sf->buf.shrink_to_fit();
    auto& spares = spare_string_formatters();
    if (spares.size() < 4) spares.push_back(std::move(sf));
  }
};

}  // namespace

void vfprintf(formatter& ppf, std::string_view fmt, arg_list args, bool to_string) {
  interpreter in{ppf, fmt, args, to_string, 0, false, 0, {}};
  in.run();
}

std::string vsprintf(std::string_view fmt, arg_list args) {
  string_formatter_lease lease;
  vfprintf(lease.sf->ppf, fmt, args, true);
  lease.sf->ppf.flush_queue(false);
  return lease.sf->buf;
}

void vbprintf(std::string& buf, std::string_view fmt, arg_list args) {
  formatter ppf(buf);
  vfprintf(ppf, fmt, args, false);
  ppf.flush_queue(false);
}

}  // namespace detail
}  // namespace Format
