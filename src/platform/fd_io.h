// Whole writes to a descriptor.
#pragma once

#include <string_view>

namespace vantrel {

// Writes every byte of `bytes` to `fd`, retrying short writes and EINTR.
// false with errno set when the descriptor stops taking them.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace vantrel
