// Format: the pretty-printer behind every message and dump of the compilers.
//
// How it works. A caller describes its output as a stream of text pieces,
// nested boxes and break hints; the engine decides, against a right margin
// (78 by default), which hints become line breaks and how far each new line
// is indented. Tokens wait in a queue until their size is known: the size of
// a break hint is the width up to the next hint or the end of its box, the
// size of a box its whole width. A scan stack holds the tokens whose size is
// still open; a token is printed as soon as its size is known, or as soon as
// the material queued behind it no longer fits in the rest of the line (its
// size then counts as infinite). The look-ahead is thus about one line, and
// text reaches the device in order, never rewritten.
//
// Box kinds: h (hints never break), v (every hint breaks), hv (all on one
// line when the box fits, else every hint breaks), hov (a hint breaks when
// what follows it up to the next hint does not fit), b (hov with the
// structural rules: no break right after a new line, a break when the
// current indentation is deeper than the box's). A box whose contents fit is
// printed as "fits" and never breaks.
//
// fprintf interprets a format at run time: literal text, the "%" conversions
// of Printf (printf.h), and the "@" directives: "@[" "@[<hov 2>" open a box,
// "@]" closes it, "@ " "@," "@;<1 2>" are break hints, "@." closes every
// box, ends the line and flushes, "@?" flushes, "@\n" forces a new line,
// "@{<tag>" "@}" open and close a semantic tag, "@<3>" gives the next item a
// layout width, "@@" prints "@". A malformed directive throws
// std::invalid_argument ("fprintf: bad format ``...'', giving up at character
// number N (c).").
//
// "%a" takes a printer and its value, "%t" a printer: f(formatter&, const T&)
// and f(formatter&) print on the formatter; f(const T&) -> std::string and
// f() -> std::string return their text. Format::sprintf calls a formatter
// printer on a fresh formatter and prints its text as one item.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/printf.h"

namespace Format {

using tag = std::string;

// Box kinds, in declaration order; Pp_fits is given at print time to a box
// whose contents fit on the line.
enum class block_type : uint8_t { Pp_hbox, Pp_vbox, Pp_hvbox, Pp_hovbox, Pp_box, Pp_fits };

struct formatter_tag_functions {
  std::function<std::string(const tag&)> mark_open_tag;
  std::function<std::string(const tag&)> mark_close_tag;
  std::function<void(const tag&)> print_open_tag;
  std::function<void(const tag&)> print_close_tag;
};

// The output functions of a formatter: a substring writer, a flush, a line
// break writer and a writer of n spaces.
using output_function = std::function<void(const char* s, size_t start, size_t len)>;
using flush_function = std::function<void()>;
using newline_function = std::function<void()>;
using spaces_function = std::function<void(int n)>;

// The size given to a token still of unknown size when it must be printed.
inline constexpr int64_t size_infinity = 1000000010;

class formatter {
 public:
  // new_formatter: the four functions stored as given.
  formatter(output_function out, flush_function flush, newline_function newline, spaces_function spaces);
  // make_formatter: newline and spaces go through the current output function.
  formatter(output_function out, flush_function flush);
  // formatter_of_buffer: appends to buf, which must outlive the formatter.
  explicit formatter(std::string& buf);
  // formatter_of_out_channel: writes to out, flush = fflush.
  explicit formatter(FILE* out);
  formatter(const formatter&) = delete;
  formatter& operator=(const formatter&) = delete;
  ~formatter();

  // Boxes.
  void open_box_of_kind(int indent, block_type kind);
  void close_box();
  // Text.
  void print_as(int size, std::string_view s);
  void print_string(std::string_view s) { print_as(static_cast<int>(s.size()), s); }
  // Lays out as open_box_of_kind(indent, kind), print_string(s), close_box(),
  // print_literal(after), queued as one token.
  void print_in_box(int indent, block_type kind, std::string_view s, std::string_view after = {});
  // A run of literal characters of a format: laid out as one text token per
  // character, queued as few tokens as give the same layout.
  void print_literal(std::string_view run);
  // Break hints and line control.
  void print_break(int nspaces, int offset);
  void force_newline();
  void print_if_newline();
  void flush_queue(bool with_newline);
  void print_flush();
  void print_newline();
  // Tabulation boxes.
  void open_tbox();
  void close_tbox();
  void print_tbreak(int nspaces, int offset);
  void set_tab();
  // Semantic tags.
  void open_tag(const tag& t);
  void close_tag();
  bool print_tags = false;
  bool mark_tags = false;
  formatter_tag_functions tag_functions() const;
  void set_tag_functions(const formatter_tag_functions& f);
  // Geometry and limits.
  void set_margin(int n);
  int margin() const { return margin_; }
  void set_max_indent(int n);
  int max_indent() const { return max_indent_; }
  void set_max_boxes(int n);
  int max_boxes() const { return max_boxes_; }
  bool over_max_boxes() const { return curr_depth_ == max_boxes_; }
  void set_ellipsis_text(std::string s) { ellipsis_ = std::move(s); }
  const std::string& ellipsis_text() const { return ellipsis_; }
  // Output functions.
  void set_out_channel(FILE* out);
  void set_output_functions(output_function out, flush_function flush);
  std::pair<output_function, flush_function> output_functions();
  void set_all_output_functions(output_function out, flush_function flush, newline_function newline,
                                spaces_function spaces);
  struct all_output_functions {
    output_function out;
    flush_function flush;
    newline_function newline;
    spaces_function spaces;
  };
  all_output_functions get_all_output_functions();

