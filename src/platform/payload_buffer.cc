#include "platform/payload_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace vantrel {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

std::optional<PayloadBuffer> PayloadBuffer::Make(size_t capacity) {
  // Huge pages only line up with a 2 MiB boundary: map a page's worth more
  // and start at the first boundary inside.
  const size_t rounded = RoundUp(capacity > 0 ? capacity : 1, kHugePage);
  const size_t mapping_size = rounded + kHugePage;
  void* mapping = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  auto* base = static_cast<char*>(mapping);
  const auto address = reinterpret_cast<uintptr_t>(base);
  char* data = base + (RoundUp(address, kHugePage) - address);
  // Advice only: a kernel without transparent huge pages (or with them off)
  // says no, and ordinary pages do the same job more slowly.
  madvise(data, rounded, MADV_HUGEPAGE);
  return PayloadBuffer(base, mapping_size, data, capacity);
}

PayloadBuffer::~PayloadBuffer() { Unmap(); }

PayloadBuffer::PayloadBuffer(PayloadBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PayloadBuffer& PayloadBuffer::operator=(PayloadBuffer&& other) noexcept {
  if (this != &other) {
    Unmap();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PayloadBuffer::Unmap() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
}

}  // namespace vantrel
