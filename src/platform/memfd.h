// Bytes handed over as a file descriptor instead of inline: large pasteboard
// values travel this way, past the bus's copies and size caps.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace vantrel {

// An anonymous in-memory file (close-on-exec) holding `bytes`, sealed against
// any further change, so the receiver reads exactly what was sent. The error
// names the call that failed (memfd_create, write, fcntl).
Result<UniqueFd> MakeSealedMemfd(std::string_view bytes);

// An empty memfd (close-on-exec) that may be sealed once it is filled.
Result<UniqueFd> MakeMemfd();
// Seals the memfd open on `fd` against any further change; the error is
// fcntl's.
Status SealMemfd(int fd);

// Every byte of the file open on `fd`, from offset 0 to its end, whatever the
// descriptor's own offset (it is left alone). The error is fstat's or pread's
// when the descriptor cannot be read that way (ESPIPE for a pipe or socket),
// or ("read", "", E2BIG) as soon as it holds more than `max_bytes` (a file
// that grows while it is read stops there, never the memory).
Result<std::string> ReadFileFromStart(int fd, size_t max_bytes);

}  // namespace vantrel
