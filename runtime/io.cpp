// Buffered channels.
//
// Each record has a 4096-byte buffer. For input, buff..max holds data read
// from the descriptor and curr the next byte; `offset` is the descriptor's
// position, just after max. For output, buff..curr holds bytes not yet
// written and `offset` is where the first of them goes. Reads and writes of
// the descriptor run in blocking sections, where signal handlers may run and
// the heap may move, so primitives keep their arguments in local roots and
// recompute string addresses after every call that may block.
//
// A record is freed when its last "_chan" block is finalised, except an
// open output channel that still holds buffered bytes: it stays on the list
// (marked unreferenced) so that the at-exit flush writes them; the next
// finalisation of a block made for it then frees it.
#include "runtime/dovo/io.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/rt_fd.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/ints.h"
#include "runtime/dovo/signals.h"
#include "runtime/dovo/sys.h"

Channel* dovo_all_opened_channels = nullptr;

void (*dovo_channel_mutex_lock)(Channel*) = nullptr;
void (*dovo_channel_mutex_unlock)(Channel*) = nullptr;
void (*dovo_channel_mutex_free)(Channel*) = nullptr;
void (*dovo_channel_mutex_unlock_exn)(void) = nullptr;

namespace {

inline void lock(Channel* ch) {
  if (dovo_channel_mutex_lock != nullptr) dovo_channel_mutex_lock(ch);
}
inline void unlock(Channel* ch) {
  if (dovo_channel_mutex_unlock != nullptr) dovo_channel_mutex_unlock(ch);
}

Channel* open_descriptor(int fd) {
  Channel* ch = (Channel*)dovo_stat_alloc(sizeof(Channel));
  ch->fd = fd;
  ch->offset = lseek64(fd, 0, SEEK_CUR);
  if (ch->offset < 0) ch->offset = 0;  // pipes and terminals have no position
  ch->curr = ch->max = ch->buff;
  ch->end = ch->buff + DOVO_IO_BUFFER_SIZE;
  ch->mutex = nullptr;
  ch->refcount = 0;
  ch->flags = 0;
  ch->prev = nullptr;
  ch->next = dovo_all_opened_channels;
  if (ch->next != nullptr) ch->next->prev = ch;
  dovo_all_opened_channels = ch;
  return ch;
}

void unlink_channel(Channel* ch) {
  if (ch->prev == nullptr)
    dovo_all_opened_channels = ch->next;
  else
    ch->prev->next = ch->next;
  if (ch->next != nullptr) ch->next->prev = ch->prev;
}

void free_channel(Channel* ch) {
  if (dovo_channel_mutex_free != nullptr) dovo_channel_mutex_free(ch);
  unlink_channel(ch);
  dovo_stat_free(ch);
}

bool has_pending_output(const Channel* ch) {
  return (ch->flags & DOVO_CHANNEL_OUTPUT) && ch->max == nullptr && ch->fd != -1 &&
         ch->curr > ch->buff;
}

DOVO_NORETURN void range_error() {
  errno = ERANGE;
  dovo_sys_error(NO_ARG);
}

Value val_file_offset(file_offset n, bool boxed) {
  if (boxed) return dovo_copy_int64(n);
  if (n > Max_long || n < Min_long) range_error();
  return Val_long((intnat)n);
}

// ---- Descriptor reads and writes -------------------------------------------

// Leaving the section after a transfer that moved data only clears the
// mode: a signal recorded meanwhile stays pending for the next poll point,
// so that a handler that raises cannot lose the count of bytes already
// moved. After EINTR nothing moved, and the handler runs before the retry.
void leave_section(bool interrupted) {
  int saved = errno;
  if (interrupted)
    dovo_leave_blocking_section();
  else
    dovo_leave_blocking_section_hook();
  errno = saved;
}

// One read into the whole buffer, which must hold no unread byte; returns
// the count (0 at end of file).
int fill_buffer(Channel* ch) {
  int n = dovo_do_read(ch->fd, ch->buff, (unsigned)(ch->end - ch->buff));
  ch->offset += n;
  ch->max = ch->buff + n;
  ch->curr = ch->buff;
  return n;
}

// Copies up to n buffered bytes to p and returns the count.
intnat take_buffered(Channel* ch, char* p, intnat n) {
  intnat avail = ch->max - ch->curr;
  if (n > avail) n = avail;
  memcpy(p, ch->curr, (size_t)n);
  ch->curr += n;
  return n;
}

// A primitive's work on a channel runs between the lock hooks, with the
// block a local root so that a collection in a blocking section keeps it.
template <typename Op>
Value locked(Value vchannel, Op op) {
  DOVOparam1(vchannel);
  Channel* ch = Channel_val(vchannel);
  lock(ch);
  Value res = op(ch);
  unlock(ch);
  DOVOreturn(res);
}

Value seek(Value vchannel, file_offset pos, void (*op)(Channel*, file_offset)) {
  return locked(vchannel, [=](Channel* ch) {
    op(ch, pos);
    return Val_unit;
  });
}

}  // namespace