  // Makes the formatter as new, keeping its device; used to reuse the
  // formatters of sprintf.
  void reset();

  // Off, every text, box and end is queued as a token of its own, as the
  // operations describe them: the plain engine that the tests compare the
  // merged tokens against. On by default.
  void set_token_merging(bool on) { merge_tokens_ = on; }

 private:
  struct elem;
  struct scan_elem {
    int64_t mark;  // right total just after the element was queued
    uint32_t id;   // the element's number in the queue
    uint8_t token;
  };
  struct format_elem {
    block_type kind;
    int64_t width;
  };
  using tab_stops = std::vector<int64_t>;
  enum class device : uint8_t { Buffer, Channel, Custom };
  // A stack of plain values whose push is inline: the scan and format
  // stacks take a push or pop for most tokens.
  template <class T>
  class value_stack {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    void push_back(const T& v) {
      if (size_ == cap_) grow();
      data_[size_++] = v;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void truncate(size_t n) { size_ = n; }

   private:
    [[gnu::noinline]] void grow() {
      size_t cap = cap_ == 0 ? 32 : cap_ * 2;
      std::unique_ptr<T[]> bigger(new T[cap]);
      for (size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
      data_.swap(bigger);
      cap_ = cap;
    }
    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
  };
  // Copies n characters. Most texts are a few characters long: they are
  // moved inline, four at a time and then the two and the one left, rather
  // than through a call to memcpy.
  static void copy_chars(char* d, const char* s, size_t n) {
    for (; n >= 4; n -= 4, d += 4, s += 4) std::memcpy(d, s, 4);
    if (n & 2) {
      std::memcpy(d, s, 2);
      d += 2, s += 2;
    }
    if (n & 1) *d = *s;
  }
  // The characters of queued texts, copied by copy_chars rather than
  // through a string's general append.
  class char_pool {
   public:
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void append(std::string_view s) {
      if (s.size() > cap_ - size_) grow(s.size());
      copy_chars(data_.get() + size_, s.data(), s.size());
      size_ += s.size();
    }
    // Drops the first n characters.
    void erase_front(size_t n);

   private:
    void grow(size_t more);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
  };

  // Queue.
  elem& queue_at(uint32_t id);
  void queue_push(const elem& e);
  void queue_clear();
  void enqueue_token(const elem& e);
  void enqueue_and_advance(const elem& e);
  void enqueue_text(int64_t size, std::string_view s);
  void trim_pool();
  elem pooled_text(int64_t size, uint8_t tok, std::string_view s);
  bool last_takes_text(int64_t size) const;
  bool follows_if_newline(uint32_t queued) const;
  void enqueue_end();
  void format_begin(int64_t size, const elem& e);
  void push_scan(bool settle, const elem& e);
  void settle_size(bool for_break);
  void advance_queue();
  void format_token(int64_t size, const elem& e);
  void format_rare_token(const elem& e);
  void grow_ring();
  void format_break(int64_t size, int nspaces, int offset);
  void format_tbreak(int nspaces, int offset);
  void break_to_new_line(int64_t offset, int64_t width);
  void break_on_same_line(int64_t n);
  void force_line_break();
  void skip_next_token();
  void reinit();
  void set_min_space_left(int n);
  // Devices.
  void out(const char* s, size_t len);
  void out_elsewhere(const char* s, size_t len);
  void out_newline();
  void out_spaces(int64_t n);
  void out_blanks(int64_t n);  // n spaces through the output function
  void out_flush();
  void init_defaults();

