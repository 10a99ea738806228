// The annotation file (see stypes.h). Positions compare by character
// offset alone. The file is written through a formatter whose "@." flushes
// after every annotation, and closed once the dump is done.
#include "typing/stypes.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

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

void print_info(Format::formatter& ppf, const type_info& ti, std::vector<Location::t>& phrases, std::size_t& next) {
  if (ti.tag == type_info_tag::Ti_class || ti.tag == type_info_tag::Ti_mod) return;
  Location::t loc = annotation_location(ti);
  // The two positions as one text: there is no break between them.
  std::string span;
  span.reserve(96);
  append_position(span, loc.loc_start);
  span += ' ';
  append_position(span, loc.loc_end);
  Format::pp_print_string(ppf, span);
  // "@.type(@.  " and "@.)@." below, without interpreting a format for
  // every annotation.
  Format::pp_print_newline(ppf);
  Format::pp_print_string(ppf, "type(");
  Format::pp_print_newline(ppf);
  Format::pp_print_string(ppf, "  ");
  while (next < phrases.size() && start_of(phrases[next]) <= start_of(loc)) {
    Printtyp::reset_variable_names();
    ++next;
  }
  Types::type_expr* ty = type_of(ti);
  Printtyp::mark_shared_nodes(ty);
  Printtyp::print_scheme_unmarked(ppf, ty);
  Format::pp_print_newline(ppf);
  Format::pp_print_string(ppf, ")");
  Format::pp_print_newline(ppf);
}

struct file_closer {
  void operator()(FILE* f) const { std::fclose(f); }
};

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
  std::unique_ptr<FILE, file_closer> out(std::fopen(name.c_str(), "wb"));
  if (!out) {
    int err = errno;
    cells.phrases.clear();
    throw std::system_error(err, std::generic_category(), name);
  }
  {
    std::unique_ptr<Format::formatter> ppf = Format::formatter_of_out_channel(out.get());
    std::vector<Location::t> phrases = top_level_phrases();
    std::size_t next = 0;
    for (const type_info& ti : infos) print_info(*ppf, ti, phrases, next);
  }
  cells.phrases.clear();
}

}  // namespace Stypes
