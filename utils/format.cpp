// Format: the pretty-printing engine and the ready-made formatters.
//
// The token queue is a ring of plain elements numbered by a counter that
// only grows, so the scan stack refers to a queued element by its number and
// can tell when the element has left the queue. The texts of queued text
// tokens are copied into one pool string; they are consumed in queue order,
// so the pool is emptied whenever the queue drains and its consumed prefix
// is dropped when it grows large. Tags and tabulation boxes referenced by
// queued tokens are kept in queue order too. Nothing is allocated per token
// once the ring and the pool have reached their working size.
//
// Running totals are 64-bit, so a long document printed without a flush
// never overflows them.
#include "utils/format.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Format {

namespace {

enum token : uint8_t {
  Pp_text,
  Pp_break,
  Pp_tbreak,
  Pp_stab,
  Pp_begin,
  Pp_end,
  Pp_tbegin,
  Pp_tend,
  Pp_newline,
  Pp_if_newline,
  Pp_open_tag,
  Pp_close_tag,
  // A box holding nothing but one text, queued as one token (see
  // print_in_box).
  Pp_boxed_text,
  // The beginning of a box and the text right after it, queued as one
  // token (see attach_to_last).
  Pp_begin_text,
};

constexpr int clip_limit = 1000000009;  // size_infinity - 1
constexpr size_t pool_compact_threshold = 1 << 16;

const char blank_line[81] = "                                                                                ";

bool is_break(uint8_t t) { return t == Pp_break || t == Pp_tbreak; }

// The tokens whose characters live in the text pool.
bool holds_text(uint8_t t) { return t == Pp_text || t == Pp_boxed_text || t == Pp_begin_text; }

}  // namespace

struct formatter::elem {
  int64_t size;    // negative: unknown, minus the right total when it was made
  int32_t length;  // what the token adds to the running totals
  int32_t a;       // break: spaces; begin: offset; end: boxes closed
  int32_t b;       // break: offset; begin: box kind
  uint32_t text;   // text: offset of its characters in the pool
  uint32_t text_len;
  uint8_t tok;

  static elem make(int64_t size, uint8_t tok, int32_t length, int32_t a = 0, int32_t b = 0) {
    return elem{size, length, a, b, 0, 0, tok};
  }
};

// ---------------------------------------------------------------------------
// Construction and devices

formatter::formatter(output_function out, flush_function flush, newline_function newline, spaces_function spaces)
    : device_(device::Custom), out_fn_(std::move(out)), flush_fn_(std::move(flush)) {
  newline_fn_ = newline ? std::move(newline) : newline_function([] {});
  spaces_fn_ = spaces ? std::move(spaces) : spaces_function([](int) {});
  init_defaults();
}

formatter::formatter(output_function out, flush_function flush)
    : device_(device::Custom), out_fn_(std::move(out)), flush_fn_(std::move(flush)) {
  init_defaults();
}

formatter::formatter(std::string& buf) : device_(device::Buffer), buf_(&buf) { init_defaults(); }

formatter::formatter(FILE* out) : device_(device::Channel), file_(out) { init_defaults(); }

formatter::~formatter() = default;

void formatter::init_defaults() {
  margin_ = 78;
  min_space_left_ = 10;
  max_indent_ = 68;
  max_boxes_ = 1073741823;
  ellipsis_.assign(1, '.');
  print_tags = false;
  mark_tags = false;
  mark_open_tag_ = [](const tag& t) { return "<" + t + ">"; };
  mark_close_tag_ = [](const tag& t) { return "</" + t + ">"; };
  print_open_tag_ = [](const tag&) {};
  print_close_tag_ = [](const tag&) {};
  is_new_line_ = true;
  reinit();
}

void formatter::reset() { init_defaults(); }

// One thread writes a formatter's channel, so no locking call is needed.
// Most texts are a few characters long, and fwrite costs as much as the
// rest of printing such a token. A text that fits in the room left in the
// stream's buffer is copied there, inline, as putc would store it a
// character at a time: the stream (glibc's) shows room only while its
// characters may wait in the buffer, never when it is unbuffered,
// line-buffered or full, so the bytes reach the device exactly when putc
// would send them. Any other text, and the other devices, take the call.
[[gnu::always_inline]] inline void formatter::out(const char* s, size_t len) {
  if (device_ == device::Channel) {
    FILE* f = file_;
    if (f->_IO_write_end - f->_IO_write_ptr >= static_cast<std::ptrdiff_t>(len)) {
      copy_chars(f->_IO_write_ptr, s, len);
      f->_IO_write_ptr += len;
      return;
    }
  }
  out_elsewhere(s, len);
}