int dovo_do_read(int fd, char* p, unsigned int n) {
  ssize_t r;
  do {
    dovo_enter_blocking_section();
    r = read(fd, p, n);
    leave_section(r == -1 && errno == EINTR);
  } while (r == -1 && errno == EINTR);
  if (r == -1) dovo_sys_io_error(NO_ARG);
  return (int)r;
}

int dovo_write_fd(int fd, const char* p, int n) {
  for (;;) {
    dovo_enter_blocking_section();
    ssize_t r = write(fd, p, (size_t)n);
    leave_section(r == -1 && errno == EINTR);
    if (r >= 0) return (int)r;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && n > 1) {
      n = 1;
      continue;
    }
    dovo_sys_io_error(NO_ARG);
  }
}

// ---- C interface --------------------------------------------------------

Channel* dovo_open_descriptor_in(int fd) { return open_descriptor(fd); }

Channel* dovo_open_descriptor_out(int fd) {
  Channel* ch = open_descriptor(fd);
  ch->max = nullptr;
  ch->flags |= DOVO_CHANNEL_OUTPUT;
  return ch;
}

void dovo_close_channel(Channel* ch) {
  Rt_fd::close(ch->fd);
  if (ch->refcount > 0) return;
  free_channel(ch);
}

file_offset dovo_channel_size(Channel* ch) {
  file_offset end = lseek64(ch->fd, 0, SEEK_END);
  if (end == -1) dovo_sys_error(NO_ARG);
  if (lseek64(ch->fd, ch->offset, SEEK_SET) != ch->offset) dovo_sys_error(NO_ARG);
  return end;
}

int dovo_channel_binary_mode(Channel* ch) {
  int old = Rt_fd::set_binary(ch->fd, true);
  if (old == 0) Rt_fd::set_binary(ch->fd, false);
  return old == 1;
}

int dovo_flush_partial(Channel* ch) {
  int towrite = (int)(ch->curr - ch->buff);
  if (towrite > 0) {
    int written = dovo_write_fd(ch->fd, ch->buff, towrite);
    ch->offset += written;
    if (written < towrite) memmove(ch->buff, ch->buff + written, (size_t)(towrite - written));
    ch->curr -= written;
  }
  return ch->curr == ch->buff;
}

void dovo_flush(Channel* ch) {
  while (!dovo_flush_partial(ch)) {
  }
}

void dovo_putword(Channel* ch, uint32_t w) {
  if (!dovo_channel_binary_mode(ch)) dovo_failwith("output_binary_int: not a binary channel");
  dovo_putch(ch, (int)(w >> 24));
  dovo_putch(ch, (int)(w >> 16));
  dovo_putch(ch, (int)(w >> 8));
  dovo_putch(ch, (int)w);
}

int dovo_putblock(Channel* ch, const char* p, intnat len) {
  if (len > INT_MAX) len = INT_MAX;
  int n = (int)len;
  int free = (int)(ch->end - ch->curr);
  if (n < free) {
    memcpy(ch->curr, p, (size_t)n);
    ch->curr += n;
    return n;
  }
  memcpy(ch->curr, p, (size_t)free);
  int towrite = (int)(ch->end - ch->buff);
  int written = dovo_write_fd(ch->fd, ch->buff, towrite);
  if (written < towrite) memmove(ch->buff, ch->buff + written, (size_t)(towrite - written));
  ch->offset += written;
  ch->curr = ch->end - written;
  return free;
}

void dovo_really_putblock(Channel* ch, const char* p, intnat len) {
  while (len > 0) {
    int written = dovo_putblock(ch, p, len);
    p += written;
    len -= written;
  }
}

void dovo_seek_out(Channel* ch, file_offset pos) {
  dovo_flush(ch);
  if (lseek64(ch->fd, pos, SEEK_SET) != pos) dovo_sys_error(NO_ARG);
  ch->offset = pos;
}

file_offset dovo_pos_out(Channel* ch) { return ch->offset + (ch->curr - ch->buff); }

unsigned char dovo_refill(Channel* ch) {
  int n = dovo_do_read(ch->fd, ch->buff, (unsigned)(ch->end - ch->buff));
  if (n == 0) dovo_raise_end_of_file();
  ch->offset += n;
  ch->max = ch->buff + n;
  ch->curr = ch->buff + 1;
  return (unsigned char)ch->buff[0];
}

