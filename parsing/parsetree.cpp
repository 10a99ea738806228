// The syntax-tree arena: memory is taken from blocks of growing size and
// released all at once; objects with destructors are recorded so that
// clearing the arena destroys them in reverse order of creation.
#include "parsing/parsetree.h"

#include <cstdlib>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Parsetree {

namespace {
// Blocks of 2 MiB, aligned so that the kernel can back each with one huge
// page: a large source makes tens of megabytes of nodes, and taking them a
// small page at a time costs more than building them.
constexpr size_t kBlockSize = 2 * 1024 * 1024;

char* new_block(size_t n) {
  if (n == kBlockSize) {
    void* b = std::aligned_alloc(kBlockSize, kBlockSize);
    if (b == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(b, kBlockSize, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(b);
  }
  char* b = static_cast<char*>(std::malloc(n));
  if (b == nullptr) throw std::bad_alloc();
  return b;
}
}  // namespace

void* Arena::allocate(size_t size, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
  if (cur_ == nullptr || pad + size > left_) {
    size_t n = size + align > kBlockSize ? size + align : kBlockSize;
    char* b = new_block(n);
    blocks_.push_back(b);
    cur_ = b;
    left_ = n;
    pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
  }
  char* p = cur_ + pad;
  cur_ = p + size;
  left_ -= pad + size;
  return p;
}

void Arena::clear() {
  for (size_t i = dtors_.size(); i-- > 0;) dtors_[i].fn(dtors_[i].obj);
  dtors_.clear();
  for (char* b : blocks_) std::free(b);
  blocks_.clear();
  cur_ = nullptr;
  left_ = 0;
}

Arena& arena() {
  // Never destroyed: the tree may be used by other static destructors'
  // callers until the process ends.
  static Arena* a = new Arena;
  return *a;
}

}  // namespace Parsetree
