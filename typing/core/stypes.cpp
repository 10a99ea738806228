// The annotation file (see stypes.h). Positions compare by character
// offset alone. The annotations are laid out by a formatter into a buffer
// that goes to the file in large pieces: nobody reads the file before it is
// closed, so a flush for every line (what "@." asks of a channel) would only
// cost a system call each. The whole annotations laid out reach the file
// also when printing one fails part way, and a failed write or close is
// reported as an error of the file.
#include "typing/core/stypes.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "typing/print/printtyp.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/printf.h"

namespace Stypes {

state cells;

type_info Ti_pat(const Typedtree::pattern* p) { return {type_info_tag::Ti_pat, p, nullptr, nullptr, nullptr}; }
type_info Ti_expr(const Typedtree::expression* e) { return {type_info_tag::Ti_expr, nullptr, e, nullptr, nullptr}; }
type_info Ti_class(const Typedtree::class_expr* c) { return {type_info_tag::Ti_class, nullptr, nullptr, c, nullptr}; }
type_info Ti_mod(const Typedtree::module_expr* m) { return {type_info_tag::Ti_mod, nullptr, nullptr, nullptr, m}; }

Location::t annotation_location(const type_info& ti) {
  switch (ti.tag) {
    case type_info_tag::Ti_pat: return ti.pat->pat_loc;
    case type_info_tag::Ti_expr: return ti.expr->exp_loc;
    case type_info_tag::Ti_class: return ti.cl->cl_loc;
    case type_info_tag::Ti_mod: return ti.mod->mod_loc;
  }
  return Location::none;
}

namespace {

// The offsets of an annotation's span and whether it is a ghost, read off
// the node's span without making a Location::t.
struct span_key {
  int start;
  int end;
  bool ghost;
};

span_key key_of(const Parsetree::src_loc& l) { return {l.loc_start.pos_cnum, l.loc_end().pos_cnum, l.loc_ghost()}; }
span_key key_of(const Location::t& l) { return {l.loc_start.pos_cnum, l.loc_end.pos_cnum, l.loc_ghost}; }

span_key key_of(const type_info& ti) {
  switch (ti.tag) {
    case type_info_tag::Ti_pat: return key_of(ti.pat->pat_loc);
    case type_info_tag::Ti_expr: return key_of(ti.expr->exp_loc);
    case type_info_tag::Ti_class: return key_of(ti.cl->cl_loc);
    case type_info_tag::Ti_mod: return key_of(ti.mod->mod_loc);
  }
  return key_of(Location::none);
}

}  // namespace

void record_annotation(const type_info& ti) {
  if (!Clflags::annotations || key_of(ti).ghost) return;
  cells.annotations.push_back(ti);
}

void record_phrase(const Location::t& loc) {
  if (Clflags::annotations) cells.phrases.push_back(loc);
}

namespace {

int start_of(const Location::t& l) { return l.loc_start.pos_cnum; }
int end_of(const Location::t& l) { return l.loc_end.pos_cnum; }

// The top-level phrases, in ascending order of end offset: a phrase within
// the last one kept (outer ones come first) is dropped.
std::vector<Location::t> top_level_phrases() {
  std::vector<Location::t> ps(cells.phrases.rbegin(), cells.phrases.rend());  // most recent first
  std::stable_sort(ps.begin(), ps.end(), [](const Location::t& a, const Location::t& b) {
    if (end_of(a) != end_of(b)) return end_of(a) > end_of(b);
    return start_of(a) < start_of(b);
  });
  std::vector<Location::t> kept;
  Location::t last = Location::none;
  for (const Location::t& l : ps) {
    if (start_of(last) <= start_of(l) && end_of(last) >= end_of(l)) continue;
    kept.push_back(l);
    last = l;
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// The quoted form of a file name, as "%S" prints it. The file name is the
// same for almost every annotation, so its quoted form is kept; names are
// interned, so telling whether it changed compares two pointers.
const std::string& quoted_name(const Lexing::file_name& n) {
  Lexing::file_name& name = cells.quoted_file;
  std::string& quoted = cells.quoted_file_text;
  if (!(n == name) || quoted.empty()) {
    name = n;
    quoted = '"' + Printf::detail::string_escaped(name.str()) + '"';
  }
  return quoted;
}

// Appends a position as "%S %d %d %d" prints it to OUT, written in place.
void append_position(std::string& out, const Lexing::position& p) {
  const std::string& quoted = quoted_name(p.pos_fname);
  std::size_t old = out.size();
  out.resize(old + quoted.size() + 3 * 12);
  char* at = std::copy(quoted.begin(), quoted.end(), out.data() + old);
  for (int v : {p.pos_lnum, p.pos_bol, p.pos_cnum}) {
    *at++ = ' ';
    at = std::to_chars(at, at + 11, v).ptr;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

// Appends the line of a span, its two positions, to OUT.
void append_span_line(std::string& out, const Location::t& loc) {
  append_position(out, loc.loc_start);
  out += ' ';
  append_position(out, loc.loc_end);
  out += '\n';
}

Types::type_expr* type_of(const type_info& ti) {
  return ti.tag == type_info_tag::Ti_pat ? ti.pat->pat_type : ti.expr->exp_type;
}

// The annotation file being written: the formatter's output collects in
// text and is written out whenever it grows past a chunk, and once more,
// with the file's closing, by finish (or by the destructor when printing
// an annotation failed, which has its own error to report).
class annot_writer {
 public:
  explicit annot_writer(FILE* file) : file_(file), ppf_(text_) {}
  annot_writer(const annot_writer&) = delete;
  annot_writer& operator=(const annot_writer&) = delete;
  ~annot_writer() {
    if (file_ == nullptr) return;
    write_out();
    std::fclose(file_);
  }
  // Writes out the rest and closes the file; a failed write or close is
  // an error of the file named name.
  void finish(const std::string& name) {
    write_out();
    const bool written = !std::ferror(file_);
    const int err = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) throw std::system_error(written ? errno : err, std::generic_category(), name);
  }
  Format::formatter& ppf() { return ppf_; }
  // After a "@." the formatter is as new, with nothing queued: a text
  // printed and ended by "@." would come out as it is, so whole lines are
  // added to the text directly.
  std::string& lines() { return text_; }
  void end_annotation() {
    if (text_.size() >= chunk) write_out();
  }

 private:
  static constexpr std::size_t chunk = 1 << 16;
  void write_out() {
    if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), file_);
    text_.clear();
  }
  FILE* file_;
  std::string text_;
  Format::formatter ppf_;
};

// What "%s@.type(@.  %a@.)@." prints: the two positions as one text (there
// is no break between them), "type(", the type indented by two spaces and
// ")", each ended by "@.".
void print_info(annot_writer& out, const type_info& ti, std::vector<Location::t>& phrases, std::size_t& next) {
  if (ti.tag == type_info_tag::Ti_class || ti.tag == type_info_tag::Ti_mod) return;
  Location::t loc = annotation_location(ti);
  append_span_line(out.lines(), loc);
  out.lines() += "type(\n";
  while (next < phrases.size() && start_of(phrases[next]) <= start_of(loc)) {
    Printtyp::reset_variable_names();
    ++next;
  }
  Types::type_expr* ty = type_of(ti);
  Printtyp::mark_shared_nodes(ty);
  Format::formatter& ppf = out.ppf();
  Format::pp_print_string(ppf, "  ");
  Printtyp::print_scheme_unmarked(ppf, ty);
  Format::pp_print_newline(ppf);
  out.lines() += ")\n";
  out.end_annotation();
}

}  // namespace

namespace {

// The order of the annotations as one integer: by end offset, then inner
// (later starting) first.
struct sort_entry {
  uint64_t key;
  uint32_t index;
};

// An offset as an unsigned number of the same order.
uint32_t ordered(int offset) { return static_cast<uint32_t>(offset) ^ 0x80000000u; }

}  // namespace

std::vector<type_info> take_annotations() {
  const std::vector<type_info>& all = cells.annotations;
  // Annotations of one span go most recent first: the entries are made
  // from the last recorded to the first, and the sort keeps that order
  // among equal keys.
  const std::size_t n = all.size();
  std::vector<sort_entry> entries(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = n - 1 - i;
    span_key k = key_of(all[j]);
    entries[i] = {static_cast<uint64_t>(ordered(k.end)) << 32 | ~ordered(k.start), static_cast<uint32_t>(j)};
  }
  auto by_key = [](const sort_entry& a, const sort_entry& b) { return a.key < b.key; };
  std::stable_sort(entries.begin(), entries.end(), by_key);
  std::vector<type_info> l;
  l.reserve(all.size());
  for (const sort_entry& e : entries) l.push_back(all[e.index]);
  cells.annotations.clear();
  return l;
}

void dump_annotations(const std::string& name) {
  if (!Clflags::annotations) {
    cells.annotations.clear();
    return;
  }
  std::vector<type_info> infos = take_annotations();
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    int err = errno;
    cells.phrases.clear();
    throw std::system_error(err, std::generic_category(), name);
  }
  {
    annot_writer out(file);
    std::vector<Location::t> phrases = top_level_phrases();
    std::size_t next = 0;
    for (const type_info& ti : infos) print_info(out, ti, phrases, next);
    out.finish(name);
  }
  cells.phrases.clear();
}

}  // namespace Stypes
