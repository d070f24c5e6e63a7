// Bytes handed over as a file descriptor instead of inline: large pasteboard
// values travel this way, past the bus's copies and size caps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace vantrel {

// An anonymous in-memory file (close-on-exec) holding `bytes`, sealed against
// any further change, so the receiver reads exactly what was sent. nullopt
// with errno set on failure.
std::optional<UniqueFd> MakeSealedMemfd(std::string_view bytes);

// An empty memfd (close-on-exec) that may be sealed once it is filled.
std::optional<UniqueFd> MakeMemfd();
// Seals the memfd open on `fd` against any further change. false with errno
// set on failure.
bool SealMemfd(int fd);

// Every byte of the file open on `fd`, from offset 0 to its end, whatever the
// descriptor's own offset (it is left alone). nullopt with errno set when the
// descriptor cannot be read that way (ESPIPE for a pipe or socket), or with
// E2BIG as soon as it holds more than `max_bytes` (a file that grows while
// it is read stops there, never the memory).
std::optional<std::string> ReadFileFromStart(int fd, size_t max_bytes);

}  // namespace vantrel
