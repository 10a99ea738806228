// The annotation file (see stypes.h). Positions compare by character
// offset alone. The annotations are laid out by a formatter into a buffer
// that goes to the file in large pieces: nobody reads the file before it is
// closed, so a flush for every line (what "@." asks of a channel) would only
// cost a system call each. Whatever was laid out reaches the file also when
// printing an annotation fails part way.
#include "typing/stypes.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "typing/printtyp.h"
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

// A position as "%S %d %d %d" would print it, appended to OUT. The file
// name is the same for almost every annotation, so its quoted form is kept.
void append_position(std::string& out, const Lexing::position& p) {
  static std::string name, quoted;
  const std::string& n = p.pos_fname.str();
  if (n != name || quoted.empty()) {
    name = n;
    quoted = '"' + Printf::detail::string_escaped(n) + '"';
  }
  out += quoted;
  char digits[3 * 12];
  char* end = digits;
  for (int v : {p.pos_lnum, p.pos_bol, p.pos_cnum}) {
    *end++ = ' ';
    end = std::to_chars(end, digits + sizeof digits, v).ptr;
  }
  out.append(digits, end);
}

Types::type_expr* type_of(const type_info& ti) {
  return ti.tag == type_info_tag::Ti_pat ? ti.pat->pat_type : ti.expr->exp_type;
}

// The annotation file being written: the formatter's output collects in
// text and is written out whenever it grows past a chunk, and once more,
// with the file's closing, when the writer goes.
class annot_writer {
 public:
  explicit annot_writer(FILE* file) : file_(file), ppf_(text_) {}
  annot_writer(const annot_writer&) = delete;
  annot_writer& operator=(const annot_writer&) = delete;
  ~annot_writer() {
    write_out();
    std::fclose(file_);
  }
  Format::formatter& ppf() { return ppf_; }
  // A whole line after a "@.": the formatter is as new, with nothing
  // queued, so a text printed and ended by "@." would come out as it is.
  void line(std::string_view s) {
    text_ += s;
    text_ += '\n';
  }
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
  std::string span;
  span.reserve(96);
  append_position(span, loc.loc_start);
  span += ' ';
  append_position(span, loc.loc_end);
  out.line(span);
  out.line("type(");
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
  out.line(")");
  out.end_annotation();
}

}  // namespace

std::vector<type_info> take_annotations() {
  // Sorted on their offsets, read once for each annotation.
  std::vector<std::pair<span_key, type_info>> keyed;
  keyed.reserve(cells.annotations.size());
  for (auto it = cells.annotations.rbegin(); it != cells.annotations.rend(); ++it)  // most recent first
    keyed.emplace_back(key_of(*it), *it);
  cells.annotations.clear();
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first.end != b.first.end) return a.first.end < b.first.end;
    return a.first.start > b.first.start;
  });
  std::vector<type_info> l;
  l.reserve(keyed.size());
  for (const auto& k : keyed) l.push_back(k.second);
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
  }
  cells.phrases.clear();
}

}  // namespace Stypes
