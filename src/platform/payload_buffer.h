// Room on the heap for a whole payload (a selection of many megabytes).
// Fresh memory is paid for per page on first touch, which on a virtual
// machine costs tens of microseconds each: a 64 MiB buffer of 4 KiB pages
// takes half a second to fill, the same in 2 MiB pages a few milliseconds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel {

// A move-only block of `capacity` bytes, mapped afresh (zero-filled) and
// aligned to the huge-page size, with the kernel asked to back it with huge
// pages; where it will not, the block is the same with ordinary pages.
// Thread-compatible: one thread at a time.
class PayloadBuffer {
 public:
  // nullopt with errno set when the mapping fails (ENOMEM).
  static std::optional<PayloadBuffer> Make(size_t capacity);

  ~PayloadBuffer();
  PayloadBuffer(PayloadBuffer&& other) noexcept;
  PayloadBuffer& operator=(PayloadBuffer&& other) noexcept;
  PayloadBuffer(const PayloadBuffer&) = delete;
  PayloadBuffer& operator=(const PayloadBuffer&) = delete;

  char* data() { return data_; }
  size_t capacity() const { return capacity_; }
  // The bytes in use: the first `size()` of the block.
  size_t size() const { return size_; }
  // Marks the first `size` bytes as in use; `size` must not exceed capacity().
  void set_size(size_t size) { size_ = size; }
  std::string_view view() const { return {data_, size_}; }

 private:
  PayloadBuffer(char* mapping, size_t mapping_size, char* data, size_t capacity)
      : mapping_(mapping), mapping_size_(mapping_size), data_(data), capacity_(capacity) {}
  void Unmap();

  char* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace vantrel
