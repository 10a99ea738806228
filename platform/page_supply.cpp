// The supplier keeps a few slots, one per size asked for ahead. A slot is
// wanted when a caller names its size, preparing while the thread maps and
// writes it, and ready until a caller takes it. Everything but the thread's
// mapping and writing happens under one lock.
//
// A caller never waits for the thread, which may not get a processor soon
// on a busy machine: one that needs a size still being prepared maps its
// own, as it would with no thread, and the thread gives back what it was
// preparing, so that no mapping is left over that nobody takes. A caller
// does not even wait for the lock, which the thread may hold when it loses
// its processor: it then maps its own mapping, or asks nothing ahead. The
// thread keeps the ordinary priority: one that ran only on idle processors
// was starved while it held the kernel's locks of the address space (in
// mmap or in a page fault), and the compiler waited behind it.
//
// The thread writes one byte of each page instead of mapping with
// MAP_POPULATE: a populate holds the address-space lock for the whole
// mapping, and the compiler's own mmap, munmap and mprotect calls (the
// allocator growing its heap) would wait behind it, while a page fault
// holds only the lock of the one mapping it fills.
#include "platform/page_supply.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Page_supply {

namespace {

constexpr int slot_count = 4;
constexpr std::size_t thread_stack_size = 256u << 10;

std::size_t page_size() {
  static const std::size_t n = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return n;
}

enum class slot_state { free, wanted, preparing, abandoned, ready };

struct slot {
  std::size_t size = 0;
  char* base = nullptr;
  slot_state state = slot_state::free;
};

void* map_anonymous(std::size_t size, pages fill) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  if (fill == pages::present) flags |= MAP_POPULATE;
#else
  (void)fill;
#endif
  void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}

// Writes a zero into every page, which makes the kernel fill it. The memory
// is fresh and no caller has it yet, so the sanitizer has nothing to check.
__attribute__((no_sanitize_address)) void touch_pages(char* base, std::size_t size) {
  volatile char* p = base;
  const std::size_t step = page_size();
  for (std::size_t at = 0; at < size; at += step) p[at] = 0;
}

}  // namespace

struct supplier::state {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a slot became wanted, or stop
  slot slots[slot_count];
  bool background;
  bool started = false;  // the thread is running
  bool failed = false;   // the thread could not start
  bool stopping = false;
  pthread_t thread{};

  explicit state(supplier::ahead where) : background(where == supplier::ahead::on_thread) {}

  // The slot of SIZE on its way or ready (an abandoned one is neither).
  slot* find(std::size_t size) {
    for (slot& s : slots)
      if (s.state != slot_state::free && s.state != slot_state::abandoned && s.size == size) return &s;
    return nullptr;
  }
  slot* first_in(slot_state st) {
    for (slot& s : slots)
      if (s.state == st) return &s;
    return nullptr;
  }

  void request(std::size_t size);
  bool start_thread();
  void serve();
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

// Asks, under the lock, for a mapping of SIZE bytes ahead, unless one of that
// size is already on its way or every slot is taken.
void supplier::state::request(std::size_t size) {
  if (!background || failed || find(size) != nullptr) return;
  slot* s = first_in(slot_state::free);
  if (s == nullptr) return;
  if (!started) {
    started = start_thread();
    failed = !started;
    if (failed) return;
  }
  s->size = size;
  s->state = slot_state::wanted;
  pthread_cond_signal(&work);
}

void supplier::state::serve() {
  pthread_mutex_lock(&lock);
  while (!stopping) {
    slot* s = first_in(slot_state::wanted);
    if (s == nullptr) {
      pthread_cond_wait(&work, &lock);
      continue;
    }
    s->state = slot_state::preparing;
    std::size_t size = s->size;
    pthread_mutex_unlock(&lock);
    char* m = static_cast<char*>(map_anonymous(size, pages::lazy));
    if (m != nullptr) touch_pages(m, size);
    pthread_mutex_lock(&lock);
    if (m != nullptr && s->state == slot_state::preparing) {
      s->base = m;
      s->state = slot_state::ready;
      continue;
    }
    if (m != nullptr) munmap(m, size);
    *s = slot{};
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
  for (slot& s : s_->slots)
    if (s.state == slot_state::ready) munmap(s.base, s.size);
  delete s_;
}

void supplier::prepare(std::size_t size) {
  if (pthread_mutex_trylock(&s_->lock) != 0) return;
  s_->request(whole_pages(size));
  pthread_mutex_unlock(&s_->lock);
}

void* supplier::take_ready(std::size_t size) {
  size = whole_pages(size);
  state& st = *s_;
  if (!st.background) return nullptr;
  void* got = nullptr;
  if (pthread_mutex_trylock(&st.lock) != 0) return nullptr;
  if (slot* s = st.find(size)) {
    if (s->state == slot_state::ready) got = s->base;
    if (s->state == slot_state::preparing)
      s->state = slot_state::abandoned;
    else
      *s = slot{};
  }
  pthread_mutex_unlock(&st.lock);
  return got;
}

void* supplier::take(std::size_t size, pages fill) {
  if (void* m = take_ready(size)) return m;
  return map_anonymous(whole_pages(size), fill);
}

bool supplier::has_thread() const {
  pthread_mutex_lock(&s_->lock);
  bool on = s_->started;
  pthread_mutex_unlock(&s_->lock);
  return on;
}

supplier& shared() {
  static supplier* s = new supplier(supplier::ahead::on_thread);
  return *s;
}

std::size_t whole_pages(std::size_t size) { return (size + page_size() - 1) & ~(page_size() - 1); }

}  // namespace Page_supply