[[gnu::noinline]] void formatter::out_elsewhere(const char* s, size_t len) {
  switch (device_) {
    case device::Buffer:
      buf_->append(s, len);
      return;
    case device::Channel:
      fwrite_unlocked(s, 1, len, file_);
      return;
    case device::Custom:
      if (out_fn_) out_fn_(s, 0, len);
      return;
  }
}

inline void formatter::out_newline() {
  if (newline_fn_) {
    newline_fn_();
    return;
  }
  out("\n", 1);
}

inline void formatter::out_spaces(int64_t n) {
  if (spaces_fn_) {
    spaces_fn_(static_cast<int>(n));
    return;
  }
  out_blanks(n);
}

inline void formatter::out_blanks(int64_t n) {
  while (n > 80) {
    out(blank_line, 80);
    n -= 80;
  }
  if (n > 0) out(blank_line, static_cast<size_t>(n));
}

void formatter::out_flush() {
  switch (device_) {
    case device::Buffer:
      return;
    case device::Channel:
      std::fflush(file_);
      return;
    case device::Custom:
      if (flush_fn_) flush_fn_();
      return;
  }
}

void formatter::set_out_channel(FILE* out) {
  device_ = device::Channel;
  file_ = out;
}

void formatter::set_output_functions(output_function out, flush_function flush) {
  device_ = device::Custom;
  out_fn_ = std::move(out);
  flush_fn_ = std::move(flush);
}

std::pair<output_function, flush_function> formatter::output_functions() {
  switch (device_) {
    case device::Buffer: {
      std::string* b = buf_;
      return {[b](const char* s, size_t start, size_t len) { b->append(s + start, len); }, [] {}};
    }
    case device::Channel: {
      FILE* f = file_;
      return {[f](const char* s, size_t start, size_t len) { std::fwrite(s + start, 1, len, f); },
              [f] { std::fflush(f); }};
    }
    case device::Custom:
      break;
  }
  return {out_fn_, flush_fn_};
}

void formatter::set_all_output_functions(output_function out, flush_function flush, newline_function newline,
                                         spaces_function spaces) {
  set_output_functions(std::move(out), std::move(flush));
  newline_fn_ = newline ? std::move(newline) : newline_function([] {});
  spaces_fn_ = spaces ? std::move(spaces) : spaces_function([](int) {});
}

formatter::all_output_functions formatter::get_all_output_functions() {
  auto [o, f] = output_functions();
  all_output_functions r{o, f, newline_fn_, spaces_fn_};
  // The derived writers go straight to the current output function, never
  // through the newline and spaces slots: installed again with
  // set_all_output_functions, they must not call themselves.
  if (!r.newline) r.newline = [this] { out("\n", 1); };
  if (!r.spaces) r.spaces = [this](int n) { out_blanks(n); };
  return r;
}

formatter_tag_functions formatter::tag_functions() const {
  return formatter_tag_functions{mark_open_tag_, mark_close_tag_, print_open_tag_, print_close_tag_};
}

void formatter::set_tag_functions(const formatter_tag_functions& f) {
  mark_open_tag_ = f.mark_open_tag;
  mark_close_tag_ = f.mark_close_tag;
  print_open_tag_ = f.print_open_tag;
  print_close_tag_ = f.print_close_tag;
}

// ---------------------------------------------------------------------------
// The queue

inline formatter::elem& formatter::queue_at(uint32_t id) { return ring_[id & ring_mask_]; }

inline void formatter::queue_push(const elem& e) {
  if (static_cast<uint32_t>(tail_id_ - head_id_) == ring_.size()) grow_ring();
  queue_at(tail_id_) = e;
  ++tail_id_;
}

// Out of line: the ring reaches its working size early, and the pushes
// that inline the test stay small.
[[gnu::noinline]] void formatter::grow_ring() {
  size_t cap = ring_.empty() ? 64 : ring_.size() * 2;
  std::vector<elem> bigger(cap);
  for (uint32_t id = head_id_; id != tail_id_; ++id) bigger[id & (cap - 1)] = queue_at(id);
  ring_.swap(bigger);
  ring_mask_ = static_cast<uint32_t>(cap - 1);
}

