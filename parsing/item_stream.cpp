#include "parsing/item_stream.h"

namespace Parsetree {

namespace {

// The reader's polls of the count before it sleeps: some tens of
// microseconds, about what the parser takes for a small item, and far less
// than a sleep and a wake-up cost together.
constexpr int kSpins = 4000;

inline void cpu_relax() { asm volatile("pause"); }

}  // namespace

item_stream::item_stream() : write_(new block), read_(write_), first_(write_) {}

item_stream::~item_stream() {
  for (block* b = first_; b != nullptr;) {
    block* next = b->next;
    delete b;
    b = next;
  }
}

void item_stream::push(signature_item* item) {
  write_->items[write_pos_] = item;
  // The block after a full one is linked before its last item is
  // published, so a reader that takes that item finds the next block.
  if (++write_pos_ == kBlockItems) {
    write_->next = new block;
    write_ = write_->next;
    write_pos_ = 0;
  }
  publish(kOneItem);
}

void item_stream::close() { publish(kClosed); }

// The store and the load of sleeping_ pair with the reader's store of
// sleeping_ and its load of the count (all sequentially consistent): either
// the reader sees the new count and does not sleep, or this sees it
// sleeping and wakes it.
void item_stream::publish(uint32_t added) {
  state_.store(state_.load(std::memory_order_relaxed) + added, std::memory_order_seq_cst);
  if (added == kClosed || sleeping_.load(std::memory_order_seq_cst)) state_.notify_one();
}

signature_item* item_stream::wait_for_item() {
  for (int spins = 0;; ++spins) {
    const uint32_t s = state_.load(std::memory_order_acquire);
    available_ = s / kOneItem;
    if (taken_ < available_) return take();
    if ((s & kClosed) != 0) return nullptr;
    if (spins < kSpins) {
      cpu_relax();
      continue;
    }
    sleeping_.store(true, std::memory_order_seq_cst);
    if (state_.load(std::memory_order_seq_cst) == s) state_.wait(s, std::memory_order_acquire);
    sleeping_.store(false, std::memory_order_relaxed);
  }
}

void item_stream::next_read_block() {
  read_ = read_->next;
  read_pos_ = 0;
}

}  // namespace Parsetree
