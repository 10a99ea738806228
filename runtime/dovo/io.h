// Buffered channels over file descriptors.
//
// A Channel record lives outside the heap and never moves; programs see it
// through "_chan" custom blocks, counted by refcount. Input channels keep
// the end of the valid data in `max`; output channels have `max` null while
// open and keep DOVO_CHANNEL_OUTPUT in `flags` for their whole life, so a
// closed output channel is still known as one. Every record is on the list
// headed by dovo_all_opened_channels until it is freed.
#pragma once

#include <stdint.h>

#include "runtime/dovo/mlvalues.h"

#define DOVO_IO_BUFFER_SIZE 4096

// Bits of Channel.flags.
#define DOVO_CHANNEL_SOCKET 1  // made on a socket (the system library sets it)
#define DOVO_CHANNEL_OUTPUT 2  // an output channel, open or closed
#define DOVO_CHANNEL_UNREFERENCED 4  // kept only until its buffered output is written

typedef int64_t file_offset;

typedef struct Channel {
  int fd;
  file_offset offset;
  char* end;
  char* curr;
  char* max;
  void* mutex;
  struct Channel* next;
  struct Channel* prev;
  int refcount;
  int flags;
  char buff[DOVO_IO_BUFFER_SIZE];
} Channel;

#define Channel_val(v) (*((Channel**)(Data_custom_val(v))))

DOVO_BEGIN_DECLS

extern Channel* dovo_all_opened_channels;

extern void (*dovo_channel_mutex_lock)(Channel*);
extern void (*dovo_channel_mutex_unlock)(Channel*);
extern void (*dovo_channel_mutex_free)(Channel*);
extern void (*dovo_channel_mutex_unlock_exn)(void);

Channel* dovo_open_descriptor_in(int fd);
Channel* dovo_open_descriptor_out(int fd);
void dovo_close_channel(Channel* ch);
file_offset dovo_channel_size(Channel* ch);
int dovo_channel_binary_mode(Channel* ch);
int dovo_flush_partial(Channel* ch);
void dovo_flush(Channel* ch);
void dovo_putword(Channel* ch, uint32_t w);
int dovo_putblock(Channel* ch, const char* p, intnat len);
void dovo_really_putblock(Channel* ch, const char* p, intnat len);
void dovo_seek_out(Channel* ch, file_offset pos);
file_offset dovo_pos_out(Channel* ch);
unsigned char dovo_refill(Channel* ch);
uint32_t dovo_getword(Channel* ch);
int dovo_getblock(Channel* ch, char* p, intnat len);
int dovo_really_getblock(Channel* ch, char* p, intnat len);
void dovo_seek_in(Channel* ch, file_offset pos);
file_offset dovo_pos_in(Channel* ch);
intnat dovo_input_scan_line(Channel* ch);
Value dovo_alloc_channel(Channel* ch);
void dovo_finalize_channel(Value v);
int dovo_compare_channel(Value a, Value b);
extern struct CustomOperations dovo_channel_operations;

int dovo_do_read(int fd, char* p, unsigned int n);
int dovo_write_fd(int fd, const char* p, int n);

static inline void dovo_putch(Channel* ch, int c) {
  if (ch->curr >= ch->end) dovo_flush_partial(ch);
  *ch->curr++ = (char)c;
}
static inline unsigned char dovo_getch(Channel* ch) {
  return ch->curr >= ch->max ? dovo_refill(ch) : (unsigned char)*ch->curr++;
}

// Primitives.
Value dovo_ml_open_descriptor_in(Value fd);
Value dovo_ml_open_descriptor_out(Value fd);
Value dovo_ml_out_channels_list(Value unit);
Value dovo_channel_descriptor(Value vchannel);
Value dovo_ml_close_channel(Value vchannel);
Value dovo_ml_channel_size(Value vchannel);
Value dovo_ml_channel_size_64(Value vchannel);
Value dovo_ml_set_binary_mode(Value vchannel, Value mode);
Value dovo_ml_flush_partial(Value vchannel);
Value dovo_ml_flush(Value vchannel);
Value dovo_ml_output_char(Value vchannel, Value ch);
Value dovo_ml_output_int(Value vchannel, Value w);
Value dovo_ml_output_partial(Value vchannel, Value buff, Value start, Value length);
Value dovo_ml_output(Value vchannel, Value buff, Value start, Value length);
Value dovo_ml_seek_out(Value vchannel, Value pos);
Value dovo_ml_seek_out_64(Value vchannel, Value pos);
Value dovo_ml_pos_out(Value vchannel);
Value dovo_ml_pos_out_64(Value vchannel);
Value dovo_ml_input_char(Value vchannel);
Value dovo_ml_input_int(Value vchannel);
Value dovo_ml_input(Value vchannel, Value buff, Value vstart, Value vlength);
Value dovo_ml_seek_in(Value vchannel, Value pos);
Value dovo_ml_seek_in_64(Value vchannel, Value pos);
Value dovo_ml_pos_in(Value vchannel);
Value dovo_ml_pos_in_64(Value vchannel);
Value dovo_ml_input_scan_line(Value vchannel);

DOVO_END_DECLS