// Takes the first element off the queue into e; the text it refers to stays
// valid until the next element is queued.
inline void formatter::take_front(elem& e) {
  e = queue_at(head_id_);
  ++head_id_;
  if (holds_text(e.tok)) pool_consumed_ = e.text + e.text_len;
}

void formatter::queue_clear() {
  head_id_ = tail_id_;
  pool_consumed_ = 0;
  text_pool_.clear();
  if (!queued_tblocks_.empty()) queued_tblocks_.clear();
  if (!queued_tags_.empty()) queued_tags_.clear();
}

inline void formatter::enqueue_token(const elem& e) {
  right_total_ += e.length;
  queue_push(e);
}

inline void formatter::enqueue_and_advance(const elem& e) {
  enqueue_token(e);
  advance_queue();
}

// Keeps the text pool small before a text is queued.
inline void formatter::trim_pool() {
  if (head_id_ == tail_id_) {
    // The queue drained: its texts are all consumed.
    pool_consumed_ = 0;
    text_pool_.clear();
  } else if (pool_consumed_ > pool_compact_threshold && pool_consumed_ * 2 > text_pool_.size()) {
    compact_pool();
  }
}

// Inlined into print_as and print_literal, the entries of nearly every text:
// a text is the commonest token, and the call between them cost as much as
// the test of whether the text joins the token before it.
[[gnu::always_inline]] inline void formatter::enqueue_text(int64_t size, std::string_view s) {
  trim_pool();
  if (last_takes_text(size)) {
    // Behind a token of unknown size: the text extends the queued text
    // before it, whose characters end the pool, or joins the beginning of
    // its box.
    elem& last = queue_at(tail_id_ - 1);
    if (last.tok == Pp_text) last.size += size;
    if (last.tok == Pp_begin) {
      last.tok = Pp_begin_text;
      last.text = static_cast<uint32_t>(text_pool_.size());
      last.text_len = 0;
    }
    last.length += static_cast<int32_t>(size);
    last.text_len += static_cast<uint32_t>(s.size());
    text_pool_.append(s);
    right_total_ += size;
    advance_queue();
    return;
  }
  enqueue_and_advance(pooled_text(size, Pp_text, s));
}

// A text token of the given kind whose characters are appended to the pool.
inline formatter::elem formatter::pooled_text(int64_t size, uint8_t tok, std::string_view s) {
  elem e = elem::make(size, tok, static_cast<int32_t>(size));
  e.text = static_cast<uint32_t>(text_pool_.size());
  e.text_len = static_cast<uint32_t>(s.size());
  text_pool_.append(s);
  return e;
}

// Two texts queued one after the other print as one: each lowers the space
// left by its size and writes its characters, and no size is settled or
// tested between them. The same holds of the beginning of a box and a text
// right after it: the box's size and the check of the indentation come
// first, the text's effects after them, and the front of the queue waits on
// the box alone either way. The last queued token may take the new text
// when it is a text, the beginning of a box or both, unless it follows a
// "print if newline", which drops exactly the one token after it. (A text
// at the front of the queue is printed at once, so a queued text always
// waits behind a token of unknown size.)
inline bool formatter::last_takes_text(int64_t size) const {
  uint32_t queued = tail_id_ - head_id_;
  if (queued == 0 || !merge_tokens_) return false;
  const elem& last = ring_[(tail_id_ - 1) & ring_mask_];
  bool takes = last.tok == Pp_text || last.tok == Pp_begin || last.tok == Pp_begin_text;
  if (!takes || last.length + size > INT32_MAX) return false;
  return !follows_if_newline(queued);
}

// Whether the last queued token comes right after a "print if newline".
inline bool formatter::follows_if_newline(uint32_t queued) const {
  return queued >= 2 && ring_[(tail_id_ - 2) & ring_mask_].tok == Pp_if_newline;
}

[[gnu::noinline]] void formatter::char_pool::grow(size_t more) {
  size_t cap = std::max<size_t>({256, cap_ * 2, size_ + more});
  std::unique_ptr<char[]> bigger(new char[cap]);
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_.swap(bigger);
  cap_ = cap;
}

