#include "platform/payload_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace vantrel {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr uintptr_t kPage = 4096;

}  // namespace

void ReserveForPayload(std::string& bytes, size_t size) {
  bytes.reserve(size);
  if (size < kHugePage) return;
  // Only the whole pages inside the block: its first and last page may be
  // shared with the allocator's own bookkeeping.
  const auto start = (reinterpret_cast<uintptr_t>(bytes.data()) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) & ~(kPage - 1);
  // Advice only: a refusal leaves ordinary pages, which do the same job.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace vantrel
