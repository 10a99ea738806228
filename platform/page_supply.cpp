// One slot per client holds the range it asked for last; the thread waits
// for a slot to fill, empties it under the lock and fills the range's pages
// outside it. A caller only try-locks, so it is never held up by the thread,
// which may lose its processor while holding the lock on a busy machine.
//
// The thread keeps the ordinary priority: one that ran only on idle
// processors was starved while it held the kernel's locks of the address
// space (in a populate or a page fault), and the compiler waited behind it.
// The populate request takes the address-space lock for reading only, as a
// page fault does, so the compiler's own faults proceed beside it.
#include "platform/page_supply.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Page_supply {

namespace {

constexpr std::size_t thread_stack_size = 256u << 10;

std::size_t page_size() {
  static const std::size_t n = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return n;
}

struct range {
  char* begin = nullptr;
  std::size_t length = 0;
};

}  // namespace

void* map(std::size_t size, pages fill) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  if (fill == pages::present) flags |= MAP_POPULATE;
#else
  (void)fill;
#endif
  void* m = mmap(nullptr, whole_pages(size), PROT_READ | PROT_WRITE, flags, -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}

struct supplier::state {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a slot filled, or stop
  pthread_cond_t filled = PTHREAD_COND_INITIALIZER;  // the range being filled is done
  range slots[client_count];
  range filling;  // the range the thread fills outside the lock, if any
  bool background;
  bool started = false;      // the thread is running
  bool unsupported = false;  // the thread could not start, or the kernel refused
  bool stopping = false;
  pthread_t thread{};

  explicit state(supplier::ahead where) : background(where == supplier::ahead::on_thread) {}

  range* first_waiting() {
    for (range& r : slots)
      if (r.length != 0) return &r;
    return nullptr;
  }

  bool start_thread();
  void serve();
  bool fill(const range& r);
};

namespace {

void* serve_thread(void* st) {
  static_cast<supplier::state*>(st)->serve();
  return nullptr;
}

}  // namespace

// The thread starts with every signal blocked, so that the handlers of the
// process (the compiler's stack-overflow report, the runtime's signals) run
// only on the threads that expect them.
bool supplier::state::start_thread() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, thread_stack_size);
  int rc = pthread_create(&thread, &attr, serve_thread, this);
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return rc == 0;
}

// Fills the pages of R; false when the kernel does not know the request.
// Other failures (the range unmapped meanwhile) only leave it to fault in.
bool supplier::state::fill(const range& r) {
  return madvise(r.begin, r.length, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
}

void supplier::state::serve() {
  pthread_mutex_lock(&lock);
  while (!stopping && !unsupported) {
    range* waiting = first_waiting();
    if (waiting == nullptr) {
      pthread_cond_wait(&work, &lock);
      continue;
    }
    range r = *waiting;
    *waiting = range{};
    filling = r;
    pthread_mutex_unlock(&lock);
    bool known = fill(r);
    pthread_mutex_lock(&lock);
    filling = range{};
    pthread_cond_broadcast(&filled);
    if (!known) unsupported = true;
  }
  pthread_mutex_unlock(&lock);
}

supplier::supplier(ahead where) : s_(new state(where)) {}

supplier::~supplier() {
  pthread_mutex_lock(&s_->lock);
  s_->stopping = true;
  pthread_cond_signal(&s_->work);
  pthread_mutex_unlock(&s_->lock);
  if (s_->started) pthread_join(s_->thread, nullptr);
  delete s_;
}

void supplier::populate(client who, void* begin, std::size_t length) {
  state& st = *s_;
  if (!st.background || length == 0) return;
  if (pthread_mutex_trylock(&st.lock) != 0) return;
  if (!st.started && !st.unsupported) {
    st.started = st.start_thread();
    st.unsupported = !st.started;
  }
  if (!st.unsupported) {
    // Whole pages only: the range's ends are rounded inwards.
    auto from = reinterpret_cast<std::uintptr_t>(begin);
    std::uintptr_t to = (from + length) & ~(std::uintptr_t)(page_size() - 1);
    from = (from + page_size() - 1) & ~(std::uintptr_t)(page_size() - 1);
    if (from < to) {
      st.slots[static_cast<int>(who)] = {reinterpret_cast<char*>(from), to - from};
      pthread_cond_signal(&st.work);
    }
  }
  pthread_mutex_unlock(&st.lock);
}

namespace {
bool overlaps(const range& r, const char* begin, std::size_t length) {
  return r.length != 0 && r.begin < begin + length && begin < r.begin + r.length;
}
}  // namespace

// Unlike populate, this waits for the lock: memory about to be unmapped must
// not be left to the thread.
void supplier::withdraw(client who, const void* begin, std::size_t length) {
  state& st = *s_;
  if (!st.background || length == 0) return;
  const char* from = static_cast<const char*>(begin);
  pthread_mutex_lock(&st.lock);
  range& slot = st.slots[static_cast<int>(who)];
  if (overlaps(slot, from, length)) slot = range{};
  while (overlaps(st.filling, from, length)) pthread_cond_wait(&st.filled, &st.lock);
  pthread_mutex_unlock(&st.lock);
}

bool supplier::has_thread() const {
  pthread_mutex_lock(&s_->lock);
  bool on = s_->started && !s_->unsupported;
  pthread_mutex_unlock(&s_->lock);
  return on;
}

supplier& shared() {
  static supplier* s = new supplier(supplier::ahead::on_thread);
  return *s;
}

void populate_in_block(client who, const void* base, std::size_t size, const void* from, std::size_t length) {
  const char* end = static_cast<const char*>(base) + size;
  const char* at = static_cast<const char*>(from);
  if (at >= end) return;
  std::size_t n = std::min(length, static_cast<std::size_t>(end - at));
  shared().populate(who, const_cast<char*>(at), n);
}

std::size_t whole_pages(std::size_t size) { return (size + page_size() - 1) & ~(page_size() - 1); }

void unmap(client who, void* m, std::size_t size) {
  std::size_t length = whole_pages(size);
  shared().withdraw(who, m, length);
  munmap(m, length);
}

}  // namespace Page_supply