void formatter::char_pool::erase_front(size_t n) {
  std::memmove(data_.get(), data_.get() + n, size_ - n);
  size_ -= n;
}

// Drops the consumed prefix of the text pool; the queue is about a line
// long, so renumbering its texts is cheap.
void formatter::compact_pool() {
  text_pool_.erase_front(pool_consumed_);
  for (uint32_t id = head_id_; id != tail_id_; ++id) {
    elem& e = queue_at(id);
    if (holds_text(e.tok)) e.text -= static_cast<uint32_t>(pool_consumed_);
  }
  pool_consumed_ = 0;
}

inline void formatter::push_scan(bool settle, const elem& e) {
  enqueue_token(e);
  if (settle) settle_size(true);
  scan_stack_.push_back(scan_elem{right_total_, tail_id_ - 1, e.tok});
}

inline void formatter::settle_size(bool for_break) {
  const scan_elem top = scan_stack_.back();
  if (top.mark < left_total_) {
    // Printed already: every older entry is obsolete too.
    scan_stack_.truncate(1);
    return;
  }
  bool settles = for_break ? is_break(top.token) : top.token == Pp_begin;
  if (!settles) return;
  if (static_cast<uint32_t>(top.id - head_id_) < static_cast<uint32_t>(tail_id_ - head_id_)) {
    elem& e = queue_at(top.id);
    e.size = right_total_ + e.size;
  }
  scan_stack_.pop_back();
}

// The front element is formatted in its slot of the ring, not copied out:
// formatting a token queues nothing, so the slot keeps it meanwhile. One
// copy out of line, with the printing of the common tokens (format_token and
// format_break) inlined into its loop: most calls print a token or more, and
// the loop then keeps the formatter's state at hand rather than calling out
// for every token.
[[gnu::noinline]] void formatter::advance_queue() {
  while (head_id_ != tail_id_) {
    const elem& front = queue_at(head_id_);
    int64_t s = front.size;
    if (s < 0 && right_total_ - left_total_ < space_left_) return;
    ++head_id_;
    if (holds_text(front.tok)) pool_consumed_ = front.text + front.text_len;
    format_token(s < 0 ? size_infinity : s, front);
    left_total_ += front.length;
  }
}

// ---------------------------------------------------------------------------
// Printing tokens

inline void formatter::break_to_new_line(int64_t offset, int64_t width) {
  out_newline();
  is_new_line_ = true;
  int64_t indent = margin_ - width + offset;
  current_indent_ = std::min<int64_t>(max_indent_, indent);
  space_left_ = margin_ - current_indent_;
  out_spaces(current_indent_);
}

inline void formatter::break_on_same_line(int64_t n) {
  space_left_ -= n;
  out_spaces(n);
}

void formatter::force_line_break() {
  if (format_stack_.empty()) {
    out_newline();
    return;
  }
  const format_elem& top = format_stack_.back();
  if (top.width > space_left_ && top.kind != block_type::Pp_hbox && top.kind != block_type::Pp_fits)
    break_to_new_line(0, top.width);
}

void formatter::skip_next_token() {
  if (head_id_ == tail_id_) return;
  elem e;
  take_front(e);
  // The side tables stay in step with the queue.
  if (e.tok == Pp_tbegin) queued_tblocks_.pop_front();
  if (e.tok == Pp_open_tag) queued_tags_.pop_front();
  left_total_ -= e.length;
  // A token whose size is still unknown holds minus a running total, not a
  // width: it must not shift the space left.
  if (e.size >= 0) space_left_ += e.size;
}

[[gnu::always_inline]] inline void formatter::format_break(int64_t size, int nspaces, int offset) {
  if (format_stack_.empty()) return;
  const format_elem top = format_stack_.back();
  switch (top.kind) {
    case block_type::Pp_hbox:
    case block_type::Pp_fits:
      break_on_same_line(nspaces);
      return;
    case block_type::Pp_vbox:
    case block_type::Pp_hvbox:
      break_to_new_line(offset, top.width);
      return;
    case block_type::Pp_hovbox:
      if (size > space_left_)
        break_to_new_line(offset, top.width);
      else
        break_on_same_line(nspaces);
      return;
    case block_type::Pp_box:
      if (is_new_line_)
        break_on_same_line(nspaces);
      else if (size > space_left_)
        break_to_new_line(offset, top.width);
      else if (current_indent_ > margin_ - top.width + offset)
        break_to_new_line(offset, top.width);
      else
        break_on_same_line(nspaces);
      return;
  }
}

