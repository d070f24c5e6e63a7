// Whole files in and out: a bounded read, and replacement by rename so that a
// reader never sees half a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vantrel {

// The content of the regular file at `path` (links followed). nullopt with
// errno set when it cannot be opened or read (ENOENT when nothing is there),
// is not a regular file (EINVAL), or holds more than `max_size` bytes (EFBIG).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_size);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over
// `path`. An existing file's permission bits are kept; a new file gets 0666
// less the umask. false with errno set on failure, `path` then untouched and
// no temporary file left behind. The temporary file, ".<name>.vantrel-" and
// six random characters, fits in a file name however long `path`'s name is;
// those a killed writer left are removed by the next write to `path`.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace vantrel