uint32_t dovo_getword(Channel* ch) {
  if (!dovo_channel_binary_mode(ch)) dovo_failwith("input_binary_int: not a binary channel");
  uint32_t w = 0;
  for (int i = 0; i < 4; i++) w = (w << 8) | dovo_getch(ch);
  return w;
}

int dovo_getblock(Channel* ch, char* p, intnat len) {
  if (len > INT_MAX) len = INT_MAX;
  if (len > 0 && ch->curr == ch->max) fill_buffer(ch);
  return (int)take_buffered(ch, p, len);
}

int dovo_really_getblock(Channel* ch, char* p, intnat len) {
  while (len > 0) {
    int r = dovo_getblock(ch, p, len);
    if (r == 0) break;
    p += r;
    len -= r;
  }
  return len == 0;
}

void dovo_seek_in(Channel* ch, file_offset pos) {
  if (pos >= ch->offset - (ch->max - ch->buff) && pos <= ch->offset) {
    ch->curr = ch->max - (ch->offset - pos);
    return;
  }
  if (lseek64(ch->fd, pos, SEEK_SET) != pos) dovo_sys_error(NO_ARG);
  ch->offset = pos;
  ch->curr = ch->max = ch->buff;
}

file_offset dovo_pos_in(Channel* ch) { return ch->offset - (ch->max - ch->curr); }

intnat dovo_input_scan_line(Channel* ch) {
  char* p = ch->curr;
  for (;;) {
    if (p >= ch->max) {
      if (ch->curr > ch->buff) {
        intnat shift = ch->curr - ch->buff;
        memmove(ch->buff, ch->curr, (size_t)(ch->max - ch->curr));
        ch->curr -= shift;
        ch->max -= shift;
        p -= shift;
      }
      if (ch->max >= ch->end) return -(ch->max - ch->curr);
      int n = dovo_do_read(ch->fd, ch->max, (unsigned)(ch->end - ch->max));
      if (n == 0) return -(ch->max - ch->curr);
      ch->offset += n;
      ch->max += n;
    }
    if (*p++ == '\n') return p - ch->curr;
  }
}

// ---- "_chan" blocks ---------------------------------------------------------

void dovo_finalize_channel(Value v) {
  Channel* ch = Channel_val(v);
  if (--ch->refcount > 0) return;
  if (has_pending_output(ch)) {
    ch->flags |= DOVO_CHANNEL_UNREFERENCED;
    return;
  }
  free_channel(ch);
}

int dovo_compare_channel(Value a, Value b) {
  Channel* x = Channel_val(a);
  Channel* y = Channel_val(b);
  return x == y ? 0 : x < y ? -1 : 1;
}

CustomOperations dovo_channel_operations = {
    "_chan", dovo_finalize_channel, dovo_compare_channel, nullptr, nullptr, nullptr};

// The count goes up before the allocation: a collection it runs may
// finalise another block of the same record, which must not free it.
Value dovo_alloc_channel(Channel* ch) {
  ch->refcount++;
  ch->flags &= ~DOVO_CHANNEL_UNREFERENCED;
  Value res = dovo_alloc_custom(&dovo_channel_operations, sizeof(Channel*), 1, 1000);
  Channel_val(res) = ch;
  return res;
}

// ---- Primitives ---------------------------------------------------------

Value dovo_ml_open_descriptor_in(Value fd) { return dovo_alloc_channel(dovo_open_descriptor_in(Int_val(fd))); }

Value dovo_ml_open_descriptor_out(Value fd) {
  return dovo_alloc_channel(dovo_open_descriptor_out(Int_val(fd)));
}

Value dovo_ml_out_channels_list(Value unit) {
  (void)unit;
  DOVOparam0();
  DOVOlocal3(res, tail, chan);
  res = Val_emptylist;
  for (Channel* ch = dovo_all_opened_channels; ch != nullptr; ch = ch->next) {
    if (!(ch->flags & DOVO_CHANNEL_OUTPUT)) continue;
    chan = dovo_alloc_channel(ch);
    tail = res;
    res = dovo_alloc_small(2, 0);
    Field(res, 0) = chan;
    Field(res, 1) = tail;
  }
  DOVOreturn(res);
}

Value dovo_channel_descriptor(Value vchannel) {
  int fd = Channel_val(vchannel)->fd;
  if (fd == -1) {
    errno = EBADF;
    dovo_sys_error(NO_ARG);
  }
  return Val_int(fd);
}

Value dovo_ml_close_channel(Value vchannel) {
  Channel* ch = Channel_val(vchannel);
  int result = 0;
  if (ch->fd != -1) {
    int fd = ch->fd;
    ch->fd = -1;
    result = Rt_fd::close(fd);
  }
  ch->curr = ch->max = ch->end;
  if (result == -1) dovo_sys_error(NO_ARG);
  return Val_unit;
}