void formatter::format_tbreak(int nspaces, int offset) {
  if (tbox_stack_.empty()) return;
  const tab_stops& stops = *tbox_stack_.back();
  int64_t insertion = margin_ - space_left_;
  int64_t tab = insertion;
  if (!stops.empty()) {
    auto it = std::find_if(stops.begin(), stops.end(), [insertion](int64_t s) { return s >= insertion; });
    tab = it != stops.end() ? *it : stops.front();
  }
  int64_t shift = tab - insertion;
  if (shift >= 0)
    break_on_same_line(shift + nspaces);
  else
    break_to_new_line(tab + offset, margin_);
}

[[gnu::always_inline]] inline void formatter::format_token(int64_t size, const elem& e) {
  switch (e.tok) {
    case Pp_text:
      space_left_ -= size;
      out(text_pool_.data() + e.text, e.text_len);
      is_new_line_ = false;
      return;
    case Pp_boxed_text:
      // What opening the box does before its text; nothing inside the box
      // can break, so the box itself need not be kept.
      if (margin_ - space_left_ > max_indent_) force_line_break();
      space_left_ -= size;
      out(text_pool_.data() + e.text, e.text_len);
      is_new_line_ = false;
      return;
    case Pp_begin:
      format_begin(size, e);
      return;
    case Pp_begin_text:
      format_begin(size, e);
      space_left_ -= e.length;
      out(text_pool_.data() + e.text, e.text_len);
      is_new_line_ = false;
      return;
    case Pp_end:
      for (int32_t n = e.a; n > 0 && format_stack_.size() >= 2; --n) format_stack_.pop_back();
      return;
    case Pp_break:
      format_break(size, e.a, e.b);
      return;
    default:
      format_rare_token(e);
      return;
  }
}

// What the beginning of a box does: the line break that opening it forces
// beyond the maximal indentation, and the box pushed with its kind as
// printed (a box whose contents fit never breaks).
inline void formatter::format_begin(int64_t size, const elem& e) {
  int64_t insertion = margin_ - space_left_;
  if (insertion > max_indent_) force_line_break();
  int64_t width = space_left_ - e.a;
  block_type kind = static_cast<block_type>(e.b);
  block_type chosen = kind == block_type::Pp_vbox ? block_type::Pp_vbox
                      : size > space_left_        ? kind
                                                  : block_type::Pp_fits;
  format_stack_.push_back(format_elem{chosen, width});
}

// The tokens other than texts, boxes and breaks, out of line: their cases
// (tags call functions and move strings) would otherwise weigh on every
// token printed.
[[gnu::noinline]] void formatter::format_rare_token(const elem& e) {
  switch (e.tok) {
    case Pp_newline:
      if (format_stack_.empty())
        out_newline();
      else
        break_to_new_line(0, format_stack_.back().width);
      return;
    case Pp_if_newline:
      if (current_indent_ != margin_ - space_left_) skip_next_token();
      return;
    case Pp_tbegin:
      tbox_stack_.push_back(queued_tblocks_.front());
      queued_tblocks_.pop_front();
      return;
    case Pp_tend:
      if (!tbox_stack_.empty()) tbox_stack_.pop_back();
      return;
    case Pp_stab:
      if (!tbox_stack_.empty()) {
        tab_stops& stops = *tbox_stack_.back();
        int64_t c = margin_ - space_left_;
        stops.insert(std::upper_bound(stops.begin(), stops.end(), c), c);
      }
      return;
    case Pp_tbreak:
      format_tbreak(e.a, e.b);
      return;
    case Pp_open_tag: {
      tag t = std::move(queued_tags_.front());
      queued_tags_.pop_front();
      std::string marker = mark_open_tag_(t);
      out(marker.data(), marker.size());
      mark_stack_.push_back(std::move(t));
      return;
    }
    case Pp_close_tag:
      if (!mark_stack_.empty()) {
        std::string marker = mark_close_tag_(mark_stack_.back());
        out(marker.data(), marker.size());
        mark_stack_.pop_back();
      }
      return;
  }
}

// ---------------------------------------------------------------------------
// The operations

