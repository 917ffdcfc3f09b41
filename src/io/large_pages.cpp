#include "io/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace irga5::io {
namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;  // the size of a huge page
constexpr std::uintptr_t kOrdinaryFirst = std::uintptr_t{256} << 10;

}  // namespace

void* LargePages::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes < kLarge) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  // Mapped a huge page longer, so that the memory after its first
  // kOrdinaryFirst bytes begins on a huge page's boundary; the rest is
  // given back at once.
  void* m = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto mapped = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t from = (mapped + kOrdinaryFirst + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t start = from - kOrdinaryFirst;
  if (start != mapped) munmap(m, start - mapped);
  const std::uintptr_t end = start + bytes;
  if (mapped + bytes + kHuge != end) munmap(reinterpret_cast<void*>(end), mapped + bytes + kHuge - end);
  // Only a hint: where the system has no huge pages, ordinary ones.
  madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void LargePages::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  if (bytes < kLarge) {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    return;
  }
  munmap(p, bytes);
}

}  // namespace irga5::io
