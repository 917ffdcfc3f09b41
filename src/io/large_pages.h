#pragma once
// Memory for the few large arrays of a run (the branches of a large
// program), taken from the system in huge pages where it allows them:
// every page a program touches for the first time costs a fault, and a
// huge page costs one where ordinary pages would cost 512. Small requests,
// and the first megabyte of a large one, get ordinary pages, so that a
// small program touches no more memory than it uses.

#include <cstddef>
#include <memory_resource>

namespace irga5::io {

class LargePages final : public std::pmr::memory_resource {
 public:
  // Requests from this size on are mapped from the system.
  static constexpr std::size_t kLarge = std::size_t{4} << 20;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace irga5::io