  value_stack<scan_elem> scan_stack_;
  value_stack<format_elem> format_stack_;
  std::vector<std::shared_ptr<tab_stops>> tbox_stack_;
  std::vector<tag> tag_stack_;
  std::vector<tag> mark_stack_;
  int margin_ = 78;
  int min_space_left_ = 10;
  int max_indent_ = 68;
  int64_t space_left_ = 78;
  int64_t current_indent_ = 0;
  bool is_new_line_ = true;
  int64_t left_total_ = 1;
  int64_t right_total_ = 1;
  int curr_depth_ = 1;
  int max_boxes_ = 1073741823;
  std::string ellipsis_ = ".";
  bool merge_tokens_ = true;

  // The token queue: a ring of elements numbered from head_id_ (numbers wrap
  // around); the texts of text tokens live in text_pool_.
  std::vector<elem> ring_;
  uint32_t ring_mask_ = 0;
  uint32_t head_id_ = 0;
  uint32_t tail_id_ = 0;
  char_pool text_pool_;
  size_t pool_consumed_ = 0;  // offset of the first unconsumed text
  // Tabulation boxes and tags of queued tokens, in queue order.
  std::deque<std::shared_ptr<tab_stops>> queued_tblocks_;
  std::deque<tag> queued_tags_;

  device device_ = device::Custom;
  std::string* buf_ = nullptr;
  FILE* file_ = nullptr;
  output_function out_fn_;
  flush_function flush_fn_;
  newline_function newline_fn_;  // empty: a "\n" through the output function
  spaces_function spaces_fn_;    // empty: spaces through the output function
  void take_front(elem& e);
  void compact_pool();
  std::function<std::string(const tag&)> mark_open_tag_;
  std::function<std::string(const tag&)> mark_close_tag_;
  std::function<void(const tag&)> print_open_tag_;
  std::function<void(const tag&)> print_close_tag_;
};

// Ready-made formatters.
formatter& std_formatter();  // standard output, flushed at exit
formatter& err_formatter();  // standard error, never flushed implicitly
formatter& str_formatter();  // collects into a buffer
std::string flush_str_formatter();
std::unique_ptr<formatter> formatter_of_buffer(std::string& buf);
std::unique_ptr<formatter> formatter_of_out_channel(FILE* out);
std::unique_ptr<formatter> make_formatter(output_function out, flush_function flush);

// The operations on an explicit formatter.
inline void pp_open_hbox(formatter& f) { f.open_box_of_kind(0, block_type::Pp_hbox); }
inline void pp_open_vbox(formatter& f, int indent) { f.open_box_of_kind(indent, block_type::Pp_vbox); }
inline void pp_open_hvbox(formatter& f, int indent) { f.open_box_of_kind(indent, block_type::Pp_hvbox); }
inline void pp_open_hovbox(formatter& f, int indent) { f.open_box_of_kind(indent, block_type::Pp_hovbox); }
inline void pp_open_box(formatter& f, int indent) { f.open_box_of_kind(indent, block_type::Pp_box); }
inline void pp_close_box(formatter& f) { f.close_box(); }
inline void pp_open_tag(formatter& f, const tag& t) { f.open_tag(t); }
inline void pp_close_tag(formatter& f) { f.close_tag(); }
inline void pp_print_string(formatter& f, std::string_view s) { f.print_string(s); }
inline void pp_print_as(formatter& f, int size, std::string_view s) { f.print_as(size, s); }
void pp_print_int(formatter& f, int64_t n);
void pp_print_float(formatter& f, double x);
inline void pp_print_char(formatter& f, char c) { f.print_as(1, std::string_view(&c, 1)); }
inline void pp_print_bool(formatter& f, bool b) { f.print_string(b ? "true" : "false"); }
inline void pp_print_break(formatter& f, int nspaces, int offset) { f.print_break(nspaces, offset); }
inline void pp_print_cut(formatter& f) { f.print_break(0, 0); }
inline void pp_print_space(formatter& f) { f.print_break(1, 0); }
inline void pp_force_newline(formatter& f) { f.force_newline(); }
inline void pp_print_flush(formatter& f) { f.print_flush(); }
inline void pp_print_newline(formatter& f) { f.print_newline(); }
inline void pp_print_if_newline(formatter& f) { f.print_if_newline(); }
inline void pp_open_tbox(formatter& f) { f.open_tbox(); }
inline void pp_close_tbox(formatter& f) { f.close_tbox(); }
inline void pp_print_tbreak(formatter& f, int nspaces, int offset) { f.print_tbreak(nspaces, offset); }
inline void pp_set_tab(formatter& f) { f.set_tab(); }
inline void pp_print_tab(formatter& f) { f.print_tbreak(0, 0); }
inline void pp_set_tags(formatter& f, bool b) { f.print_tags = b; f.mark_tags = b; }
inline void pp_set_print_tags(formatter& f, bool b) { f.print_tags = b; }
inline void pp_set_mark_tags(formatter& f, bool b) { f.mark_tags = b; }
inline bool pp_get_print_tags(formatter& f) { return f.print_tags; }
inline bool pp_get_mark_tags(formatter& f) { return f.mark_tags; }
inline void pp_set_margin(formatter& f, int n) { f.set_margin(n); }
inline int pp_get_margin(formatter& f) { return f.margin(); }
inline void pp_set_max_indent(formatter& f, int n) { f.set_max_indent(n); }
inline int pp_get_max_indent(formatter& f) { return f.max_indent(); }
inline void pp_set_max_boxes(formatter& f, int n) { f.set_max_boxes(n); }
inline int pp_get_max_boxes(formatter& f) { return f.max_boxes(); }
inline bool pp_over_max_boxes(formatter& f) { return f.over_max_boxes(); }
inline void pp_set_ellipsis_text(formatter& f, std::string s) { f.set_ellipsis_text(std::move(s)); }
inline std::string pp_get_ellipsis_text(formatter& f) { return f.ellipsis_text(); }
inline void pp_set_formatter_out_channel(formatter& f, FILE* out) { f.set_out_channel(out); }
inline void pp_set_formatter_output_functions(formatter& f, output_function out, flush_function flush) {
  f.set_output_functions(std::move(out), std::move(flush));
}
inline std::pair<output_function, flush_function> pp_get_formatter_output_functions(formatter& f) {
  return f.output_functions();
}
inline void pp_set_all_formatter_output_functions(formatter& f, output_function out, flush_function flush,
                                                  newline_function newline, spaces_function spaces) {
  f.set_all_output_functions(std::move(out), std::move(flush), std::move(newline), std::move(spaces));
}
inline formatter::all_output_functions pp_get_all_formatter_output_functions(formatter& f) {
  return f.get_all_output_functions();
}
inline void pp_set_formatter_tag_functions(formatter& f, const formatter_tag_functions& t) {
  f.set_tag_functions(t);
}
inline formatter_tag_functions pp_get_formatter_tag_functions(formatter& f) { return f.tag_functions(); }

// The twins acting on std_formatter.
inline void open_box(int indent) { pp_open_box(std_formatter(), indent); }
inline void close_box() { pp_close_box(std_formatter()); }
inline void open_hbox() { pp_open_hbox(std_formatter()); }
inline void open_vbox(int indent) { pp_open_vbox(std_formatter(), indent); }
inline void open_hvbox(int indent) { pp_open_hvbox(std_formatter(), indent); }
inline void open_hovbox(int indent) { pp_open_hovbox(std_formatter(), indent); }
inline void print_string(std::string_view s) { pp_print_string(std_formatter(), s); }
inline void print_as(int size, std::string_view s) { pp_print_as(std_formatter(), size, s); }
inline void print_int(int64_t n) { pp_print_int(std_formatter(), n); }
inline void print_float(double x) { pp_print_float(std_formatter(), x); }
inline void print_char(char c) { pp_print_char(std_formatter(), c); }
inline void print_bool(bool b) { pp_print_bool(std_formatter(), b); }
inline void print_space() { pp_print_space(std_formatter()); }
inline void print_cut() { pp_print_cut(std_formatter()); }
inline void print_break(int nspaces, int offset) { pp_print_break(std_formatter(), nspaces, offset); }
inline void print_flush() { pp_print_flush(std_formatter()); }
inline void print_newline() { pp_print_newline(std_formatter()); }
inline void force_newline() { pp_force_newline(std_formatter()); }
inline void print_if_newline() { pp_print_if_newline(std_formatter()); }
inline void set_margin(int n) { pp_set_margin(std_formatter(), n); }
inline int get_margin() { return pp_get_margin(std_formatter()); }
inline void set_max_indent(int n) { pp_set_max_indent(std_formatter(), n); }
inline int get_max_indent() { return pp_get_max_indent(std_formatter()); }
inline void set_max_boxes(int n) { pp_set_max_boxes(std_formatter(), n); }
inline int get_max_boxes() { return pp_get_max_boxes(std_formatter()); }
inline bool over_max_boxes() { return pp_over_max_boxes(std_formatter()); }
inline void open_tbox() { pp_open_tbox(std_formatter()); }
inline void close_tbox() { pp_close_tbox(std_formatter()); }
inline void print_tbreak(int nspaces, int offset) { pp_print_tbreak(std_formatter(), nspaces, offset); }
inline void set_tab() { pp_set_tab(std_formatter()); }
inline void print_tab() { pp_print_tab(std_formatter()); }
inline void set_ellipsis_text(std::string s) { pp_set_ellipsis_text(std_formatter(), std::move(s)); }
inline std::string get_ellipsis_text() { return pp_get_ellipsis_text(std_formatter()); }
inline void open_tag(const tag& t) { pp_open_tag(std_formatter(), t); }
inline void close_tag() { pp_close_tag(std_formatter()); }
inline void set_tags(bool b) { pp_set_tags(std_formatter(), b); }
inline void set_print_tags(bool b) { pp_set_print_tags(std_formatter(), b); }
inline void set_mark_tags(bool b) { pp_set_mark_tags(std_formatter(), b); }
inline bool get_print_tags() { return pp_get_print_tags(std_formatter()); }
inline bool get_mark_tags() { return pp_get_mark_tags(std_formatter()); }
inline void set_formatter_out_channel(FILE* out) { pp_set_formatter_out_channel(std_formatter(), out); }
inline void set_formatter_output_functions(output_function out, flush_function flush) {
  pp_set_formatter_output_functions(std_formatter(), std::move(out), std::move(flush));
}
inline std::pair<output_function, flush_function> get_formatter_output_functions() {
  return pp_get_formatter_output_functions(std_formatter());
}
inline void set_formatter_tag_functions(const formatter_tag_functions& t) {
  pp_set_formatter_tag_functions(std_formatter(), t);
}
inline formatter_tag_functions get_formatter_tag_functions() { return pp_get_formatter_tag_functions(std_formatter()); }
inline void set_all_formatter_output_functions(output_function out, flush_function flush, newline_function newline,
                                               spaces_function spaces) {
  pp_set_all_formatter_output_functions(std_formatter(), std::move(out), std::move(flush), std::move(newline),
                                        std::move(spaces));
}
inline formatter::all_output_functions get_all_formatter_output_functions() {
  return pp_get_all_formatter_output_functions(std_formatter());
}

namespace detail {
// The format interpreter (format_printf.cpp). to_string selects how "%a" and
// "%t" printers are called (see the top of this file).
void vfprintf(formatter& ppf, std::string_view fmt, Printf::detail::arg_list args, bool to_string);
std::string vsprintf(std::string_view fmt, Printf::detail::arg_list args);
void vbprintf(std::string& buf, std::string_view fmt, Printf::detail::arg_list args);
}  // namespace detail

// Format::fprintf(ppf, fmt, args...): interprets fmt on ppf; nothing is
// flushed unless the format asks for it.
template <class... A>
void fprintf(formatter& ppf, std::string_view fmt, A&&... args) {
  Printf::detail::arg_array<sizeof...(A)> a(args...);
  detail::vfprintf(ppf, fmt, a.list(), false);
}

template <class... A>
void printf(std::string_view fmt, A&&... args) {
  fprintf(std_formatter(), fmt, std::forward<A>(args)...);
}

template <class... A>
void eprintf(std::string_view fmt, A&&... args) {
  fprintf(err_formatter(), fmt, std::forward<A>(args)...);
}

// Format::sprintf: the text laid out by a fresh formatter, without a final
// line break.
template <class... A>
std::string sprintf(std::string_view fmt, A&&... args) {
  Printf::detail::arg_array<sizeof...(A)> a(args...);
  return detail::vsprintf(fmt, a.list());
}

// Format::bprintf: lays the text out on a fresh formatter appending to buf.
template <class... A>
void bprintf(std::string& buf, std::string_view fmt, A&&... args) {
  Printf::detail::arg_array<sizeof...(A)> a(args...);
  detail::vbprintf(buf, fmt, a.list());
}

template <class K, class... A>
decltype(auto) kfprintf(K&& k, formatter& ppf, std::string_view fmt, A&&... args) {
  fprintf(ppf, fmt, std::forward<A>(args)...);
  return std::forward<K>(k)(ppf);
}

template <class K, class... A>
decltype(auto) ksprintf(K&& k, std::string_view fmt, A&&... args) {
  return std::forward<K>(k)(sprintf(fmt, std::forward<A>(args)...));
}

template <class K, class... A>
decltype(auto) kprintf(K&& k, std::string_view fmt, A&&... args) {
  return ksprintf(std::forward<K>(k), fmt, std::forward<A>(args)...);
}

// Format::ifprintf: consumes its arguments and leaves the formatter alone.
template <class... A>
void ifprintf(formatter&, std::string_view, A&&...) {}

}  // namespace Format
