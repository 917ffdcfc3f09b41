#pragma once
// An array of plain records that grows without copying them: it lives in
// memory mapped for it alone, and when it is full the system moves its
// pages to a mapping twice as large (mremap) instead of the records being
// copied into new memory. Every page of memory touched for the first time
// costs a fault, so an array that grows this way touches each page once,
// where one that copies touches its memory about twice.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

namespace irga5::io {

template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(GrowingArray&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  GrowingArray& operator=(GrowingArray&&) = delete;
  ~GrowingArray() {
    if (data_ != nullptr) munmap(data_, capacity_ * sizeof(T));
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& t) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    data_[size_++] = t;
  }

 private:
  void grow() {
    // From 64 KiB on; a size that overflows is refused as memory that is
    // not there.
    const std::size_t old_bytes = capacity_ * sizeof(T);
    const std::size_t bytes = std::max<std::size_t>(std::size_t{64} << 10, 2 * old_bytes);
    if (bytes / 2 < old_bytes || bytes / sizeof(T) <= capacity_) throw std::bad_alloc();
    void* m = data_ == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : mremap(data_, old_bytes, bytes, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(m);
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace irga5::io
