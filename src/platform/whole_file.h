// Whole files in and out: a bounded read, and replacement by rename so that a
// reader never sees half a file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace vantrel {

// open(2) of `path` with `flags` (O_CLOEXEC added, EINTR retried, `mode` for
// O_CREAT), then fstat: "open" or "fstat" as the system said, or "fstat" with
// EINVAL when it is not a regular file. `info`, when given, gets the fstat.
Result<UniqueFd> OpenRegularFile(const std::string& path, int flags, mode_t mode = 0, struct stat* info = nullptr);

// The content of the regular file at `path` (links followed). The error names
// the failed call: open/fstat/read as the system said (ENOENT when nothing is
// there), "fstat" with EINVAL for what is not a regular file, "read" with
// EFBIG for more than `max_size` bytes.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t max_size);

// The first `size` bytes of the regular file at `path` (links followed), or
// all of it when it is shorter. Errors as ReadWholeFile's.
Result<std::string> ReadFileStart(const std::string& path, std::size_t size);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over
// `path`. An existing file's permission bits are kept; a new file gets 0666
// less the umask. On failure `path` is untouched, no temporary file is left
// behind, and the error names the call that failed. The temporary file,
// ".<name>.vantrel-" and six random characters, fits in a file name however
// long `path`'s name is; those a killed writer left are removed by the next
// write to `path`.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace vantrel