void formatter::open_box_of_kind(int indent, block_type kind) {
  ++curr_depth_;
  if (curr_depth_ < max_boxes_) {
    push_scan(false, elem::make(-right_total_, Pp_begin, 0, indent, static_cast<int32_t>(kind)));
  } else if (curr_depth_ == max_boxes_) {
    enqueue_text(static_cast<int64_t>(ellipsis_.size()), ellipsis_);
  }
}

// Ends queued one after the other close their boxes one after the other:
// they have no size and nothing is printed between them, so the last queued
// end may count one more box, unless it follows a "print if newline".
inline void formatter::enqueue_end() {
  uint32_t queued = tail_id_ - head_id_;
  if (queued > 0 && merge_tokens_) {
    elem& last = queue_at(tail_id_ - 1);
    if (last.tok == Pp_end && !follows_if_newline(queued)) {
      ++last.a;
      return;
    }
  }
  enqueue_token(elem::make(0, Pp_end, 0, 1));
}

void formatter::close_box() {
  if (curr_depth_ <= 1) return;
  if (curr_depth_ < max_boxes_) {
    enqueue_end();
    settle_size(true);
    settle_size(false);
  }
  --curr_depth_;
}

void formatter::print_as(int size, std::string_view s) {
  if (curr_depth_ < max_boxes_) enqueue_text(size, s);
}

// Opening a box, printing one text and closing the box queue three tokens
// whose only effects are those of the text and of the line break that
// opening a box forces beyond the maximal indentation: the box's size
// becomes known with its end, and no break or box of its own consults it.
// One token with the text's size does the same, and may carry the text that
// follows the box too. The tokens are kept apart where they act
// differently: behind a "print if newline", which would drop the box's
// beginning alone, and where the box would reach the maximal number of
// boxes.
void formatter::print_in_box(int indent, block_type kind, std::string_view s, std::string_view after) {
  bool after_if_newline = head_id_ != tail_id_ && queue_at(tail_id_ - 1).tok == Pp_if_newline;
  if (after_if_newline || curr_depth_ + 1 >= max_boxes_ || !merge_tokens_) {
    open_box_of_kind(indent, kind);
    print_string(s);
    close_box();
    print_literal(after);
    return;
  }
  trim_pool();
  elem e = pooled_text(static_cast<int64_t>(s.size() + after.size()), Pp_boxed_text, s);
  text_pool_.append(after);
  e.text_len += static_cast<uint32_t>(after.size());
  enqueue_and_advance(e);
}

void formatter::print_literal(std::string_view run) {
  if (run.empty() || curr_depth_ >= max_boxes_) return;
  // A pending "print if newline" drops exactly one character.
  if (head_id_ != tail_id_ && queue_at(tail_id_ - 1).tok == Pp_if_newline) {
    enqueue_text(1, run.substr(0, 1));
    run.remove_prefix(1);
    if (run.empty()) return;
  }
  enqueue_text(static_cast<int64_t>(run.size()), run);
}

void formatter::print_break(int nspaces, int offset) {
  if (curr_depth_ < max_boxes_) push_scan(true, elem::make(-right_total_, Pp_break, nspaces, nspaces, offset));
}

void formatter::force_newline() {
  if (curr_depth_ < max_boxes_) enqueue_and_advance(elem::make(0, Pp_newline, 0));
}

void formatter::print_if_newline() {
  if (curr_depth_ < max_boxes_) enqueue_and_advance(elem::make(0, Pp_if_newline, 0));
}

void formatter::flush_queue(bool with_newline) {
  while (curr_depth_ > 1) close_box();
  // Every size still unknown counts as infinite: the pending width stays
  // above any space left while the queue empties, whatever the margin and
  // however much has been printed since the last flush.
  right_total_ += size_infinity;
  advance_queue();
  if (with_newline) out_newline();
  reinit();
}

void formatter::print_flush() {
  flush_queue(false);
  out_flush();
}

void formatter::print_newline() {
  flush_queue(true);
  out_flush();
}

void formatter::open_tbox() {
  ++curr_depth_;
  if (curr_depth_ < max_boxes_) {
    queued_tblocks_.push_back(std::make_shared<tab_stops>());
    enqueue_and_advance(elem::make(0, Pp_tbegin, 0));
  }
}

