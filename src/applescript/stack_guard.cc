#include "applescript/stack_guard.h"

#include <pthread.h>

#include <cstddef>

namespace vantrel::applescript::stack_guard_internal {
namespace {

// Enough for the deepest chain of frames between two checks, sanitizer
// builds included.
constexpr std::size_t kReserve = 512 * 1024;

}  // namespace

// Zero until learned: a constant start needs no guard on every access.
thread_local std::uintptr_t stack_limit = 0;

std::uintptr_t LearnStackLimit() {
  pthread_attr_t attributes;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
  }
  stack_limit = reinterpret_cast<std::uintptr_t>(low) + kReserve;
  return stack_limit;
}

}  // namespace vantrel::applescript::stack_guard_internal
