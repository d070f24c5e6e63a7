// The one place that retries a system call interrupted by a signal.
#pragma once

#include <cerrno>

namespace vantrel {

// Calls `call` until it returns anything but -1 with errno EINTR; its result.
template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace vantrel
