// The top-level items of an interface, handed from its parser, on a thread
// of its own, to the type checker as each one is reduced.
//
// One thread pushes and one other thread takes. The parser pushes an item
// only once it has built the whole of it, and the push publishes it (a
// release store of the count of items); the reader's acquire of that count
// makes every node of the item visible to it. The items live in blocks that
// never move, so the reader reads them in place while the parser adds more.
// The parser closes the stream when it stops, whether it read the whole
// source or failed; the reader then takes what is left and gets the end.
//
// A reader that has caught up with the parser spins a little, then sleeps
// until the next push or the close; a push wakes it only when it sleeps, so
// that a reader behind the parser costs the parser nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "parsing/parsetree.h"

namespace Parsetree {

class item_stream {
 public:
  item_stream();
  ~item_stream();
  item_stream(const item_stream&) = delete;
  item_stream& operator=(const item_stream&) = delete;

  // The parser's side. No push after close.
  void push(signature_item* item);
  void close();

  // A guess at the count of items, for the reader to size what it makes
  // of them: none when 0.
  std::size_t expected = 0;

  // The reader's side: the next item in source order, once the parser has
  // pushed it; nullptr once the stream is closed and every item taken.
  signature_item* next() {
    if (taken_ < available_) [[likely]]
      return take();
    return wait_for_item();
  }

 private:
  static constexpr std::size_t kBlockItems = 1024;
  struct block {
    signature_item* items[kBlockItems];
    block* next = nullptr;
  };
  // The word the reader waits on: the count of items pushed, times two,
  // plus one once the stream is closed.
  static constexpr uint32_t kClosed = 1;
  static constexpr uint32_t kOneItem = 2;

  signature_item* take() {
    signature_item* item = read_->items[read_pos_];
    if (++read_pos_ == kBlockItems) next_read_block();
    ++taken_;
    return item;
  }
  signature_item* wait_for_item();
  void next_read_block();
  void publish(uint32_t added);

  // Written by the parser only.
  block* write_;
  std::size_t write_pos_ = 0;
  // Read and written by the reader only: its block and place in it, the
  // items taken, and the items known to be pushed.
  block* read_;
  std::size_t read_pos_ = 0;
  uint32_t taken_ = 0;
  uint32_t available_ = 0;
  block* first_;

  std::atomic<uint32_t> state_{0};
  std::atomic<bool> sleeping_{false};
};

}  // namespace Parsetree
