#include "applescript/stack_guard.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace vantrel::applescript {
namespace {

// Enough for the deepest chain of frames between two checks, sanitizer
// builds included.
constexpr std::size_t kReserve = 512 * 1024;

[[gnu::noinline]] std::uintptr_t LearnStackLimit() {
  pthread_attr_t attributes;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
  }
  return reinterpret_cast<std::uintptr_t>(low) + kReserve;
}

// The lowest usable address of this thread's stack, learned once per thread.
// Zero until then: a constant start needs no guard on every call, and this is
// asked at every step of the evaluator.
std::uintptr_t StackLimit() {
  thread_local std::uintptr_t limit = 0;
  if (limit == 0) [[unlikely]] limit = LearnStackLimit();
  return limit;
}

}  // namespace

bool StackNearlyExhausted() {
  // The frame address, not a local's: a sanitizer may move locals to the heap.
  // The stack grows down on every platform this runs on.
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < StackLimit();
}

}  // namespace vantrel::applescript