void formatter::close_tbox() {
  if (curr_depth_ <= 1) return;
  if (curr_depth_ < max_boxes_) enqueue_and_advance(elem::make(0, Pp_tend, 0));
  --curr_depth_;
}

void formatter::print_tbreak(int nspaces, int offset) {
  if (curr_depth_ < max_boxes_) push_scan(true, elem::make(-right_total_, Pp_tbreak, nspaces, nspaces, offset));
}

void formatter::set_tab() {
  if (curr_depth_ < max_boxes_) enqueue_and_advance(elem::make(0, Pp_stab, 0));
}

void formatter::open_tag(const tag& t) {
  if (print_tags) {
    tag_stack_.push_back(t);
    print_open_tag_(t);
  }
  if (mark_tags) {
    queued_tags_.push_back(t);
    enqueue_token(elem::make(0, Pp_open_tag, 0));
  }
}

void formatter::close_tag() {
  if (mark_tags) enqueue_token(elem::make(0, Pp_close_tag, 0));
  if (print_tags && !tag_stack_.empty()) {
    print_close_tag_(tag_stack_.back());
    tag_stack_.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Re-initialisation and setters

void formatter::reinit() {
  queue_clear();
  left_total_ = 1;
  right_total_ = 1;
  scan_stack_.clear();
  scan_stack_.push_back(scan_elem{-1, 0, Pp_text});
  format_stack_.clear();
  if (!tbox_stack_.empty()) tbox_stack_.clear();
  if (!tag_stack_.empty()) tag_stack_.clear();
  if (!mark_stack_.empty()) mark_stack_.clear();
  current_indent_ = 0;
  curr_depth_ = 0;
  space_left_ = margin_;
  open_box_of_kind(0, block_type::Pp_hovbox);
}

void formatter::set_min_space_left(int n) {
  if (n < 1) return;
  min_space_left_ = std::min(n, clip_limit);
  max_indent_ = margin_ - min_space_left_;
  reinit();
}

void formatter::set_max_indent(int n) {
  // Computed in 64 bits: a negative n must not overflow.
  int64_t m = static_cast<int64_t>(margin_) - n;
  if (m < 1) return;
  set_min_space_left(static_cast<int>(std::min<int64_t>(m, clip_limit)));
}

void formatter::set_margin(int n) {
  if (n < 1) return;
  margin_ = std::min(n, clip_limit);
  int new_max_indent = max_indent_ <= margin_ ? max_indent_
                                              : std::max({margin_ - min_space_left_, margin_ / 2, 1});
  set_max_indent(new_max_indent);
}

void formatter::set_max_boxes(int n) {
  if (n > 1) max_boxes_ = n;
}

// ---------------------------------------------------------------------------
// Ready-made formatters

void pp_print_int(formatter& f, int64_t n) {
  char tmp[24];
  char* start = Printf::detail::decimal_text(tmp + sizeof tmp, n);
  f.print_string(std::string_view(start, static_cast<size_t>(tmp + sizeof tmp - start)));
}

void pp_print_float(formatter& f, double x) { f.print_string(Printf::detail::string_of_float(x)); }

namespace {
std::string& stdbuf() {
  static std::string* b = [] {
    auto* s = new std::string;
    s->reserve(512);
    return s;
  }();
  return *b;
}
}  // namespace

// The ready-made formatters live for the whole run and are never destroyed,
// so that the at-exit flush and late messages always find them.
formatter& str_formatter() {
  static formatter* f = new formatter(stdbuf());
  return *f;
}

formatter& std_formatter() {
  static formatter* f = [] {
    auto* g = new formatter(stdout);
    std::atexit([] { std_formatter().print_flush(); });
    return g;
  }();
  return *f;
}

formatter& err_formatter() {
  static formatter* f = new formatter(stderr);
  return *f;
}

std::string flush_str_formatter() {
  formatter& f = str_formatter();
  f.flush_queue(false);
  std::string s = stdbuf();
  stdbuf().clear();
  return s;
}

std::unique_ptr<formatter> formatter_of_buffer(std::string& buf) { return std::make_unique<formatter>(buf); }

std::unique_ptr<formatter> formatter_of_out_channel(FILE* out) { return std::make_unique<formatter>(out); }

std::unique_ptr<formatter> make_formatter(output_function out, flush_function flush) {
  return std::make_unique<formatter>(std::move(out), std::move(flush));
}

}  // namespace Format
