// Whole writes to a descriptor.
#pragma once

#include <string_view>

#include "base/result.h"

namespace vantrel {

// Writes every byte of `bytes` to `fd`, going on after short writes and
// interruptions; ("write", "", errno) when the descriptor stops taking them.
Status WriteAll(int fd, std::string_view bytes);

}  // namespace vantrel