Value dovo_ml_channel_size(Value vchannel) {
  return val_file_offset(dovo_channel_size(Channel_val(vchannel)), false);
}

Value dovo_ml_channel_size_64(Value vchannel) {
  return val_file_offset(dovo_channel_size(Channel_val(vchannel)), true);
}

Value dovo_ml_set_binary_mode(Value vchannel, Value mode) {
  if (Rt_fd::set_binary(Channel_val(vchannel)->fd, Bool_val(mode)) == -1) dovo_sys_error(NO_ARG);
  return Val_unit;
}

Value dovo_ml_flush_partial(Value vchannel) {
  if (Channel_val(vchannel)->fd == -1) return Val_true;
  return locked(vchannel, [](Channel* ch) { return Val_bool(dovo_flush_partial(ch)); });
}

Value dovo_ml_flush(Value vchannel) {
  if (Channel_val(vchannel)->fd == -1) return Val_unit;
  return locked(vchannel, [](Channel* ch) {
    dovo_flush(ch);
    return Val_unit;
  });
}

Value dovo_ml_output_char(Value vchannel, Value c) {
  return locked(vchannel, [c](Channel* ch) {
    dovo_putch(ch, (int)Long_val(c));
    return Val_unit;
  });
}

Value dovo_ml_output_int(Value vchannel, Value w) {
  return locked(vchannel, [w](Channel* ch) {
    dovo_putword(ch, (uint32_t)Long_val(w));
    return Val_unit;
  });
}

Value dovo_ml_output_partial(Value vchannel, Value buff, Value start, Value length) {
  DOVOparam1(buff);
  Value res = locked(vchannel, [&](Channel* ch) {
    return Val_int(dovo_putblock(ch, String_val(buff) + Long_val(start), Long_val(length)));
  });
  DOVOreturn(res);
}

// The string may move during each write, so its address is recomputed
// before every block.
Value dovo_ml_output(Value vchannel, Value buff, Value start, Value length) {
  DOVOparam1(buff);
  locked(vchannel, [&](Channel* ch) {
    intnat pos = Long_val(start);
    intnat len = Long_val(length);
    while (len > 0) {
      int written = dovo_putblock(ch, String_val(buff) + pos, len);
      pos += written;
      len -= written;
    }
    return Val_unit;
  });
  DOVOreturn(Val_unit);
}

Value dovo_ml_seek_out(Value vchannel, Value pos) { return seek(vchannel, Long_val(pos), dovo_seek_out); }

Value dovo_ml_seek_out_64(Value vchannel, Value pos) {
  return seek(vchannel, Int64_val(pos), dovo_seek_out);
}

Value dovo_ml_pos_out(Value vchannel) { return val_file_offset(dovo_pos_out(Channel_val(vchannel)), false); }
Value dovo_ml_pos_out_64(Value vchannel) {
  return val_file_offset(dovo_pos_out(Channel_val(vchannel)), true);
}

Value dovo_ml_input_char(Value vchannel) {
  return locked(vchannel, [](Channel* ch) { return Val_int(dovo_getch(ch)); });
}

Value dovo_ml_input_int(Value vchannel) {
  return locked(vchannel, [](Channel* ch) { return Val_long((intnat)(int32_t)dovo_getword(ch)); });
}

// The read goes into the channel's buffer and the copy into the string
// follows it, so the string's address is taken after the read.
Value dovo_ml_input(Value vchannel, Value buff, Value vstart, Value vlength) {
  DOVOparam1(buff);
  Value res = locked(vchannel, [&](Channel* ch) {
    intnat len = Long_val(vlength);
    if (len > 0 && ch->curr == ch->max) fill_buffer(ch);
    return Val_long(take_buffered(ch, String_val(buff) + Long_val(vstart), len));
  });
  DOVOreturn(res);
}

Value dovo_ml_seek_in(Value vchannel, Value pos) { return seek(vchannel, Long_val(pos), dovo_seek_in); }

Value dovo_ml_seek_in_64(Value vchannel, Value pos) {
  return seek(vchannel, Int64_val(pos), dovo_seek_in);
}

Value dovo_ml_pos_in(Value vchannel) { return val_file_offset(dovo_pos_in(Channel_val(vchannel)), false); }
Value dovo_ml_pos_in_64(Value vchannel) { return val_file_offset(dovo_pos_in(Channel_val(vchannel)), true); }

Value dovo_ml_input_scan_line(Value vchannel) {
  return locked(vchannel, [](Channel* ch) { return Val_long(dovo_input_scan_line(ch)); });
}
