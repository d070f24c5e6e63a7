// Recursion in the parser and the evaluator follows the script (nested
// expressions, recursive handlers), so each recursive step asks first whether
// the thread's stack still has room, and fails cleanly when it has not.
#pragma once

#include <cstdint>

namespace vantrel::applescript {

namespace stack_guard_internal {
// The lowest usable address of this thread's stack, zero until learned.
extern thread_local std::uintptr_t stack_limit;
std::uintptr_t LearnStackLimit();
}  // namespace stack_guard_internal

// True when less than a safety reserve of the calling thread's stack is left.
// Inline: the evaluator asks at every step, and the answer is one compare.
inline bool StackNearlyExhausted() {
  using namespace stack_guard_internal;
  std::uintptr_t limit = stack_limit;
  if (limit == 0) [[unlikely]] limit = LearnStackLimit();
  // The frame address, not a local's: a sanitizer may move locals to the heap.
  // The stack grows down on every platform this runs on.
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < limit;
}

}  // namespace vantrel::applescript
